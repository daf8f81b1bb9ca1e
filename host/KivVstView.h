#pragma once

#include "kivPlugin/contracts/Interfaces.h"
#include "platform/vst3/EditorView.h"
#include "platform/vst3/RunLoop.h"

#include <QString>
#include <Qt>

#include <cstdint>

class KivVstController;

// The view the edit controller hands to the host: it draws nothing itself
// but embeds the plug-in instance's editor in the host's X window and
// passes the host's keys to Qt. Its size is the editor's fixed size.
//
// Nobody runs Qt's event loop inside a host, so the view makes sure Qt's
// events are served while it is attached: when the processor's idle tick
// has no host run loop (the host context offered none), it moves to the run
// loop of the view's plug frame; and the X connection's descriptor is
// watched there, so that X input is handled as it arrives.
//
// User-interface thread only.
class KivVstView : public vst3::EditorView {
public:
    KivVstView(KivVstController* controller, kivPlugin::IShellGUIInterface* editor);

    vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
    // The editor cannot be resized and takes no wheel or focus from the host.
    vst3::tresult onWheel(float distance) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool state) override;
    vst3::tresult canResize() override;
    vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

    void attachedToParent() override;
    void removedFromParent() override;

    // The key table of the host's virtual key codes; any other key is its
    // character, 'a'-'z' as 'A'-'Z'.
    static int vstKeyCodeToQtKey(vst3::char16 key, vst3::int16 keyCode);
    static Qt::KeyboardModifiers qtModifiers(vst3::int16 modifiers);
    // The character, upper-cased while Shift is held, else lower-cased.
    static QString keyEventText(vst3::char16 key, Qt::KeyboardModifiers modifiers);

    kivPlugin::IShellGUIInterface* editor() const { return m_editor; }
    void* parentWindow() const { return m_parent; }
    // Whether the processor's idle tick runs on the frame's run loop for this view.
    bool drivesIdleTick() const { return m_tickTimer != 0; }
    // Whether the X connection is watched on a run loop.
    bool watchesDisplay() const { return m_displayWatch != nullptr; }

protected:
    ~KivVstView() override;

private:
    class DisplayWatch;

    vst3::tresult sendKey(bool down, vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers);
    void startRunLoopServices();
    void stopRunLoopServices();

    KivVstController* m_owner;
    kivPlugin::IShellGUIInterface* m_editor;
    void* m_parent = nullptr;
    std::uintptr_t m_tickTimer = 0;
    vst3::Linux::IRunLoop* m_runLoop = nullptr;
    DisplayWatch* m_displayWatch = nullptr;
};
