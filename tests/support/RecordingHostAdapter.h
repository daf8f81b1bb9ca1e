#pragma once

#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzDSP.h"

#include <ostream>
#include <string>
#include <vector>

namespace ormel2test {

// One call the DSP side made on the host side.
struct HostCall {
    enum Kind { Begin, Perform, End, ProgramChanged, ProgramNamesChanged, ParameterChanged, NotifyParameter };

    Kind kind;
    long index = 0;
    float value = 0.0f;
    std::string name;
    kivPlugin::IDSPInterface* dsp = nullptr;

    bool operator==(const HostCall& o) const
    {
        return kind == o.kind && index == o.index && value == o.value && name == o.name && dsp == o.dsp;
    }
};

void PrintTo(const HostCall& call, std::ostream* os);

HostCall beginEdit(long index);
HostCall performEdit(long index, float value);
HostCall endEdit(long index);

// Stands where the host binding's processor stands: the adapter handed to a
// new plug-in instance, the parent of its root DSP (parameter reports are
// recorded and, as the processor does, set back on the DSP interface it was
// given) and its automation interface. Register it with the instance under
// ids 2 and 1003 before anything else is asked. Used on one thread.
class RecordingHostAdapter : public kivPlugin::CExternalInterfaceAdapter,
                             public kzDSP_Parent,
                             public kivPlugin::IAutomationInterface {
public:
    RecordingHostAdapter();

    // The DSP interface a parameter report is set back on (the instance's
    // Router); without one reports are only recorded.
    void setDspInterface(kivPlugin::IDSPInterface* dsp) { m_dsp = dsp; }

    void beginEdit(long hostIndex) override;
    void performEdit(long hostIndex, float value) override;
    void endEdit(long hostIndex) override;
    void programChanged(const char* name) override;
    void programNamesChanged() override;

    void parameterChanged(kivPlugin::IDSPInterface* dsp, long index, float value) override;
    void notifyParameter(kivPlugin::IDSPInterface* dsp, long index) override;

    std::vector<HostCall> calls;

private:
    kivPlugin::IDSPInterface* m_dsp = nullptr;
};

} // namespace ormel2test
