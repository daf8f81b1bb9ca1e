#include "kiv/Factory.h"

namespace kiv {

CFactoryRegistry::ClassMap& CFactoryRegistry::classMap(const char* factoryKey)
{
    // Made on first use (thread-safe) and, since the first registration
    // completes after it, destroyed only after every registration object.
    static std::map<std::string, ClassMap> registry;
    return registry[factoryKey];
}

} // namespace kiv
