// The parameters whose meaning is the same for every element type: 0 to 16
// and 49 to 171. The parameters that only store a law of their value are
// rows of two tables; the switch keeps those whose setting does more.

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataCurves.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>

using strata::centredSquare;
using strata::choice;
using strata::isOn;
using strata::truncate;

namespace {

using strata::kLn1024;
using strata::kLn2;
using P = KZStrataElementParameters;
using Values = KZStrataElementValues;

// "Undamped >" at its lowest: no key is undamped.
constexpr int kNoUndampedKey = 128;
// A row whose value takes no part offset.
constexpr int kNoOffset = -1;

// What a law reads besides the value: the element's rate block.
struct Rates {
    // Only ticks() reads this; it turns seconds into control ticks.
    float sampleRate;
    // Only glideCoefficient() reads this, so a stored glide coefficient holds for one sample rate
    // and must be derived again when the rate changes.
    float controlPeriod;
    // The log pitch that cutoff() starts from. It falls as the sample rate rises, so the stored
    // cutoff also depends on the rate.
    float middleCPitch;
};

// What follows the store of a row's value.
enum class Then : std::uint8_t {
    // The value is stored, but no stamp rises, so a voice that has already copied the values is
    // not told of it.
    kNothing,
    kStamp, // voices copy the new value
    kPitch, // the element tune follows (and voices copy it)
    kChanged, // the part learns of the change (control 42)
};

// A value field of the element values, or of one of their sections.
template <auto Field> auto& field(Values& e)
{
    return e.*Field;
}
template <auto Section, auto Field> auto& field(Values& e)
{
    // Section picks the struct inside the values and Field the member in it, so the filter and the
    // amplitude envelope can share the members of one struct type.
    return (e.*Section).*Field;
}

// The laws of the float rows, of v after the knob controls and the row's
// part offset.
float identity(float v, const Rates&)
{
    return v;
}
float bipolar(float v, const Rates&)
{
    return 2.0f * v - 1.0f;
}
float doubled(float v, const Rates&)
{
    return 2.0f * v;
}
float halved(float v, const Rates&)
{
    return v / 2.0f;
}
float squared(float v, const Rates&)
{
    return v * v;
}
float halfSquared(float v, const Rates&)
{
    return v * v / 2.0f;
}
float inverted(float v, const Rates&)
{
    // Used for kLfo3Depth, which thus runs backwards: a parameter of 0 stores full depth 1, and a
    // parameter of 1 stores 0.
    return 1.0f - v;
}
float centred(float v, const Rates&)
{
    return v - 0.5f;
}
// 3 v - 1.5: "Velocity to Delay", "Vel to Waveform".
float wideBipolar(float v, const Rates&)
{
    // Runs from -1.5 to 1.5 with no effect at 0.5.
    return 3.0f * v - 1.5f;
}
// 4 v - 1: the keytracks.
float keytrack(float v, const Rates&)
{
    // Zero lies at v = 0.25 and a factor of 1 at v = 0.5. The range is -1 to 3, so the middle
    // setting is not "off".
    return 4.0f * v - 1.0f;
}
// 4 v - 2: the envelopes' velocity to level.
float velocityToLevel(float v, const Rates&)
{
    return 4.0f * v - 2.0f;
}
// 4 - 8 v: the envelopes' velocity to their times.
float velocityToTime(float v, const Rates&)
{
    // Falls as v rises: 4 at v = 0, 0 at v = 0.5 and -4 at v = 1. The sign is the reverse of
    // velocityToLevel().
    return 4.0f - 8.0f * v;
}
// 2 - 4 v: the envelopes' key to their times.
float keyToTime(float v, const Rates&)
{
    return 2.0f - 4.0f * v;
}
// v^3 semitones in log pitch.
float unisonDetune(float v, const Rates&)
{
    // The cube leaves fine steps near zero: v = 1 gives one semitone, v = 0.5 an eighth of one.
    return v * v * v * kLn2 / 12.0f;
}
// v^4 octaves in log pitch.
float randomPitch(float v, const Rates&)
{
    // At v = 1 this is one octave, at v = 0.5 a sixteenth of an octave, or 0.75 semitone.
    return v * v * v * v * kLn2;
}
float cents(float v, const Rates&)
{
    return 2.0f * centredSquare(v);
}
// 36 semitones in log pitch at either end.
float bend(float v, const Rates&)
{
    return centredSquare(v) * 12.0f * kLn2;
}
float velocityToGlide(float v, const Rates&)
{
    // Half of ln 1024 is ln 32, so the ends stand for a factor of 32 up or down and v = 0.5 for no
    // change.
    return (v - 0.5f) * kLn1024;
}
float glideCoefficient(float v, const Rates& r)
{
    // The time is converted to a rate per control tick here, once per edit, so what reads the
    // value needs no exponential of its own.
    return envRateCoefficient(timeCurve(v), r.controlPeriod);
}
// Ten octaves of log frequency from middle C.
float cutoff(float v, const Rates& r)
{
    // v = 0 gives middle C and each tenth adds an octave: v = 0.5 is 32 times 261.63 Hz, about
    // 8372 Hz. The sum is relative to the sample rate because middleCPitch already is.
    return v * kLn1024 + r.middleCPitch;
}
float filterEnvAmount(float v, const Rates&)
{
    // Ten octaves either way, zero at v = 0.5. For example, v = 0.75 gives half of ln 1024, five
    // octaves up.
    return (2.0f * v - 1.0f) * kLn1024;
}
float seconds(float v, const Rates&)
{
    return timeCurve(v);
}
// Control ticks, never below one.
float ticks(float v, const Rates& r)
{
    // A time of 0.1 s at 48000 Hz gives 4800 / 32 + 1 = 151 ticks. The added one keeps a zero time
    // from becoming a zero segment length, which a reader could not divide by.
    return timeCurve(v) * r.sampleRate / static_cast<float>(KZStrataElement::kControlPeriodSamples) + 1.0f;
}
float sustainLevel(float v, const Rates&)
{
    // Written as a negated comparison so that a NaN also lands on the floor. The floor is above
    // zero, so the level keeps a finite logarithm.
    if (!(v >= 0.00000001f))
        return 0.00000001f;
    return v > 0.99f ? 0.99f : v;
}
// A signed fade time: positive rises to the peak, negative falls to 0.
float fadeTime(float v, const Rates&)
{
    // The two branches mirror each other about 0.5. Close to the middle the fade is slow, exp(4.6)
    // or about 99 s at 0.52 and 0.48; at v = 1 and v = 0 it is exp(-5), about 7 ms. Between 0.48
    // and 0.52 the level holds.
    if (v >= 0.52f)
        return std::exp(15.0f - 20.0f * v);
    if (v > 0.48f)
        return 0.0f;
    return -std::exp(20.0f * v - 5.0f);
}
float decayCurve(float v, const Rates&)
{
    // Grows from about 0.0009 at v = 0 to about 7.4 at v = 1, and passes 1 at v = 7/9.
    return std::exp(9.0f * v - 7.0f);
}

// The laws of the whole-number rows.
template <int Count> int choiceOf(float v)
{
    return choice(v, Count);
}
int onOff(float v)
{
    return isOn(v);
}
int maxVoices(float v)
{
    return 1 + choice(v, 64);
}
int octave(float v)
{
    // The half rounds to the nearest of nine positions: v = 0 gives -48, v = 0.5 gives 0 and v = 1
    // gives 48 semitones.
    return 12 * (truncate(8.0f * v + 0.5f) - 4);
}
int semitones(float v)
{
    // Rounds to the nearest of 25 steps, from -12 at v = 0 through 0 at v = 0.5 to 12 at v = 1.
    return truncate(24.0f * v + 0.5f) - 12;
}
// Low, normal and high.
int priority(float v)
{
    static constexpr int kPriorities[3] = {0, 1, 6};
    return kPriorities[choice(v, 3)];
}
int undampedKey(float v)
{
    // Position 0 is moved to 128 because 128 is the value that means no undamped key; the other
    // positions are stored as they are.
    const int key = choice(v, 129);
    return key == 0 ? kNoUndampedKey : key;
}

// One parameter that stores a single float. Its value passes the part offset, then the law, then
// goes to the field, and the action in then runs last.
struct FloatRow {
    int index;
    int offset; // the part offset code v passes first, or kNoOffset
    float (*law)(float v, const Rates& rates);
    // A function rather than a member pointer, so that plain fields and fields inside an envelope
    // have the same type here. A field of another type than float does not compile.
    KZRelaxed<float>& (*field)(Values& e);
    Then then;
};

// The whole-number counterpart of FloatRow. These laws see neither a part offset nor the rate
// block, so their results depend on v alone.
struct IntRow {
    int index;
    int (*law)(float v);
    KZRelaxed<int>& (*field)(Values& e);
    Then then;
};

using ModEnv = KZStrataModEnvSettings;
using Envelope = KZStrataEnvelopeSettings;
// Short names for the three sections, used as the first argument of field<> in the tables.
constexpr auto kModEnv = &Values::modEnv;
constexpr auto kFiltEnv = &Values::filtEnv;
constexpr auto kAmpEnv = &Values::ampEnv;

// A parameter belongs here only if it writes one field from its own value; one that also depends
// on the element type or writes a second field goes in the switch of applyCommon. Rows may share
// an offset code, as filter decay and filter release do. A row with an offset code is also
// reapplied when kReceiveOffsets changes.
constexpr FloatRow kFloatRows[] = {
    {P::kUnisonDetune, kNoOffset, unisonDetune, field<&Values::unisonDetune>, Then::kNothing},
    {P::kUnisonPan, kNoOffset, doubled, field<&Values::unisonPan>, Then::kNothing},
    {P::kDelayTime, kNoOffset, identity, field<&Values::delayTime>, Then::kNothing},
    {P::kVelocityToDelay, kNoOffset, wideBipolar, field<&Values::velocityToDelay>, Then::kNothing},
    {P::kRandomDelay, kNoOffset, identity, field<&Values::randomDelay>, Then::kNothing},
    {P::kStartPoint, kOffsetStart, identity, field<&Values::startPoint>, Then::kNothing},
    {P::kVelocityToStart, kNoOffset, bipolar, field<&Values::velocityToStart>, Then::kNothing},
    {P::kRandomStart, kNoOffset, identity, field<&Values::randomStart>, Then::kNothing},
    {P::kCents, kNoOffset, cents, field<&Values::cents>, Then::kPitch},
    {P::kPitchKeytrack, kNoOffset, keytrack, field<&Values::pitchKeytrack>, Then::kNothing},
    {P::kRandomPitch, kNoOffset, randomPitch, field<&Values::randomPitch>, Then::kNothing},
    {P::kGlideTime, kOffsetGlide, glideCoefficient, field<&Values::glideCoefficient>, Then::kStamp},
    {P::kVelocityToGlide, kNoOffset, velocityToGlide, field<&Values::velocityToGlide>, Then::kNothing},
    {P::kAttackBend, kNoOffset, bend, field<&Values::attackBend>, Then::kNothing},
    {P::kVelocityToBend, kNoOffset, bipolar, field<&Values::velocityToBend>, Then::kNothing},
    {P::kReleaseBend, kNoOffset, bend, field<&Values::releaseBend>, Then::kNothing},
    {P::kLfo3Phase, kNoOffset, identity, field<&Values::lfo3Phase>, Then::kNothing},

    {P::kModEnvStartLevel, kNoOffset, bipolar, field<kModEnv, &ModEnv::startLevel>, Then::kNothing},
    {P::kModEnvTime1, kNoOffset, ticks, field<kModEnv, &ModEnv::time1>, Then::kNothing},
    {P::kModEnvLevel1, kNoOffset, bipolar, field<kModEnv, &ModEnv::level1>, Then::kNothing},
    {P::kModEnvTime2, kNoOffset, ticks, field<kModEnv, &ModEnv::time2>, Then::kNothing},
    {P::kModEnvLevel2, kNoOffset, bipolar, field<kModEnv, &ModEnv::level2>, Then::kNothing},
    {P::kModEnvTime3, kNoOffset, ticks, field<kModEnv, &ModEnv::time3>, Then::kNothing},
    {P::kModEnvSustain, kNoOffset, bipolar, field<kModEnv, &ModEnv::sustainLevel>, Then::kNothing},
    {P::kModEnvReleaseTime, kNoOffset, ticks, field<kModEnv, &ModEnv::releaseTime>, Then::kNothing},
    {P::kModEnvReleaseLevel, kNoOffset, bipolar, field<kModEnv, &ModEnv::releaseLevel>, Then::kNothing},

    {P::kKeyToWave, kNoOffset, bipolar, field<&Values::keyToWave>, Then::kNothing},
    {P::kVelocityToWave, kNoOffset, wideBipolar, field<&Values::velocityToWave>, Then::kNothing},
    {P::kRandomWave, kNoOffset, identity, field<&Values::randomWave>, Then::kNothing},
    {P::kSpare, kNoOffset, identity, field<&Values::spare>, Then::kStamp},
    {P::kResonance, kOffsetResonance, identity, field<&Values::resonance>, Then::kStamp},
    {P::kVelocityToResonance, kNoOffset, bipolar, field<&Values::velocityToResonance>, Then::kNothing},
    {P::kCutoff, kOffsetCutoff, cutoff, field<&Values::cutoff>, Then::kStamp},
    {P::kKeyToCutoff, kNoOffset, keytrack, field<&Values::keyToCutoff>, Then::kStamp},
    {P::kVelocityToCutoff, kNoOffset, centred, field<&Values::velocityToCutoff>, Then::kNothing},
    {P::kRandomCutoff, kNoOffset, halfSquared, field<&Values::randomCutoff>, Then::kNothing},
    {P::kFilterEnvAmount, kOffsetFilterEnv, filterEnvAmount, field<&Values::filterEnvAmount>, Then::kStamp},

    {P::kFilterAttack, kOffsetFilterAttack, seconds, field<kFiltEnv, &Envelope::attack>, Then::kNothing},
    {P::kFilterDecay, kOffsetFilterDecay, seconds, field<kFiltEnv, &Envelope::decay>, Then::kNothing},
    {P::kFilterSustain, kOffsetFilterSustain, sustainLevel, field<kFiltEnv, &Envelope::sustain>, Then::kNothing},
    {P::kFilterFade, kNoOffset, fadeTime, field<kFiltEnv, &Envelope::fade>, Then::kNothing},
    {P::kFilterRelease, kOffsetFilterDecay, seconds, field<kFiltEnv, &Envelope::release>, Then::kNothing},
    {P::kFilterDecayCurve, kNoOffset, decayCurve, field<kFiltEnv, &Envelope::decayCurve>, Then::kNothing},
    {P::kFilterVelocityToLevel, kNoOffset, velocityToLevel, field<kFiltEnv, &Envelope::velocityToLevel>,
        Then::kNothing},
    {P::kFilterVelocityToAttack, kNoOffset, velocityToTime, field<kFiltEnv, &Envelope::velocityToAttack>,
        Then::kNothing},
    {P::kFilterVelocityToRelease, kNoOffset, velocityToTime, field<kFiltEnv, &Envelope::velocityToRelease>,
        Then::kNothing},
    {P::kFilterKeyToRelease, kNoOffset, keyToTime, field<kFiltEnv, &Envelope::keyToRelease>, Then::kNothing},
    {P::kTempoToEnvRates, kNoOffset, identity, field<&Values::tempoToEnvRates>, Then::kNothing},
    {P::kMuteFadeTime, kNoOffset, squared, field<&Values::muteFadeTime>, Then::kNothing},
    {P::kNoteOnClick, kNoOffset, identity, field<&Values::noteOnClick>, Then::kNothing},

    {P::kAttack, kOffsetAttack, seconds, field<kAmpEnv, &Envelope::attack>, Then::kNothing},
    {P::kDecay, kOffsetDecay, seconds, field<kAmpEnv, &Envelope::decay>, Then::kNothing},
    {P::kSustain, kOffsetSustain, sustainLevel, field<kAmpEnv, &Envelope::sustain>, Then::kNothing},
    {P::kFade, kNoOffset, fadeTime, field<kAmpEnv, &Envelope::fade>, Then::kNothing},
    {P::kRelease, kOffsetRelease, seconds, field<kAmpEnv, &Envelope::release>, Then::kNothing},
    {P::kDecayCurve, kNoOffset, decayCurve, field<kAmpEnv, &Envelope::decayCurve>, Then::kNothing},
    {P::kVelocityToLevel, kNoOffset, velocityToLevel, field<kAmpEnv, &Envelope::velocityToLevel>, Then::kNothing},
    {P::kVelocityToAttack, kNoOffset, velocityToTime, field<kAmpEnv, &Envelope::velocityToAttack>, Then::kNothing},
    {P::kDecayKeytrack, kNoOffset, keyToTime, field<kAmpEnv, &Envelope::keyToDecay>, Then::kNothing},

    {P::kOutputPan, kNoOffset, identity, field<&Values::outputPan>, Then::kStamp},
    {P::kPanKeytrack, kNoOffset, bipolar, field<&Values::panKeytrack>, Then::kNothing},
    {P::kRandomPan, kNoOffset, halved, field<&Values::randomPan>, Then::kNothing},
    {P::kAlternatingPan, kNoOffset, bipolar, field<&Values::alternatingPan>, Then::kNothing},
    {P::kLfo3Depth, kNoOffset, inverted, field<&Values::lfo3Depth>, Then::kStamp},
    {P::kLfo3Delay, kNoOffset, seconds, field<&Values::lfo3Delay>, Then::kNothing},
};

// The order of rows has no meaning, but an index must not appear twice, here or in kFloatRows:
// within a table the later row would win, and across tables the float row would hide this one.
constexpr IntRow kIntRows[] = {
    {P::kTriggerCondition, choiceOf<16>, field<&Values::triggerCondition>, Then::kNothing},
    {P::kMuteCondition, choiceOf<16>, field<&Values::muteCondition>, Then::kNothing},
    {P::kMaxVoices, maxVoices, field<&Values::maxVoices>, Then::kNothing},
    {P::kEnvelopeMode, onOff, field<&Values::envelopeMode>, Then::kNothing},
    {P::kNoteDelay, choiceOf<8>, field<&Values::noteDelayMode>, Then::kNothing},
    {P::kOctave, octave, field<&Values::octave>, Then::kPitch},
    {P::kSemitones, semitones, field<&Values::semitones>, Then::kPitch},
    {P::kPatchPitchBend, onOff, field<&Values::patchPitchBend>, Then::kNothing},
    {P::kGlideMode, choiceOf<4>, field<&Values::glideMode>, Then::kNothing},
    {P::kGlideType, onOff, field<&Values::glideType>, Then::kNothing},
    {P::kLegatoRetrigger, choiceOf<5>, field<&Values::legatoRetrigger>, Then::kNothing},
    {P::kReleaseRetrigger, choiceOf<5>, field<&Values::releaseRetrigger>, Then::kNothing},
    {P::kLfo3Wave, choiceOf<16>, field<&Values::lfo3Wave>, Then::kNothing},
    {P::kLfo3Sync, choiceOf<5>, field<&Values::lfo3Sync>, Then::kNothing},
    {P::kFilterMode, choiceOf<16>, field<&Values::filterMode>, Then::kChanged},
    {P::kReceiveVelocity, onOff, field<&Values::receiveVelocity>, Then::kNothing},
    {P::kPriority, priority, field<&Values::priority>, Then::kNothing},
    {P::kReceiveAftertouch, onOff, field<&Values::receiveAftertouch>, Then::kNothing},
    {P::kUndampedKey, undampedKey, field<&Values::undampedKey>, Then::kNothing},
    {P::kReceiveModWheel, onOff, field<&Values::receiveModWheel>, Then::kNothing},
};

// The row of each parameter in a table, or -1.
template <class Row, std::size_t N>
constexpr std::array<std::int8_t, KZStrataElement::kParameterCount> rowsByIndex(const Row (&rows)[N])
{
    // The braces fill the array with 0, which is a valid row number, so the loop below has to set
    // -1 before the rows are entered.
    std::array<std::int8_t, KZStrataElement::kParameterCount> at{};
    for (auto& a : at)
        a = -1;
    // Row numbers are kept in a signed byte, so a table may hold at most 128 rows. An index of 256
    // or more stops the build, since the lookup arrays are computed at compile time.
    for (std::size_t r = 0; r < N; ++r)
        at[static_cast<std::size_t>(rows[r].index)] = static_cast<std::int8_t>(r);
    return at;
}
constexpr auto kFloatRowOf = rowsByIndex(kFloatRows);
constexpr auto kIntRowOf = rowsByIndex(kIntRows);

} // namespace

// Looks the index up directly instead of searching the tables. The index is not checked here and
// must already be 0 to 255.
bool KZStrataElement::applyCommonRow(int index, float v)
{
    // Runs after the value is stored. The order matters: a voice that sees the new stamp must find
    // the new value, and updatePitch() reads octave, semitones and cents back from the fields.
    auto finish = [this](Then then) {
        if (then == Then::kStamp)
            bumpStamp();
        else if (then == Then::kPitch)
            updatePitch();
        else if (then == Then::kChanged)
            markChanged();
    };
    if (const int r = kFloatRowOf[static_cast<std::size_t>(index)]; r >= 0) {
        const FloatRow& row = kFloatRows[r];
        // The test is needed because applyControls() takes a negative code as a mask of knob
        // destinations: passing kNoOffset, -1, would select destination bit 0 instead of doing
        // nothing.
        const float x = row.offset == kNoOffset ? v : applyControls(row.offset, v);
        row.field(m_values) = row.law(x, Rates{m_sampleRate, m_controlPeriod, m_middleCPitch});
        finish(row.then);
        return true;
    }
    if (const int r = kIntRowOf[static_cast<std::size_t>(index)]; r >= 0) {
        const IntRow& row = kIntRows[r];
        row.field(m_values) = row.law(v);
        finish(row.then);
        return true;
    }
    return false;
}

// The tables are asked first, so a case for a parameter that has a row would not be reached. Cases
// that change what voices copy raise the stamp themselves after their stores.
void KZStrataElement::applyCommon(int index, float v)
{
    if (applyCommonRow(index, v))
        return;
    KZStrataElementValues& e = m_values;
    switch (index) {
    case kMute:
        m_mute = isOn(v);
        updateSilent();
        break;
    case kType:
        changeType(choice(v, 16));
        break;
    case kReceiveOffsets: {
        const int receive = isOn(v);
        // The new setting is stored before anything is reapplied, because monoMode() reads it
        // again. An unchanged setting stops here and spares the whole round.
        if (m_receiveOffsets.exchange(receive) == receive)
            break;
        // Every value that passes a part offset, then the two settings the
        // switch decides besides.
        for (const FloatRow& row : kFloatRows)
            if (row.offset != kNoOffset)
                reapply(row.index);
        // These two pass a part offset as well, but inside the switch, so the loop over the rows
        // does not find them.
        reapply(kWave);
        reapply(kLfo3Rate);
        // Formant is a type-specific parameter, so reapplying its number for another type would
        // set something else.
        if (m_type == kStrataElementSample)
            reapply(kFormant);
        reapply(kMonoMode);
        reapply(kEcoMode);
        break;
    }
    case kEcoMode: {
        // The part's quality control outranks the parameter: 0 forces variant 1 and 2 forces
        // variant 0, whatever v is. Only the middle setting lets v decide.
        const int quality = choice(m_controls.get(kControlQuality), 3);
        const int variant = quality == 0 ? 1 : quality == 2 ? 0 : 1 - isOn(v);
        // The item is requested again only when the variant really changes. The mask keeps bank
        // and item and replaces the variant bits: bank 2, item 5 is 0x0205 and becomes 0x10205 for
        // variant 1.
        if (m_variant.exchange(variant) != variant)
            setSampleItem((m_sampleItemId & 0xFFFF) | (variant << 16));
        break;
    }
    case kKnobAMode:
    case kKnobBMode:
        m_knobMode[index - kKnobAMode] = choice(v, 4);
        break;
    case kKnobA1Destination:
    case kKnobA2Destination:
    case kKnobB1Destination:
    case kKnobB2Destination:
        // Destination numbers lie two apart, so halving the distance from the first gives 0 to 3
        // for A1, A2, B1 and B2.
        setKnobDestination((index - kKnobA1Destination) / 2, v);
        break;
    case kKnobAInput:
    case kKnobBInput:
        setKnobInput(index - kKnobAInput, v);
        break;
    case kKeyLow:
    case kKeyHigh:
    case kKeyFade:
        // Low, high and fade shape the table together, so the new one is stored first and all 128
        // gains are rebuilt. The subtraction needs the three parameter numbers to be consecutive.
        m_keyFade[index - kKeyLow] = v;
        makeCrossfadeTable(m_keyTable, m_keyFade);
        break;
    case kVelocityLow:
    case kVelocityHigh:
    case kVelocityFade:
        m_velocityFade[index - kVelocityLow] = v;
        makeCrossfadeTable(m_velocityTable, m_velocityFade);
        break;
    case kMonoMode:
        e.monoMode = monoMode(v);
        break;
    case kUnisonVoices: {
        // The step spreads voice numbers 0 to u over 0 to 1: u = 4 means five voices and a step of
        // 0.25. With u = 0 there is nothing to spread, and the test avoids a division by zero.
        const int u = choice(v, 8);
        e.unisonCount = u;
        e.unisonStep = u == 0 ? 0.0f : 1.0f / static_cast<float>(u);
        break;
    }
    case kLfo3Rate: {
        // The part offset applies only while the part's rate switch is on; both rates below use
        // the same w.
        const float w = m_controls.get(kControlLfoRateSwitch) > 0.5f ? applyControls(kOffsetLfoRate, v) : v;
        // The exponential runs from 1/15 at w = 0 to 60 at w = 1, in half cycles per second, which
        // is 1/30 to 30 Hz. The control period turns it into half cycles per tick.
        e.lfo3Rate = std::exp(6.8024f * w - 2.70805f) * m_controlPeriod;
        // Tempo / 60 beats per second times two half cycles is tempo / 30, so a factor of 1 gives
        // one full cycle per beat. Both rates are stored whatever lfo3Sync says, so a change of
        // sync needs no new calculation.
        e.lfo3SyncedRate = syncFactor(w) * m_controlPeriod / 30.0f;
        bumpStamp();
        break;
    }
    case kWave:
        // Sample elements take the value without the part's wave offset.
        e.wave = m_type == kStrataElementSample ? v : applyControls(kOffsetWave, v);
        bumpStamp();
        break;
    case kFilterVelocityToDecay:
        e.filtEnv.velocityToDecay = 4.0f - 8.0f * v;
        // The release follows at half the decay's amount: v = 1 gives the decay -4 and sends 0.75,
        // which the release law turns into -2. Going through setParameter() replaces the stored
        // release parameter too, so a separate release setting must be applied after this one.
        setParameter(kFilterVelocityToRelease, 0.5f * v + 0.25f);
        break;
    case kFilterKeyToDecay:
        e.filtEnv.keyToDecay = 2.0f - 4.0f * v;
        // Works like the velocity pair above, with the release at 0.3 of the decay's amount: v = 1
        // gives -2 for the decay and 2 - 4 * 0.65 = -0.6 for the release.
        setParameter(kFilterKeyToRelease, 0.3f * v + 0.35f);
        break;
    case kVelocityToDecay:
        e.ampEnv.velocityToDecay = 4.0f - 8.0f * v;
        // Half the decay's amount again, but written straight to the field, so no other stored
        // parameter changes.
        e.ampEnv.velocityToRelease = 2.0f - 4.0f * v;
        break;
    case kReleaseKeytrack:
        // At 0.01 or below the release takes 0.3 of the decay's key amount as it stands at this
        // moment. A later change of kDecayKeytrack does not reach it until this parameter is
        // applied again.
        e.ampEnv.keyToRelease = v > 0.01f ? 2.0f - 4.0f * v : 0.3f * e.ampEnv.keyToDecay;
        break;
    case kOutputLevel:
        // Unity lies at v = 0.707; v = 0.5 gives 0.5 and v = 1 gives 2. The factor is kept apart
        // from the product so that updateOutputLevel() can apply a new expression without the
        // parameter.
        e.levelFactor = 2.0f * v * v;
        e.outputLevel = e.levelFactor * m_controls.get(kControlExpression);
        updateSilent();
        bumpStamp();
        break;
    case kKnobASource:
    case kKnobBSource:
        m_knobSource[index - kKnobASource] = choice(v, 8);
        break;
    case kUserSamples:
        setSampleBankType(v >= 0.5f ? kStrataUserSampleBank : kStrataSampleBank);
        break;
    default:
        // 16, 136, 153 to 171 (and the knob depths): stored only.
        break;
    }
}

// Three decisions in order: the parameter, the part's voice mode, the mono override. The result is
// a snapshot, so kMonoMode must be reapplied when one of the part's inputs changes.
int KZStrataElement::monoMode(float v) const
{
    int mode = choice(v, 5);
    // The part's voice mode counts only while no control mask is set for this parameter and the
    // element receives offsets. Mode 0 forces poly, 2 turns poly into last-note priority but keeps
    // a chosen mono mode, and 1 changes nothing.
    if (m_controlMask[kMonoMode] == 0 && m_receiveOffsets != 0) {
        const int voiceMode = choice(m_controls.get(kControlVoiceMode), 3);
        if (voiceMode == 0)
            mode = 0;
        else if (voiceMode == 2 && mode == 0)
            mode = 4;
    }
    // The override picks among mono modes only: an element that is poly at this point stays poly.
    if (mode != 0 && m_monoOverride != 0)
        mode = m_monoOverride;
    return mode;
}

// Moves the current item to another bank type under the same id. The new item is requested before
// the old one is released, so the element holds an item throughout.
void KZStrataElement::setSampleBankType(int type)
{
    const int old = m_values.sampleBankType.exchange(type);
    // Without this return, a repeated setting would request and release the same item for nothing.
    if (type == old)
        return;
    const int id = m_sampleItemId;
    // The -1 names no old item, so this call only takes the new use count; the old one is given
    // back at the end.
    requestItem(type, id, -1);
    // Type and id are published in one word, so a note-on cannot pair the new type with an old id.
    m_sampleSelection.store(selection(type, id), std::memory_order_seq_cst);
    // Comes last, because until the store above a note-on could still pick the old selection. It
    // needs the old type, since the id itself carries none.
    releaseItem(old, id);
}
