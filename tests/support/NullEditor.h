#pragma once

#include "kivPlugin/contracts/Interfaces.h"

namespace ormel2test {

// An editor interface that does nothing: saves no state and restores none.
// Tests derive from it to watch the few calls they care about.
class NullEditor : public kivPlugin::IShellGUIInterface {
public:
    void release() override { }
    void getSize(std::uint32_t*, std::uint32_t*) override { }
    void setHostFlag(int) override { }
    void attach(void*, int, int) override { }
    void detach() override { }
    void idle() override { }
    void setParameter(long, float) override { }
    void setAutomationState(long, int) override { }
    long getParameterAt(int, int) override { return -1; }
    void invalidateRect(int, int, int, int) override { }
    void setApplicationValue(void*) override { }
    bool restoreState(const char*, long, bool) override { return false; }
    const char* saveState(int* size) override
    {
        if (size)
            *size = 0;
        return nullptr;
    }
};

} // namespace ormel2test
