#pragma once

#include "platform/vst3/FObject.h"
#include "platform/vst3/Messages.h"

namespace vst3 {

// What processor and controller share: the host context given to initialize
// and the peer of the connection point.
class ComponentBase : public FObject, public IConnectionPoint {
public:
    // Null before initialize and after terminate; no reference is added.
    FUnknown* getHostContext() const { return m_hostContext; }
    IConnectionPoint* getPeer() const { return m_peer; }

    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

protected:
    ComponentBase() = default;
    ~ComponentBase() override;

    // kResultFalse when a context is already held (a second initialize).
    tresult takeHostContext(FUnknown* context);
    void releaseHostContext();

private:
    FUnknown* m_hostContext = nullptr;
    IConnectionPoint* m_peer = nullptr;
};

} // namespace vst3
