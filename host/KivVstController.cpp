#include "host/KivVstController.h"

#include "host/KivVstInterfaces.h"
#include "host/KivVstProcess.h"
#include "host/KivVstRegistry.h"

#include <cstring>

using namespace vst3;

FUnknown* KivVstController::createInstance(void*)
{
    return static_cast<IEditController*>(new KivVstController());
}

KivVstController::KivVstController() = default;

KivVstController::~KivVstController()
{
    unpair();
    kivvst::unregisterController(this);
    KivVstProcess::refreshAllControllers();
}

tresult KivVstController::initialize(FUnknown* context)
{
    FUnknown* chosen = context;
    if (!kivvst::findInstance(chosen)) {
        chosen = kivvst::lastProcessorContext();
        if (!chosen || !kivvst::findInstance(chosen))
            return kResultFalse;
    }
    m_chosenContext = chosen;
    kivvst::registerController(chosen, this);
    KivVstProcess::refreshAllControllers();
    return EditControllerEx1::initialize(context);
}

tresult KivVstController::terminate()
{
    kivvst::unregisterController(this);
    unpair();
    m_chosenContext = nullptr;
    KivVstProcess::refreshAllControllers();
    return EditControllerEx1::terminate();
}

tresult KivVstController::notify(IMessage* message)
{
    const char* id = message ? message->getMessageID() : nullptr;
    if (!id || std::strcmp(id, kivvst::kPairingMessageId) != 0)
        return EditControllerEx1::notify(message);
    IAttributeList* const attributes = message->getAttributes();
    int64 key = 0;
    if (!attributes || attributes->getInt(kivvst::kPairingKeyAttribute, key) != kResultOk)
        return kResultFalse;
    KivVstProcess* const processor = KivVstProcess::findByPairingKey(static_cast<std::uint64_t>(key));
    if (!processor)
        return kResultFalse;
    unpair();
    m_processorKey = static_cast<std::uint64_t>(key);
    processor->pairController(this);
    return kResultOk;
}

void KivVstController::unpair()
{
    if (KivVstProcess* const processor = KivVstProcess::findByPairingKey(m_processorKey))
        processor->unpairController(this);
    m_processorKey = 0;
}

KivVstProcess* KivVstController::processor() const
{
    if (m_processorKey != 0)
        return KivVstProcess::findByPairingKey(m_processorKey);
    if (!m_chosenContext)
        return nullptr;
    kivPlugin::CPlugin* const instance = kivvst::findInstance(m_chosenContext);
    for (const auto& [key, processor] : kivvst::livingProcessors()) {
        if (instance && processor->instance() == instance)
            return processor;
    }
    return nullptr;
}

kivPlugin::CPlugin* KivVstController::instance() const
{
    const KivVstProcess* const p = processor();
    return p ? p->instance() : nullptr;
}
