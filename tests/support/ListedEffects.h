#pragma once

#include "fx/FX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fxtest {

// Every type the factory lists, in list order, for tests run per type.
inline std::vector<int> listedTypes()
{
    std::vector<int> types;
    for (int i = 0; i < FX::kTypeCount; ++i)
        types.push_back(FX::types()[i].type);
    return types;
}

// A per-type test's name: the type's class name.
inline std::string typeTestName(const ::testing::TestParamInfo<int>& type)
{
    return FX::findType(type.param)->className;
}

// The rows of the types the factory builds, in list order.
inline std::vector<const FX_TypeInfo*> builtEffects()
{
    std::vector<const FX_TypeInfo*> built;
    for (int i = 0; i < FX::kTypeCount; ++i) {
        if (std::unique_ptr<FX>(FX::create(FX::types()[i].type)))
            built.push_back(&FX::types()[i]);
    }
    return built;
}

} // namespace fxtest
