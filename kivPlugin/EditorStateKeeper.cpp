/*
 * Forwards editor calls to the real editor when there is one, and otherwise keeps the data, does
 * nothing or gives a neutral answer. The mutex guards the editor pointer, the host flag and the
 * kept state; calls into the editor are made after it is released. setEditor is the handover: it
 * installs the pointer, takes the kept state out and replays flag and state to the editor.
 */
#include "kivPlugin/EditorStateKeeper.h"

#include <cstdint>

kivPlugin::IShellGUIInterface* EditorStateKeeper::editor()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_editor;
}

void EditorStateKeeper::setEditor(kivPlugin::IShellGUIInterface* editor)
{
    std::optional<int> flag;
    std::vector<char> state;
    bool hasState = false;
    bool isPreset = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_editor = editor;
        if (!editor)
            return;
        // The flag is copied and stays kept, so a later editor gets it too; the state is moved out
        // and replayed once.
        flag = m_hostFlag;
        state.swap(m_state);
        hasState = m_hasState;
        isPreset = m_stateIsPreset;
        m_hasState = false;
    }
    // Outside the lock: the editor may call back into the instance.
    if (flag)
        editor->setHostFlag(*flag);
    if (hasState)
        editor->restoreState(state.data(), static_cast<long>(state.size()), isPreset);
}

void EditorStateKeeper::getSize(std::uint32_t* width, std::uint32_t* height)
{
    // Without an editor, width and height are left untouched.
    if (auto* const shown = editor())
        shown->getSize(width, height);
}

void EditorStateKeeper::setHostFlag(int flag)
{
    kivPlugin::IShellGUIInterface* shown = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hostFlag = flag;
        shown = m_editor;
    }
    if (shown)
        shown->setHostFlag(flag);
}

void EditorStateKeeper::attach(void* parentWindow, int dx, int dy)
{
    if (auto* const shown = editor())
        shown->attach(parentWindow, dx, dy);
}

void EditorStateKeeper::detach()
{
    if (auto* const shown = editor())
        shown->detach();
}

void EditorStateKeeper::idle()
{
    if (auto* const shown = editor())
        shown->idle();
}

void EditorStateKeeper::setParameter(long index, float value)
{
    if (auto* const shown = editor())
        shown->setParameter(index, value);
}

void EditorStateKeeper::setAutomationState(long index, int state)
{
    if (auto* const shown = editor())
        shown->setAutomationState(index, state);
}

long EditorStateKeeper::getParameterAt(int x, int y)
{
    auto* const shown = editor();
    return shown ? shown->getParameterAt(x, y) : -1;
}

void EditorStateKeeper::invalidateRect(int left, int top, int right, int bottom)
{
    if (auto* const shown = editor())
        shown->invalidateRect(left, top, right, bottom);
}

void EditorStateKeeper::setApplicationValue(void* value)
{
    if (auto* const shown = editor())
        shown->setApplicationValue(value);
}

bool EditorStateKeeper::restoreState(const char* data, long size, bool isPreset)
{
    // The upper bound matters because saveState reports the length through an int. A null pointer
    // with length 0 passes and is kept as an empty state.
    if (size < 0 || size > INT32_MAX || (!data && size > 0))
        return false;
    kivPlugin::IShellGUIInterface* shown = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        shown = m_editor;
        if (!shown) {
            m_state.assign(data, data + size);
            // Tells an empty restore from none: the editor is still handed the empty one, while
            // saveState answers null for both.
            m_hasState = true;
            m_stateIsPreset = isPreset;
            return true;
        }
    }
    return shown->restoreState(data, size, isPreset);
}

const char* EditorStateKeeper::saveState(int* size)
{
    kivPlugin::IShellGUIInterface* shown = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        shown = m_editor;
        if (!shown) {
            const bool kept = m_hasState && !m_state.empty();
            if (size)
                *size = kept ? static_cast<int>(m_state.size()) : 0;
            // The pointer leads into m_state, so it also ends when setEditor hands the state over.
            return kept ? m_state.data() : nullptr;
        }
    }
    return shown->saveState(size);
}
