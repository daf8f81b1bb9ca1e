/*
 * Answers the host's program calls from the browser the owner returns, and answers 0, false or
 * nothing when there is none. A program change either loads at once or waits in an atomic until
 * applyPendingProgram fetches it, depending on the calling thread. Names leave as UTF-8 through
 * copyName.
 */
#include "Libs/kivPresetBrowser/src/PresetBrowserInterfaces.h"

#include "Libs/kivPresetBrowser/src/PresetBrowser.h"

#include <QByteArray>

#include <cstring>
#include <limits>

namespace kivPresetBrowser {

ProgramChangeDefaultImpl::ProgramChangeDefaultImpl()
    : m_userInterfaceThread(std::this_thread::get_id())
{ }

void ProgramChangeDefaultImpl::setProgram(unsigned int index)
{
    if (std::this_thread::get_id() == m_userInterfaceThread) {
        // Drops an index still waiting from another thread, so that it cannot replace this newer
        // choice later.
        m_pendingProgram.store(kNoProgram, std::memory_order_relaxed);
        if (PresetBrowser* const browser = getPresetBrowser())
            browser->loadPatchByIndex(index);
        return;
    }
    // Larger values would turn negative as an int, and 0xFFFFFFFF would equal kNoProgram; they are
    // ignored. A second store replaces the first.
    if (index <= static_cast<unsigned int>(std::numeric_limits<int>::max()))
        m_pendingProgram.store(static_cast<int>(index), std::memory_order_release);
}

void ProgramChangeDefaultImpl::applyPendingProgram()
{
    // Reads and empties in one step, so an index stored meanwhile is either taken now or left for
    // the next call.
    const int index = m_pendingProgram.exchange(kNoProgram, std::memory_order_acq_rel);
    if (index == kNoProgram)
        return;
    if (PresetBrowser* const browser = getPresetBrowser())
        browser->loadPatchByIndex(static_cast<unsigned int>(index));
}

int ProgramChangeDefaultImpl::getProgram()
{
    PresetBrowser* const browser = getPresetBrowser();
    return browser ? static_cast<int>(browser->currentIndex()) : 0;
}

int ProgramListDefaultImpl::getProgramCount()
{
    PresetBrowser* const browser = getPresetBrowser();
    return browser ? static_cast<int>(browser->count()) : 0;
}

bool ProgramListDefaultImpl::getProgramName(unsigned int index, char* buffer, unsigned int* size)
{
    return copyName(index, false, buffer, size);
}

bool ProgramListDefaultImpl::getProgramFullName(unsigned int index, char* buffer, unsigned int* size)
{
    return copyName(index, true, buffer, size);
}

bool ProgramListDefaultImpl::copyName(unsigned int index, bool full, char* buffer, unsigned int* size)
{
    if (!buffer || !size)
        return false;
    PresetBrowser* const browser = getPresetBrowser();
    const QByteArray text = browser ? browser->programName(index, full).toUtf8() : QByteArray();
    if (text.isEmpty()) {
        *size = 0;
        return false;
    }
    // No room even for the zero byte.
    if (*size == 0)
        return false;
    const auto length = static_cast<unsigned int>(text.size());
    // Strictly below, to leave room for the zero byte: 7 bytes fit a size of 8 and set it to 7. A
    // longer text keeps 7 bytes and leaves the size at 8.
    if (length < *size) {
        std::memcpy(buffer, text.constData(), length + 1);
        *size = length;
    } else {
        std::memcpy(buffer, text.constData(), *size - 1);
        buffer[*size - 1] = '\0';
    }
    return true;
}

void LoadDefaultPresetImpl::loadDefaultPreset()
{
    PresetBrowser* const browser = getPresetBrowser();
    // Folders are not compared, so a "Default" in a subfolder comes before one in the preset
    // folder itself.
    if (browser && browser->count() > 0)
        browser->loadPatchByIndex(static_cast<unsigned int>(browser->indexOfPreset(QStringLiteral("Default"))));
}

} // namespace kivPresetBrowser
