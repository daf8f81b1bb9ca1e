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
#include <array>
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
// Destination codes come from choice(v, 16) - 1, so the first of the 16 choices means no
// destination and the rest are offset codes 0 to 14.
constexpr int kNoDestination = -1;

// Knob j: value, offset, scale and destination parameters.
struct KnobParameters {
    int value, offset, scale, destination;
};
using P = KZStrataPatchParameters;
constexpr KnobParameters kKnobs[KZStrata::kKnobCount] = {
    {P::kKnob1Value, P::kKnob1Offset, P::kKnob1Scale, P::kKnob1Destination},
    {P::kKnob2Value, P::kKnob2Offset, P::kKnob2Scale, P::kKnob2Destination},
    {P::kKnob3Value, P::kKnob3Offset, P::kKnob3Scale, P::kKnob3Destination},
    {P::kKnob4Value, P::kKnob4Offset, P::kKnob4Scale, P::kKnob4Destination},
    {P::kKnob5Value, P::kKnob5Offset, P::kKnob5Scale, P::kKnob5Destination},
    {P::kKnob6Value, P::kKnob6Offset, P::kKnob6Scale, P::kKnob6Destination},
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

// The laws of the patch parameters that store a law of v.
int onOff(float v)
{
    return isOn(v);
}
template <int Count> int choiceOf(float v)
{
    return choice(v, Count);
}
// 0 gives -36, 0.5 gives truncate(36.5) - 36 = 0 and 1 gives 36; adding 0.5 before truncating
// rounds to the nearest whole step.
int transposeLaw(float v)
{
    return truncate(72.0f * v + 0.5f) - 36;
}
int polyphonyLaw(float v)
{
    return 1 + choice(v, 64);
}
// The tunings' key shift, -12 to 12.
int keyShift(float v)
{
    return truncate(24.0f * v + 0.5f) - 12;
}
float identity(float v)
{
    return v;
}
float inverted(float v)
{
    return 1.0f - v;
}
float bipolar(float v)
{
    return 2.0f * v - 1.0f;
}
float tuningAmount(float v)
{
    return centredSquare(v) * 16.0f;
}
float layerControl(float v)
{
    return v - 0.375f;
}

// The row of each parameter in a table, or -1.
template <class Row, std::size_t N>
constexpr std::array<std::int8_t, KZStrata::kParameterCount> rowsByIndex(const Row (&rows)[N])
{
    // Built at compile time, so an index outside the array fails to compile. If two rows name the
    // same parameter, the later one wins.
    std::array<std::int8_t, KZStrata::kParameterCount> at{};
    for (auto& a : at)
        a = -1;
    for (std::size_t r = 0; r < N; ++r)
        at[static_cast<std::size_t>(rows[r].index)] = static_cast<std::int8_t>(r);
    return at;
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

// Handles the parameters that need no more than a law and a place to store the result. It looks
// the index up in three tables in turn and answers false if none has it, which sends
// applyPatchParameter on to its switch. The index is not checked here and must lie in 0 to
// kParameterCount - 1.
bool KZStrata::applyPatchRow(int index, float v)
{
    using Int = strata::Relaxed<int>;
    using Float = strata::Relaxed<float>;
    // Parameters that store a law of v in a setting of the part.
    struct IntRow {
        int index;
        int (*law)(float v);
        Int& (*field)(KZStrata& part);
    };
    struct FloatRow {
        int index;
        float (*law)(float v);
        Float& (*field)(KZStrata& part);
    };
    // Parameters that set a control entry: through setControl, which makes
    // the receiving elements re-apply the parameter that reads it, or plain.
    struct ControlRow {
        int index;
        float (*law)(float v);
        int entry;
        bool reapply;
    };
    static constexpr IntRow kIntRows[] = {
        {kMute, onOff, [](KZStrata& s) -> Int& { return s.m_mute; }},
        {kSwitch, onOff, [](KZStrata& s) -> Int& { return s.m_flag2; }},
        {kGlideMode, choiceOf<4>, [](KZStrata& s) -> Int& { return s.m_glideMode; }},
        {kTranspose, transposeLaw, [](KZStrata& s) -> Int& { return s.m_transpose; }},
        {kPolyphony, polyphonyLaw, [](KZStrata& s) -> Int& { return s.m_polyphony; }},
        {kEffectMode, onOff, [](KZStrata& s) -> Int& { return s.m_effectMode; }},
        {kSustainDamping, choiceOf<128>, [](KZStrata& s) -> Int& { return s.m_sustainDamping; }},
        {kBendUp, choiceOf<16>, [](KZStrata& s) -> Int& { return s.m_bendUp; }},
        {kBendDown, choiceOf<16>, [](KZStrata& s) -> Int& { return s.m_bendDown; }},
        {kTuningAShift, keyShift, [](KZStrata& s) -> Int& { return s.m_tuning[0].shift; }},
        {kTuningBShift, keyShift, [](KZStrata& s) -> Int& { return s.m_tuning[1].shift; }},
    };
    static constexpr FloatRow kFloatRows[] = {
        {kPan, identity, [](KZStrata& s) -> Float& { return s.m_pan; }},
        {kTuningBAmount, tuningAmount, [](KZStrata& s) -> Float& { return s.m_tuningBAmount; }},
        {kLfo1Phase, identity, [](KZStrata& s) -> Float& { return s.m_lfo[0].startPhase; }},
        {kLfo2Phase, identity, [](KZStrata& s) -> Float& { return s.m_lfo[1].startPhase; }},
        {kLfo1Amount, inverted, [](KZStrata& s) -> Float& { return s.m_lfo[0].amount; }},
        {kLfo2Amount, inverted, [](KZStrata& s) -> Float& { return s.m_lfo[1].amount; }},
        {kLfo1Delay, timeCurve, [](KZStrata& s) -> Float& { return s.m_lfo[0].delay; }},
        {kLfo2Delay, timeCurve, [](KZStrata& s) -> Float& { return s.m_lfo[1].delay; }},
    };
    // An offset code doubles as the entry of its amount because the amounts start at entry 0:
    // cutoff is code 2 and entry 2, while its value is at entry 17.
    static constexpr ControlRow kControlRows[] = {
        {kQuality, identity, kControlQuality, true},
        {kVoiceMode, identity, kControlVoiceMode, true},
        {kLayerControl, layerControl, kControlLayer, false},
        {kGlideAmount, bipolar, kOffsetGlide, true},
        {kOffsetAmountFirst + kOffsetWave, bipolar, kOffsetWave, true},
        {kOffsetAmountFirst + kOffsetLfoRate, bipolar, kOffsetLfoRate, true},
        {kOffsetAmountFirst + kOffsetCutoff, bipolar, kOffsetCutoff, true},
        {kOffsetAmountFirst + kOffsetResonance, bipolar, kOffsetResonance, true},
        {kOffsetAmountFirst + kOffsetFilterEnv, bipolar, kOffsetFilterEnv, true},
        {kOffsetAmountFirst + kOffsetFilterAttack, bipolar, kOffsetFilterAttack, true},
        {kOffsetAmountFirst + kOffsetFilterDecay, bipolar, kOffsetFilterDecay, true},
        {kOffsetAmountFirst + kOffsetAttack, bipolar, kOffsetAttack, true},
        {kOffsetAmountFirst + kOffsetDecay, bipolar, kOffsetDecay, true},
        {kOffsetAmountFirst + kOffsetRelease, bipolar, kOffsetRelease, true},
    };
    static constexpr auto kIntRowOf = rowsByIndex(kIntRows);
    static constexpr auto kFloatRowOf = rowsByIndex(kFloatRows);
    static constexpr auto kControlRowOf = rowsByIndex(kControlRows);

    const auto at = static_cast<std::size_t>(index);
    if (const int r = kIntRowOf[at]; r >= 0) {
        kIntRows[r].field(*this) = kIntRows[r].law(v);
    } else if (const int f = kFloatRowOf[at]; f >= 0) {
        kFloatRows[f].field(*this) = kFloatRows[f].law(v);
    } else if (const int c = kControlRowOf[at]; c >= 0) {
        const ControlRow& row = kControlRows[c];
        if (row.reapply)
            setControl(row.entry, row.law(v));
        else
            m_controls.set(row.entry, row.law(v));
    } else {
        return false;
    }
    return true;
}

// Many cases read m_patch instead of v, so the new value must already be stored there when this is
// called.
void KZStrata::applyPatchParameter(int index, float v)
{
    if (applyPatchRow(index, v))
        return;
    switch (index) {
    // Setting the bank loads nothing; the item triggers the load with the bank then stored, so the
    // bank has to be set first.
    case kPhraseBank:
        break; // read by the phrase item
    case kPhraseItem:
        loadPhrase();
        break;
    case kKeyLow:
    case kKeyHigh:
    case kKeyFade:
        makeCrossfadeTable(m_keyTable, m_patch + kKeyLow);
        break;
    case kVelocityLow:
    case kVelocityHigh:
    case kVelocityFade:
        makeCrossfadeTable(m_velocityTable, m_patch + kVelocityLow);
        break;
    case kFineTune:
    case kFineTune2:
        updateFineTune();
        break;
    case kPatchLevel:
    case kPartLevel: {
        // Both levels count squared: at 0.5 each the gain is 8 * 0.25 * 0.25 = 0.5, and at 1 each
        // it is 8.
        const float a = m_patch[kPatchLevel];
        const float b = m_patch[kPartLevel];
        m_levelGain = 8.0f * a * a * b * b;
        break;
    }
    case kOutputPair:
        m_outputPair = std::min(choice(v, 33), m_outputPairs);
        break;
    case kSend1:
    case kSend2:
    case kSend3:
    case kSend4:
        m_sendLevel[index - kSend1] = v * v;
        if (index == kSend1 || index == kSend3)
            m_sendScaler = 1.0f;
        break;
    case kControllerMapMode: {
        const int mode = choice(v, 16);
        // The exchange tells whether the mode really changed. Setting the same mode again must not
        // reset the map, or assignments made since would be lost.
        if (m_controllerMapMode.exchange(mode) != mode)
            resetControllerMap(mode);
        break;
    }
    case kLfoRateSwitches: {
        // The values 1 and 2 let the rate offset act on the part's two LFOs in updateLfoRate; the
        // value 4 is passed on through the control block.
        const int switches = choice(v, 8);
        m_lfoRateSwitches = switches;
        m_controls.set(kControlLfoRateSwitch, (switches & 4) ? 1.0f : 0.0f);
        break;
    }
    case kModel:
    case kSustainMode:
    case kQualityLevel:
        updateVariant();
        break;
    case kTuningABank:
        setTuning(0, choice(v, 129), m_tuning[0].item);
        break;
    case kTuningAItem:
        setTuning(0, m_tuning[0].bank, choice(v, 129));
        break;
    case kTuningBBank:
        setTuning(1, choice(v, 129), m_tuning[1].item);
        break;
    case kTuningBItem:
        setTuning(1, m_tuning[1].bank, choice(v, 129));
        break;
    case kLfo1Wave:
    case kLfo2Wave: {
        PartLfo& lfo = m_lfo[index == kLfo1Wave ? 0 : 1];
        const int wave = choice(v, 16);
        if (wave != lfo.wave) {
            lfo.wave = wave;
            // The audio thread owns the LFO: it restarts it at its next block.
            lfo.restarts = lfo.restarts + 1;
        }
        break;
    }
    case kLfo1Sync:
    case kLfo2Sync:
        // Stored first, because updateLfoRate chooses between tempo and free rate by this mode.
        m_lfo[index == kLfo1Sync ? 0 : 1].syncMode = choice(v, 5);
        updateLfoRate(index == kLfo1Sync ? 0 : 1);
        break;
    case kLfo1Rate:
    case kLfo2Rate:
        updateLfoRate(index == kLfo1Rate ? 0 : 1);
        break;
    case kMonoMode: {
        const int mono = choice(v, 5);
        for (int n = 1; n <= m_elementCount; ++n) {
            KZStrataElement& e = *m_elements[n - 1];
            e.setMonoOverride(mono);
            e.setParameter(KZStrataElement::kMonoMode, e.getParameter(KZStrataElement::kMonoMode));
        }
        break;
    }
    default: {
        const int knob = knobOfValue(index);
        if (index >= kArpOn && index <= kArpLast) {
            m_arp.setParameter(index - kArpOn, v);
        } else if (index >= kArpStepFirst && index < kParametersInUse) {
            m_arp.setStep(index - kArpStepFirst, v);
        } else if (knob >= 0) {
            setKnobValue(knob, v);
        } else if (isKnobSetting(index)) {
            // The destination has to be updated before updateKnobs, which clears the offset
            // entries and fills them again from the current destinations.
            for (int j = 0; j < kKnobCount; ++j)
                if (index == kKnobs[j].destination)
                    m_knobDestination[j] = choice(v, 16) - 1;
            updateKnobs();
        }
        // Every other index is stored only.
        break;
    }
    }
}

void KZStrata::updateVariant()
{
    // Packs three settings into one float whose whole part is 0 to 17: steps of 6 for the quality
    // level, 3 for the model and 0 to 2 for the sustain mode. With quality 0.5, sustain 0.5 and
    // model 1 it is 6 + 1.45 + 3 = 10.45. Scaling by 2.9 rather than 3 keeps a full setting of 1
    // from carrying into the next digit.
    const float variant = 6.0f * std::floor(2.9f * m_patch[kQualityLevel]) + 2.9f * m_patch[kSustainMode] +
        (m_patch[kModel] > 0.5f ? 3.0f : 0.0f);
    m_controls.set(kControlVariant, variant);
    for (int n = 1; n <= 8; ++n)
        m_elements[n - 1]->setParameter(
            KZStrataElement::kSelectionItem, m_elements[n - 1]->getParameter(KZStrataElement::kSelectionItem));
}

void KZStrata::updateFineTune()
{
    const float masterTune = m_masterTune ? m_masterTune->load(std::memory_order_relaxed) : 0.0f;
    // The result is the natural logarithm of a frequency ratio, in which ln2 / 12 is one semitone.
    // Each fine tune adds (v - 0.5) * 2 semitones, so 0.75 and 0.5 without a master tune give half
    // a semitone up; the master tune is in semitones.
    m_fineTune = (m_patch[kFineTune] + m_patch[kFineTune2]) * kLn2 / 6.0f + masterTune * kLn2 / 12.0f - kLn2 / 6.0f;
}

// ---- Control block and knobs ----

void KZStrata::reapplyReceiving(int p, int q)
{
    // Setting a parameter to the value it already has makes the element compute it afresh from the
    // changed control entries. Elements that do not receive offsets are passed over.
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
    using E = KZStrataElementParameters;
    // What the receiving elements re-apply after each code: one parameter,
    // or a second one after it, or for Sample elements another one.
    struct Reapply {
        int code;
        int parameter;
        int then = -1;
        int sample = -1;
    };
    static constexpr Reapply kReapply[] = {
        {kOffsetLfoRate, E::kLfo3Rate},
        {kOffsetCutoff, E::kCutoff},
        {kOffsetResonance, E::kResonance},
        {kOffsetFilterEnv, E::kFilterEnvAmount},
        {kOffsetFilterAttack, E::kFilterAttack},
        {kOffsetFilterDecay, E::kFilterRelease, E::kFilterDecay},
        {kOffsetAttack, E::kAttack},
        {kOffsetDecay, E::kDecay},
        {kOffsetRelease, E::kRelease},
        {kOffsetStart, E::kStartPoint},
        {kOffsetGlide, E::kGlideTime},
        {kOffsetSustain, E::kSustain},
        {kOffsetFilterSustain, E::kFilterSustain},
        {kControlVoiceMode, E::kMonoMode},
        {kControlQuality, E::kEcoMode},
    };
    // "Wave" and every other code: the wave, or the formant of Sample elements.
    static constexpr Reapply kOtherCodes = {kOffsetWave, E::kWave, -1, E::kFormant};

    // The entry must be stored before anything is re-applied, since the re-applied parameters read
    // it.
    m_controls.set(code, value);
    // The part's own LFO rates read the LFO rate offset too.
    if (code == kOffsetLfoRate) {
        reapplyPatch(kLfo1Rate);
        reapplyPatch(kLfo2Rate);
    }
    // Codes without a row keep the fallback. For the filter decay code the release is re-applied
    // first and the decay after it, in a second pass over the elements.
    const Reapply* r = &kOtherCodes;
    for (const Reapply& entry : kReapply)
        if (entry.code == code)
            r = &entry;
    reapplyReceiving(r->parameter, r->sample);
    if (r->then >= 0)
        reapplyReceiving(r->then);
}

void KZStrata::setKnobValue(int j, float v)
{
    const KnobParameters& p = kKnobs[j];
    // The knob's deflection from its offset: value 0.75, offset 0.5 and scale 1 give 0.25. With
    // all three in 0..1 it stays within -1..1.
    const float k = (v - m_patch[p.offset]) * m_patch[p.scale];
    m_knobValue[j] = k;

    // Elements number their knob sources from 1, and they receive the raw position v rather than
    // the scaled k.
    auto feed = [j, v](KZStrataElement& e) {
        if (e.knobSource(0) == j + 1)
            e.setParameter(KZStrataElement::kKnobAInput, v);
        if (e.knobSource(1) == j + 1)
            e.setParameter(KZStrataElement::kKnobBInput, v);
    };
    for (int n = 1; n <= m_elementCount; ++n)
        feed(*m_elements[n - 1]);
    // Then effect slots 67 and 68.
    feed(*m_elements[kElementCount - 2]);
    feed(*m_elements[kElementCount - 1]);

    const int d = m_knobDestination[j];
    if (d == kNoDestination)
        return;
    // The value goes to entry 15 + d, then setControl below writes the amount at entry d back
    // unchanged, just to make the elements re-apply the parameter. The value has to be in place by
    // then.
    m_controls.set(kControlOffsetValue + d, k);
    if (j > 0 && d == kOffsetRotarySpeed) {
        if (j == 1 && m_elementCount == 1) {
            // Knob 2 of a one-element patch drives that element's third send
            // and its effect's second parameter, in opposite directions.
            m_elements[0]->setParameter(KZStrataElement::kFxSend1 + 2, k + 0.5f);
            m_elements[0]->setParameter(KZStrataElement::kFxParameter1 + 1, 0.5f - k);
        } else {
            // Knob 2 drives effect parameter 1, while knobs 3 to 6 drive effect parameters 3 to 6.
            setRotarySpeed(j == 1 ? 0 : j, k);
        }
        return;
    }
    setControl(d, m_controls.get(d));
}

void KZStrata::updateKnobs()
{
    // Clears all 30 amounts and values, so that a destination no knob uses any more falls back to
    // 0.
    for (int c = 0; c < kControlVoiceMode; ++c)
        m_controls.set(c, 0.0f);
    for (int j = 0; j < kKnobCount; ++j) {
        const KnobParameters& p = kKnobs[j];
        const float k = (m_patch[p.value] - m_patch[p.offset]) * m_patch[p.scale];
        m_knobValue[j] = k;
        const int d = m_knobDestination[j];
        // If two knobs share a destination, the later knob's value stands.
        if (d != kNoDestination)
            m_controls.set(kControlOffsetValue + d, k);
    }
    // Comes after the values are in place: each amount goes back through setControl, which makes
    // the elements compute with both.
    for (int i = kOffsetAmountFirst; i <= kOffsetAmountLast; ++i)
        reapplyPatch(i);
    // The start offset has no row in kControlRows, so its parameter is re-applied here directly.
    m_controls.set(kOffsetStart, 0.0f);
    reapplyReceiving(KZStrataElement::kStartPoint);
    reapplyPatch(kGlideAmount);
}

void KZStrata::setRotarySpeed(int n, float value)
{
    for (int i = 1; i <= m_elementCount; ++i) {
        KZStrataElement& e = *m_elements[i - 1];
        if (e.type() == kStrataElementEffect && !e.silent() &&
            (e.effectType() == kFxTypeRotary || e.effectType() == kFxTypeRotary2)) {
            e.setParameter(KZStrataElement::kFxParameter1 + n, value);
            return;
        }
    }
}

// ---- Part LFOs ----

void KZStrata::updateLfoRate(int n)
{
    PartLfo& lfo = m_lfo[n];
    float x = m_patch[n == 0 ? kLfo1Rate : kLfo2Rate];
    if (m_lfoRateSwitches & (1 << n)) {
        const float c = strata::clamp01(x + m_controls.get(kControlOffsetValue + kOffsetLfoRate));
        const float a = m_controls.get(kControlOffsetAmount + kOffsetLfoRate);
        // The offset value has shifted the rate; now the square of the amount pulls it towards 1
        // if positive or towards 0 if negative. With c = 0.5, an amount of 0.5 gives 0.75 * 0.5 +
        // 0.25 = 0.625 and -0.5 gives 0.375.
        x = (1.0f - a * a) * c + (a > 0.0f ? a * a : 0.0f);
    }
    const float factor = syncFactor(x);
    lfo.syncFactor = factor;
    lfo.syncedStep = factor * m_controlPeriod / 30.0f;
    // Modes 3 and 4 follow the tempo; at 120 and a factor of 1 the step is four control periods.
    // The others run free on an exponential scale: x = 0 gives about 1/15, 0.5 gives 2 and 1 gives
    // 60, each times the control period.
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
    // Pairs with the acquire load in getTuningOffset. Without a content object the record is null
    // and the tuning adds nothing.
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
    // A count word and one float per note: 516 bytes hold (516 - 4) / 4 = 128 notes. A size that
    // fits neither form gives 0, so lookups are turned down.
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
        // Tables of up to 100 notes repeat: with 12 notes and a shift of 1, key 60 reads note 59 %
        // 12 = 11, and key 0 gives -1, which wraps to 11. Larger ones are held at their ends, so
        // key 130 without a shift reads note 127 of 128.
        if (count <= 100) {
            index = i % count;
            if (index < 0)
                index += count;
        } else {
            index = std::clamp<long long>(i, 0, count - 1);
        }
        // The count comes from the table's own data, the capacity from its stored size; an index
        // at or past the latter adds nothing.
        if (index >= capacity)
            return false;
        float value;
        std::memcpy(&value, table + 4 + 4 * index, sizeof value);
        cents = value;
        return true;
    };

    float offset = 0.0f;
    float b = 0.0f;
    // Tuning B is scaled by its amount in the sum, but the caller gets it unscaled through
    // tuningB, or 0 if the lookup fails.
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
    const int bank = choice(m_patch[kPhraseBank], 129);
    const int item = choice(m_patch[kPhraseItem], 129);
    // Bank 0 with item 0 and bank 128 stand for no phrase; the current block then stays.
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
        // The data is still owned here; past this check setUserBlock0 takes it over. A negative
        // size ends here too, as the unsigned comparison turns it into a huge one.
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
    // The size word has to cover each section before it is read: 44 bytes for the flags, 68 for
    // the knob values and 492 for the steps. A shorter block still becomes the current one.
    if (size < kBlockFlags + 4)
        return;
    const std::uint32_t flags = strata::readU32(block + kBlockFlags);
    if ((flags & 1u) && size >= kBlockKnobs + 4 * kKnobCount) {
        for (int j = 0; j < kKnobCount; ++j)
            setParameter(0, kKnobs[j].value, blockFloat(block, kBlockKnobs + 4 * j));
    }
    // The phrase parameters are left out because setting the item would call loadPhrase, which
    // disposes of block 0 and enters this method again while it is still reading.
    if ((flags & 2u) && size >= kBlockStepsEnd) {
        // All but on, latch, rate and the phrase.
        for (int p = kArpOn; p <= kArpLast; ++p)
            if (p != kArpOn && p != kArpLatch && p != kArpRate && p != kPhraseBank && p != kPhraseItem)
                setParameter(0, p, blockFloat(block, kBlockArpeggiator + 4 * (p - kArpOn)));
        for (int p = kArpStepFirst; p < kParametersInUse; ++p)
            setParameter(0, p, blockFloat(block, kBlockSteps + 4 * (p - kArpStepFirst)));
    }
    // The phrase at 496 belongs to the arpeggiator, which reads it in place.
    constexpr int kPhraseCount = KZStrataArp::kPhraseOffset + 4;
    // The count sits at 500, so at least 504 bytes are needed, and a count of 0 leaves the pending
    // phrase alone. The arpeggiator gets the block's pointer and not a copy, so the block must
    // stay allocated for as long as the phrase is in use.
    if (size >= kPhraseCount + 4 && strata::readI32(block + kPhraseCount) != 0) {
        m_arp.setPendingPhrase(block);
        m_phraseBlock = block;
    }
}
