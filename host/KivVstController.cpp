/*
 * Ties an edit controller to the processor whose plug-in instance it shares, and unties it again.
 * The link comes from a key that arrives in a pairing message or from a registered host context,
 * and the two may come in either order: an initialize that finds no instance keeps its context,
 * and notify runs it again. A key, once set, decides over the context. Each change of registration
 * is followed by a refresh of the controllers.
 */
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
    // The processor paired through the connection point names the instance;
    // else the context does, else the most recent processor's context.
    FUnknown* chosen = nullptr;
    // A paired processor without an instance leaves chosen null and skips the fallbacks, so the
    // controller waits instead of taking another processor's instance.
    if (const KivVstProcess* const paired = KivVstProcess::findByPairingKey(m_processorKey))
        chosen = paired->instance() ? paired->hostContext() : nullptr;
    else if (kivvst::findInstance(context))
        chosen = context;
    else if (FUnknown* const last = kivvst::lastProcessorContext(); last && kivvst::findInstance(last))
        chosen = last;
    if (!chosen) {
        // Initialised before its processor: tried again once the processor
        // initialises or pairs with it.
        m_pendingContext = context;
        return kResultFalse;
    }
    m_pendingContext.reset();
    m_chosenContext = chosen;
    kivvst::registerController(chosen, this);
    KivVstProcess::refreshAllControllers();
    // The base receives the context passed in, not the chosen one. A repeated call fails here, so
    // units and parameters are not added twice.
    const tresult result = EditControllerEx1::initialize(context);
    if (result == kResultOk)
        buildHostSide();
    return result;
}

tresult KivVstController::terminate()
{
    m_openViews.clear();
    m_currentView = nullptr;
    kivvst::unregisterController(this);
    unpair();
    m_chosenContext = nullptr;
    m_pendingContext.reset();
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
    // The old pairing goes only once the new processor is found, and before the key is
    // overwritten, because unpair finds the old processor by that key.
    unpair();
    m_processorKey = static_cast<std::uint64_t>(key);
    processor->pairController(this);
    if (m_pendingContext && processor->instance()) {
        // The copy holds a reference, since initialize resets the member before it hands the
        // context to the base.
        const IPtr<FUnknown> context = m_pendingContext;
        initialize(context.get());
    } else if (m_chosenContext && m_chosenContext != processor->hostContext() && processor->instance()) {
        // The context had named another processor's instance.
        kivvst::unregisterController(this);
        m_chosenContext = processor->hostContext();
        kivvst::registerController(m_chosenContext, this);
        KivVstProcess::refreshAllControllers();
    }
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
    // A paired controller whose processor is gone gets null; it does not fall back to the context.
    if (m_processorKey != 0)
        return KivVstProcess::findByPairingKey(m_processorKey);
    if (!m_chosenContext)
        return nullptr;
    kivPlugin::CPlugin* const instance = kivvst::findInstance(m_chosenContext);
    for (const auto& [key, processor] : kivvst::livingProcessors()) {
        // Without the null test, a context with no instance would match a processor that has none
        // yet.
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
