/*
 * Defines the constant Mute and Solo rows, whose four-character ids lie outside ordinary table
 * indices, and the single On/Off type object that both rows and kzSharedOnOffType point to.
 */
#include "parameters/kzParameterDescriptor.h"

#include "kiv/FourCC.h"
#include "parameters/kzParameterType.h"

namespace {

const kzParameterTypeOnOff g_onOff;

} // namespace

const kzParameterType* kzSharedOnOffType()
{
    return &g_onOff;
}

const kzParameterDescriptor kzParameterDescriptor::Mute = {static_cast<std::int32_t>(kiv::fourCC("mute")),
    "Mute/Bypass", 0, 0.0f, "Mute/Bypass", &g_onOff, nullptr, kzParameterDescriptor::kReservedFlag, nullptr};

const kzParameterDescriptor kzParameterDescriptor::Solo = {static_cast<std::int32_t>(kiv::fourCC("solo")), "Solo", 0,
    0.0f, "Solo", &g_onOff, nullptr, kzParameterDescriptor::kReservedFlag, nullptr};
