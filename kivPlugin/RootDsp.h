#pragma once

#include "kivPlugin/contracts/Interfaces.h"

class kzDSP;

namespace kivPlugin {

// Makes the instrument's root DSP: the top node of the instance's DSP tree,
// also a kiv::CInterfaceComponent (the instance answers it under id 4). The
// parent and the stream info may be null; the automation interface (may be
// null) is where the root DSP reports program names. The caller owns the
// new object and gives it back through IDSPInterface::release.
kzDSP* createRootDsp(IDSPParentInterface* parent, IStreamInfoInterface* streamInfo, IAutomationInterface* automation);

} // namespace kivPlugin
