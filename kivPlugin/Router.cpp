/*
 * Forwards host calls to the root DSP and carries traffic the other way: editor gestures go
 * through routeEdit to the automation interface, and the root DSP's reports go through notify to
 * the parent. Both depend on the host index, which hostIndexOfParameter finds and isHostParameter
 * bounds. Root, parent, automation and Dispatcher may each be null, and the calls then do nothing
 * or give a neutral answer. The automation states are kept here, so the editor's lights can be
 * refreshed from them.
 */
#include "kivPlugin/Router.h"

#include "kiv/FourCC.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kzShell/kzQtGUI/Dispatcher.h"

#include <algorithm>

namespace {

using kivPlugin::kNotificationLockId;

} // namespace

Router::Router() = default;

Router::~Router()
{
    setRootDsp(nullptr);
}

void Router::setRootDsp(kivPlugin::IDSPInterface* dsp)
{
    // Without this check, setting the current root again would release the object still in use.
    if (dsp == m_root)
        return;
    kivPlugin::IDSPInterface* const previous = m_root;
    m_root = dsp;
    // Released after the switch: its release report then finds the Router
    // already pointing elsewhere.
    if (previous)
        previous->release();
}

int Router::hostParameterCount()
{
    return m_root ? std::max(m_root->getParameterCount(false), 0) : 0;
}

bool Router::isHostParameter(int index)
{
    // With 10 host parameters, 0 to 9 pass and 10 fails. Without a root DSP the count is 0 and
    // nothing passes, which is why callers use m_root unchecked after a true answer.
    return index >= 0 && index < hostParameterCount();
}

int Router::hostIndexOf(const kzDSP::kzParameter& parameter)
{
    // An index in range isn't enough: the same index on another node of the tree gives -1.
    if (parameter.dsp && parameter.dsp == m_root && isHostParameter(parameter.index))
        return parameter.index;
    return -1;
}

int Router::hostIndexOfParameter(kivPlugin::IDSPInterface* dsp, long index)
{
    // Checked before narrowing: where long has 64 bits, 4294967296 would otherwise shrink to 0 and
    // name the first parameter.
    if (index < 0 || index > INT32_MAX)
        return -1;
    return hostIndexOf(kzDSP::kzParameter(dsp, static_cast<std::int32_t>(index)));
}

void Router::setAutomationState(int hostIndex, int state)
{
    if (hostIndex < 0 || hostIndex >= kMaxAutomationStates)
        return;
    // Storing index 5 in an empty list makes six entries, the first five -1.
    growAutomationStates(hostIndex + 1);
    m_automationStates[static_cast<std::size_t>(hostIndex)] = state;
    // The state is stored even when it can't be shown, so resetAutomationLightsFromCache can send
    // it once a Dispatcher is set.
    if (m_dispatcher && m_root && isHostParameter(hostIndex))
        m_dispatcher->sendAutomationState(m_root, hostIndex, state);
}

int Router::automationState(int hostIndex) const
{
    if (hostIndex < 0 || hostIndex >= automationStateCount())
        return -1;
    return m_automationStates[static_cast<std::size_t>(hostIndex)];
}

void Router::growAutomationStates(int count)
{
    // A request above the limit is cut to it; one at or below the present size, negative ones
    // included, changes nothing.
    count = std::min(count, kMaxAutomationStates);
    if (count > automationStateCount())
        m_automationStates.resize(static_cast<std::size_t>(count), -1);
}

void Router::resendAllParameters()
{
    if (!m_parent || !m_root)
        return;
    const int n = hostParameterCount();
    // Names the Router as the source, not the root DSP, as notify does.
    for (int i = 0; i < n; ++i)
        m_parent->parameterChanged(this, i, m_root->getParameter(i));
}

// ---- Parent interface ----

bool Router::setData(std::uint32_t id, const void* data, int size)
{
    if (id == kNotificationLockId) {
        setNotificationLock(data, size);
        return false;
    }
    return m_root ? m_root->setData(id, data, size) : false;
}

void Router::setNotificationLock(const void* data, int size)
{
    if (!m_dispatcher)
        return;
    // A lock without its byte unlocks: the widgets must never stay silenced
    // by a malformed block.
    const bool lock = data && size > 0 && *static_cast<const unsigned char*>(data) == 1;
    if (lock)
        m_dispatcher->disableNotify();
    else
        m_dispatcher->enableNotify();
}

const void* Router::getData(std::uint32_t id, int* size)
{
    if (m_root)
        return m_root->getData(id, size);
    // The size is zeroed with the null result, so a caller that reads only the size sees an empty
    // block.
    if (size)
        *size = 0;
    return nullptr;
}

std::uint32_t Router::getDataId(int n)
{
    return m_root ? m_root->getDataId(n) : 0;
}

void Router::parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value)
{
    // Passes the caller's dsp and index on unchanged, without mapping them to a host index.
    if (m_parent)
        m_parent->parameterChanged(dsp, index, value);
}

void Router::notifyParameter(kivPlugin::IDSPInterface* dsp, long index)
{
    if (m_parent)
        m_parent->notifyParameter(dsp, index);
}

// ---- DSP interface ----

void Router::release()
{
    // The Router must have been made with new, and nobody may touch it after this call.
    delete this;
}

void Router::setStreamInfo(kivPlugin::IStreamInfoInterface* info)
{
    // Reports raised while the root DSP takes the new info are dropped, not held for later; notify
    // and reportCompareLight test this flag.
    m_mute.store(true, std::memory_order_relaxed);
    if (m_root)
        m_root->setStreamInfo(info);
    m_mute.store(false, std::memory_order_relaxed);
}

void Router::updateTimeInfo(std::uint32_t flags, double positionJump)
{
    if (m_root)
        m_root->updateTimeInfo(flags, positionJump);
}

void Router::process(float** in, float** out, int frames, std::uint32_t* flags, int offset)
{
    if (m_root)
        m_root->process(in, out, frames, flags, offset);
}

std::intptr_t Router::reservedQuery1()
{
    return m_root ? m_root->reservedQuery1() : 0;
}

std::intptr_t Router::reservedQuery2()
{
    return m_root ? m_root->reservedQuery2() : 0;
}

int Router::getParameterCount(bool all)
{
    return m_root ? m_root->getParameterCount(all) : 0;
}

void Router::setParameter(int index, float value)
{
    if (isHostParameter(index))
        m_root->setParameter(index, value);
}

float Router::getParameter(int index)
{
    return isHostParameter(index) ? m_root->getParameter(index) : 0.0f;
}

const kzParameterDescriptor* Router::getParameterInfo(int index)
{
    return isHostParameter(index) ? m_root->getParameterInfo(index) : nullptr;
}

float Router::getParameterOffset(int index, int* valid)
{
    if (isHostParameter(index))
        return m_root->getParameterOffset(index, valid);
    if (valid)
        *valid = 0;
    return 0.0f;
}

bool Router::isParameterAutomatable(int index)
{
    return isHostParameter(index) ? m_root->isParameterAutomatable(index) : true;
}

// ---- MIDI interface ----

bool Router::receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost)
{
    return m_root ? m_root->receiveMidi(message, frameOffset, fromHost) : false;
}

bool Router::midiEvent(const MidiMessage* message)
{
    return m_root ? m_root->midiEvent(message) : false;
}

void Router::idle()
{
    flushPending();
}

// ---- Observer side ----

void Router::notify(kzDSP* source, int event, int index, float, void*, int)
{
    if (event != kzEventReportToParent || !m_parent || m_mute.load(std::memory_order_relaxed) || !source)
        return;
    // Reports from nodes below the root DSP get -1 here and go no further.
    const int hostIndex = hostIndexOfParameter(source, index);
    if (hostIndex >= 0)
        m_parent->notifyParameter(this, hostIndex);
}

void Router::flushPending()
{
    // The root DSP's idle may deliver reports that lead back here; the flag stops that recursion.
    // It is a plain bool because flushing stays on one thread.
    if (m_flushing || !m_root)
        return;
    m_flushing = true;
    m_root->idle();
    m_flushing = false;
}

// ---- Slots ----

void Router::routeEdit(Edit edit, kivPlugin::IDSPInterface* dsp, long index, float value)
{
    // The Router never sets the value itself on a gesture, so without an automation interface the
    // gesture has no effect here.
    if (!m_automation)
        return;
    int hostIndex = hostIndexOfParameter(dsp, index);
    // A parameter that isn't the root DSP's own may still stand behind a host parameter, so the
    // root DSP is asked to map it. All three edit kinds take this path, so begin, perform and end
    // of one gesture resolve alike.
    if (hostIndex < 0 && m_root)
        hostIndex = m_root->mapParameterToHost(dsp, index);
    if (hostIndex < 0)
        return;
    switch (edit) {
    case Edit::Begin:
        m_automation->beginEdit(hostIndex);
        break;
    case Edit::Perform:
        m_automation->performEdit(hostIndex, value);
        break;
    case Edit::End:
        m_automation->endEdit(hostIndex);
        break;
    }
}

void Router::touchParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex)
{
    // Only Edit::Perform uses the value, so 0.0f is a filler here and in releaseParameter.
    routeEdit(Edit::Begin, dsp, parameterIndex, 0.0f);
}

void Router::editParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value)
{
    routeEdit(Edit::Perform, dsp, parameterIndex, value);
}

void Router::releaseParameter(kivPlugin::IDSPInterface* dsp, long parameterIndex)
{
    routeEdit(Edit::End, dsp, parameterIndex, 0.0f);
}

void Router::reportCompareLight()
{
    // A null dsp with index -1 names no parameter, which sets this report apart from a value
    // change.
    if (m_parent && !m_mute.load(std::memory_order_relaxed))
        m_parent->parameterChanged(nullptr, -1, 0.0f);
}

void Router::activateCompareLight()
{
    reportCompareLight();
}

void Router::resendAutomationState(kivPlugin::IDSPInterface* dsp, long parameterIndex)
{
    const int hostIndex = hostIndexOfParameter(dsp, parameterIndex);
    // Writing the stored state back leaves it as it was but sends it to the widgets again. For
    // index 12 in a list of 8, the state read is -1 and the list grows to 13.
    if (hostIndex >= 0)
        setAutomationState(hostIndex, automationState(hostIndex));
}

void Router::resetAutomationLightsFromCache()
{
    // setAutomationState never grows the list here: every h is inside it.
    for (int h = 0; h < automationStateCount(); ++h)
        setAutomationState(h, m_automationStates[static_cast<std::size_t>(h)]);
}

void Router::onSomeValueChanged(kivPlugin::IDSPInterface* dsp, long index)
{
    // Repeated changes of one parameter skip the lookup. The starting values (null, 0, -1) already
    // form a correct entry, since a null dsp has no host index.
    const bool cached = dsp == m_lastDsp && index == m_lastIndex;
    const int hostIndex = cached ? m_lastHostIndex : hostIndexOfParameter(dsp, index);
    // A negative index stands for no single parameter and triggers the compare report each time,
    // cached or not.
    if (index < 0)
        reportCompareLight();
    m_lastDsp = dsp;
    m_lastIndex = index;
    m_lastHostIndex = hostIndex;
}
