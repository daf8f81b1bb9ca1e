#include "kivPlugin/CInitObject.h"

namespace kivPlugin {

namespace {

// Until the instrument's own init object exists the registration hands out a
// bare compound, so the host side can already be built against the name.
CInitObject* createOrmel2InitObject()
{
    return new CInitObject();
}

const kiv::CFactoryRegistration<InitObjectFactory> initInitObjectFactory("KIVInitObject",
                                                                         &createOrmel2InitObject);

} // namespace

} // namespace kivPlugin
