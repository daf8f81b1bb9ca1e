#pragma once

#include "kiv/Node.h"

#include <QObject>
#include <QString>

// A named command: hangs on a controller node as an attribute (found by its
// node path and name), or waits in the plug-in instance's deferred-action
// list. Widgets bound to it call the slots by signature; a trigger emits
// triggerStart first and triggerEnd last. Deleting it through its QObject
// destructor disposes of it.
class Action : public QObject, public kiv::INode::IAttribute {
    Q_OBJECT

public:
    explicit Action(QObject* parent = nullptr)
        : QObject(parent)
    { }

    // The text a menu entry shows; empty until set.
    virtual void setText(const QString& text) { m_text = text; }
    virtual QString text() const { return m_text; }

Q_SIGNALS:
    void triggerStart();
    void triggerEnd();
    void dspStateChanged();

public Q_SLOTS:
    // Runs the command; the answer says whether it did anything.
    virtual bool trigger() = 0;
    // The end of a press-and-hold; nothing unless a command needs it.
    virtual bool untrigger() { return false; }

private:
    QString m_text;
};
