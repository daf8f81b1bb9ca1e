#include "kivPlugin/RootDsp.h"

#include "kivPlugin/StandInRootDsp.h"

namespace kivPlugin {

kzDSP* createRootDsp(IDSPParentInterface* parent, IStreamInfoInterface* streamInfo,
                     IAutomationInterface* automation)
{
    auto* dsp = new StandInRootDsp(parent, streamInfo);
    dsp->setAutomation(automation);
    return dsp;
}

} // namespace kivPlugin
