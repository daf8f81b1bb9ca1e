// The editor's rows, the setup record (the 'chnk' block), the preset path
// and name, and the data ids the editor and the host side read and write.

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_RootRows.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"
#include "kiv/FourCC.h"
#include "kiv/Text.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/IMidiAssignments.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzObserver.h"

#include <algorithm>
#include <cstring>

using namespace gdl_laws;
using namespace gdl_rows;

namespace {

// The patch text number of a part's comment, and its room.
constexpr int kCommentText = -10;
constexpr std::size_t kCommentSize = 128;

} // namespace

bool gdl_RootState::setEditorRow(int row, float value)
{
    const int n = index(row, value);
    switch (row) {
    case kCurrentPart:
        m_setup.setCurrentPart(n);
        break;
    case kCurrentEdit:
        m_setup.setEditMode(n);
        break;
    case kCurrentPage:
        m_setup.currentPage = n;
        break;
    case kKeyRangeLearn:
        m_root.routing.setKeyRangeLearnTarget(keyRangeLearnRow(n));
        break;
    case kGlobalComment:
        return false;
    default:
        break;
    }
    return true;
}

// Restores a setup block in three steps: read it into a local record, set the error row from its
// version, then apply it unless the version is refused. A refused version still sets the error
// row, syncs the knobs and raises the update counter, but leaves m_setup to its old contents.
bool gdl_RootState::applySetup(const void* data, int size)
{
    // Both learn targets are cleared before the size check, so even a block that is too short ends
    // a pending learn.
    m_learnParameter = -1;
    m_root.routing.setKeyRangeLearnTarget(0);
    gdl_Setup incoming;
    // A block too short to hold a record is refused and changes nothing.
    if (size < 0 || !gdl_Setup::read(data, static_cast<std::size_t>(size), incoming))
        return false;
    // Stays set across the error row and the whole of applyRecord, and is cleared before the knobs
    // are synced. The early return above comes before it, so the flag is not left set.
    m_restoring = true;
    const float error = gdl_Setup::errorStateFor(incoming.version);
    setParameter(kErrorState, error);
    bool applied = false;
    if (!gdl_Setup::refused(incoming.version)) {
        applyRecord(incoming);
        applied = true;
    }
    m_restoring = false;
    for (int p = 0; p < 4; ++p)
        syncEditKnobs(p);
    // getData answers this count for kGuiUpdate, so an editor that polls it can see that a restore
    // took place.
    ++m_updateCounter;
    return applied;
}
// Takes the whole record into m_setup, then sets the rows one group at a time. The later steps
// read their values from the untouched argument, not from m_setup, which changes on the way.
void gdl_RootState::applyRecord(const gdl_Setup& in)
{
    const std::int32_t version = in.version;
    m_setup = in;
    m_selectionsRestored = true;
    // Must run before restoreAssignments, which passes nonnegative slots on as parameter indices.
    // The values -2 and -1 keep their meaning, while -3 or kRowCount becomes -1, no parameter.
    for (std::int32_t& slot : m_setup.controllerSlots) {
        // Rows outside the table name no parameter.
        if (slot >= kRowCount || slot < gdl_Setup::kSlotDefault)
            slot = -1;
    }
    restoreAssignments(version);
    // The fix-ups have used the record's own version by now. From here on m_setup is a current
    // record in this system's byte order, which getData hands out as it stands.
    m_setup.version = gdl_Setup::kVersion;
    m_setup.byteOrder = 0;

    // The selections come from the record itself: before the content lists
    // exist their rows' lists cannot hold them.
    for (int p = 0; p < 4; ++p) {
        const int row = kCategoryFirst + p;
        // 128 is accepted here, but textData looks up only banks 0 to 127 and answers an empty
        // name for it.
        m_setup.parts[p].bank = clampInt(in.parts[p].bank, 0, 128);
        m_root.rows.store(row, normalised(row, m_setup.parts[p].bank));
        m_root.rows.notify(kzEventValueChanged, row, m_root.rows.value(row));
    }
    // A loop of its own, so all four banks are in place before the first patch row is set.
    for (int p = 0; p < 4; ++p)
        setParameter(kPatchFirst + p, normalised(kPatchFirst + p, clampInt(in.parts[p].item, 0, 127)));
    // The clamped preset number goes into m_setup before the notices are sent, because textData
    // picks the effect knob names by m_setup.fxPreset.
    for (int k = 0; k < 2; ++k) {
        const int row = kFx1Preset + k;
        m_setup.fxPreset[k] = clampInt(in.fxPreset[k], 0, 63);
        loadFX(k == 0 ? kFx1Bus : kFx2Bus, m_setup.fxPreset[k]);
        m_root.rows.store(row, normalised(row, m_setup.fxPreset[k]));
        m_root.rows.notify(kzEventValueChanged, row, m_root.rows.value(row));
        m_root.rows.notify(
            kzEventDataChanged, static_cast<int>(k == 0 ? kivPlugin::kFx1ChangedId : kivPlugin::kFx2ChangedId), 0.0f);
    }
    // The record counts channels from 0 and the row from 1: a stored 2 sets the row to 3, and a
    // stored 9 is held to 3 and sets it to 4.
    for (int p = 0; p < 4; ++p)
        setParameter(kChannelFirst + p, normalised(kChannelFirst + p, clampInt(in.channel[p], 0, 3) + 1));
    setParameter(kCurrentPart, normalised(kCurrentPart, in.currentPart()));
    setParameter(kCurrentEdit, normalised(kCurrentEdit, in.editMode()));
    setParameter(kCurrentPage, normalised(kCurrentPage, in.currentPage));
}
// The mod wheel's assignments go unless a 'midi' block came first; an old
// record's controller slots become assignments.
void gdl_RootState::restoreAssignments(std::int32_t version)
{
    kivPlugin::IMidiAssignments* table = m_root.assignments;
    // The flag is taken and cleared even when there is no table, so a 'midi' block counts for one
    // restore only.
    const bool midiBlock = m_midiBlock;
    m_midiBlock = false;
    m_setup.fixUpSlots(version);
    // Only records older than version 2 turn their slots into assignments below; in newer ones the
    // slots just stay in m_setup.
    m_legacyEdits = version < gdl_Setup::kVersion2;
    if (!table)
        return;
    // One change of the table, however many slots the record names.
    table->beginEdits();
    if (!midiBlock)
        table->removeAssignments(kModWheel, [](const kivPlugin::AssignedParameter&) { return true; });
    if (m_legacyEdits) {
        kivPlugin::IDSPInterface* const self = m_root.self;
        for (int c = 0; c < gdl_Setup::kSlotCount; ++c) {
            const int s = m_setup.controllerSlots[c];
            // Both -1 and a -2 that found no default name no row.
            if (s < 0)
                continue;
            // The slot's own row goes before it comes back, so that a restore
            // repeated never adds a second copy.
            table->removeAssignments(c,
                [self, s](const kivPlugin::AssignedParameter& a) { return a.target == self && a.parameterIndex == s; });
            table->addAssignment(self, c, s);
        }
    }
    // Nothing returns between beginEdits and here, so the pair stays balanced; a new early exit in
    // between would have to call endEdits too.
    table->endEdits();
}

// The size counts the terminator, so a size of 1 is an empty text and clears the name. strnlen
// stops at the size when the text has no terminator.
void gdl_RootState::setPresetName(const char* text, int size)
{
    if (!text || size < 2)
        m_presetName.clear();
    else
        m_presetName.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    m_root.rows.notify(kzEventDataChanged, kivPlugin::kPresetNameId, 0.0f);
}
void gdl_RootState::setPresetPath(const char* text, int size)
{
    if (!text || size <= 1)
        m_presetPath.clear();
    else
        m_presetPath.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    // The name is what follows the last '/': "Bank/Lead" gives "Lead", a path without a slash is
    // the name itself, and one that ends in a slash clears the name.
    const std::size_t slash = m_presetPath.rfind('/');
    const std::string name = slash == std::string::npos ? m_presetPath : m_presetPath.substr(slash + 1);
    setPresetName(name.c_str(), static_cast<int>(name.size() + 1));
    m_root.rows.notify(kzEventDataChanged, kivPlugin::kPresetPathId, 0.0f);
}
// Tries each id in turn; most branches answer true once the id is dealt with, while applySetup
// gives its own result and an unknown id gives false.
bool gdl_RootState::setData(std::uint32_t id, const void* data, int size)
{
    const char* text = static_cast<const char*>(data);
    if (id == kivPlugin::kSetupChunkId || id == kivPlugin::kSetupRestoreId)
        return applySetup(data, size);
    if (id == kivPlugin::kPresetPathCode || id == kivPlugin::kPresetPathId) {
        setPresetPath(text, size);
        // With this id the path also ends the restore. It must follow setPresetPath, since the end
        // step reports the name that was just derived.
        if (id == kivPlugin::kPresetPathCode)
            setData(kivPlugin::kRestoreEndId, nullptr, 0);
        return true;
    }
    if (id == kivPlugin::kPresetNameId) {
        setPresetName(text, size);
        return true;
    }
    if (id == kivPlugin::kRestoreEndId) {
        if (!m_presetName.empty())
            if (m_root.automation)
                m_root.automation->programChanged(m_presetName.c_str());
        return true;
    }
    if (id == kivPlugin::kMidiChunkId) {
        // Only notes that the block came, for the next restoreAssignments to read; the false
        // reports the id as not handled here.
        m_midiBlock = true;
        return false;
    }
    // A null text or a size of 0 or less gives length 0, which makes the comment branches below
    // store an empty comment.
    const std::size_t length = text && size > 0 ? strnlen(text, static_cast<std::size_t>(size)) : 0;
    if (id >= kCommentFirst && id < kCommentFirst + 4) {
        char comment[kCommentSize] = {};
        // At most 127 characters are copied into the zeroed array, so the last byte is still a
        // terminator.
        std::memcpy(comment, text ? text : "", std::min(length, sizeof comment - 1));
        m_root.part(static_cast<int>(id) - kCommentFirst).setPatchText(kCommentText, comment);
        return true;
    }
    if (id == kGlobalComment) {
        m_setup.setComment(text, length);
        m_root.rows.reportToParent(kGlobalComment, 0.0f);
        return true;
    }
    // The data is two words, a row and a controller. Each call first drops any pending learn, and
    // with no data or under 8 bytes it does nothing more.
    if (id == kMidiLearn) {
        m_learnParameter = -1;
        m_root.routing.setKeyRangeLearnTarget(0);
        if (data && size >= 8) {
            std::int32_t pc[2];
            std::memcpy(pc, data, sizeof pc);
            // The row leaves its old slots first, so it ends up in one slot at most. With {40,
            // 21}, every slot that holds 40 goes to -2 and then slot 21 takes 40, replacing what
            // it held.
            for (std::int32_t& slot : m_setup.controllerSlots) {
                if (slot == pc[0])
                    slot = gdl_Setup::kSlotDefault;
            }
            // -3 stores the row as the one to learn; another number outside 0 to 127 leaves the
            // row with no slot.
            if (pc[1] == -3)
                m_learnParameter = pc[0];
            else if (pc[1] >= 0 && pc[1] < gdl_Setup::kSlotCount)
                m_setup.controllerSlots[pc[1]] = pc[0];
        }
        return true;
    }
    return false;
}
// The answer lies in m_text, so it holds only until the next text answer. The size leaves out the
// terminator, unlike the preset path and name in getData, which count it.
const void* gdl_RootState::answerText(const char* text, int* size)
{
    kiv::copyText(m_text, sizeof m_text, text ? text : "");
    if (size)
        *size = static_cast<int>(std::strlen(m_text));
    return m_text;
}
const void* gdl_RootState::getData(std::uint32_t id, int* size)
{
    auto answer = [size](const void* data, int n) {
        if (size)
            *size = n;
        return data;
    };
    auto word = [this, &answer](std::int32_t v) {
        // Kept in a member because the caller gets a pointer that must outlive this call; the next
        // word answer overwrites it.
        m_answerWord = v;
        return answer(&m_answerWord, 4);
    };
    if (id == kivPlugin::kSetupChunkId)
        return answer(&m_setup, static_cast<int>(sizeof m_setup));
    if (id == kivPlugin::kSetupTypeId)
        return answer("GDL1", 4);
    if (id == kivPlugin::kPresetPathCode || id == kivPlugin::kPresetPathId || id == kivPlugin::kPresetNameId) {
        const std::string& text = id == kivPlugin::kPresetNameId ? m_presetName : m_presetPath;
        return text.empty() ? answer(nullptr, 0) : answer(text.c_str(), static_cast<int>(text.size() + 1));
    }
    if (const void* text = textData(id, size))
        return text;
    if (id == kCopyPart)
        return word(copyBufferValid());
    if (id == kGuiUpdate)
        return word(m_updateCounter);
    if (id == kMidiCcTable)
        return answer(m_setup.controllerSlots, static_cast<int>(sizeof m_setup.controllerSlots));
    if (id == kPartList)
        return answer(m_lists.partList.c_str(), static_cast<int>(m_lists.partList.size()));
    return meterData(id, size);
}

// The names and comments by row: the edit knobs' and effect knobs' names,
// the categories, the patch names, the comments; null for other ids.
const void* gdl_RootState::textData(std::uint32_t id, int* size)
{
    if (id < 128) {
        const int row = static_cast<int>(id);
        int offset = 0;
        const int part = playBlockPart(row, &offset);
        if (part >= 0 && offset >= kKnob1 && offset < kKnob1 + 6) {
            char name[64];
            // The six knob names have the text numbers -6 to -1: the first knob gives 0 - 6 = -6,
            // the last 5 - 6 = -1.
            m_root.part(part).getPatchText(offset - kKnob1 - 6, name, sizeof name);
            return answerText(name, size);
        }
        if (row == kFx1Knob1 || row == kFx1Knob2 || row == kFx2Knob1 || row == kFx2Knob2) {
            const int k = row >= kFx2Knob1 ? 1 : 0;
            const int knob = row == kFx1Knob2 || row == kFx2Knob2 ? 1 : 0;
            return answerText(fxKnobName(m_setup.fxPreset[k], knob), size);
        }
    }
    if (id >= kCategoryFirst && id < kCategoryFirst + 4) {
        const int bank = m_setup.parts[id - kCategoryFirst].bank;
        const KZStrataBank* b = bank >= 0 && bank < 128 ? m_root.content.getBank(bank, kStrataPatchBank) : nullptr;
        return answerText(b ? b->name() : "", size);
    }
    if (id >= kPatchFirst && id < kPatchFirst + 4) {
        char name[64];
        m_root.part(static_cast<int>(id) - kPatchFirst).getPatchText(0, name, sizeof name);
        return answerText(name, size);
    }
    if (id >= kCommentFirst && id < kCommentFirst + 4) {
        char comment[sizeof m_text];
        m_root.part(static_cast<int>(id) - kCommentFirst).getPatchText(kCommentText, comment, sizeof comment);
        return answerText(comment, size);
    }
    if (id == kGlobalComment)
        return answerText(m_setup.comment, size);
    return nullptr;
}

// The meters: parts A to D (182 to 185), then the two outputs (186 reads
// both peaks, 187 answers the right one).
const void* gdl_RootState::meterData(std::uint32_t id, int* size)
{
    // Reading has side effects: each call takes the peak gathered since the last one and moves the
    // meter one step, so the fall of a meter depends on how often it is polled.
    const void* data = nullptr;
    if (id >= 182 && id <= 185) {
        const int p = static_cast<int>(id) - 182;
        KZStrata& engine = m_root.part(p);
        const float peak = engine.peakLevel();
        engine.resetPeakLevel();
        m_partMeters[p] = followPartMeter(m_partMeters[p], partMeterTarget(peak));
        data = &m_partMeters[p];
    } else if (id == 186) {
        float peaks[2];
        m_root.meters.take(peaks[0], peaks[1]);
        // A peak above 1.0 sets the clip value to 1; each later read without one takes off 0.05,
        // so it is gone after about 20 reads.
        if (peaks[0] > 1.0f || peaks[1] > 1.0f)
            m_clip = 1.0f;
        else if (m_clip > 0.0f)
            m_clip = std::max(0.0f, m_clip - 0.05f);
        for (int c = 0; c < 2; ++c)
            m_outputMeters[c] = followOutputMeter(m_outputMeters[c], outputMeterTarget(peaks[c]));
        data = &m_outputMeters[0];
    } else if (id == 187) {
        // Takes no new peaks, so it is as recent as the last read of 186.
        data = &m_outputMeters[1];
    }
    if (size)
        *size = data ? 4 : 0;
    return data;
}

std::uint32_t gdl_RootState::getDataId(int n) const
{
    return n == 0 ? kivPlugin::kPresetPathCode : 0;
}
