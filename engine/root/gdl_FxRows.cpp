// The master level and the two send effects' rows: on, the two edit knobs,
// FX2 into FX1, and the effect presets.

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_RootRows.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"
#include "fx/FX.h"
#include "kiv/FourCC.h"
#include "kivPlugin/contracts/DataIds.h"
#include "parameters/kzObserver.h"

using namespace gdl_laws;
using namespace gdl_rows;

// The middle test takes the whole span from kFx1On to kFx2ToFx1, so a row numbered inside that
// span counts as an effect row and needs a case in setFxRow, where it would otherwise do nothing.
bool gdl_RootState::isFxRow(int row)
{
    return row == kMasterLevel || (row >= kFx1On && row <= kFx2ToFx1) || row == kFx1Preset || row == kFx2Preset;
}

void gdl_RootState::setFxRow(int row, float value)
{
    KZStrata& master = m_root.master;
    switch (row) {
    case kMasterLevel:
        // Combines the row with the routing's volume as it stands at this moment.
        m_root.content.masterGain().store(masterGain(value, m_root.routing.volume()), std::memory_order_relaxed);
        break;
    case kFx1On:
    case kFx2On: {
        const int bus = row == kFx1On ? kFx1Bus : kFx2Bus;
        KZStrataElement& element = master.element(bus);
        // Below 0.5 the row is off: an effect that is still sounding is prepared again before the
        // mute goes in. An element without an effect has nothing to prepare.
        if (value < 0.5f && !element.silent() && element.effect())
            element.effect()->prepare(master.sampleRate());
        // Mute is the inverse of the row: 1 (on) gives mute 0.
        master.setParameter(bus, E::kMute, 1.0f - value);
        break;
    }
    case kFx1Knob1:
    case kFx1Knob2:
        master.setParameter(kFx1Bus, row == kFx1Knob1 ? E::kKnobAInput : E::kKnobBInput, value);
        break;
    case kFx2Knob1:
    case kFx2Knob2:
        master.setParameter(kFx2Bus, row == kFx2Knob1 ? E::kKnobAInput : E::kKnobBInput, value);
        break;
    case kFx2ToFx1:
        m_legacyEdits = false;
        // Half scale, so a full row of 1 sends 0.5; loadFX applies the same factor and the two
        // must agree.
        master.setParameter(kFx2Bus, E::kFxSend1, value * 0.5f);
        break;
    case kFx1Preset:
    case kFx2Preset: {
        // Needs the two preset rows to be adjacent: k is 0 for FX1 and 1 for FX2.
        const int k = row - kFx1Preset;
        const int n = index(row, value);
        m_setup.fxPreset[k] = n;
        loadFX(k == 0 ? kFx1Bus : kFx2Bus, n);
        m_root.rows.notify(
            kzEventDataChanged, static_cast<int>(k == 0 ? kivPlugin::kFx1ChangedId : kivPlugin::kFx2ChangedId), 0.0f);
        ++m_updateCounter;
        break;
    }
    default:
        break;
    }
}

void gdl_RootState::loadRecordEffects()
{
    for (int k = 0; k < 2; ++k) {
        const int bus = k == 0 ? kFx1Bus : kFx2Bus;
        if (!m_selectionsRestored) {
            loadFX(bus, m_setup.fxPreset[k]);
            continue;
        }
        // As a restore loads them, and then the knob values the host state
        // brought, which came before the effects.
        m_restoring = true;
        // With m_restoring set, loadFX does not report the preset's knobs, so the row values read
        // below are still the restored ones.
        loadFX(bus, m_setup.fxPreset[k]);
        m_restoring = false;
        const int knob1 = k == 0 ? kFx1Knob1 : kFx2Knob1;
        const int knob2 = k == 0 ? kFx1Knob2 : kFx2Knob2;
        // The load wrote the preset's knob values into the element; this puts the rows' values
        // back over them.
        setFxRow(knob1, m_root.rows.value(knob1));
        setFxRow(knob2, m_root.rows.value(knob2));
    }
}

void gdl_RootState::loadFX(int bus, int preset)
{
    const std::uint8_t* data = m_lists.fxPresetPatch.data.get();
    const std::uint32_t size = m_lists.fxPresetPatch.size;
    const std::uint8_t* record = gdl_PatchData::element(data, size, preset);
    // Without a record for this preset, the bus keeps its present settings.
    if (!record)
        return;
    KZStrata& master = m_root.master;
    const bool fx1 = bus == kFx1Bus;
    for (int i = 0; i <= E::kLastTypeParameter; ++i) {
        float v = gdl_PatchData::elementValue(record, i);
        // Mute and the FX2 to FX1 send come from their rows, not from the preset, so choosing a
        // preset does not undo them: a send row of 0.8 gives 0.4.
        if (i == E::kMute)
            v = 1.0f - m_root.rows.value(fx1 ? kFx1On : kFx2On);
        else if (i == E::kFxAuxOut)
            v = 0.05f;
        else if (i == E::kFxSend1)
            v = m_root.rows.value(kFx2ToFx1) * 0.5f;
        master.setParameter(bus, i, v);
    }
    // Moves the knob rows to the preset's values, except in a restore.
    if (!m_restoring) {
        m_root.rows.report(fx1 ? kFx1Knob1 : kFx2Knob1, gdl_PatchData::elementValue(record, E::kKnobAInput));
        m_root.rows.report(fx1 ? kFx1Knob2 : kFx2Knob2, gdl_PatchData::elementValue(record, E::kKnobBInput));
    }
}
