#pragma once

#include "kivPlugin/contracts/Interfaces.h"

#include <mutex>
#include <optional>
#include <vector>

// Stands in for the editor until it is built: keeps the host flag and the
// editor state of the last restore, saves that state back as it came, and
// hands both to the editor once it exists; from then on every call goes to
// the editor. An instance that was never shown and never restored saves an
// empty editor block, which readers skip.
class EditorStateKeeper : public kivPlugin::IShellGUIInterface {
public:
    // From now on calls go to editor; null when it goes. Hands over what
    // was kept. The editor's thread.
    void setEditor(kivPlugin::IShellGUIInterface* editor);

    void release() override { }
    void getSize(std::uint32_t* width, std::uint32_t* height) override;
    void setHostFlag(int flag) override;
    void attach(void* parentWindow, int dx, int dy) override;
    void detach() override;
    void idle() override;
    void setParameter(long index, float value) override;
    void setAutomationState(long index, int state) override;
    long getParameterAt(int x, int y) override;
    void invalidateRect(int left, int top, int right, int bottom) override;
    void setApplicationValue(void* value) override;
    // Without an editor the bytes are kept (false for a length no caller
    // can mean); the flag goes with them.
    bool restoreState(const char* data, long size, bool isPreset) override;
    // Without an editor the kept bytes, valid until the next restore, or
    // null with size 0.
    const char* saveState(int* size) override;

private:
    kivPlugin::IShellGUIInterface* editor();

    std::mutex m_mutex;
    kivPlugin::IShellGUIInterface* m_editor = nullptr;
    std::optional<int> m_hostFlag;
    std::vector<char> m_state;
    bool m_hasState = false;
    bool m_stateIsPreset = false;
};
