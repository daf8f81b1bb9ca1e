// The type-specific parameters 17 to 48 and the modulation slot settings
// 172 to 251 with the values a voice's slot loads.

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataCurves.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "engine/voice/KZStrataModSlot.h"

#include <cmath>

using strata::centredSquare;
using strata::choice;
using strata::isOn;
using strata::truncate;

namespace {

using strata::kLn2;
constexpr float kTwoPi = 6.28318530717959f;
// Keeps a mix from being exactly zero when its setting is 0. Near 1 the addition vanishes in float
// rounding.
constexpr float kTiny = 0.00000001f;

// "Semi": floor(48 v + 0.5) - 24 semitones.
int semitoneSetting(float v)
{
    // 0 gives -24, 0.5 gives floor(24.5) - 24 = 0 and 1 gives +24.
    return truncate(std::floor(48.0f * v + 0.5f)) - 24;
}

// Frequency factor of a pitch offset. cents is added straight to the semitone count, so it is a
// fraction of a semitone: 12 and 0 give 2.0, -12 and 0 give 0.5.
float ratio(int semitones, float cents)
{
    return std::exp((static_cast<float>(semitones) + cents) * kLn2 / 12.0f);
}

std::uint16_t aliasing(float v)
{
    // The square spreads the low end: 0.5 gives 4095, 1 gives 16383. Settings within 0 to 1 stay
    // inside 16 bits; the clamp below catches values outside them before the cast would wrap.
    const int a = truncate(16383.0f * v * v);
    return static_cast<std::uint16_t>(a < 0 ? 0 : a > 65535 ? 65535 : a);
}

// Drawbar word of parameters 25..33: the footages in the order their
// parameters list them, stored in the memory order 16', 8', 4', 2', 1',
// 5 1/3', 2 2/3', 1 1/3', 1 3/5'.
constexpr int kDrawbarWord[9] = {0, 5, 1, 2, 6, 3, 8, 7, 4};

// Fixed sample items of the variant modes: A, B, C, D by variant group.
constexpr int kVariantItems[3][4] = {{8, 12, 14, 10}, {7, 11, 13, 9}, {0, 2, 3, 1}};

} // namespace

// The same index means a different setting for each element type, so m_type must already hold the
// type the value is meant for.
void KZStrataElement::applyTypeParameter(int index, float v)
{
    switch (m_type) {
    case kStrataElementEffect:
        applyEffectParameter(index, v);
        break;
    case kStrataElementDrawbar:
        applyDrawbarParameter(index, v);
        break;
    case kStrataElementSample:
        applySampleParameter(index, v);
        break;
    case kStrataElementWavetable:
        applyWavetableParameter(index, v);
        break;
    case kStrataElementFm:
        applyFmParameter(index, v);
        break;
    case kStrataElementAnalog:
        applyAnalogParameter(index, v);
        break;
    default:
        // Model and the unnamed types: stored only.
        break;
    }
}

void KZStrataElement::applyDrawbarParameter(int index, float v)
{
    KZStrataDrawbarSettings& d = m_values.drawbar;
    switch (index) {
    case kDrawbarBank:
        // The bank sits in bits 8 to 15 of the item id and the item in bits 0 to 7. Each case
        // replaces its own byte and keeps the other.
        setSourceItem(kStrataDrawbarBank, (m_sourceItemId & ~0xFF00) | (choice(v, 129) << 8));
        break;
    case kDrawbarItem:
        setSourceItem(kStrataDrawbarBank, (m_sourceItemId & ~0xFF) | choice(v, 129));
        markChanged();
        break;
    case kPercussionTrigger:
        d.percussionTrigger = choice(v, 4);
        break;
    case kPercussion:
        d.percussion = isOn(v);
        break;
    case kPercussionLevel:
        d.percussionLevel = isOn(v) ? 12000.0f : 4000.0f;
        break;
    case kPercussionDecay:
        // The on state has the larger negative exponent and so the faster decay: at 48000 Hz the
        // factor is about 0.9902 against 0.9964. It holds for the current m_sampleRate and has to
        // be worked out again when the rate changes.
        d.percussionDecay = std::exp((isOn(v) ? -473.428f : -174.16443f) / m_sampleRate);
        break;
    case kPercussionHarmonic:
        d.percussionHarmonic = isOn(v) ? 1.0f : 0.0f;
        break;
    case kKeyClick:
        d.keyClick = 6.0f * v * v;
        break;
    case kClickLength:
        // Length in whole samples, so it also depends on the rate: at 48000 Hz the range runs from
        // 1 sample at 0 to 7 at 1.
        d.clickLength = truncate((0.00013f * v + 0.00003f) * m_sampleRate);
        break;
    case kOffClick:
        d.offClick = v;
        break;
    default:
        // The nine drawbars share this branch. The second parameter, for example, goes to word 5
        // through kDrawbarWord.
        if (index >= kDrawbarFirst && index <= kDrawbarLast) {
            const int level = choice(v, 9);
            // Level 0 is silent, while level 1 already jumps to 232 because of the added 200;
            // level 8 gives 2248.
            d.words[kDrawbarWord[index - kDrawbarFirst]] = level > 0 ? 32 * level * level + 200 : 0;
            bumpStamp();
        }
        break;
    }
}

void KZStrataElement::applySampleParameter(int index, float v)
{
    KZStrataSampleSettings& s = m_values.sample;
    switch (index) {
    case kSampleVariantMode:
        // Storing the mode does not pick another item by itself. The wave case below reads it the
        // next time it runs.
        s.variantMode = choice(v, 16);
        break;
    case kSampleBank: {
        const int bank = choice(v, 129);
        // Decided by the bank alone; the wave chosen within it plays no part.
        m_fixedPitch = bank < 10;
        setSampleItem((m_sampleItemId & ~0xFF00) | (bank << 8));
        break;
    }
    // Picks the item of the sample id. In mode 0 it is the chosen wave; in modes 1 to 8 the
    // variant control decides whether this element gets a fixed item, the wave or kNoItem.
    case kSampleWave: {
        const int wave = choice(v, 129);
        int item = wave;
        if (s.variantMode != 0) {
            const int k = truncate(m_controls.get(kControlVariant));
            // The variant number splits into a row of kVariantItems and a position r within six.
            // Variant 10 gives group 1 and r = 4, so mode 6 picks 13, mode 7 the chosen wave, mode
            // 5 picks 9 and mode 1 nothing.
            const int group = k / 6;
            const int r = k % 6;
            // Groups of 2 and above share the last row, which keeps the index inside the table for
            // high variant numbers.
            const int* fixed = kVariantItems[group == 0 ? 0 : group == 1 ? 1 : 2];
            const int a = fixed[0], b = fixed[1], c = fixed[2], d = fixed[3];
            switch (s.variantMode) {
            case 1:
                // Mode 1 covers r below 3 and mode 5 the rest, so of two elements set to these
                // modes one has an item at a time. Modes 3 and 7 split r the same way but use the
                // chosen wave.
                item = r < 3 ? a : kNoItem;
                break;
            case 2:
                item = r == 1 ? b : kNoItem;
                break;
            case 3:
                item = r <= 2 ? wave : kNoItem;
                break;
            case 4:
                item = r == 2 ? b : kNoItem;
                break;
            case 5:
                item = r >= 3 ? d : kNoItem;
                break;
            case 6:
                item = r == 4 ? c : kNoItem;
                break;
            case 7:
                item = r >= 3 ? wave : kNoItem;
                break;
            case 8:
                item = r == 5 ? c : kNoItem;
                break;
            // Modes 9 to 15 have no rule and keep the chosen wave.
            default:
                break;
            }
        }
        // item has to fit in eight bits, since the mask clears just the low byte and a larger
        // number would run into the bank.
        setSampleItem((m_sampleItemId & ~0xFF) | item);
        markChanged();
        break;
    }
    case kForceMono:
        s.forceMono = isOn(v);
        break;
    case kFormant:
        // The controls act on the setting before it is rounded, so the shift moves in whole steps:
        // 0 gives -12, 0.5 gives 0 and 1 gives +12.
        s.formantShift = truncate(24.0f * applyControls(kOffsetWave, v) + 0.5f) - 12;
        break;
    case kVelocityToFormant:
        // Zero at 0.5, with 0.1905 either way at the ends.
        s.velocityToFormant = 0.381f * v - 0.1905f;
        break;
    case kRandomFormant:
        s.randomFormant = 12.0f * v;
        break;
    case kLegatoStart:
        s.legatoStart = v;
        break;
    case kLegatoAttack:
        s.legatoAttack = v * v / 4.0f;
        break;
    case kLegatoFilterAttack:
        s.legatoFilterAttack = v * v / 4.0f;
        break;
    case kVelocityOffset:
        // No offset at 0.25, since 64.5 truncates to 64. The range is uneven, from -64 at 0 to
        // +192 at 1.
        s.velocityOffset = truncate(256.0f * v + 0.5f) - 64;
        break;
    case kVelocityScale:
        // A scale of 1 lies at 0.5. Below 0.25 the factor turns negative, down to -1.
        s.velocityScale = 4.0f * v - 1.0f;
        break;
    case kVelocityRandom:
        s.velocityRandom = 64.0f * v;
        break;
    default:
        break;
    }
}

// Also called by applyAnalogParameter for the settings both types share, so a change to those
// cases affects Analog elements too.
void KZStrataElement::applyWavetableParameter(int index, float v)
{
    KZStrataOscillatorSettings& o = m_values.osc;
    switch (index) {
    case kWavetableBank:
        setSourceItem(kStrataWavetableBank, (m_sourceItemId & ~0xFF00) | (choice(v, 129) << 8));
        break;
    case kWavetableWave:
        setSourceItem(kStrataWavetableBank, (m_sourceItemId & ~0xFF) | choice(v, 129));
        markChanged();
        break;
    case kSync:
        o.sync = isOn(v);
        bumpStamp();
        break;
    case kOscSemitones:
        o.semitones = semitoneSetting(v);
        // The ratio is rebuilt from both stored parts in either case, so semitones and cents may
        // arrive in any order.
        o.ratio = ratio(o.semitones, o.cents);
        bumpStamp();
        break;
    case kOscCents:
        o.cents = 2.0f * centredSquare(v);
        o.ratio = ratio(o.semitones, o.cents);
        bumpStamp();
        break;
    case kWavetableAliasing:
        o.aliasing = aliasing(v);
        bumpStamp();
        break;
    case kSecondWave:
        o.wave2 = choice(v, 8);
        break;
    case kSecondMix:
        o.mix2 = v + kTiny;
        bumpStamp();
        break;
    default:
        break;
    }
}

void KZStrataElement::applyFmParameter(int index, float v)
{
    KZStrataFmSettings& f = m_values.fm;
    // Both operators have the same layout in blocks of kFmOperatorSize, so the quotient picks the
    // operator and the remainder its setting. The later parameters belong to the whole element.
    if (index < kFmOperator2 + kFmOperatorSize) {
        KZStrataFmOperator& op = f.op[(index - kFmOperator1) / kFmOperatorSize];
        switch ((index - kFmOperator1) % kFmOperatorSize) {
        case kFmCoarse:
            op.coarse = valueCurve(v);
            break;
        case kFmFine:
            op.fine = v * v / 2.0f;
            break;
        case kFmOwn:
            // This position in the block means something different for each operator: the through
            // mix in one, key tracking in the other, where the setting runs backwards.
            if (index == kFmThruMix)
                f.thruMix = 3.0f * v;
            else
                f.keytrack = 1.0f - v;
            break;
        case kFmDepth:
            op.depth = 3.0f * v * v;
            break;
        case kFmVelocitySensitivity:
            op.velocitySensitivity = v;
            break;
        case kFmLowScale:
            // Falls from 3 at 0 to -1 at 1 and crosses zero at 0.75.
            op.lowScale = 3.0f - 4.0f * v;
            break;
        case kFmBreakpoint:
            // The factor keeps the breakpoint below 128 even at full setting.
            op.breakpoint = 127.9f * v;
            break;
        default:
            // Rises from -2 at 0 through 1 at 0.5 to 2 at 1, steeper at the low end.
            op.highScale = (2.0f - v) * v * 4.0f - 2.0f;
            break;
        }
        return;
    }
    switch (index) {
    case kFmEnvRate:
        f.envRate = envRateCoefficient(timeCurve(v), m_controlPeriod);
        break;
    case kFmEnvLevel:
        f.envLevel = 2.0f * v;
        break;
    case kFmLfCarrier:
        // The fourth power never gives a negative number, so -1 marks settings up to 0.05
        // unmistakably. Above them 0.5 gives 6.25 and 1 gives 100.
        f.lfCarrier = v > 0.05f ? 100.0f * v * v * v * v : -1.0f;
        break;
    default:
        // 36 "Vel->Decay": note start reads the stored value.
        break;
    }
}

void KZStrataElement::applyAnalogParameter(int index, float v)
{
    KZStrataOscillatorSettings& o = m_values.osc;
    switch (index) {
    case kAnalogFilter:
        o.analogFilter = isOn(v);
        break;
    case kOsc1Phase:
        o.phaseSign = isOn(v) ? -1.0f : 1.0f;
        break;
    case kAnalogWave:
        o.analogWave = choice(v, 8);
        break;
    case kHighpass:
        // The exponent spreads the setting evenly over octaves: at 48000 Hz the coefficient runs
        // from about 0.9996 at 0 down to 0.541 at 1.
        o.highpass = 1.0f - std::exp(3.0f + 7.0f * v) / m_sampleRate;
        break;
    case kOsc1Mix:
        // The sign is folded into the stored mix here, so the phase setting shows in osc1Mix when
        // the mix is applied after it. kTiny lets the sign survive a mix of 0.
        o.osc1Mix = (v * v + kTiny) * o.phaseSign;
        bumpStamp();
        break;
    // These four use the same indices and fields as on a Wavetable element.
    case kOscSemitones:
    case kOscCents:
    case kSecondWave:
    case kSecondMix:
        applyWavetableParameter(index, v);
        break;
    case kPulseWidth:
        // Runs from 0.001 to 0.101, so the width never reaches zero.
        o.minimumPulseWidth = 0.1f * v + 0.001f;
        break;
    case kOsc2Semitones:
        o.osc2Semitones = semitoneSetting(v);
        o.osc2Ratio = ratio(o.osc2Semitones, o.osc2Cents);
        bumpStamp();
        break;
    case kOsc2Cents:
        o.osc2Cents = 2.0f * centredSquare(v);
        o.osc2Ratio = ratio(o.osc2Semitones, o.osc2Cents);
        bumpStamp();
        break;
    case kOsc2Wave:
        o.analogWave2 = choice(v, 8);
        break;
    case kSubOsc:
        o.subLevel = 0.7079458f * v * v + kTiny;
        bumpStamp();
        break;
    case kNoise:
        o.noiseLevel = v * v;
        bumpStamp();
        break;
    case kOsc3FilterMod:
        o.osc3FilterMod = 0.68f * v * v;
        bumpStamp();
        break;
    case kOsc2Mix:
        o.osc2Mix = v + kTiny;
        bumpStamp();
        break;
    case kAnalogWavetable:
        // Passes the bare item number, which leaves the bank byte 0, whereas a Wavetable element
        // combines the item with its chosen bank.
        setSourceItem(kStrataWavetableBank, choice(v, 129));
        markChanged();
        break;
    case kFilterDrive:
        o.filterDrive = v / 2.0f;
        bumpStamp();
        break;
    case kAnalogAliasing:
        // Analog elements have this setting at another index, so it is passed on under the
        // Wavetable one.
        applyWavetableParameter(kWavetableAliasing, v);
        break;
    default:
        // 37 "Osc3 Mute": note start reads the stored value.
        break;
    }
}

// ---- Modulation slots ----

void KZStrataElement::applySlotSetting(int index, float v)
{
    // There is no check at the low end: the caller must not pass an index below
    // kFirstSlotParameter.
    if (index >= kSlotParameterEnd)
        return;
    // Slots lie one after another with five settings each. Counted from 172, index 179 is 7 steps
    // in: slot 1, setting 2.
    const int k = (index - kFirstSlotParameter) / kSlotSettingCount;
    KZStrataSlotSettings& slot = m_slots[k];
    switch ((index - kFirstSlotParameter) % kSlotSettingCount) {
    case kSlotSource:
        slot.source = choice(v, 72);
        markChanged();
        break;
    case kSlotSecond:
        slot.second = choice(v, 72);
        markChanged();
        break;
    case kSlotParameter:
        // Brings the stored 0 to 1 setting to -1 to 1, the range the derivations below expect of
        // P.
        slot.parameter = 2.0f * v - 1.0f;
        break;
    case kSlotDestination:
        slot.destination = choice(v, 16);
        markChanged();
        break;
    default:
        slot.depth = 4.0f * centredSquare(v);
        break;
    }
    // Every setting needs this, since the derived values combine P, D, sources and destination.
    setupModSlot(k);
}

namespace {

// A slot's five settings.
struct SlotInput {
    int source;
    // Either a source number or, from kModOpSecondOffset + kModOpAdd on, an operator selector.
    int second;
    int destination;
    float x; // P
    float depth;
};

// What a voice loads of a slot beside its sources.
struct SlotDerived {
    float parameter;
    float depth;
    // Goes into the slot's state when a voice loads it.
    float start;
    // The operator to run, which can differ from the one selected, for instance by the sign of P.
    int op;
    int sourceA;
};

// The last operator selector has no name and runs as the standard operator.
constexpr int kUnnamedSelector = kModOpCrossfade + 1;

bool isOperatorSlot(int second)
{
    return second >= kModOpSecondOffset + kModOpAdd && second <= kModOpSecondOffset + kUnnamedSelector;
}

// A slot whose second number is a source (or none).
SlotDerived deriveStandardSlot(const SlotInput& in)
{
    // For P above 0 the two shares add up to D: D = 2 and P = 0.25 give 1.5 and 0.5. For P at or
    // below 0 the first stays D and the second turns negative.
    SlotDerived out{
        in.x > 0.0f ? in.depth * (1.0f - in.x) : in.depth, in.depth * in.x, 0.0f, kModOpStandard, in.source};
    if (in.destination == kModDestinationAmplitude) {
        out.op = kModOpAmplitude;
        // Pitch bend has a number inside this range of controllers, so it has to be taken out
        // explicitly.
        if (in.second == 0 && in.source >= kModSourceModWheel && in.source <= kModSourceKnob6 &&
            in.source != kModSourcePitchBend)
            out.op = kModOpAmplitudeUnipolar;
    }
    if (in.second == 0) {
        // The slot scales its source by D.
        out.parameter = in.depth;
        // Without a second source P has no effect, as all of D is in the parameter.
        out.depth = 0.0f;
    }
    return out;
}

// A slot whose second number selects an operator: P' from P by operator.
// tempoFactor scales the times of the ramps and lags; dt is the control period.
SlotDerived deriveOperatorSlot(const SlotInput& in, float tempoFactor, float dt)
{
    const float x = in.x;
    // Undoes the mapping to -1 to 1. Operators whose P has no sign to interpret use u to spread a
    // time over the whole knob.
    const float u = (x + 1.0f) / 2.0f;
    // Steps per tick of a time, or the whole way at once below 1 ms.
    auto rate = [dt](float t) { return t >= 0.001f ? dt / t : 1.0f; };
    auto time = [](float v) { return timeCurve(v); };
    const int selected = in.second - kModOpSecondOffset;
    SlotDerived out{x, in.depth, 0.0f, selected, in.source};
    // A reference, so each assignment to p below sets the derived parameter directly.
    float& p = out.parameter;
    switch (selected) {
    case kModOpAdd:
    case kModOpMultiply:
    case kModOpDrive:
        // The odd power keeps the sign and gives fine control near the centre: 0.5 gives 1.25, -1
        // gives -10.
        p = 10.0f * x * x * x;
        break;
    case kModOpClipPlus:
        if (x < 0.0f)
            out.op = kModOpClipPlusNegative;
        break;
    case kModOpClipMinus:
        if (x > 0.0f)
            out.op = kModOpClipMinusPositive;
        break;
    case kModOpCurve:
        if (x < 0.0f)
            p = 0.5847f * x;
        break;
    case kModOpSine:
        p = 25.132742f * x;
        break;
    case kModOpExp:
        p = 10.0f * x * std::fabs(x);
        break;
    case kModOpQuant1:
    case kModOpQuant2: {
        // Gives 1 step at P = -1, 8 at 0 and 31 at 1, so the divisions by steps below never meet
        // zero.
        const int steps = truncate(7.725f * (1.0f + x) * (1.0f + x)) + 1;
        // Whether the count is even decides which operator runs; the one selected only shifts p.
        // At P = 0 both run kModOpQuant1, with p = 4.499 for the first selector and 3.999 for the
        // second, and a start of 0.25.
        out.op = steps % 2 == 0 ? kModOpQuant1 : kModOpQuant2;
        const float half = static_cast<float>(steps) / 2.0f;
        p = steps == 1 || selected == kModOpQuant2 ? half - 0.001f : half + 0.499f;
        out.start = 2.0f / static_cast<float>(steps);
        break;
    }
    case kModOpSampleHold:
        p = rate(time(u) * tempoFactor);
        // Without a source the slot samples the voice's filter input instead.
        if (in.source == kModSourceNone)
            out.sourceA = kModSourceFilterInput;
        break;
    case kModOpDrift:
        p = 0.1f * envRateCoefficient(time(u), dt);
        break;
    case kModOpSineAmp:
    case kModOpSineFreq:
        // Radians per tick of a frequency of 10 to the power P: 0.1, 1 and 10 cycles a second at
        // -1, 0 and 1.
        p = std::pow(10.0f, x) * kTwoPi * dt;
        break;
    case kModOpLinRamp:
    case kModOpDelayRamp:
    case kModOpTriEnv:
    case kModOpGateEnv:
        if (x < 0.0f)
            out.op += kModOpReversedOffset;
        // The sign has already chosen the direction, so the size of P alone sets the time. With
        // 0.5 s and a tick of 1 ms the rate is 0.002, and the delay ramp and triangle take half of
        // that.
        p = rate(time(std::fabs(x)) * tempoFactor);
        if (selected == kModOpDelayRamp || selected == kModOpTriEnv)
            p *= 0.5f;
        break;
    case kModOpExpRamp:
        if (x < 0.0f)
            out.op += kModOpReversedOffset;
        p = envRateCoefficient(time(std::fabs(x)) * tempoFactor, dt);
        break;
    case kModOpLogRamp:
        if (x < 0.0f)
            out.op += kModOpReversedOffset;
        // Growth factor per tick. exp(6.90775528) is 1000, so from the start of 0.001 the state
        // reaches 1 after the set time. A start of 0 would never grow.
        p = std::exp(6.90775528f / time(std::fabs(x)) * dt);
        out.start = 0.001f;
        break;
    case kModOpLogLag:
        // Does not follow tempoFactor, unlike the linear lag below.
        p = envRateCoefficient(time(u), dt);
        break;
    case kModOpLinLag:
        p = rate(time(u) * tempoFactor);
        break;
    case kModOpPeakHold:
    case kModOpDiffHold:
        // The top of the knob gives a rate of zero instead of the longest time.
        p = x > 0.99f ? 0.0f : rate(time(u));
        break;
    case kUnnamedSelector:
        // Still counts as an operator slot in setupModSlot, so it gets no second source and its P
        // is not scaled.
        out.op = kModOpStandard;
        break;
    default:
        // "Rect +", "Rect -", "Log", "Switch", "X-Fade": P as it stands.
        break;
    }
    return out;
}

// Depth 1 of pitch and the rates is one octave, of the cutoff twenty (unless
// the key or the pitch drives it); destination 9 is one octave only on a
// Wavetable element ("Osc1 Pitch").
float destinationScale(int destination, int source, int type)
{
    // A depth of 1 becomes ln 2, about 0.693, which doubles a rate or frequency once it is passed
    // through exp.
    if (destination == kModDestinationPitch)
        return kLn2;
    if (destination == kModDestinationCutoff && source != kModSourceKey && source != kModSourcePitch)
        return 20.0f * kLn2;
    if (destination == kModDestinationLfo3Rate || destination == kModDestinationModEnvRate ||
        (destination == kModDestinationWave2 && type == kStrataElementWavetable))
        return kLn2;
    return 1.0f;
}

} // namespace

// Derives what voices load from the slot's settings, then publishes the change through
// m_slotStamp.
void KZStrataElement::setupModSlot(int k)
{
    if (k < 0 || k >= kSlotCount)
        return;

    // Not a count of used slots but the last used one plus 1: with slots 0 and 3 set it is 4, so
    // voices also load the empty ones between.
    int inUse = 0;
    for (int i = 0; i < kSlotCount; ++i)
        if (m_slots[i].source != 0 || m_slots[i].second != 0)
            inUse = i + 1;
    m_slotsInUse = inUse;

    KZStrataSlotSettings& slot = m_slots[k];
    const SlotInput in{slot.source, slot.second, slot.destination, slot.parameter, slot.depth};
    const bool standard = !isOperatorSlot(in.second);
    // At 60 BPM the tempo ratio is 2, so an amount of 0.5 makes times 1.5 times as long and an
    // amount of 0 leaves them alone.
    const float tempoFactor = (m_controls.get(kControlTempoRatio) - 1.0f) * m_values.tempoToEnvRates + 1.0f;
    SlotDerived out = standard ? deriveStandardSlot(in) : deriveOperatorSlot(in, tempoFactor, m_controlPeriod);

    const float scale = destinationScale(in.destination, in.source, m_type);
    out.depth *= scale;
    // In a standard slot the parameter carries a share of D and needs the same scale. In an
    // operator slot it is a rate, limit or other P value and must stay as it is.
    if (standard)
        out.parameter *= scale;

    slot.derivedParameter = out.parameter;
    slot.derivedDepth = out.depth;
    slot.startState = out.start;
    slot.op = out.op;
    slot.sourceA = out.sourceA;
    // An operator slot used its second number up as the selector, so there is no second source to
    // point to.
    slot.sourceB = standard ? in.second : static_cast<int>(kModSourceNone);

    // Voices reload exactly this slot.
    int stamp = m_slotStamp.load(std::memory_order_relaxed);
    // The low byte names the slot and the rest counts changes: 0x305 with k = 2 becomes 0x402.
    // Unsigned arithmetic lets the counter wrap without signed overflow.
    auto next = [k](int from) {
        return static_cast<int>((static_cast<unsigned>(from) & ~0xFFu) + 256u + static_cast<unsigned>(k));
    };
    // A failed exchange reloads stamp, so a change made meanwhile on another thread still counts.
    // The release order puts the slot's fields before the new stamp for a reader that loads it
    // with acquire.
    while (
        !m_slotStamp.compare_exchange_weak(stamp, next(stamp), std::memory_order_release, std::memory_order_relaxed)) {
    }
}
