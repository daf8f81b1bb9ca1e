// A part's edit rows (which the parts on the same channel follow), its voice
// rows and its MIDI channel row.

#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_RootRows.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"

using namespace gdl_laws;
using namespace gdl_rows;

// The offset, 0-5, selects the engine parameter from kEditParameters, the same order loadPart uses
// when it writes the edit rows into a new patch.
void gdl_RootState::setEditRow(int part, int offset, float value)
{
    m_root.part(part).setParameter(0, kEditParameters[offset], value);
    // With legacy edits, part 0's edit rows speak for all four parts. The loop starts at 1 and the
    // condition asks for part 0, so the reports that come back as settings do not spread again.
    if (part == 0 && m_legacyEdits) {
        for (int q = 1; q < 4; ++q)
            m_root.rows.report(editBase(q) + offset, value);
    }
}

void gdl_RootState::setVoiceRow(int part, int offset, float value)
{
    KZStrata& engine = m_root.part(part);
    switch (offset) {
    case kVoiceMode:
        engine.setParameter(0, P::kVoiceMode, value);
        break;
    case kPolyphony:
        engine.setParameter(0, P::kPolyphony, value);
        break;
    case kMonoMode:
        engine.setParameter(0, P::kMonoMode, monoModeValue(value));
        break;
    default: {
        // The row's entry is turned into the engine's range once and used for both directions,
        // which keeps them equal.
        const float range = bendRangeValue(index(voiceRow(part, offset), value));
        engine.setParameter(0, P::kBendUp, range);
        engine.setParameter(0, P::kBendDown, range);
        break;
    }
    }
}

void gdl_RootState::setChannelRow(int part, float value)
{
    // Entry n means channel n - 1, so entry 1 is channel 0 and entry 0 is stored as -1.
    const int n = index(kChannelFirst + part, value);
    m_root.routing.requestAllSoundOff(part);
    m_setup.channel[part] = n - 1;
    m_root.routing.setChannel(part, n - 1);
    // Compares channels in the routing state, so it must follow setChannel.
    reportLinkedPartEdits(part);
}

void gdl_RootState::syncEditKnobs(int part)
{
    KZStrata& engine = m_root.part(part);
    for (int j = 0; j < 6; ++j)
        m_root.routing.setEditKnobMirror(part, j, engine.getParameter(0, kKnobParameters[j]));
}

void gdl_RootState::linkEditToSameChannel(int row, float value)
{
    int j = 0;
    const int q = editRowPart(row, &j);
    if (q < 0)
        return;
    const gdl_Routing& routing = m_root.routing;
    for (int r = 0; r < 4; ++r) {
        const int target = editBase(r) + j;
        // Skipping rows that already hold the value ends the exchange when the parent hands a
        // linked change back as a new setting.
        if (r != q && routing.channel(r) == routing.channel(q) && m_root.rows.value(target) != value)
            m_root.rows.reportToParent(target, value);
    }
}

// A part that moves to a channel takes the edits of a part already there.
void gdl_RootState::reportLinkedPartEdits(int q)
{
    const gdl_Routing& routing = m_root.routing;
    // The loop does not stop at a match, so the highest part wins: with parts 0 and 2 on the
    // channel, part 2 is the source. Parts without elements are passed over, as they have no patch
    // whose edits could be taken.
    int source = -1;
    for (int r = 0; r < 4; ++r) {
        if (r != q && routing.channel(r) == routing.channel(q) && m_root.part(r).elementCount() != 0)
            source = r;
    }
    if (source < 0)
        return;
    for (int j = 0; j < 6; ++j)
        m_root.rows.report(editBase(q) + j, m_root.rows.value(editBase(source) + j));
}
