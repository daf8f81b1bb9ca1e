#include "host/KivVstFactory.h"

#include "host/KivVst2Wrapper.h"
#include "host/KivVstController.h"
#include "host/KivVstProcess.h"
#include "host/VstIdentifiers.h"
#include "platform/vst2/Opcodes.h"
#include "platform/vst3/PluginFactory.h"

namespace {

using namespace vst3;

class KivVstFactory;
KivVstFactory* g_factory = nullptr;

// Deleted by its last release; a later GetPluginFactory makes a new one.
class KivVstFactory : public PluginFactory {
public:
    KivVstFactory()
        : PluginFactory(kivvst::kVendor, kivvst::kVendorUrl, kivvst::kSupportUrl, PFactoryInfo::kUnicode)
    { }

protected:
    ~KivVstFactory() override { g_factory = nullptr; }
};

struct ClassDescriptions {
    PClassInfo2 processor;
    PClassInfo2 controller;
};

// Built from the identifiers of the first factory and kept for the process:
// a later reading of the configuration leaves them as they are.
const ClassDescriptions& classDescriptions()
{
    static const ClassDescriptions descriptions = [] {
        const kivvst::VstIdentifiers& ids = kivvst::vstIdentifiers();
        // Processor and controller share one instance in this process: the
        // processor is not offered for running apart from its controller.
        return ClassDescriptions{
            makeClassInfo2(ids.processorCid, PClassInfo::kManyInstances, kVstAudioEffectClass, ids.className.c_str(), 0,
                ids.subCategories.c_str(), "", ids.version.c_str(), kivvst::kSdkVersionText),
            makeClassInfo2(ids.controllerCid, PClassInfo::kManyInstances, kVstComponentControllerClass,
                ids.className.c_str(), 0, "", "", ids.version.c_str(), kivvst::kSdkVersionText)};
    }();
    return descriptions;
}

} // namespace

bool ModuleEntry(void* sharedLibraryHandle)
{
    return enterModule(sharedLibraryHandle);
}

bool ModuleExit()
{
    return exitModule();
}

IPluginFactory* GetPluginFactory()
{
    if (g_factory) {
        g_factory->addRef();
        return g_factory;
    }
    static const bool read = [] {
        kivvst::readVstIdentifiers();
        return true;
    }();
    (void)read;
    const ClassDescriptions& classes = classDescriptions();
    g_factory = new KivVstFactory();
    g_factory->registerClass(classes.processor, &KivVstProcess::createInstance);
    g_factory->registerClass(classes.controller, &KivVstController::createInstance);
    return g_factory;
}

vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback)
{
    if (!hostCallback || hostCallback(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    KIVVst2Wrapper* const wrapper = createVst2PluginFromConfig(hostCallback);
    return wrapper ? wrapper->effect() : nullptr;
}

namespace kivvst {

FUnknown* factoryHostContext()
{
    return g_factory ? g_factory->getHostContext() : nullptr;
}

} // namespace kivvst
