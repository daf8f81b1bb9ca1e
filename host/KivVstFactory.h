#pragma once

#include "platform/vst2/AEffect.h"
#include "platform/vst3/ModuleExports.h"

// The entry point of VST2 hosts: the effect record of a new instance, or
// null when the host answers no version or the instance cannot be built.
VST3_MODULE_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback);

namespace kivvst {

constexpr const char* kVendor = "Kivvora";
constexpr const char* kVendorUrl = "https://www.kivvora.example";
// The field hosts call e-mail holds the support site.
constexpr const char* kSupportUrl = "https://www.kivvora.example/support";

// The context the host gave the current factory, or null (no reference added).
vst3::FUnknown* factoryHostContext();

} // namespace kivvst
