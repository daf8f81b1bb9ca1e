#pragma once

#include "kivPlugin/CSolvaneInitObject.h"

class QApplication;

// The instrument's init object: one per process while any instance lives.
class Ormel2InitObject : public CSolvaneInitObject {
public:
    Ormel2InitObject();
    ~Ormel2InitObject() override;

    // True when this object made the process's application object (and deletes it).
    bool ownsApplication() const { return m_application != nullptr; }

private:
    QApplication* m_application = nullptr;
};
