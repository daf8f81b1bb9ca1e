// What each patch parameter does: its law and its effect on the part
// control block, the elements, the edit knobs, the part LFOs, the tunings
// and the phrase item.

#include "engine/part/KZStrata.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "fx/FX.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using strata::centredSquare;
using strata::choice;
using strata::isOn;
using strata::truncate;

namespace {

using strata::kLn2;

constexpr int kNoItem = 128;
constexpr int kNoDestination = -1;

// Knob j: value, offset, scale and destination parameters.
struct KnobParameters {
    int value, offset, scale, destination;
};
constexpr KnobParameters kKnobs[KZStrata::kKnobCount] = {
    {14, 113, 114, 112},
    {15, 116, 117, 115},
    {103, 119, 120, 118},
    {105, 139, 140, 138},
    {107, 142, 143, 141},
    {109, 124, 125, 123},
};

int knobOfValue(int index)
{
    for (int j = 0; j < KZStrata::kKnobCount; ++j)
        if (kKnobs[j].value == index)
            return j;
    return -1;
}

bool isKnobSetting(int index)
{
    for (const KnobParameters& k : kKnobs)
        if (index == k.offset || index == k.scale || index == k.destination)
            return true;
    return false;
}

// User-block fields.
constexpr int kBlockFlags = 40;
constexpr int kBlockKnobs = 44;
constexpr int kBlockArpeggiator = 92;
constexpr int kBlockSteps = 172;
constexpr int kBlockStepsEnd = kBlockSteps + 80 * 4;

float blockFloat(const std::uint8_t* block, int offset)
{
    float v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

} // namespace

void KZStrata::applyPatchParameter(int index, float v)
{
    switch (index) {
    case 0:
        m_mute = isOn(v);
        break;
    case 1:
        setControl(kControlQuality, v);
        break;
    case 2:
        m_flag2 = isOn(v);
        break;
    case 3:
        m_glideMode = choice(v, 4);
        break;
    case 26:
        break; // the phrase bank, read by 27
    case 27:
        loadPhrase();
        break;
    case 49:
    case 50:
    case 51:
        makeCrossfadeTable(m_keyTable, m_patch + 49);
        break;
    case 52:
    case 53:
    case 54:
        makeCrossfadeTable(m_velocityTable, m_patch + 52);
        break;
    case 55:
        m_transpose = truncate(72.0f * v + 0.5f) - 36;
        break;
    case 56:
    case 153:
        updateFineTune();
        break;
    case 57:
        setControl(kControlVoiceMode, v);
        break;
    case 58:
        m_polyphony = 1 + choice(v, 64);
        break;
    case 59:
    case 67: {
        const float a = m_patch[59];
        const float b = m_patch[67];
        m_levelGain = 8.0f * a * a * b * b;
        break;
    }
    case 60:
        m_pan = v;
        break;
    case 61:
        m_outputPair = std::min(choice(v, 33), m_outputPairs);
        break;
    case 62:
        m_effectMode = isOn(v);
        break;
    case 63:
    case 64:
    case 65:
    case 66:
        m_sendLevel[index - 63] = v * v;
        if (index == 63 || index == 65)
            m_sendScaler = 1.0f;
        break;
    case 68: {
        const int mode = choice(v, 16);
        if (m_controllerMapMode.exchange(mode) != mode)
            resetControllerMap(mode);
        break;
    }
    case 69:
        m_sustainDamping = choice(v, 128);
        break;
    case 70: {
        const int switches = choice(v, 8);
        m_lfoRateSwitches = switches;
        m_controls.set(kControlLfoRateSwitch, (switches & 4) ? 1.0f : 0.0f);
        break;
    }
    case 71:
        m_controls.set(kControlLayer, v - 0.375f);
        break;
    case 72:
    case 75:
    case 84: {
        const float variant =
            6.0f * std::floor(2.9f * m_patch[84]) + 2.9f * m_patch[75] + (m_patch[72] > 0.5f ? 3.0f : 0.0f);
        m_controls.set(kControlVariant, variant);
        for (int n = 1; n <= 8; ++n)
            m_elements[n - 1]->setParameter(19, m_elements[n - 1]->getParameter(19));
        break;
    }
    case 73:
        m_bendUp = choice(v, 16);
        break;
    case 74:
        m_bendDown = choice(v, 16);
        break;
    case 76:
        setTuning(0, choice(v, 129), m_tuning[0].item);
        break;
    case 77:
        setTuning(0, m_tuning[0].bank, choice(v, 129));
        break;
    case 78:
    case 82:
        m_tuning[index == 78 ? 0 : 1].shift = truncate(24.0f * v + 0.5f) - 12;
        break;
    case 80:
        setTuning(1, choice(v, 129), m_tuning[1].item);
        break;
    case 81:
        setTuning(1, m_tuning[1].bank, choice(v, 129));
        break;
    case 83:
        m_tuningBAmount = centredSquare(v) * 16.0f;
        break;
    case 85:
    case 89: {
        PartLfo& lfo = m_lfo[index == 85 ? 0 : 1];
        const int wave = choice(v, 16);
        if (wave != lfo.wave) {
            lfo.wave = wave;
            // The audio thread owns the LFO: it restarts it at its next block.
            lfo.restarts = lfo.restarts + 1;
        }
        break;
    }
    case 86:
    case 90:
        m_lfo[index == 86 ? 0 : 1].syncMode = choice(v, 5);
        updateLfoRate(index == 86 ? 0 : 1);
        break;
    case 87:
    case 91:
        updateLfoRate(index == 87 ? 0 : 1);
        break;
    case 88:
    case 92:
        m_lfo[index == 88 ? 0 : 1].startPhase = v;
        break;
    case 93:
    case 94:
        m_lfo[index - 93].amount = 1.0f - v;
        break;
    case 95:
    case 96:
        m_lfo[index - 95].delay = timeCurve(v);
        break;
    case 148:
        setControl(kOffsetGlide, 2.0f * v - 1.0f);
        break;
    case 152: {
        const int mono = choice(v, 5);
        for (int n = 1; n <= m_elementCount; ++n) {
            KZStrataElement& e = *m_elements[n - 1];
            e.setMonoOverride(mono);
            e.setParameter(57, e.getParameter(57));
        }
        break;
    }
    default: {
        const int knob = knobOfValue(index);
        if (index >= 17 && index <= 33) {
            m_arp.setParameter(index - 17, v);
        } else if (knob >= 0) {
            setKnobValue(knob, v);
        } else if (index >= 126 && index <= 135) {
            setControl(index - 126, 2.0f * v - 1.0f);
        } else if (isKnobSetting(index)) {
            for (int j = 0; j < kKnobCount; ++j)
                if (index == kKnobs[j].destination)
                    m_knobDestination[j] = choice(v, 16) - 1;
            updateKnobs();
        }
        // Every other index (the arpeggiator's step sequence among them) is
        // stored only.
        break;
    }
    }
}

void KZStrata::updateFineTune()
{
    const float masterTune = m_masterTune ? m_masterTune->load(std::memory_order_relaxed) : 0.0f;
    m_fineTune = (m_patch[56] + m_patch[153]) * kLn2 / 6.0f + masterTune * kLn2 / 12.0f - kLn2 / 6.0f;
}

// ---- Control block and knobs ----

void KZStrata::reapplyReceiving(int p, int q)
{
    for (int n = 1; n <= m_elementCount; ++n) {
        KZStrataElement& e = *m_elements[n - 1];
        if (!e.receivesOffsets())
            continue;
        const int index = q >= 0 && e.type() == kStrataElementSample ? q : p;
        e.setParameter(index, e.getParameter(index));
    }
}

void KZStrata::setControl(int code, float value)
{
    m_controls.set(code, value);
    switch (code) {
    case kOffsetLfoRate:
        reapplyPatch(87);
        reapplyPatch(91);
        reapplyReceiving(87);
        break;
    case kOffsetCutoff:
        reapplyReceiving(106);
        break;
    case kOffsetResonance:
        reapplyReceiving(104);
        break;
    case kOffsetFilterEnv:
        reapplyReceiving(110);
        break;
    case kOffsetFilterAttack:
        reapplyReceiving(111);
        break;
    case kOffsetFilterDecay:
        reapplyReceiving(115);
        reapplyReceiving(112);
        break;
    case kOffsetAttack:
        reapplyReceiving(126);
        break;
    case kOffsetDecay:
        reapplyReceiving(127);
        break;
    case kOffsetRelease:
        reapplyReceiving(130);
        break;
    case kOffsetStart:
        reapplyReceiving(67);
        break;
    case kOffsetGlide:
        reapplyReceiving(78);
        break;
    case kOffsetSustain:
        reapplyReceiving(128);
        break;
    case kOffsetFilterSustain:
        reapplyReceiving(113);
        break;
    case kControlVoiceMode:
        reapplyReceiving(57);
        break;
    case kControlQuality:
        reapplyReceiving(3);
        break;
    default:
        // "Wave" and every other code: the wave, or the formant of Sample
        // elements.
        reapplyReceiving(98, 22);
        break;
    }
}

void KZStrata::setKnobValue(int j, float v)
{
    const KnobParameters& p = kKnobs[j];
    const float k = (v - m_patch[p.offset]) * m_patch[p.scale];
    m_knobValue[j] = k;

    auto feed = [j, v](KZStrataElement& e) {
        if (e.knobSource(0) == j + 1)
            e.setParameter(14, v);
        if (e.knobSource(1) == j + 1)
            e.setParameter(15, v);
    };
    for (int n = 1; n <= m_elementCount; ++n)
        feed(*m_elements[n - 1]);
    feed(*m_elements[66]);
    feed(*m_elements[67]);

    const int d = m_knobDestination[j];
    if (d == kNoDestination)
        return;
    m_controls.set(kControlOffsetValue + d, k);
    if (j > 0 && d == kOffsetRotarySpeed) {
        if (j == 1 && m_elementCount == 1) {
            m_elements[0]->setParameter(23, k + 0.5f);
            m_elements[0]->setParameter(26, 0.5f - k);
        } else {
            setRotarySpeed(j == 1 ? 0 : j, k);
        }
        return;
    }
    setControl(d, m_controls.get(d));
}

void KZStrata::updateKnobs()
{
    for (int c = 0; c < kControlVoiceMode; ++c)
        m_controls.set(c, 0.0f);
    for (int j = 0; j < kKnobCount; ++j) {
        const KnobParameters& p = kKnobs[j];
        const float k = (m_patch[p.value] - m_patch[p.offset]) * m_patch[p.scale];
        m_knobValue[j] = k;
        const int d = m_knobDestination[j];
        if (d != kNoDestination)
            m_controls.set(kControlOffsetValue + d, k);
    }
    for (int i = 126; i <= 135; ++i)
        reapplyPatch(i);
    m_controls.set(kOffsetStart, 0.0f);
    reapplyReceiving(67);
    reapplyPatch(148);
}

void KZStrata::setRotarySpeed(int n, float value)
{
    for (int i = 1; i <= m_elementCount; ++i) {
        KZStrataElement& e = *m_elements[i - 1];
        if (e.type() == kStrataElementEffect && !e.silent() &&
            (e.effectType() == kFxTypeRotary || e.effectType() == kFxTypeRotary2)) {
            e.setParameter(25 + n, value);
            return;
        }
    }
}

// ---- Part LFOs ----

void KZStrata::updateLfoRate(int n)
{
    PartLfo& lfo = m_lfo[n];
    float x = m_patch[n == 0 ? 87 : 91];
    if (m_lfoRateSwitches & (1 << n)) {
        const float c = strata::clamp01(x + m_controls.get(kControlOffsetValue + kOffsetLfoRate));
        const float a = m_controls.get(kControlOffsetAmount + kOffsetLfoRate);
        x = (1.0f - a * a) * c + (a > 0.0f ? a * a : 0.0f);
    }
    const float factor = syncFactor(x);
    lfo.syncFactor = factor;
    lfo.syncedStep = factor * m_controlPeriod / 30.0f;
    if (lfo.syncMode > 2)
        lfo.step = static_cast<float>(m_tempo) * lfo.syncedStep;
    else
        lfo.step = std::exp(6.8024f * x - 2.70805f) * m_controlPeriod;
}

void KZStrata::restartLfo(int n)
{
    PartLfo& lfo = m_lfo[n];
    lfo.restartsSeen = lfo.restarts;
    lfoWave(lfo.state, lfo.startPhase, lfo.wave, static_cast<float>(truncate(lfo.delay * m_sampleRate)), m_random);
}

// ---- Tunings ----

void KZStrata::setTuning(int n, int bank, int item)
{
    Tuning& t = m_tuning[n];
    if (bank == t.bank && item == t.item)
        return;
    if (m_content)
        m_content->requestUnload(kStrataTuningBank, t.bank, t.item, false);
    t.bank = bank;
    t.item = item;
    t.record.store(
        m_content ? m_content->requestLoad(kStrataTuningBank, bank, item, false) : nullptr, std::memory_order_release);
}

int KZStrata::tuningCapacity(const KZStrataDataSlot* record) const
{
    if (record == &m_builtInSlot)
        return 12;
    // A request answers the address of its item record's data pointer; the
    // record's stored size bounds the table. A tuning file loads as 128 notes.
    static_assert(std::is_standard_layout<KZStrataItemRecord>::value, "the data pointer leads the item record");
    const auto* item = reinterpret_cast<const KZStrataItemRecord*>(record);
    return item->size > 4 ? static_cast<int>((item->size - 4) / 4) : item->size == 3 ? 128 : 0;
}

float KZStrata::getTuningOffset(int key, float* tuningB) const
{
    auto lookup = [this, key](const Tuning& t, float& cents) {
        const KZStrataDataSlot* record = t.record.load(std::memory_order_acquire);
        const std::uint8_t* table = record ? record->load() : nullptr;
        if (!table)
            return false;
        const int capacity = tuningCapacity(record);
        const int count = strata::readI32(table);
        if (count <= 0)
            return false;
        const long long i = static_cast<long long>(key) - t.shift;
        long long index;
        if (count <= 100) {
            index = i % count;
            if (index < 0)
                index += count;
        } else {
            index = std::clamp<long long>(i, 0, count - 1);
        }
        if (index >= capacity)
            return false;
        float value;
        std::memcpy(&value, table + 4 + 4 * index, sizeof value);
        cents = value;
        return true;
    };

    float offset = 0.0f;
    float b = 0.0f;
    if (lookup(m_tuning[1], b))
        offset = b * m_tuningBAmount;
    if (tuningB)
        *tuningB = b;
    float a = 0.0f;
    if (lookup(m_tuning[0], a))
        offset += a;
    return offset;
}

// ---- Phrases and user blocks ----

void KZStrata::loadPhrase()
{
    const int bank = choice(m_patch[26], 129);
    const int item = choice(m_patch[27], 129);
    if (bank + item == 0 || bank > 127 || !m_content)
        return;
    const KZStrataBank* b = m_content->getBank(bank, kStrataPhraseBank);
    if (!b)
        return;
    std::uint32_t size = 0;
    std::uint8_t* data = b->loadItem(static_cast<std::uint32_t>(item), &size);
    if (!data)
        return;
    // A block's first word is its size: it must lie within what was read.
    if (size < 4 || static_cast<std::uint32_t>(strata::readI32(data)) > size || strata::readI32(data) < 4) {
        std::free(data);
        return;
    }
    setUserBlock0(data);
    applyUserBlock(0);
}

void KZStrata::setUserBlock0(std::uint8_t* block)
{
    disposeUserBlock(m_userBlocks[0]);
    m_userBlocks[0] = block;
    if (m_highestUserBlock < 0)
        m_highestUserBlock = 0;
}

void KZStrata::applyUserBlock(int n)
{
    if (n < 0 || n >= kUserBlockCount || !m_userBlocks[n])
        return;
    const std::uint8_t* block = m_userBlocks[n];
    const int size = strata::readI32(block);
    m_currentUserBlock = n;
    if (size < kBlockFlags + 4)
        return;
    const std::uint32_t flags = strata::readU32(block + kBlockFlags);
    if ((flags & 1u) && size >= kBlockKnobs + 4 * kKnobCount) {
        for (int j = 0; j < kKnobCount; ++j)
            setParameter(0, kKnobs[j].value, blockFloat(block, kBlockKnobs + 4 * j));
    }
    if ((flags & 2u) && size >= kBlockStepsEnd) {
        for (int p = 17; p <= 33; ++p)
            if (p != 17 && p != 18 && p != 23 && p != 26 && p != 27)
                setParameter(0, p, blockFloat(block, kBlockArpeggiator + 4 * (p - 17)));
        for (int p = 172; p < kParametersInUse; ++p)
            setParameter(0, p, blockFloat(block, kBlockSteps + 4 * (p - 172)));
    }
    // The phrase at 496 belongs to the arpeggiator.
}
