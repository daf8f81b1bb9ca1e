/*
 * Holds one counted reference each to the host context and the connected peer, and drops them in
 * the destructor if terminate or disconnect has not done so.
 */
#include "platform/vst3/ComponentBase.h"

namespace vst3 {

ComponentBase::~ComponentBase()
{
    releaseHostContext();
    if (m_peer)
        m_peer->release();
}

tresult ComponentBase::takeHostContext(FUnknown* context)
{
    // A null context is accepted and leaves nothing held, so a later call can still supply one.
    if (m_hostContext)
        return kResultFalse;
    m_hostContext = context;
    if (m_hostContext)
        m_hostContext->addRef();
    return kResultOk;
}

void ComponentBase::releaseHostContext()
{
    // Cleared before release runs, so a repeated or nested call does nothing.
    if (m_hostContext)
        std::exchange(m_hostContext, nullptr)->release();
}

tresult ComponentBase::connect(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    if (m_peer)
        return kResultFalse;
    m_peer = other;
    m_peer->addRef();
    return kResultOk;
}

tresult ComponentBase::disconnect(IConnectionPoint* other)
{
    if (!m_peer || other != m_peer)
        return kResultFalse;
    std::exchange(m_peer, nullptr)->release();
    return kResultOk;
}

tresult ComponentBase::notify(IMessage*)
{
    return kResultFalse;
}

} // namespace vst3
