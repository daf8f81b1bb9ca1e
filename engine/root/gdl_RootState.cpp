#include "engine/root/gdl_RootState.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/content/KZStrataContentTypes.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "fx/FX.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "parameters/kzObserver.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace gdl_laws;

namespace {

using E = KZStrataElementParameters;
using P = KZStrataPatchParameters;

// Patch parameters of the six edit knobs, and of the six edit rows.
constexpr int kKnobParameters[6] = {
    P::kKnob1Value, P::kKnob2Value, P::kKnob3Value, P::kKnob4Value, P::kKnob5Value, P::kKnob6Value};
constexpr int kEditParameters[6] = {P::kOffsetAmountFirst + kOffsetAttack, P::kOffsetAmountFirst + kOffsetDecay,
    P::kOffsetAmountFirst + kOffsetRelease, P::kOffsetAmountFirst + kOffsetCutoff,
    P::kOffsetAmountFirst + kOffsetFilterEnv, P::kFineTune2};

// The element parameters of the mod wheel's and the aftertouch's slots (0 and 1).
constexpr int kModWheelDestination = E::slotParameter(0, E::kSlotDestination);
constexpr int kModWheelDepth = E::slotParameter(0, E::kSlotDepth);
constexpr int kAftertouchDestination = E::slotParameter(1, E::kSlotDestination);
constexpr int kAftertouchDepth = E::slotParameter(1, E::kSlotDepth);

// The process-wide copy buffer (shared by all instances).
struct CopyBuffer {
    std::atomic<int> valid{0};
    int bank = 0;
    int item = 0;
    float values[kPlayBlockSize] = {};
};
CopyBuffer g_copy;

int clampInt(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

} // namespace

gdl_RootState::gdl_RootState(gdl_RootAccess& access)
    : m_access(access)
{
    m_setup.init();
}

void gdl_RootState::clearCopyBuffer()
{
    g_copy.valid.store(0);
}

int gdl_RootState::index(int row, float value)
{
    const kzParameterDescriptor* info = m_access.rowInfo(row);
    return info && info->type ? info->type->normalisedToIndex(value) : 0;
}

float gdl_RootState::normalised(int row, int n)
{
    const kzParameterDescriptor* info = m_access.rowInfo(row);
    return info && info->type ? info->type->indexToNormalised(n) : 0.0f;
}

void gdl_RootState::applyModWheelWave(KZStrata& engine, int n)
{
    const ModWheelWave w = modWheelWave(n);
    engine.setParameter(0, P::kLfo2Sync, w.sync);
    engine.setParameter(0, P::kLfo2Wave, w.wave);
}

void gdl_RootState::applyModDestination(KZStrata& engine, bool aftertouch, int n)
{
    const float v = modDestinationValue(n);
    for (int e = 1; e <= engine.elementCount(); ++e)
        engine.setParameter(e, aftertouch ? kAftertouchDestination : kModWheelDestination, v);
}

void gdl_RootState::setPlayRow(int part, int offset, float value)
{
    KZStrata& engine = m_access.part(part);
    const int row = playRow(part, offset);
    const int n = index(row, value);
    const kzParameterDescriptor* info = m_access.rowInfo(row);
    const int number = info ? info->engineNumber : -1;
    switch (offset) {
    case kOn:
        if (muteChanges(engine.getParameter(0, P::kMute), value)) {
            m_access.requestAllSoundOff(part);
            engine.setParameter(0, P::kMute, 1.0f - value);
        }
        break;
    case kLowKey:
        m_access.setLowKey(part, n);
        break;
    case kHighKey:
        m_access.setHighKey(part, n);
        break;
    case kMwWave:
        applyModWheelWave(engine, n);
        break;
    case kMwDest:
        applyModDestination(engine, false, n);
        break;
    case kAtDest:
        applyModDestination(engine, true, n);
        break;
    case kMwDepth:
    case kAtDepth:
        for (int e = 1; e <= engine.elementCount(); ++e)
            engine.setParameter(e, offset == kMwDepth ? kModWheelDepth : kAftertouchDepth, value);
        break;
    case kArpMode:
        if (n >= 0 && n < kArpModePhrases && m_lists.phrases[n].data && m_lists.phrases[n].size >= 4) {
            const gdl_LoadedItem& phrase = m_lists.phrases[n];
            std::uint32_t size;
            std::memcpy(&size, phrase.data.get(), sizeof size);
            // The copy never reads past the loaded item, whatever its size word says.
            size = std::min(std::max<std::uint32_t>(size, 4), phrase.size);
            auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
            if (copy) {
                std::memcpy(copy, phrase.data.get(), size);
                std::memcpy(copy, &size, sizeof size);
                m_access.setUserBlock0(part, copy);
            }
        }
        break;
    case kArpRate:
        engine.setParameter(0, P::kArpRate, arpRateValue(n));
        break;
    default:
        if (number >= 0)
            engine.setParameter(0, number, value);
        break;
    }
}

void gdl_RootState::setParameter(int row, float value)
{
    if (row < 0 || row >= kRowCount)
        return;
    m_access.storeRow(row, value);
    const int n = index(row, value);
    int part = -1;
    int offset = 0;
    bool tell = true;
    if ((part = playBlockPart(row, &offset)) >= 0) {
        setPlayRow(part, offset, value);
    } else if ((part = editRowPart(row, &offset)) >= 0) {
        m_access.part(part).setParameter(0, kEditParameters[offset], value);
        if (part == 0 && m_legacyEdits) {
            for (int q = 1; q < 4; ++q)
                m_access.report(editBase(q) + offset, value);
        }
    } else if ((part = voiceRowPart(row, &offset)) >= 0) {
        KZStrata& engine = m_access.part(part);
        if (offset == kVoiceMode)
            engine.setParameter(0, P::kVoiceMode, value);
        else if (offset == kPolyphony)
            engine.setParameter(0, P::kPolyphony, value);
        else if (offset == kMonoMode)
            engine.setParameter(0, P::kMonoMode, monoModeValue(value));
        else {
            engine.setParameter(0, P::kBendUp, bendRangeValue(n));
            engine.setParameter(0, P::kBendDown, bendRangeValue(n));
        }
    } else if (row >= kChannelFirst && row < kChannelFirst + 4) {
        part = row - kChannelFirst;
        m_access.requestAllSoundOff(part);
        m_setup.channel[part] = n - 1;
        m_access.setChannel(part, n - 1);
        reportLinkedPartEdits(part);
    } else if (row >= kCategoryFirst && row < kCategoryFirst + 4) {
        m_setup.parts[row - kCategoryFirst].bank = n;
    } else if (row >= kPatchFirst && row < kPatchFirst + 4) {
        part = row - kPatchFirst;
        m_setup.parts[part].item = n;
        loadPart(part, m_setup.parts[part].bank, n);
        value = normalised(row, n);
        m_access.storeRow(row, value);
        ++m_updateCounter;
    } else {
        switch (row) {
        case kMasterLevel:
            m_access.content().masterGain().store(masterGain(value, m_access.volume()), std::memory_order_relaxed);
            break;
        case kFx1On:
        case kFx2On: {
            const int bus = row == kFx1On ? kFx1Bus : kFx2Bus;
            KZStrata& master = m_access.master();
            KZStrataElement& element = master.element(bus);
            if (value < 0.5f && !element.silent() && element.effect())
                element.effect()->prepare(master.sampleRate());
            master.setParameter(bus, E::kMute, 1.0f - value);
            break;
        }
        case kFx1Knob1:
        case kFx1Knob2:
            m_access.master().setParameter(kFx1Bus, row == kFx1Knob1 ? E::kKnobAInput : E::kKnobBInput, value);
            break;
        case kFx2Knob1:
        case kFx2Knob2:
            m_access.master().setParameter(kFx2Bus, row == kFx2Knob1 ? E::kKnobAInput : E::kKnobBInput, value);
            break;
        case kFx2ToFx1:
            m_legacyEdits = false;
            m_access.master().setParameter(kFx2Bus, E::kFxSend1, value * 0.5f);
            break;
        case kCurrentPart:
            m_setup.setCurrentPart(n);
            break;
        case kCurrentEdit:
            m_setup.setEditMode(n);
            break;
        case kCurrentPage:
            m_setup.currentPage = n;
            break;
        case kCopyPart:
            copyPart(n);
            tell = n != 0;
            break;
        case kPastePart:
            tell = n >= 1 && n <= 4 && g_copy.valid.load() != 0;
            if (tell)
                pastePart(n);
            break;
        case kDragDropPart:
            tell = dragSource(n) != dragTarget(n);
            if (tell)
                dragPart(n);
            break;
        case kKeyRangeLearn:
            m_access.setKeyRangeLearnTarget(keyRangeLearnRow(n));
            break;
        case kFx1Preset:
        case kFx2Preset: {
            const int k = row - kFx1Preset;
            m_setup.fxPreset[k] = n;
            loadFX(k == 0 ? kFx1Bus : kFx2Bus, n);
            m_access.notify(kzEventDataChanged, static_cast<int>(kiv::fourCC(k == 0 ? "fx1c" : "fx2c")), 0.0f);
            ++m_updateCounter;
            break;
        }
        case kGlobalComment:
            tell = false;
            break;
        default:
            break;
        }
    }
    if (tell)
        m_access.notify(kzEventValueChanged, row, m_access.rowValue(row));
}

void gdl_RootState::copyPart(int n)
{
    g_copy.valid.store(1);
    if (n < 1 || n > 4)
        return;
    const int p = n - 1;
    g_copy.bank = m_setup.parts[p].bank;
    g_copy.item = m_setup.parts[p].item;
    for (int k = 0; k < kPlayBlockSize; ++k)
        g_copy.values[k] = m_access.rowValue(playRow(p, kKnob1 + k));
}

void gdl_RootState::pastePart(int n)
{
    const int t = n - 1;
    m_setup.parts[t] = {g_copy.bank, g_copy.item};
    loadPart(t, g_copy.bank, g_copy.item);
    for (int k = 0; k < kPlayBlockSize; ++k)
        m_access.report(playRow(t, kKnob1 + k), g_copy.values[k]);
    ++m_updateCounter;
}

void gdl_RootState::dragPart(int n)
{
    const int s = dragSource(n);
    const int t = dragTarget(n);
    m_setup.parts[t] = m_setup.parts[s];
    loadPart(t, m_setup.parts[t].bank, m_setup.parts[t].item);
    for (int k = 0; k < kPlayBlockSize; ++k)
        m_access.report(playRow(t, kKnob1 + k), m_access.rowValue(playRow(s, kKnob1 + k)));
    ++m_updateCounter;
}

void gdl_RootState::reportPatchParameter(KZStrata& engine, int row, int element)
{
    const kzParameterDescriptor* info = m_access.rowInfo(row);
    const int number = info ? info->engineNumber : -1;
    float v = 0.0f;
    if (element == 0)
        v = number >= 0 && number < KZStrata::kParametersInUse ? engine.getParameter(0, number) : 0.0f;
    else if (number >= 0)
        v = engine.getParameter(element, number);
    m_access.report(row, v);
}

void gdl_RootState::syncEditKnobs(int part)
{
    KZStrata& engine = m_access.part(part);
    for (int j = 0; j < 6; ++j)
        m_access.setEditKnobMirror(part, j, engine.getParameter(0, kKnobParameters[j]));
}

void gdl_RootState::linkEditToSameChannel(int row, float value)
{
    int j = 0;
    const int q = editRowPart(row, &j);
    if (q < 0)
        return;
    for (int r = 0; r < 4; ++r) {
        const int target = editBase(r) + j;
        if (r != q && m_access.channel(r) == m_access.channel(q) && m_access.rowValue(target) != value)
            m_access.reportToParent(target, value);
    }
}

void gdl_RootState::reportLinkedPartEdits(int q)
{
    int source = -1;
    for (int r = 0; r < 4; ++r) {
        if (r != q && m_access.channel(r) == m_access.channel(q) && m_access.part(r).elementCount() != 0)
            source = r;
    }
    if (source < 0)
        return;
    for (int j = 0; j < 6; ++j)
        m_access.report(editBase(q) + j, m_access.rowValue(editBase(source) + j));
}

void gdl_RootState::loadPart(int p, int bank, int item)
{
    p &= 3;
    KZStrata& engine = m_access.part(p);
    gdl_LoadedItem patch;
    if (bank >= 0 && bank < 128 && item >= 0) {
        if (const KZStrataBank* b = m_access.content().getBank(bank, kStrataPatchBank))
            patch.data.reset(b->loadItem(static_cast<std::uint32_t>(item), &patch.size));
    }
    engine.setParameter(0, P::kArpOn, 0.0f);
    m_access.partMidi(p, 0xB0, 120, 0);
    m_access.loadPatch(p, patch.data.get(), patch.data ? patch.size : 0);
    const bool loaded = patch.data != nullptr;
    patch.data.reset();
    if (!loaded) {
        if (!m_restoring) {
            for (int k = 0; k < kPlayBlockSize; ++k)
                m_access.report(playRow(p, kKnob1 + k), m_access.rowDefault(playRow(p, kKnob1 + k)));
        }
        if (!m_restoring || m_legacyEdits) {
            for (int v = 0; v < 4; ++v)
                m_access.report(voiceRow(p, v), m_access.rowDefault(voiceRow(p, v)));
        }
    }
    m_access.notify(kzEventDataChanged, kCategoryFirst + p, 0.0f);
    m_access.notify(kzEventDataChanged, kPatchFirst + p, 0.0f);
    m_access.notify(kzEventValueChanged, kPatchFirst + p, m_access.rowValue(kPatchFirst + p));
    if (!loaded)
        return;

    m_access.retune(p);
    m_access.partMidi(p, 0xB0, 11, static_cast<std::uint8_t>(m_access.expression() & 127));

    const int knob = modWheelKnob(bank, item);
    InstanceAssignments* table = m_access.assignments();
    if (knob >= 0 && table) {
        for (CSolvaneAssignment* a : table->assignments(1)) {
            if (a->parameterIndex >= playRow(p, kKnob1) && a->parameterIndex <= playRow(p, kKnob1 + 5)) {
                table->removeAssignment(1, a);
                break;
            }
        }
        m_access.partMidi(p, 0xB0, 1, 0);
        table->addAssignment(m_access.self(), 1, playRow(p, knob));
    }
    if (m_restoring && !m_legacyEdits)
        return;

    m_access.report(voiceRow(p, kVoiceMode),
        voiceModeRow(engine.getParameter(0, P::kVoiceMode), engine.getParameter(1, E::kMonoMode)));
    m_access.report(voiceRow(p, kMonoMode), 0.0f);
    m_access.report(voiceRow(p, kPolyphony), polyphonyRow(engine.getParameter(0, P::kPolyphony)));
    engine.setParameter(0, P::kBendDown, engine.getParameter(0, P::kBendUp));
    m_access.report(voiceRow(p, kBendRange), bendRangeRow(engine.getParameter(0, P::kBendUp)));
    if (m_restoring)
        return;

    for (int j = 0; j < 6; ++j)
        engine.setParameter(0, kEditParameters[j], m_access.rowValue(editBase(p) + j));
    auto play = [&](int offset) { return m_access.rowValue(playRow(p, offset)); };
    engine.setParameter(0, P::kMute, 1.0f - play(kOn));
    engine.setParameter(0, P::kPan, play(kPan));
    engine.setParameter(0, P::kSend1, play(kFx1Send));
    engine.setParameter(0, P::kSend3, play(kFx2Send));
    engine.setParameter(0, P::kTranspose, play(kTranspose));
    engine.setParameter(0, P::kFineTune, play(kFineTune));
    engine.setParameter(0, P::kArpLatch, play(kArpLatch));
    if (play(kLevel) > 0.001f)
        engine.setParameter(0, P::kPartLevel, play(kLevel));
    else
        m_access.report(playRow(p, kLevel), engine.getParameter(0, P::kPartLevel));

    for (int j = 0; j < 6; ++j)
        reportPatchParameter(engine, playRow(p, kKnob1 + j), 0);
    syncEditKnobs(p);

    const int wave = modWheelWaveEntry(engine.getParameter(0, P::kLfo2Wave), engine.getParameter(0, P::kLfo2Sync));
    applyModWheelWave(engine, wave);
    m_access.report(playRow(p, kMwWave), normalised(playRow(p, kMwWave), wave));
    m_access.report(playRow(p, kMwRate), engine.getParameter(0, P::kLfo2Rate));

    const int mwDest = modDestinationEntry(engine.getParameter(1, kModWheelDestination));
    applyModDestination(engine, false, mwDest);
    m_access.report(playRow(p, kMwDest), normalised(playRow(p, kMwDest), mwDest));
    m_access.report(playRow(p, kMwDepth), engine.getParameter(1, kModWheelDepth));
    const int atDest = modDestinationEntry(engine.getParameter(1, kAftertouchDestination));
    m_access.report(playRow(p, kAtDest), normalised(playRow(p, kAtDest), atDest));
    m_access.report(playRow(p, kAtDepth), engine.getParameter(1, kAftertouchDepth));

    reportArpeggiator(engine, p, bank);
}

void gdl_RootState::reportArpeggiator(KZStrata& engine, int p, int bank)
{
    const int onRow = playRow(p, kArpOn);
    const int modeRow = playRow(p, kArpMode);
    const int rateRow = playRow(p, kArpRate);
    const float rate = normalised(rateRow, arpRateEntry(engine.getParameter(0, P::kArpRate)));
    if (engine.getParameter(0, P::kArpOn) > 0.5f) {
        m_access.report(onRow, 1.0f);
        m_access.report(modeRow, normalised(modeRow, kArpModeEntries - 1));
        m_access.report(rateRow, rate);
        return;
    }
    if (bank == 26 || bank == 55 || bank == 56) {
        m_access.report(onRow, 1.0f);
        m_access.report(modeRow, 0.88f);
        m_access.report(rateRow, rate);
    } else if (index(modeRow, m_access.rowValue(modeRow)) > 23) {
        m_access.report(onRow, 0.0f);
    } else {
        setParameter(onRow, m_access.rowValue(onRow));
    }
    setParameter(modeRow, m_access.rowValue(modeRow));
    setParameter(rateRow, m_access.rowValue(rateRow));
}

void gdl_RootState::loadFX(int bus, int preset)
{
    const std::uint8_t* data = m_lists.fxPresetPatch.data.get();
    const std::uint32_t size = m_lists.fxPresetPatch.size;
    const std::uint8_t* record = gdl_PatchData::element(data, size, preset);
    if (!record)
        return;
    KZStrata& master = m_access.master();
    const bool fx1 = bus == kFx1Bus;
    for (int i = 0; i <= E::kLastTypeParameter; ++i) {
        float v = gdl_PatchData::elementValue(record, i);
        if (i == E::kMute)
            v = 1.0f - m_access.rowValue(fx1 ? kFx1On : kFx2On);
        else if (i == E::kFxAuxOut)
            v = 0.05f;
        else if (i == E::kFxSend1)
            v = m_access.rowValue(kFx2ToFx1) * 0.5f;
        master.setParameter(bus, i, v);
    }
    if (!m_restoring) {
        m_access.report(fx1 ? kFx1Knob1 : kFx2Knob1, gdl_PatchData::elementValue(record, E::kKnobAInput));
        m_access.report(fx1 ? kFx1Knob2 : kFx2Knob2, gdl_PatchData::elementValue(record, E::kKnobBInput));
    }
}

void gdl_RootState::changePart(int p, bool forward)
{
    const std::vector<gdl_BrowseEntry>& list = m_lists.browse;
    if (list.empty())
        return;
    p &= 3;
    const gdl_BrowseEntry current{m_setup.parts[p].bank, m_setup.parts[p].item};
    const auto found = std::find(list.begin(), list.end(), current);
    std::size_t at;
    if (found == list.end())
        at = forward ? 0 : list.size() - 1;
    else if (forward)
        at = (static_cast<std::size_t>(found - list.begin()) + 1) % list.size();
    else
        at = found == list.begin() ? list.size() - 1 : static_cast<std::size_t>(found - list.begin()) - 1;
    setParameter(kCategoryFirst + p, normalised(kCategoryFirst + p, list[at].bank));
    setParameter(kPatchFirst + p, normalised(kPatchFirst + p, list[at].item));
}

void gdl_RootState::buildContentLists()
{
    m_lists = gdl_buildContentLists(m_access.content());
    if (!m_lists.categories.empty())
        m_access.rebuildList(gdl_RootAccess::kCategoryList, m_lists.categories.c_str(), 128);
    if (!m_lists.fxPresets.empty())
        m_access.rebuildList(gdl_RootAccess::kFxPresetList, m_lists.fxPresets.c_str(), 64);
    if (!m_lists.arpModes.empty())
        m_access.rebuildList(gdl_RootAccess::kArpModeList, m_lists.arpModes.c_str(), kArpModePhrases);

    gdl_LoadedItem partA;
    if (const KZStrataBank* bank = m_access.content().getBank(kFirstPatchBank, kStrataPatchBank))
        partA.data.reset(bank->loadItem(kFirstPatchItem, &partA.size));
    m_access.loadPatch(0, partA.data.get(), partA.data ? partA.size : 0);
    // The record names what part A holds, so that a saved state brings it
    // back; a record restored before the content keeps its own selection.
    if (!m_selectionsRestored)
        m_setup.parts[0] = {kFirstPatchBank, kFirstPatchItem};

    // Selections restored before the lists existed keep their numbers in the
    // record; their rows now say them in the new lists.
    for (int p = 0; p < 4; ++p) {
        const int row = kCategoryFirst + p;
        m_access.storeRow(row, normalised(row, m_setup.parts[p].bank));
        m_access.notify(kzEventValueChanged, row, m_access.rowValue(row));
    }
    for (int k = 0; k < 2; ++k) {
        const int row = kFx1Preset + k;
        m_access.storeRow(row, normalised(row, m_setup.fxPreset[k]));
        m_access.notify(kzEventValueChanged, row, m_access.rowValue(row));
    }
}

// ---- Setup record and data ids ----

bool gdl_RootState::applySetup(const void* data, int size)
{
    m_learnParameter = -1;
    m_access.setKeyRangeLearnTarget(0);
    gdl_Setup incoming;
    // A block too short to hold a record is refused and changes nothing.
    if (size < 0 || !gdl_Setup::read(data, static_cast<std::size_t>(size), incoming))
        return false;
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
    ++m_updateCounter;
    return applied;
}

void gdl_RootState::applyRecord(const gdl_Setup& in)
{
    const std::int32_t version = in.version;
    m_setup = in;
    m_selectionsRestored = true;
    for (std::int32_t& slot : m_setup.controllerSlots) {
        // Rows outside the table name no parameter.
        if (slot >= kRowCount || slot < gdl_Setup::kSlotDefault)
            slot = -1;
    }
    InstanceAssignments* table = m_access.assignments();
    if (table && !m_midiBlock) {
        for (CSolvaneAssignment* a : table->assignments(1))
            table->removeAssignment(1, a);
    }
    m_midiBlock = false;
    m_setup.fixUpSlots(version);
    m_legacyEdits = version < gdl_Setup::kVersion2;
    if (m_legacyEdits && table) {
        for (int c = 0; c < gdl_Setup::kSlotCount; ++c) {
            const int s = m_setup.controllerSlots[c];
            if (s < 0)
                continue;
            for (CSolvaneAssignment* a : table->assignments(c)) {
                if (a->hostId == s)
                    table->removeAssignment(c, a);
            }
            table->addAssignment(m_access.self(), c, s);
        }
    }
    m_setup.version = gdl_Setup::kVersion;
    m_setup.byteOrder = 0;

    // The selections come from the record itself: before the content lists
    // exist their rows' lists cannot hold them.
    for (int p = 0; p < 4; ++p) {
        const int row = kCategoryFirst + p;
        m_setup.parts[p].bank = clampInt(in.parts[p].bank, 0, 128);
        m_access.storeRow(row, normalised(row, m_setup.parts[p].bank));
        m_access.notify(kzEventValueChanged, row, m_access.rowValue(row));
    }
    for (int p = 0; p < 4; ++p)
        setParameter(kPatchFirst + p, normalised(kPatchFirst + p, clampInt(in.parts[p].item, 0, 127)));
    for (int k = 0; k < 2; ++k) {
        const int row = kFx1Preset + k;
        m_setup.fxPreset[k] = clampInt(in.fxPreset[k], 0, 63);
        loadFX(k == 0 ? kFx1Bus : kFx2Bus, m_setup.fxPreset[k]);
        m_access.storeRow(row, normalised(row, m_setup.fxPreset[k]));
        m_access.notify(kzEventValueChanged, row, m_access.rowValue(row));
        m_access.notify(kzEventDataChanged, static_cast<int>(kiv::fourCC(k == 0 ? "fx1c" : "fx2c")), 0.0f);
    }
    for (int p = 0; p < 4; ++p)
        setParameter(kChannelFirst + p, normalised(kChannelFirst + p, clampInt(in.channel[p], 0, 3) + 1));
    setParameter(kCurrentPart, normalised(kCurrentPart, in.currentPart()));
    setParameter(kCurrentEdit, normalised(kCurrentEdit, in.editMode()));
    setParameter(kCurrentPage, normalised(kCurrentPage, in.currentPage));
}

void gdl_RootState::setPresetName(const char* text, int size)
{
    if (!text || size < 2)
        m_presetName.clear();
    else
        m_presetName.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    m_access.notify(kzEventDataChanged, 3000, 0.0f);
}

void gdl_RootState::setPresetPath(const char* text, int size)
{
    if (!text || size <= 1)
        m_presetPath.clear();
    else
        m_presetPath.assign(text, strnlen(text, static_cast<std::size_t>(size)));
    const std::size_t slash = m_presetPath.rfind('/');
    const std::string name = slash == std::string::npos ? m_presetPath : m_presetPath.substr(slash + 1);
    setPresetName(name.c_str(), static_cast<int>(name.size() + 1));
    m_access.notify(kzEventDataChanged, 3001, 0.0f);
}

bool gdl_RootState::setData(std::uint32_t id, const void* data, int size)
{
    const char* text = static_cast<const char*>(data);
    if (id == kiv::fourCC("chnk") || id == kiv::fourCC("chna"))
        return applySetup(data, size);
    if (id == kiv::fourCC("prst") || id == 3001) {
        setPresetPath(text, size);
        if (id == kiv::fourCC("prst"))
            setData(kiv::fourCC("plfi"), nullptr, 0);
        return true;
    }
    if (id == 3000) {
        setPresetName(text, size);
        return true;
    }
    if (id == kiv::fourCC("plfi")) {
        if (!m_presetName.empty())
            m_access.programChanged(m_presetName.c_str());
        return true;
    }
    if (id == kiv::fourCC("midi")) {
        m_midiBlock = true;
        return false;
    }
    const std::size_t length = text && size > 0 ? strnlen(text, static_cast<std::size_t>(size)) : 0;
    if (id >= kCommentFirst && id < kCommentFirst + 4) {
        m_access.setPartComment(static_cast<int>(id) - kCommentFirst, text ? text : "", length);
        return true;
    }
    if (id == kGlobalComment) {
        m_setup.setComment(text, length);
        m_access.reportToParent(kGlobalComment, 0.0f);
        return true;
    }
    if (id == kMidiLearn) {
        m_learnParameter = -1;
        m_access.setKeyRangeLearnTarget(0);
        if (data && size >= 8) {
            std::int32_t pc[2];
            std::memcpy(pc, data, sizeof pc);
            for (std::int32_t& slot : m_setup.controllerSlots) {
                if (slot == pc[0])
                    slot = gdl_Setup::kSlotDefault;
            }
            if (pc[1] == -3)
                m_learnParameter = pc[0];
            else if (pc[1] >= 0 && pc[1] < gdl_Setup::kSlotCount)
                m_setup.controllerSlots[pc[1]] = pc[0];
        }
        return true;
    }
    return false;
}

const void* gdl_RootState::answerText(const char* text, int* size)
{
    std::strncpy(m_text, text ? text : "", sizeof m_text - 1);
    m_text[sizeof m_text - 1] = 0;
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
        m_answerWord = v;
        return answer(&m_answerWord, 4);
    };
    if (id == kiv::fourCC("chnk"))
        return answer(&m_setup, static_cast<int>(sizeof m_setup));
    if (id == kiv::fourCC("type"))
        return answer("GDL1", 4);
    if (id == kiv::fourCC("prst") || id == 3001 || id == 3000) {
        const std::string& text = id == 3000 ? m_presetName : m_presetPath;
        return text.empty() ? answer(nullptr, 0) : answer(text.c_str(), static_cast<int>(text.size() + 1));
    }
    if (id < 128) {
        const int row = static_cast<int>(id);
        int offset = 0;
        const int part = playBlockPart(row, &offset);
        if (part >= 0 && offset >= kKnob1 && offset < kKnob1 + 6) {
            char name[64];
            m_access.patchText(part, offset - kKnob1 - 6, name, sizeof name);
            return answerText(name, size);
        }
        if (row == kFx1Knob1 || row == kFx1Knob2 || row == kFx2Knob1 || row == kFx2Knob2) {
            const int k = row >= kFx2Knob1 ? 1 : 0;
            const int knob = row == kFx1Knob2 || row == kFx2Knob2 ? 1 : 0;
            return answerText(fxKnobName(m_setup.fxPreset[k], knob), size);
        }
    }
    if (id == kCopyPart)
        return word(g_copy.valid.load());
    if (id >= kCategoryFirst && id < kCategoryFirst + 4) {
        const int bank = m_setup.parts[id - kCategoryFirst].bank;
        const KZStrataBank* b = bank >= 0 && bank < 128 ? m_access.content().getBank(bank, kStrataPatchBank) : nullptr;
        return answerText(b ? b->name() : "", size);
    }
    if (id >= kPatchFirst && id < kPatchFirst + 4) {
        char name[64];
        m_access.patchText(static_cast<int>(id) - kPatchFirst, 0, name, sizeof name);
        return answerText(name, size);
    }
    if (id >= kCommentFirst && id < kCommentFirst + 4) {
        char comment[sizeof m_text];
        m_access.partComment(static_cast<int>(id) - kCommentFirst, comment, sizeof comment);
        return answerText(comment, size);
    }
    if (id == kGlobalComment)
        return answerText(m_setup.comment, size);
    if (id == kGuiUpdate)
        return word(m_updateCounter);
    if (id == kMidiCcTable)
        return answer(m_setup.controllerSlots, static_cast<int>(sizeof m_setup.controllerSlots));
    if (id == kPartList)
        return answer(m_lists.partList.c_str(), static_cast<int>(m_lists.partList.size()));
    if (id >= 182 && id <= 185) {
        const int p = static_cast<int>(id) - 182;
        m_partMeters[p] = followPartMeter(m_partMeters[p], partMeterTarget(m_access.takePartPeak(p)));
        return answer(&m_partMeters[p], 4);
    }
    if (id == 186) {
        float peaks[2];
        m_access.takeOutputPeaks(peaks[0], peaks[1]);
        if (peaks[0] > 1.0f || peaks[1] > 1.0f)
            m_clip = 1.0f;
        else if (m_clip > 0.0f)
            m_clip = std::max(0.0f, m_clip - 0.05f);
        for (int c = 0; c < 2; ++c)
            m_outputMeters[c] = followOutputMeter(m_outputMeters[c], outputMeterTarget(peaks[c]));
        return answer(&m_outputMeters[0], 4);
    }
    if (id == 187)
        return answer(&m_outputMeters[1], 4);
    return answer(nullptr, 0);
}

std::uint32_t gdl_RootState::getDataId(int n) const
{
    return n == 0 ? kiv::fourCC("prst") : 0;
}
