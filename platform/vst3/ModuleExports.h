#pragma once

// The three names a Linux VST3 host looks up in a module, with C linkage and
// default visibility (everything else is hidden; host/exports.map lists them).
// A module defines them; ModuleEntry and ModuleExit usually just count with
// enterModule and exitModule.

#include "platform/vst3/Base.h"

#define VST3_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

VST3_MODULE_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
VST3_MODULE_EXPORT bool ModuleExit();
// The factory with one reference for the caller.
VST3_MODULE_EXPORT vst3::IPluginFactory* GetPluginFactory();

namespace vst3 {

// Hosts may call ModuleEntry more than once: the first call keeps the handle,
// each call counts, and ModuleExit answers false once the count would go below 0.
bool enterModule(void* sharedLibraryHandle);
bool exitModule();
// The handle of the first ModuleEntry, null when the module is not entered.
void* moduleHandle();

} // namespace vst3
