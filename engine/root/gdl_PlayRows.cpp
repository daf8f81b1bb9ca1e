// The play-block rows: a part's edit knobs, level, pan, on, sends, transpose,
// fine tune, key range, mod wheel and aftertouch, and arpeggiator rows.

#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "engine/root/gdl_RootRows.h"
#include "engine/root/gdl_RootState.h"
#include "engine/root/gdl_Routing.h"
#include "parameters/kzParameterDescriptor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace gdl_laws;
using namespace gdl_rows;

void gdl_RootState::applyModWheelWave(KZStrata& engine, int n)
{
    const ModWheelWave w = modWheelWave(n);
    engine.setParameter(0, P::kLfo2Sync, w.sync);
    engine.setParameter(0, P::kLfo2Wave, w.wave);
}

void gdl_RootState::applyModDestination(KZStrata& engine, bool aftertouch, int n)
{
    const float v = modDestinationValue(n);
    // Elements count from 1, since 0 addresses the part itself. A part without elements is left
    // unchanged.
    for (int e = 1; e <= engine.elementCount(); ++e)
        engine.setParameter(e, aftertouch ? kAftertouchDestination : kModWheelDestination, v);
}

// Each case turns the normalised value into what its target takes: key limits go to the routing
// state, list rows use the entry n, and depths go to every element as they are.
void gdl_RootState::setPlayRow(int part, int offset, float value)
{
    KZStrata& engine = m_root.part(part);
    const int row = playRow(part, offset);
    const int n = index(row, value);
    const kzParameterDescriptor* info = rowInfo(row);
    const int number = info ? info->engineNumber : -1;
    switch (offset) {
    case kOn:
        // Sound is cut only when the mute state really changes, so setting the row to the value it
        // already has does not stop playing notes.
        if (muteChanges(engine.getParameter(0, P::kMute), value)) {
            m_root.routing.requestAllSoundOff(part);
            engine.setParameter(0, P::kMute, 1.0f - value);
        }
        break;
    case kLowKey:
        m_root.routing.setLowKey(part, n);
        break;
    case kHighKey:
        m_root.routing.setHighKey(part, n);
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
        setArpPhrase(part, n);
        break;
    case kArpRate:
        engine.setParameter(0, P::kArpRate, arpRateValue(n));
        break;
    default:
        // Covers the rows that map straight to one part parameter, such as knobs, pan and sends. A
        // row without an engine number has no effect on the engine.
        if (number >= 0)
            engine.setParameter(0, number, value);
        break;
    }
}

// The arpeggiator mode list's phrase n becomes the part's user block 0.
void gdl_RootState::setArpPhrase(int part, int n)
{
    // A phrase needs at least the four bytes of its leading size word; otherwise the part keeps
    // the phrase it has.
    if (n < 0 || n >= kArpModePhrases || !m_lists.phrases[n].data || m_lists.phrases[n].size < 4)
        return;
    const gdl_LoadedItem& phrase = m_lists.phrases[n];
    std::uint32_t size;
    std::memcpy(&size, phrase.data.get(), sizeof size);
    // The copy never reads past the loaded item, whatever its size word says.
    size = std::min(std::max<std::uint32_t>(size, 4), phrase.size);
    auto* copy = static_cast<std::uint8_t*>(std::malloc(size));
    if (!copy)
        return;
    std::memcpy(copy, phrase.data.get(), size);
    // The copy's size word is rewritten to the bytes really copied. A word of 500 in an item of
    // 300 bytes becomes 300, and a word of 0 becomes 4.
    std::memcpy(copy, &size, sizeof size);
    KZStrata& engine = m_root.part(part);
    // The engine receives a separate malloc block, so m_lists.phrases stays intact and the same
    // phrase can be given to other parts; the block is not freed here.
    engine.setUserBlock0(copy);
    // Only a part now playing from block 0 needs it applied again; one on another block goes on
    // with that block.
    if (engine.currentUserBlock() == 0)
        engine.applyUserBlock(0);
}
