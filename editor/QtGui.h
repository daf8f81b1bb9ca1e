#pragma once

#include "kivPlugin/contracts/Interfaces.h"

#include <QWidget>

#include <cstdint>

// The editor interface with the product family's one further (empty) slot.
class kzShellGUI : public kivPlugin::IShellGUIInterface {
public:
    virtual void reserved7() { }
};

namespace kiv {

// The base of the editor window: a Qt widget that lives inside a window of
// the host. attach makes its native window a child of the host's window
// (or, without one, leaves it on its own) and shows it; detach takes it out
// and hides it; idle hands Qt its posted events and flushes the coalesced
// repaints, since nobody runs Qt's event loop inside a host.
//
// Window handles go through the platform's window stand-ins: an X11 window
// id with Qt's xcb platform, whose window then reports itself embedded.
// User-interface thread only.
class QtGui : public QWidget, public kzShellGUI {
    Q_OBJECT

public:
    explicit QtGui(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    // Hides the popups and takes the window out of the host's window.
    ~QtGui() override;

    void release() override;
    // The widget's size times its device-pixel ratio.
    void getSize(std::uint32_t* width, std::uint32_t* height) override;
    void setHostFlag(int flag) override { hostFlag = flag; }
    void attach(void* parentWindow, int dx, int dy) override;
    void detach() override;
    void idle() override;
    void setParameter(long, float) override { }
    void setAutomationState(long, int) override { }
    long getParameterAt(int, int) override { return -1; }
    // Updates the whole editor, whatever the rectangle.
    void invalidateRect(int left, int top, int right, int bottom) override;
    // The application object's modifier source (a kzModifierSource).
    void setApplicationValue(void* value) override;
    bool restoreState(const char*, long, bool) override { return false; }
    const char* saveState(int* bytes) override;

    // Embeds the native window in parent at (dx, dy) with the editor's size.
    void reparentToHostWindow(void* parent, int dx, int dy);
    // Hides every menu of the application and every window of the editor.
    void hidePopups();
    // The native window's parent as the window stand-ins see it; 0 for none.
    std::uintptr_t hostWindow() const;

    int dx = 0;
    int dy = 0;
    int hostFlag = 0;

private:
    std::uintptr_t nativeWindow() const;
    void leaveHostWindow();
};

} // namespace kiv
