/*
 * Registers, while static objects are built at load, the factory function that creates the init
 * object.
 */
#include "kivPlugin/Ormel2InitObject.h"

namespace kivPlugin {

namespace {

CInitObject* createOrmel2InitObject()
{
    return new Ormel2InitObject();
}

const kiv::CFactoryRegistration<InitObjectFactory> initInitObjectFactory("KIVInitObject", &createOrmel2InitObject);

} // namespace

} // namespace kivPlugin
