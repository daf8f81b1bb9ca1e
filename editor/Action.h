#pragma once

#include "kiv/Node.h"

#include <QObject>

// A named command: hangs on a node as an attribute, or waits in the plug-in
// instance's deferred-action list. Deleting it through its QObject destructor
// disposes of it.
class Action : public QObject, public kiv::INode::IAttribute {
    Q_OBJECT

public:
    explicit Action(QObject* parent = nullptr) : QObject(parent) {}

    // Runs the command; the answer says whether it did anything.
    virtual bool trigger() = 0;
};
