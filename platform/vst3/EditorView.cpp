/*
 * Keeps a view's rectangle, parent window and host frame for the IPlugView calls, and passes
 * attach, removal and destruction on to an edit controller. The window is stored before
 * attachedToParent runs and cleared before removedFromParent, so isAttached is true in the first
 * hook and false in the second. The hooks do nothing in PluginView; EditorView overrides them to
 * tell its controller.
 */
#include "platform/vst3/EditorView.h"

#include "platform/vst3/EditController.h"

#include <cstring>

namespace vst3 {

PluginView::PluginView(const ViewRect* rect)
{
    if (rect)
        m_rect = *rect;
}

tresult PluginView::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IPlugView>(this, queriedIid, obj);
}

tresult PluginView::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PluginView::attached(void* parent, FIDString type)
{
    // A null type fails here too, because isPlatformTypeSupported tests it before strcmp.
    if (!parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    m_systemWindow = parent;
    attachedToParent();
    return kResultOk;
}

tresult PluginView::removed()
{
    m_systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult PluginView::onWheel(float)
{
    return kResultFalse;
}

tresult PluginView::onKeyDown(char16, int16, int16)
{
    return kResultFalse;
}

tresult PluginView::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult PluginView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = m_rect;
    return kResultOk;
}

tresult PluginView::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    m_rect = *newSize;
    return kResultOk;
}

tresult PluginView::onFocus(TBool)
{
    return kResultFalse;
}

tresult PluginView::setFrame(IPlugFrame* frame)
{
    m_frame = frame;
    return kResultOk;
}

tresult PluginView::canResize()
{
    return kResultFalse;
}

tresult PluginView::checkSizeConstraint(ViewRect*)
{
    return kResultFalse;
}

EditorView::EditorView(EditController* controller, const ViewRect* rect)
    : PluginView(rect)
    , m_controller(controller)
{
    if (m_controller)
        m_controller->addRef();
}

EditorView::~EditorView()
{
    if (m_controller) {
        // The reference taken in the constructor keeps the controller alive for this call, so
        // release must come after it. Subclass members are already destroyed by now, so the
        // controller may use only the EditorView part.
        m_controller->editorDestroyed(this);
        m_controller->release();
    }
}

void EditorView::attachedToParent()
{
    if (m_controller)
        m_controller->editorAttached(this);
}

void EditorView::removedFromParent()
{
    if (m_controller)
        m_controller->editorRemoved(this);
}

} // namespace vst3
