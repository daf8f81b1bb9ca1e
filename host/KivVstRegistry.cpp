/*
 * Holds process-wide tables linking host contexts to plug-in instances and controllers, two maps
 * of processors, and one counted init object. Each table is a function-local static built on first
 * use, so other static initialisers can reach it in any order. The register, unregister and find
 * functions share three templates that scan unsorted vectors. Stored pointers are borrowed:
 * nothing here deletes a registered object, so it must be unregistered before it dies.
 */
#include "host/KivVstRegistry.h"

#include "kivPlugin/CInitObject.h"

#include <algorithm>

namespace kivvst {

namespace {

// Insert or replace by context.
template <class T> void putPair(std::vector<ContextPair<T>>& pairs, vst3::FUnknown* context, T* value)
{
    for (ContextPair<T>& pair : pairs) {
        if (pair.context == context) {
            pair.value = value;
            return;
        }
    }
    pairs.push_back({context, value});
}

// Removes every pair of value (the last pair takes each one's place).
template <class T> void removePairs(std::vector<ContextPair<T>>& pairs, const T* value)
{
    // The index stays put after a removal because the pair moved in is still unchecked. Removing A
    // from A, B, A leaves A, B, then B, and ends at index 1.
    for (std::size_t i = 0; i < pairs.size();) {
        if (pairs[i].value == value) {
            pairs[i] = pairs.back();
            pairs.pop_back();
        } else {
            ++i;
        }
    }
}

template <class T> T* findPair(const std::vector<ContextPair<T>>& pairs, vst3::FUnknown* context)
{
    for (const ContextPair<T>& pair : pairs) {
        if (pair.context == context)
            return pair.value;
    }
    return nullptr;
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
    putPair(processorInstanceRegistry(), context, instance);
}

void unregisterInstance(kivPlugin::CPlugin* instance)
{
    removePairs(processorInstanceRegistry(), instance);
}

kivPlugin::CPlugin* findInstance(vst3::FUnknown* context)
{
    return findPair(processorInstanceRegistry(), context);
}

void registerController(vst3::FUnknown* context, KivVstController* controller)
{
    putPair(controllerRegistry(), context, controller);
}

void unregisterController(KivVstController* controller)
{
    removePairs(controllerRegistry(), controller);
}

KivVstController* findController(vst3::FUnknown* context)
{
    return findPair(controllerRegistry(), context);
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
    // Counted even if creation gave null, so each acquire needs its release; the next acquire then
    // tries creation again.
    ++g_initObjectHolders;
    return g_initObject;
}

void releaseInitObject()
{
    if (g_initObjectHolders <= 0)
        return;
    // With two holders the first release only lowers the count to 1; the second deletes, and the
    // null lets a later acquire create afresh.
    if (--g_initObjectHolders == 0) {
        delete g_initObject;
        g_initObject = nullptr;
    }
}

// Takes no hold, so the pointer is good only while some holder remains.
kivPlugin::CInitObject* sharedInitObject()
{
    return g_initObject;
}

int initObjectHolders()
{
    return g_initObjectHolders;
}

} // namespace kivvst
