#pragma once

#include "platform/vst3/Base.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kivPlugin {
class CInitObject;
class CPlugin;
} // namespace kivPlugin

class KivVstController;
class KivVstProcess;

// The process-wide records through which processors, controllers and plug-in
// instances find each other. Written on the host's user-interface thread
// only; the audio thread reads the controller records. No locks.
namespace kivvst {

template <class T> struct ContextPair {
    vst3::FUnknown* context;
    T* value;
};
using InstancePair = ContextPair<kivPlugin::CPlugin>;
using ControllerPair = ContextPair<KivVstController>;

// By host context. Hosts often hand one context to every instance, so a
// context names an instance only when no connection point paired the two.
std::vector<InstancePair>& processorInstanceRegistry();
std::vector<ControllerPair>& controllerRegistry();
std::map<std::uintptr_t, KivVstProcess*>& timerProcessorMap();
// The context of the most recent processor initialize; kept after terminate.
vst3::FUnknown*& lastProcessorContext();

// Insert or replace by context.
void registerInstance(vst3::FUnknown* context, kivPlugin::CPlugin* instance);
// Removes the pair of that instance (the last pair takes its place).
void unregisterInstance(kivPlugin::CPlugin* instance);
// Null when the context has no pair.
kivPlugin::CPlugin* findInstance(vst3::FUnknown* context);

void registerController(vst3::FUnknown* context, KivVstController* controller);
// Removes every pair of that controller (the last pair takes each one's place).
void unregisterController(KivVstController* controller);
KivVstController* findController(vst3::FUnknown* context);

// Every processor alive, by the key it sends through its connection point.
std::map<std::uint64_t, KivVstProcess*>& livingProcessors();

// The one init object of the process: made by the first holder, deleted
// when the last holder lets go. Holders are processors, from construction
// or initialize until terminate or destruction.
kivPlugin::CInitObject* acquireInitObject();
void releaseInitObject();
kivPlugin::CInitObject* sharedInitObject();
int initObjectHolders();

} // namespace kivvst
