#pragma once

#include "platform/vst3/FObject.h"
#include "platform/vst3/View.h"

namespace vst3 {

class EditController;

// The base of a view: its rectangle, the host frame and the parent window
// while attached. Takes only the X11 embedding; cannot be resized by the host
// and consumes no keys unless a subclass says otherwise.
class PluginView : public FObject, public IPlugView {
public:
    explicit PluginView(const ViewRect* rect = nullptr);

    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    tresult isPlatformTypeSupported(FIDString type) override;
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult getSize(ViewRect* size) override;
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;

    const ViewRect& getRect() const { return m_rect; }
    void setRect(const ViewRect& rect) { m_rect = rect; }
    // The host's X11 window id while attached, else null.
    void* getSystemWindow() const { return m_systemWindow; }
    bool isAttached() const { return m_systemWindow != nullptr; }
    // The frame outlives the view, so no reference is held.
    IPlugFrame* getFrame() const { return m_frame; }

    // Hooks after attached and in removed.
    virtual void attachedToParent() { }
    virtual void removedFromParent() { }

protected:
    ~PluginView() override = default;

private:
    ViewRect m_rect{0, 0, 0, 0};
    void* m_systemWindow = nullptr;
    IPlugFrame* m_frame = nullptr;
};

// A view that belongs to an edit controller, kept alive while the view lives,
// and tells it when it is attached, removed and destroyed.
class EditorView : public PluginView {
public:
    explicit EditorView(EditController* controller, const ViewRect* rect = nullptr);

    EditController* getController() const { return m_controller; }

    void attachedToParent() override;
    void removedFromParent() override;

protected:
    ~EditorView() override;

private:
    EditController* m_controller;
};

} // namespace vst3
