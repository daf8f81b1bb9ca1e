#pragma once

#include "platform/vst3/ModuleExports.h"

// VST2 hosts look this name up; the VST2 adapter builds the effect record.
// Until then the module answers no effect.
VST3_MODULE_EXPORT void* VSTPluginMain(void* hostCallback);

namespace kivvst {

constexpr const char* kVendor = "Kivvora";
constexpr const char* kVendorUrl = "https://www.kivvora.example";
// The field hosts call e-mail holds the support site.
constexpr const char* kSupportUrl = "https://www.kivvora.example/support";

// The context the host gave the current factory, or null (no reference added).
vst3::FUnknown* factoryHostContext();

} // namespace kivvst
