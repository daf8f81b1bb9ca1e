// Note-on: trigger conditions, crossfade gains, zone choice and velocity layers.

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"

#include <algorithm>
#include <cstdint>

using strata::truncate;

namespace {

enum TriggerCondition : int {
    kTriggerModWheelUp = 1,
    kTriggerModWheelDown = 2,
    kTriggerSustainUp = 3,
    kTriggerSustainDown = 4,
    kTriggerOddPatchNote = 5,
    kTriggerEvenPatchNote = 6,
    kTriggerOddElementNote = 7,
    kTriggerEvenElementNote = 8,
};

// findSampleZone reads both flags from the keyWord of the keymap's first zone record and applies
// them to the keymap as a whole.
constexpr std::uint32_t kFixedPitchBit = 1u << 9;
constexpr std::uint32_t kVelocityReplacementBit = 1u << 10;

// Velocity thresholds of the layered variants, two sets of four rows; the
// layer control blends between neighbouring rows.
constexpr int kLayerRows = 8;
// Each row rises from left to right. A 0 is reached at any velocity, and a 128 lies beyond the
// highest MIDI velocity, 127.
constexpr int kLayerThresholds[kLayerRows][4] = {
    {52, 73, 106, 128},
    {46, 69, 92, 116},
    {26, 49, 76, 100},
    {0, 0, 37, 91},
    {80, 125, 128, 128},
    {72, 102, 115, 121},
    {43, 78, 101, 120},
    {0, 0, 64, 103},
};

// Takes a long long so that wide sums are limited before they are narrowed to int.
int clampInt(long long v, int low, int high)
{
    return static_cast<int>(v < low ? low : v > high ? high : v);
}

bool triggerPasses(int condition, int flags, unsigned noteCounter)
{
    switch (condition) {
    case kTriggerModWheelUp:
        return (flags & kNoteModWheelUp) != 0;
    case kTriggerModWheelDown:
        return (flags & kNoteModWheelUp) == 0;
    case kTriggerSustainUp:
        return (flags & kNoteSustainDown) == 0;
    case kTriggerSustainDown:
        return (flags & kNoteSustainDown) != 0;
    case kTriggerOddPatchNote:
        return (flags & kNoteAlternate) != 0;
    case kTriggerEvenPatchNote:
        return (flags & kNoteAlternate) == 0;
    case kTriggerOddElementNote:
        return (noteCounter & 1u) != 0;
    case kTriggerEvenElementNote:
        return (noteCounter & 1u) == 0;
    default:
        // "None", and "No Arp", which the part handles.
        return true;
    }
}

} // namespace

// Returns key gain times velocity gain, with 0 meaning that nothing sounds. A call with first set
// starts the note; calls without it look for further layered zones and rely on the m_zone and
// m_playing left by the call before.
std::uint32_t KZStrataElement::noteOn(int key, int velocity, int flags, int ignoreVelocityFade, bool first)
{
    const int type = m_type;
    if (m_silent != 0 || type == kStrataElementEffect)
        return 0;
    const std::uint32_t keyGain = m_keyTable[clampInt(key, 0, 127)];
    if (keyGain == 0)
        return 0;
    // Counted before the trigger check, so a refused note still advances the odd/even alternation.
    // Keys with zero gain have already returned and do not count.
    ++m_noteCounter;
    m_playingSize = 0;
    if (first) {
        m_zone = nullptr;
    } else {
        // The next layered zone; never step from no zone.
        if (!m_playing || !m_zone)
            return 0;
        ++m_zone;
    }
    if (!triggerPasses(m_values.triggerCondition, flags, m_noteCounter))
        return 0;

    switch (type) {
    case kStrataElementDrawbar:
    case kStrataElementWavetable:
    case kStrataElementAnalog: {
        if (!first)
            return 0;
        m_playingId = readSelection(m_sourceSelection);
        const KZStrataDataSlot* record = selectionSlot(m_playingId);
        m_playing = record ? record->load() : nullptr;
        // Only a drawbar element needs its data here. The other two types carry on with a null
        // m_playing and a size of 0.
        if (type == kStrataElementDrawbar && !m_playing)
            return 0;
        // The readers of the item keep to the bytes that were loaded.
        m_playingSize = m_playing && m_content ? m_content->itemSize(m_playingId) : 0;
        break;
    }
    case kStrataElementSample:
        if (!findSampleZone(key, velocity))
            return 0;
        break;
    default:
        // A null m_playing also makes a later call without first return 0 above.
        m_playing = nullptr;
        m_playingId = 0;
        break;
    }

    // 10000 stands in for the table's gain when the velocity fade is ignored. A table gain of 0
    // still gives 0, though the zone and m_playing are already set.
    const std::uint32_t velocityGain =
        ignoreVelocityFade != 0 ? 10000u : m_velocityTable[clampInt(velocity, 0, 127)].get();
    return keyGain * velocityGain;
}

// Publishes the id in m_reading, then reads the selection again, and returns only when both agree.
// If an edit changes A to B before A is published, the second read finds B and the loop publishes
// that instead. The order of store and load must stay.
KZStrataItemId KZStrataElement::readSelection(const std::atomic<KZStrataItemId>& selection)
{
    // Sequentially consistent with the edit's store and the idle tick's
    // check: either the tick sees the id being read, or this load sees the
    // edit and reads the new item.
    KZStrataItemId id = selection.load(std::memory_order_seq_cst);
    for (;;) {
        m_reading.store(id, std::memory_order_seq_cst);
        const KZStrataItemId again = selection.load(std::memory_order_seq_cst);
        if (again == id)
            return id;
        id = again;
    }
}

bool KZStrataElement::findSampleZone(int key, int velocity)
{
    const KZStrataSampleSettings& s = m_values.sample;
    // The velocity as a distance from 64. With velocity reception off it is a constant 8, as if
    // velocity 72 were played.
    int d = m_values.receiveVelocity != 0 ? velocity - 64 : 8;
    // A further layered zone stays with the keymap of the first.
    if (!m_zone)
        m_playingId = readSelection(m_sampleSelection);
    const KZStrataItemId selected = m_playingId;
    if (!m_zone) {
        const KZStrataDataSlot* record = selectionSlot(selected);
        const std::uint8_t* data = record ? record->load() : nullptr;
        if (data) {
            // The first record supplies the keymap's flags and then serves as the starting point
            // handed to findZone.
            m_zone = reinterpret_cast<const KZStrataZone*>(data);
            m_fixedPitch = (m_zone->keyWord & kFixedPitchBit) != 0;
            // The velocity control replaces the played velocity: a control value of 10 gives d =
            // 20, the same as velocity 84.
            if (m_zone->keyWord & kVelocityReplacementBit)
                d = 8 * truncate(m_controls.get(kControlVelocity)) - 60;
        }
    }

    const float r = m_random.bipolar();
    const long long formant =
        static_cast<long long>(truncate(static_cast<float>(d) * s.velocityToFormant + r * s.randomFormant)) +
        s.formantShift;
    long long zoneKey;
    if (m_fixedPitch != 0) {
        // At a shift of exactly 12 the two twelves cancel, so the zone follows the key plus the
        // velocity and random parts. At any other shift the key is ignored: a shift of 5 alone
        // gives 53 for every key.
        zoneKey = s.formantShift == 12 ? static_cast<long long>(key) - 12 + formant : 48 + formant;
    } else {
        // A positive formant shift plays a zone from lower keys.
        zoneKey = truncate(60.5f + static_cast<float>(m_values.octave + m_values.semitones) +
                      static_cast<float>(key - 60LL) * m_values.pitchKeytrack) -
            formant;
    }
    const int zoneKeyClamped = clampInt(zoneKey, 0, 127);

    int zoneVelocity;
    const int mode = s.variantMode;
    if ((mode == 3 || mode == 7) && m_controls.get(kControlLayer) < 0.285f)
        return false;
    if (mode == 1 || mode == 5) {
        // Passes on the id this note has already read, so an edit in between cannot mix two
        // selections.
        zoneVelocity = velocityLayer(velocity, selected);
    } else {
        const float r2 = m_random.bipolar();
        // As d is centred on 64, a scale of 1 with an offset of 64 and no random part gives back
        // the played velocity.
        const long long scaled = truncate(static_cast<float>(d) * s.velocityScale + r2 * s.velocityRandom);
        zoneVelocity = clampInt(scaled + s.velocityOffset, 1, 127);
    }

    if (!m_content)
        return false;
    const int bank = static_cast<int>((selected >> 8) & 0xFF);
    const int item = static_cast<int>(selected & 0xFF);
    m_zone = m_content->findZone(bank, item, zoneKeyClamped, zoneVelocity, m_zone);
    if (!m_zone)
        return false;
    const int bankType = static_cast<int>(selected >> 24);
    // User samples pack the item above the bank's seven bits: bank 3, item 2 becomes 3 | 256 =
    // 259.
    const int sampleBank = bankType == kStrataUserSampleBank ? bank | (item << 7) : bank;
    const std::uint32_t sample = m_zone->sample;
    // An index too large for an int counts as no sample, and the search then fails.
    m_playing = sample <= 0x7FFFFFFFu
        ? m_content->getSample(bankType, sampleBank, static_cast<int>(sample), &m_playingSize)
        : nullptr;
    return m_playing != nullptr;
}

int KZStrataElement::velocityLayer(int velocity) const
{
    return velocityLayer(velocity, m_sampleSelection.load(std::memory_order_acquire));
}

// Turns the played velocity into one of five fixed ones, using thresholds that move with the layer
// control.
int KZStrataElement::velocityLayer(int velocity, KZStrataItemId selected) const
{
    int base = 0;
    if (m_content) {
        int bank = static_cast<int>((selected >> 8) & 0xFF);
        int item = static_cast<int>(selected & 0xFF);
        const int type = static_cast<int>(selected >> 24);
        // User samples are addressed like their requests.
        if (type == kStrataUserSampleBank) {
            bank |= item << 7;
            item = 0;
        }
        char name[32];
        m_content->getItemName(type, bank, item, name, sizeof name);
        // A '2' as the seventh character of the item's name picks the second set of rows. The
        // length test keeps shorter names on the first set.
        if (std::char_traits<char>::length(name) >= 7 && name[6] == '2')
            base = 4;
    }

    const float scaled = 1024.0f * m_controls.get(kControlLayer);
    const int truncated = truncate(std::clamp(scaled, -1.0e6f, 1.0e6f));
    // A control of 0 gives 256, which is row 1 unblended; 0.25 gives row 0 and -0.5 gives row 3.
    int x = static_cast<std::int16_t>(256 - truncated);
    x = std::clamp(x, 0, 768);
    const int row = base + (x >> 8);
    const int next = std::min(row + 1, kLayerRows - 1); // x = 768 blends nothing in
    const int f = x & 255;
    // At a control of 0.125, x is 128 and the first set blends to 49, 71, 99 and 122.
    int thresholds[4];
    for (int i = 0; i < 4; ++i)
        thresholds[i] = kLayerThresholds[row][i] + (((kLayerThresholds[next][i] - kLayerThresholds[row][i]) * f) >> 8);

    if (velocity < thresholds[0])
        return 1;
    int reached = 1;
    while (reached < 4 && velocity >= thresholds[reached])
        ++reached;
    // The result comes from the set's unblended second row, so the control moves the switching
    // points but not the velocities returned. With the thresholds 49, 71, 99 and 122, velocity 80
    // reaches two and returns 69.
    return kLayerThresholds[base == 0 ? 1 : 5][reached - 1];
}
