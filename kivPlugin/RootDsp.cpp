/*
 * Creates the concrete root DSP and sets its automation interface before the caller receives it.
 */
#include "kivPlugin/RootDsp.h"

#include "engine/root/gdl_DSP.h"

namespace kivPlugin {

kzDSP* createRootDsp(IDSPParentInterface* parent, IStreamInfoInterface* streamInfo, IAutomationInterface* automation)
{
    auto* dsp = new gdl_DSP(parent, streamInfo);
    dsp->setAutomation(automation);
    return dsp;
}

} // namespace kivPlugin
