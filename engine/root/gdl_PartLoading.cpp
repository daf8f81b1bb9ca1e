// Part selection and loading: the category and patch rows, loading a part's
// patch with what the load reports, copy, paste and drag of parts, stepping
// through the browse list, and the content lists.

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_RootRows.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/contracts/IMidiAssignments.h"
#include "parameters/kzObserver.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <algorithm>
#include <atomic>

using namespace gdl_laws;
using namespace gdl_rows;

namespace {

// The process-wide copy buffer (shared by all instances).
struct CopyBuffer {
    // Stays 0 until copyPart has run in some instance of the process; setPartRow refuses a paste
    // while it is 0.
    std::atomic<int> valid{0};
    int bank = 0;
    int item = 0;
    float values[kPlayBlockSize] = {};
};
CopyBuffer g_copy;

// Both numbers are narrowed to a byte without a check, so a caller keeps them in 0-127 itself, as
// loadPart does by masking the expression value.
MidiMessage controller(int number, int value)
{
    return MidiMessage{MidiMessage::Controller, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value), 0};
}

// The step count is the caller's fixed number, not a count of the entries in text. The list object
// is shared by the rows that show it, so the index conversion of those rows changes with it.
void setList(kzParameterTypeString& list, const char* text, int steps)
{
    list.setList(text);
    list.setStepCount(steps);
}

} // namespace

void gdl_RootState::clearCopyBuffer()
{
    g_copy.valid.store(0);
}

int gdl_RootState::copyBufferValid()
{
    return g_copy.valid.load();
}

bool gdl_RootState::isPartRow(int row)
{
    // One range covers two families because the four patch rows directly follow the four category
    // rows: 162-165 and 166-169 in the parameter table.
    return (row >= kCategoryFirst && row < kPatchFirst + 4) || row == kCopyPart || row == kPastePart ||
        row == kDragDropPart;
}

// The result becomes setParameter's decision to notify: false keeps the observer from hearing of a
// paste or drag that was refused, or of a copy row set to entry 0.
bool gdl_RootState::setPartRow(int row, float value)
{
    const int n = index(row, value);
    if (row >= kCategoryFirst && row < kCategoryFirst + 4) {
        // A category only records the bank; no patch loads until the patch row is set. Code that
        // changes both must therefore set the category first, as changePart does.
        m_setup.parts[row - kCategoryFirst].bank = n;
    } else if (row >= kPatchFirst && row < kPatchFirst + 4) {
        const int part = row - kPatchFirst;
        m_setup.parts[part].item = n;
        loadPart(part, m_setup.parts[part].bank, n);
        // Snaps the row to the exact value of entry n. This has to happen before setParameter
        // notifies, because it reads the value back from the array.
        m_root.rows.store(row, normalised(row, n));
        ++m_updateCounter;
    } else if (row == kCopyPart) {
        copyPart(n);
        return n != 0;
    } else if (row == kPastePart) {
        // Entries 1-4 name the target parts 0-3; entry 0 and an empty buffer do nothing.
        if (!(n >= 1 && n <= 4 && g_copy.valid.load() != 0))
            return false;
        pastePart(n);
    } else if (row == kDragDropPart) {
        // dragPart loads the target before it reads the source's play rows, so with equal parts
        // the load would already have changed the values it is about to copy.
        if (dragSource(n) == dragTarget(n))
            return false;
        dragPart(n);
    }
    return true;
}

// Entry n stands for part n - 1, so 3 copies part 2. The buffer takes the part's patch selection
// and its 25 play-block values; the edit and voice rows are not part of a copy.
void gdl_RootState::copyPart(int n)
{
    g_copy.valid.store(1);
    if (n < 1 || n > 4)
        return;
    const int p = n - 1;
    g_copy.bank = m_setup.parts[p].bank;
    g_copy.item = m_setup.parts[p].item;
    for (int k = 0; k < kPlayBlockSize; ++k)
        g_copy.values[k] = m_root.rows.value(playRow(p, kKnob1 + k));
}
// Expects n in 1-4, which setPartRow has checked; it indexes the setup record with n - 1 directly.
void gdl_RootState::pastePart(int n)
{
    const int t = n - 1;
    m_setup.parts[t] = {g_copy.bank, g_copy.item};
    // The load must come before the values: loadPart reports the patch's own knobs, modulation and
    // arpeggiator settings to the same rows, and the copied values have to be the last ones
    // written.
    loadPart(t, g_copy.bank, g_copy.item);
    for (int k = 0; k < kPlayBlockSize; ++k)
        m_root.rows.report(playRow(t, kKnob1 + k), g_copy.values[k]);
    ++m_updateCounter;
}
// The source part keeps its patch and rows; the target receives a duplicate of both.
void gdl_RootState::dragPart(int n)
{
    const int s = dragSource(n);
    const int t = dragTarget(n);
    m_setup.parts[t] = m_setup.parts[s];
    loadPart(t, m_setup.parts[t].bank, m_setup.parts[t].item);
    // Source values are read live from the row array rather than through the copy buffer, so a
    // drag leaves an earlier copy available for pasting.
    for (int k = 0; k < kPlayBlockSize; ++k)
        m_root.rows.report(playRow(t, kKnob1 + k), m_root.rows.value(playRow(s, kKnob1 + k)));
    ++m_updateCounter;
}
void gdl_RootState::reportPatchParameter(KZStrata& engine, int row, int element)
{
    const kzParameterDescriptor* info = rowInfo(row);
    const int number = info ? info->engineNumber : -1;
    float v = 0.0f;
    // Element 0 addresses the part-wide parameters, where the number must also lie below
    // kParametersInUse. A row without a usable engine number reports 0.
    if (element == 0)
        v = number >= 0 && number < KZStrata::kParametersInUse ? engine.getParameter(0, number) : 0.0f;
    else if (number >= 0)
        v = engine.getParameter(element, number);
    m_root.rows.report(row, v);
}
// Loads the patch into the engine, then brings engine and rows into agreement in stages. A failed
// load stops after the defaults and notifications, a plain restore stops before the voice rows, a
// restore with legacy edits stops after them, and only an ordinary load goes on to the edit, play
// and arpeggiator rows.
void gdl_RootState::loadPart(int p, int bank, int item)
{
    // Keeps the part in 0-3 by wrapping, so 5 addresses part 1.
    p &= 3;
    KZStrata& engine = m_root.part(p);
    gdl_LoadedItem patch;
    // For a bank outside 0-127, a negative item or a missing bank the data stays null, and the
    // engine is then given a null patch of size 0.
    if (bank >= 0 && bank < 128 && item >= 0) {
        if (const KZStrataBank* b = m_root.content.getBank(bank, kStrataPatchBank))
            patch.data.reset(b->loadItem(static_cast<std::uint32_t>(item), &patch.size));
    }
    // The arpeggiator is switched off and controller 120, All Sound Off, is queued before the
    // patch is replaced, so that the old patch's notes are not left to carry on.
    engine.setParameter(0, P::kArpOn, 0.0f);
    m_root.routing.queuePartMessage(p, controller(120, 0));
    engine.loadPatch(patch.data.get(), patch.data ? patch.size : 0);
    // Remembered here because the buffer is released on the next line, while the later steps still
    // depend on whether there was a patch.
    const bool loaded = patch.data != nullptr;
    patch.data.reset();
    if (!loaded) {
        // During a restore the play rows belong to the record, so a missing patch must not reset
        // them. The voice rows are reset even then if the record has legacy edits, since the load
        // supplies them in that case.
        if (!m_restoring) {
            for (int k = 0; k < kPlayBlockSize; ++k)
                m_root.rows.report(playRow(p, kKnob1 + k), rowDefault(playRow(p, kKnob1 + k)));
        }
        if (!m_restoring || m_legacyEdits) {
            for (int v = 0; v < 4; ++v)
                m_root.rows.report(voiceRow(p, v), rowDefault(voiceRow(p, v)));
        }
    }
    // Sent for a failed load too, so the observer refreshes category and patch in either case.
    m_root.rows.notify(kzEventDataChanged, kCategoryFirst + p, 0.0f);
    m_root.rows.notify(kzEventDataChanged, kPatchFirst + p, 0.0f);
    m_root.rows.notify(kzEventValueChanged, kPatchFirst + p, m_root.rows.value(kPatchFirst + p));
    if (!loaded)
        return;

    m_root.routing.retune(p);
    // Sends the current expression position again, so the newly loaded patch starts from it.
    m_root.routing.queuePartMessage(p, controller(11, m_root.routing.expression() & 127));

    const int knob = modWheelKnob(bank, item);
    kivPlugin::IMidiAssignments* table = m_root.assignments;
    if (knob >= 0 && table) {
        // The mod wheel leaves the first of the part's edit knobs it moved.
        const int first = playRow(p, kKnob1);
        // The range covers the six knob rows of this part only: for part 1 it is 32 to 37. Wheel
        // assignments to other rows or parts do not match.
        const int last = playRow(p, kKnob1 + 5);
        table->removeAssignments(
            kModWheel,
            [first, last](const kivPlugin::AssignedParameter& a) {
                return a.parameterIndex >= first && a.parameterIndex <= last;
            },
            1);
        // The wheel is put to 0 for the part before it is assigned to its new knob.
        m_root.routing.queuePartMessage(p, controller(1, 0));
        table->addAssignment(m_root.self, kModWheel, playRow(p, knob));
    }
    // A record without legacy edits holds its own voice, edit and play values, so nothing from the
    // patch may overwrite them.
    if (m_restoring && !m_legacyEdits)
        return;

    // One row shows two engine settings: the part's voice mode and the mono mode of its first
    // element.
    m_root.rows.report(voiceRow(p, kVoiceMode),
        voiceModeRow(engine.getParameter(0, P::kVoiceMode), engine.getParameter(1, E::kMonoMode)));
    m_root.rows.report(voiceRow(p, kMonoMode), 0.0f);
    m_root.rows.report(voiceRow(p, kPolyphony), polyphonyRow(engine.getParameter(0, P::kPolyphony)));
    // A single row stands for both bend directions, so the downward range is made equal to the
    // upward one, as setVoiceRow does when the row is set.
    engine.setParameter(0, P::kBendDown, engine.getParameter(0, P::kBendUp));
    m_root.rows.report(voiceRow(p, kBendRange), bendRangeRow(engine.getParameter(0, P::kBendUp)));
    if (m_restoring)
        return;

    // Here the direction turns round: the edit rows keep their values and are written into the
    // engine, so a player's edits carry over to the next patch.
    for (int j = 0; j < 6; ++j)
        engine.setParameter(0, kEditParameters[j], m_root.rows.value(editBase(p) + j));
    auto play = [&](int offset) { return m_root.rows.value(playRow(p, offset)); };
    // The row says "on" and the engine says "mute", hence the inversion: 1 becomes 0.
    engine.setParameter(0, P::kMute, 1.0f - play(kOn));
    engine.setParameter(0, P::kPan, play(kPan));
    engine.setParameter(0, P::kSend1, play(kFx1Send));
    engine.setParameter(0, P::kSend3, play(kFx2Send));
    engine.setParameter(0, P::kTranspose, play(kTranspose));
    engine.setParameter(0, P::kFineTune, play(kFineTune));
    engine.setParameter(0, P::kArpLatch, play(kArpLatch));
    // A level row at or near 0 counts as not chosen. With 0.5 the engine takes 0.5; with 0 the row
    // takes the patch's own level instead.
    if (play(kLevel) > 0.001f)
        engine.setParameter(0, P::kPartLevel, play(kLevel));
    else
        m_root.rows.report(playRow(p, kLevel), engine.getParameter(0, P::kPartLevel));

    for (int j = 0; j < 6; ++j)
        reportPatchParameter(engine, playRow(p, kKnob1 + j), 0);
    // Records the patch's knob values as the defaults that rowDefault answers for the knob rows.
    syncEditKnobs(p);

    const int wave = modWheelWaveEntry(engine.getParameter(0, P::kLfo2Wave), engine.getParameter(0, P::kLfo2Sync));
    // Wave and sync are folded into one list entry and written back from it, so the engine holds
    // exactly the pair the row shows.
    applyModWheelWave(engine, wave);
    m_root.rows.report(playRow(p, kMwWave), normalised(playRow(p, kMwWave), wave));
    m_root.rows.report(playRow(p, kMwRate), engine.getParameter(0, P::kLfo2Rate));

    // Read from element 1 as representative of the patch, then applied to every element, because
    // the row can show only one destination.
    const int mwDest = modDestinationEntry(engine.getParameter(1, kModWheelDestination));
    applyModDestination(engine, false, mwDest);
    m_root.rows.report(playRow(p, kMwDest), normalised(playRow(p, kMwDest), mwDest));
    m_root.rows.report(playRow(p, kMwDepth), engine.getParameter(1, kModWheelDepth));
    const int atDest = modDestinationEntry(engine.getParameter(1, kAftertouchDestination));
    m_root.rows.report(playRow(p, kAtDest), normalised(playRow(p, kAtDest), atDest));
    m_root.rows.report(playRow(p, kAtDepth), engine.getParameter(1, kAftertouchDepth));

    reportArpeggiator(engine, p, bank);
}
void gdl_RootState::reportArpeggiator(KZStrata& engine, int p, int bank)
{
    const int onRow = playRow(p, kArpOn);
    const int modeRow = playRow(p, kArpMode);
    const int rateRow = playRow(p, kArpRate);
    const float rate = normalised(rateRow, arpRateEntry(engine.getParameter(0, P::kArpRate)));
    // A patch that arrives with its arpeggiator on takes over all three rows: on, the last mode
    // entry and the patch's rate. The row values from before the load are dropped.
    if (engine.getParameter(0, P::kArpOn) > 0.5f) {
        m_root.rows.report(onRow, 1.0f);
        m_root.rows.report(modeRow, normalised(modeRow, kArpModeEntries - 1));
        m_root.rows.report(rateRow, rate);
        return;
    }
    if (bank == 26 || bank == 55 || bank == 56) {
        m_root.rows.report(onRow, 1.0f);
        m_root.rows.report(modeRow, 0.88f);
        m_root.rows.report(rateRow, rate);
    } else if (index(modeRow, m_root.rows.value(modeRow)) > 23) {
        m_root.rows.report(onRow, 0.0f);
    } else {
        // The row kept its value while the load changed the engine, so setting it again makes the
        // engine follow the row.
        setParameter(onRow, m_root.rows.value(onRow));
    }
    setParameter(modeRow, m_root.rows.value(modeRow));
    setParameter(rateRow, m_root.rows.value(rateRow));
}
void gdl_RootState::changePart(int p, bool forward)
{
    const std::vector<gdl_BrowseEntry>& list = m_lists.browse;
    // Also protects the modulo and the size() - 1 below from an empty list.
    if (list.empty())
        return;
    p &= 3;
    const gdl_BrowseEntry current{m_setup.parts[p].bank, m_setup.parts[p].item};
    const auto found = std::find(list.begin(), list.end(), current);
    std::size_t at;
    // A selection that is not in the list enters it at the near end: forward at the first entry,
    // backward at the last. Otherwise stepping wraps; in a list of three, forward from 2 gives (2
    // + 1) % 3 = 0 and backward from 0 gives 2.
    if (found == list.end())
        at = forward ? 0 : list.size() - 1;
    else if (forward)
        at = (static_cast<std::size_t>(found - list.begin()) + 1) % list.size();
    else
        at = found == list.begin() ? list.size() - 1 : static_cast<std::size_t>(found - list.begin()) - 1;
    // Category before patch: the patch row loads at once, from the bank the category row has just
    // recorded.
    setParameter(kCategoryFirst + p, normalised(kCategoryFirst + p, list[at].bank));
    setParameter(kPatchFirst + p, normalised(kPatchFirst + p, list[at].item));
}
void gdl_RootState::buildContentLists()
{
    m_lists = gdl_buildContentLists(m_root.content);
    // An empty text leaves the list already in the table untouched.
    if (!m_lists.categories.empty())
        setList(m_root.table.categoryList(), m_lists.categories.c_str(), 128);
    if (!m_lists.fxPresets.empty())
        setList(m_root.table.fxPresetList(), m_lists.fxPresets.c_str(), 64);
    if (!m_lists.arpModes.empty())
        setList(m_root.table.arpModeList(), m_lists.arpModes.c_str(), kArpModePhrases);

    gdl_LoadedItem partA;
    if (const KZStrataBank* bank = m_root.content.getBank(kFirstPatchBank, kStrataPatchBank))
        partA.data.reset(bank->loadItem(kFirstPatchItem, &partA.size));
    // Goes to the engine directly instead of through loadPart, so no row is reported or reset.
    m_root.part(0).loadPatch(partA.data.get(), partA.data ? partA.size : 0);
    // The record names what part A holds, so that a saved state brings it
    // back; a record restored before the content keeps its own selection.
    if (!m_selectionsRestored)
        m_setup.parts[0] = {kFirstPatchBank, kFirstPatchItem};

    // Selections restored before the lists existed keep their numbers in the
    // record; their rows now say them in the new lists.
    for (int p = 0; p < 4; ++p) {
        const int row = kCategoryFirst + p;
        // Stored and notified without setParameter, which would write the row's entry back into
        // the record.
        m_root.rows.store(row, normalised(row, m_setup.parts[p].bank));
        m_root.rows.notify(kzEventValueChanged, row, m_root.rows.value(row));
    }
    for (int k = 0; k < 2; ++k) {
        const int row = kFx1Preset + k;
        m_root.rows.store(row, normalised(row, m_setup.fxPreset[k]));
        m_root.rows.notify(kzEventValueChanged, row, m_root.rows.value(row));
    }
    // Until now the send effects had no presets to load: those the rows
    // name (a new instance's, or a record's restored before) load now.
    loadRecordEffects();
}
