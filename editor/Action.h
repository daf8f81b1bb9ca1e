#pragma once

#include "kiv/Node.h"

#include <QObject>

// A named command: hangs on a node as an attribute, or waits in the plug-in
// instance's deferred-action list. Deleting it through its QObject destructor
// disposes of it. Widgets bound to it call the slots by signature.
class Action : public QObject, public kiv::INode::IAttribute {
    Q_OBJECT

public:
    explicit Action(QObject* parent = nullptr)
        : QObject(parent)
    { }

Q_SIGNALS:
    void triggerStart();
    void triggerEnd();
    void dspStateChanged();

public Q_SLOTS:
    // Runs the command; the answer says whether it did anything.
    virtual bool trigger() = 0;
    // The end of a press-and-hold; nothing unless a command needs it.
    virtual bool untrigger() { return false; }
};
