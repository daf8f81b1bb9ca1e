/*
 * Records host-side calls as HostCall values in the order they arrive, so a test can compare the
 * list with expected calls built by the free functions. Parameter reports are also passed on to
 * the DSP interface, if one is set.
 */
#include "support/RecordingHostAdapter.h"

namespace ormel2test {

namespace {

const char* kindName(HostCall::Kind kind)
{
    switch (kind) {
    case HostCall::Begin:
        return "begin";
    case HostCall::Perform:
        return "perform";
    case HostCall::End:
        return "end";
    case HostCall::ProgramChanged:
        return "programChanged";
    case HostCall::ProgramNamesChanged:
        return "programNamesChanged";
    case HostCall::ParameterChanged:
        return "parameterChanged";
    case HostCall::NotifyParameter:
        return "notifyParameter";
    }
    return "?";
}

} // namespace

// GoogleTest finds this through the namespace of HostCall and uses it in failure messages:
// performEdit(3, 0.5f) prints as perform(3, 0.5).
void PrintTo(const HostCall& call, std::ostream* os)
{
    *os << kindName(call.kind) << "(" << call.index << ", " << call.value;
    if (!call.name.empty())
        *os << ", \"" << call.name << "\"";
    if (call.dsp)
        *os << ", dsp " << call.dsp;
    *os << ")";
}

HostCall beginEdit(long index)
{
    return {HostCall::Begin, index, 0.0f, {}, nullptr};
}

// HostCall compares value with ==, so an expected call matches only at exactly the same float.
HostCall performEdit(long index, float value)
{
    return {HostCall::Perform, index, value, {}, nullptr};
}

HostCall endEdit(long index)
{
    return {HostCall::End, index, 0.0f, {}, nullptr};
}

RecordingHostAdapter::RecordingHostAdapter() = default;

void RecordingHostAdapter::beginEdit(long hostIndex)
{
    // Needs the qualified name: inside the class, plain beginEdit finds this member, which returns
    // nothing to store.
    calls.push_back(ormel2test::beginEdit(hostIndex));
}

void RecordingHostAdapter::performEdit(long hostIndex, float value)
{
    calls.push_back(ormel2test::performEdit(hostIndex, value));
}

void RecordingHostAdapter::endEdit(long hostIndex)
{
    calls.push_back(ormel2test::endEdit(hostIndex));
}

void RecordingHostAdapter::programChanged(const char* name)
{
    // A null name is stored as an empty string, since std::string can't be built from a null
    // pointer.
    calls.push_back({HostCall::ProgramChanged, 0, 0.0f, name ? name : "", nullptr});
}

void RecordingHostAdapter::programNamesChanged()
{
    calls.push_back({HostCall::ProgramNamesChanged, 0, 0.0f, {}, nullptr});
}

void RecordingHostAdapter::parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value)
{
    // Recorded before the value is set back, so calls that setParameter triggers appear after it.
    // A negative index is recorded only.
    calls.push_back({HostCall::ParameterChanged, index, value, {}, dsp});
    if (m_dsp && index >= 0)
        m_dsp->setParameter(static_cast<int>(index), value);
}

void RecordingHostAdapter::notifyParameter(kivPlugin::IDSPInterface* dsp, long index)
{
    calls.push_back({HostCall::NotifyParameter, index, 0.0f, {}, dsp});
}

} // namespace ormel2test
