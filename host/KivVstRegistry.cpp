#include "host/KivVstRegistry.h"

#include "kivPlugin/CInitObject.h"

#include <algorithm>

namespace kivvst {

namespace {

template <class Pair, class Match>
void removeWhere(std::vector<Pair>& pairs, Match match)
{
    for (std::size_t i = 0; i < pairs.size();) {
        if (match(pairs[i])) {
            pairs[i] = pairs.back();
            pairs.pop_back();
        } else {
            ++i;
        }
    }
}

kivPlugin::CInitObject* g_initObject = nullptr;
int g_initObjectHolders = 0;

} // namespace

std::vector<InstancePair>& processorInstanceRegistry()
{
    static std::vector<InstancePair> pairs;
    return pairs;
}

std::vector<ControllerPair>& controllerRegistry()
{
    static std::vector<ControllerPair> pairs;
    return pairs;
}

std::map<std::uintptr_t, KivVstProcess*>& timerProcessorMap()
{
    static std::map<std::uintptr_t, KivVstProcess*> map;
    return map;
}

vst3::FUnknown*& lastProcessorContext()
{
    static vst3::FUnknown* context = nullptr;
    return context;
}

void registerInstance(vst3::FUnknown* context, kivPlugin::CPlugin* instance)
{
    for (InstancePair& pair : processorInstanceRegistry()) {
        if (pair.context == context) {
            pair.instance = instance;
            return;
        }
    }
    processorInstanceRegistry().push_back({context, instance});
}

void unregisterInstance(kivPlugin::CPlugin* instance)
{
    removeWhere(processorInstanceRegistry(), [&](const InstancePair& p) { return p.instance == instance; });
}

kivPlugin::CPlugin* findInstance(vst3::FUnknown* context)
{
    for (const InstancePair& pair : processorInstanceRegistry()) {
        if (pair.context == context)
            return pair.instance;
    }
    return nullptr;
}

void registerController(vst3::FUnknown* context, KivVstController* controller)
{
    for (ControllerPair& pair : controllerRegistry()) {
        if (pair.context == context) {
            pair.controller = controller;
            return;
        }
    }
    controllerRegistry().push_back({context, controller});
}

void unregisterController(KivVstController* controller)
{
    removeWhere(controllerRegistry(), [&](const ControllerPair& p) { return p.controller == controller; });
}

KivVstController* findController(vst3::FUnknown* context)
{
    for (const ControllerPair& pair : controllerRegistry()) {
        if (pair.context == context)
            return pair.controller;
    }
    return nullptr;
}

std::map<std::uint64_t, KivVstProcess*>& livingProcessors()
{
    static std::map<std::uint64_t, KivVstProcess*> processors;
    return processors;
}

kivPlugin::CInitObject* acquireInitObject()
{
    if (!g_initObject)
        g_initObject = kivPlugin::InitObjectFactory::create("KIVInitObject");
    ++g_initObjectHolders;
    return g_initObject;
}

void releaseInitObject()
{
    if (g_initObjectHolders <= 0)
        return;
    if (--g_initObjectHolders == 0) {
        delete g_initObject;
        g_initObject = nullptr;
    }
}

kivPlugin::CInitObject* sharedInitObject()
{
    return g_initObject;
}

int initObjectHolders()
{
    return g_initObjectHolders;
}

} // namespace kivvst
