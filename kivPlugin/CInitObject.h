#pragma once

#include "kiv/Component.h"
#include "kiv/Factory.h"

namespace kivPlugin {

// The process-wide object every instrument instance shares; created by the
// host side through the factory name "KIVInitObject".
class CInitObject : public kiv::CMappedInterfaceCompound { };

using InitObjectFactory = kiv::CFactory<CInitObject>;

} // namespace kivPlugin
