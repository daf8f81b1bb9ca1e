// The voice's envelopes, control-rate update, element refresh, filter
// coefficients and note start and end.

#include "engine/voice/KZStrataVoice.h"

#include "dsp/Denormal.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataCurves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOpenFloor = -256.0f;
constexpr float kOpenCeiling = 256.0f;
constexpr float kHold = 1e10f; // ticks: a Mod Env stage that never ends by itself
constexpr float kReleaseTarget = 1e-10f;
constexpr float kAttackOvershoot = 3.4f;
constexpr float kMaxRateMultiplier = 10.0f;
constexpr float kSmoothing = 0.03f;
constexpr int kSmoothingTicks = 100;
const float kNoStream[2] = {0.0f, 0.0f};

float clampRate(float r)
{
    // Written as a negated comparison so that a rate that is not a number also becomes 0; the
    // modulation slots add to these rates without a bound.
    if (!(r > 0.0f))
        return 0.0f;
    return r < kMaxRateMultiplier ? r : kMaxRateMultiplier;
}

} // namespace

KZStrataVoice::KZStrataVoice()
{
    reset(nullptr);
}

// Assigning a fresh state clears what the last note left, and the pointers are then aimed at this
// voice's own cells. A slot can run right after this, reading zeros and writing to the sink,
// without a null test.
void KZStrataVoice::reset(const KZStrataElement* e)
{
    static_cast<KZStrataVoiceState&>(*this) = KZStrataVoiceState{};
    element = e;
    // Until the part points them at its own, the pitch offset and the
    // control stream read zeros.
    pitchBend = &zero;
    stream = kNoStream;
    streamCursor = kNoStream;
    streamLast = kNoStream;
    for (KZStrataModSlot& slot : slots) {
        slot.sourceA = &zero;
        slot.sourceB = &zero;
        slot.destination = &sink;
    }
}

float KZStrataVoice::tempoFactor() const
{
    const float ratio = element->controls().get(kControlTempoRatio);
    return 1.0f + (ratio - 1.0f) * element->values().tempoToEnvRates;
}

float KZStrataVoice::filterLevel() const
{
    const KZStrataFilterChannel* c = filter.channel;
    return std::fabs(c[0].s2) + std::fabs(c[0].s1) + std::fabs(c[1].s2) + std::fabs(c[1].s1);
}

// ---- Envelopes ----

void KZStrataVoice::setupEnvelope(KZStrataEnvelope& env, const KZStrataEnvelopeSettings& settings, int stage, bool amp)
{
    const KZStrataElementValues& e = element->values();
    const float s = tempoFactor();
    const float dt = element->controlPeriod();
    env.nextStage = stage + 1;

    if (stage <= 0) {
        // Towards 3.4 times the peak at a tenth of the nominal rate: the
        // peak, and so the ceiling, is reached after about the attack time.
        float attack = settings.attack;
        if (stage < 0)
            attack += amp ? e.sample.legatoAttack : e.sample.legatoFilterAttack;
        // The attack leaves the value alone, so an envelope started again climbs from its present
        // level without a jump. Passing the ceiling, which is the peak, ends the stage.
        env.ceiling = env.peak;
        env.floor = kOpenFloor;
        env.target = kAttackOvershoot * env.peak;
        const float T = std::exp(settings.velocityToAttack * velocity) * attack * s;
        env.coefficient = envRateCoefficient(T, 0.1f * dt);
        if (amp)
            releaseState = kVoicePlaying;
        return;
    }

    const float S = env.peak * settings.sustain;
    if (stage == 1 && settings.sustain <= 0.98f) {
        const float c = settings.decayCurve;
        env.value = env.peak;
        env.floor = S;
        env.ceiling = kOpenCeiling;
        // With a positive curve the target lies beyond S, so that the value crosses the floor,
        // which ends the stage, instead of only creeping up to it. Peak 1, sustain 0.5 and curve
        // 0.1 give a target of 0.45.
        env.target = S - (env.peak - S) * c;
        const float T = std::exp(settings.velocityToDecay * velocity + settings.keyToDecay * key) * settings.decay * s;
        // Within about 1 % of the way to S after T, whatever the curve.
        env.coefficient = envRateCoefficient(T, -0.3f * std::log((c + 0.01f) / (c + 1.0f)) * dt);
        if (amp && S < 0.000001f && !(settings.fade > 0.0f))
            releaseState = kVoiceReleased;
        return;
    }

    if (stage <= 2) {
        // Sustain, and the fade; a sustain above 0.98 skips the decay.
        env.nextStage = 3;
        env.value = S;
        env.target = S;
        env.floor = kOpenFloor;
        env.ceiling = kOpenCeiling;
        const float fade = settings.fade;
        if (fade != 0.0f) {
            env.target = fade > 0.0f ? env.peak : 0.0f;
            if (amp && fade < 0.0f)
                releaseState = kVoiceReleased;
            const float T = std::exp(settings.keyToDecay * 0.5f * key) * std::fabs(fade) * s;
            env.coefficient = envRateCoefficient(T, dt);
        }
        // A voice triggered by the note-off holds no sustain.
        if (amp && e.noteDelayMode == 3) {
            env.nextStage = 4;
            releaseEnvelope(env, settings, amp);
        }
        return;
    }

    releaseEnvelope(env, settings, amp);
    if (amp && stage == 4) {
        env.coefficient = envRateCoefficient(e.muteFadeTime, dt);
        releaseState = kVoiceMuted;
    }
}

// Starts from the present value, whatever stage the envelope was in; callers set the next stage
// themselves before this call. For the amp envelope the release state is only raised, so releasing
// a voice whose state is further along does not take it back.
void KZStrataVoice::releaseEnvelope(KZStrataEnvelope& env, const KZStrataEnvelopeSettings& settings, bool amp)
{
    env.floor = kOpenFloor;
    env.ceiling = kOpenCeiling;
    env.target = kReleaseTarget;
    const float T = std::exp(settings.velocityToRelease * velocity + settings.keyToRelease * key) * settings.release *
        tempoFactor();
    env.coefficient = envRateCoefficient(T, element->controlPeriod());
    if (amp)
        releaseState = std::max(releaseState, static_cast<int>(kVoiceReleased));
}

void KZStrataVoice::runEnvelopes(int envelope, int stage)
{
    if (!element)
        return;
    const KZStrataElementValues& e = element->values();
    switch (envelope) {
    case kModEnvelope: {
        const KZStrataModEnvSettings& m = e.modEnv;
        const float s = tempoFactor();
        modEnv.nextStage = stage + 1;
        modEnv.elapsed = 0.0f;
        // The length is counted in ticks at rate 1 and the increment is the change per such tick:
        // from 1 to 0.5 in 50 ticks gives -0.01.
        auto segment = [&](float from, float to, float ticks) {
            modEnv.value = from;
            modEnv.length = ticks * s;
            modEnv.increment = (to - from) / modEnv.length;
        };
        switch (stage) {
        case 0:
            segment(modEnv.value, m.level1, m.time1);
            break;
        case 1:
            segment(m.level1, m.level2, m.time2);
            break;
        case 2:
            segment(m.level2, m.sustainLevel, m.time3);
            break;
        case 3:
            modEnv.value = m.sustainLevel;
            modEnv.length = kHold;
            modEnv.increment = 0.0f;
            break;
        case 4:
            segment(modEnv.value, m.releaseLevel, m.releaseTime);
            break;
        default:
            modEnv.value = m.releaseLevel;
            modEnv.length = kHold;
            modEnv.increment = 0.0f;
            break;
        }
        // A zero tempo factor would leave no time at all: such a segment
        // ends at its next tick.
        if (!std::isfinite(modEnv.increment))
            modEnv.increment = 0.0f;
        break;
    }
    case kFilterEnvelope:
        setupEnvelope(filtEnv, e.filtEnv, stage, false);
        break;
    case kAmpEnvelope:
        setupEnvelope(ampEnv, e.ampEnv, stage, true);
        break;
    default:
        break;
    }
}

void KZStrataVoice::setEnvelopePeaks(int midiVelocity, float noteAmplitude)
{
    const KZStrataElementValues& e = element->values();
    const float A = e.ampEnv.velocityToLevel;
    const float absA = std::fabs(A);
    float x = static_cast<float>(midiVelocity - 1) / 126.0f;
    if (A < 0.0f)
        x = 1.0f - x;
    const float y = absA <= 1.0f ? (x - 0.5f) * absA + 0.55f : (x * x - x) * (absA - 1.0f) + x + 0.07f - 0.02f * absA;
    ampEnv.peak = (0.07f - 0.02f * absA + y) * noteAmplitude;

    const float F = e.filtEnv.velocityToLevel;
    const float absF = std::fabs(F);
    const float s = F < 0.0f ? 0.5f - 0.5f * velocity : 0.5f + 0.5f * velocity;
    filtEnv.peak = absF <= 1.0f ? 2.0f * absF * (s - 0.5f) + 1.0f : (2.0f * absF - 2.0f) * (s * s - s) + 2.0f * s;
}

// The values are set before each stage 0 because the attack runs on from whatever value it finds.
// The peaks must be set by then, as the attack takes its ceiling and target from them.
void KZStrataVoice::startEnvelopes()
{
    modEnv.value = element->values().modEnv.startLevel;
    runEnvelopes(kModEnvelope, 0);
    filtEnv.value = 0.0f;
    runEnvelopes(kFilterEnvelope, 0);
    ampEnv.value = 0.0f;
    runEnvelopes(kAmpEnvelope, 0);
}

// Moves the envelopes to their release from wherever they stand. The next stages are those after
// the release, so that a Mod Env reaching its end goes on to hold the release level instead of
// releasing again.
void KZStrataVoice::release(int noteKey)
{
    const KZStrataElementValues& e = element->values();
    const float s = tempoFactor();
    modEnv.nextStage = 5;
    modEnv.elapsed = 0.0f;
    modEnv.length = e.modEnv.releaseTime * s;
    modEnv.increment = (e.modEnv.releaseLevel - modEnv.value) / modEnv.length;
    if (!std::isfinite(modEnv.increment))
        modEnv.increment = 0.0f;

    filtEnv.nextStage = 4;
    releaseEnvelope(filtEnv, e.filtEnv, false);

    const KZStrataEnvelopeSettings& a = e.ampEnv;
    // Above the undamped key a note without fade or sustain rings on.
    if (noteKey < e.undampedKey || a.fade > 0.0f || (a.sustain > 0.00000001f && a.fade == 0.0f)) {
        ampEnv.nextStage = 4;
        releaseEnvelope(ampEnv, a, true);
    }
    if (renderMode() == kRenderHeaded16 && reader.loopMode == 1)
        reader.loopLength = 0;
    if (renderMode() == kRenderDrawbar)
        strataDrawbarRelease(*this);
}

void KZStrataVoice::mute()
{
    ampEnv.nextStage = 5;
    releaseState = kVoiceMuted;
    ampEnv.floor = kOpenFloor;
    ampEnv.ceiling = kOpenCeiling;
    ampEnv.target = kReleaseTarget;
    ampEnv.coefficient = envRateCoefficient(element->values().muteFadeTime, element->controlPeriod());
}

// A coefficient of 0 and bounds far to either side freeze the amp envelope at 0, so no later stage
// starts by itself. The gains are not touched here: the next control update sets them to ramp down
// over 32 samples.
void KZStrataVoice::silence()
{
    ampEnv.value = 0.0f;
    ampEnv.target = 0.0f;
    ampEnv.coefficient = 0.0f;
    ampEnv.ceiling = 999.0f;
    ampEnv.floor = -999.0f;
    releaseState = kVoiceMuted;
}

bool KZStrataVoice::endIfNotFinite()
{
    // Summed as a tree: one short chain per control update.
    const auto channelSum = [](const KZStrataFilterChannel& c) {
        return ((c.s2 + c.s1) + (c.h + c.p)) + (c.l2 + c.b2);
    };
    const float sum =
        ((gainLeft + gainRight) + filterInput) + (channelSum(filter.channel[0]) + channelSum(filter.channel[1]));
    if (std::isfinite(sum))
        return false;
    silence();
    for (KZStrataFilterChannel& c : filter.channel)
        c = KZStrataFilterChannel{};
    filter.energy = 0.0f;
    gainLeft = gainRight = stepLeft = stepRight = 0.0f;
    filterInput = 0.0f;
    // The render call goes on until the part drops the voice at its end.
    strataSilenceReader(reader);
    return true;
}

// ---- Start ----

void KZStrataVoice::applyPanLaw()
{
    // The factor is 1 at the centre and 0.707 at either edge. With the linear split in
    // controlUpdate this gives both sides 0.5 at the centre and one side 0.707 at the edge, the
    // same total power. It multiplies levelFactor in place, so it must run once per start, before
    // refreshFromElement takes that into the level.
    const float offCentre = std::fabs(panOffset + element->values().outputPan - 0.5f);
    levelFactor *= 1.0f - 0.5858f * std::min(offCentre, 0.5f);
}

void KZStrataVoice::setupFilter(int type, float startResonance)
{
    filter = KZStrataVoiceFilter{};
    filter.type = type;
    switch (type) {
    case kFilterLow24:
        filter.tap = kTapLow2;
        break;
    case kFilterLow12:
        filter.tap = kTapLow;
        break;
    case kFilterBand18:
        filter.tap = kTapBand2;
        break;
    case kFilterBand12:
        filter.tap = kTapBand;
        break;
    case kFilterHigh12:
        filter.tap = kTapHigh;
        filter.limitDamping = 0.3f;
        break;
    case kFilterPeakEq:
        filter.tap = kTapBandAdded;
        filter.limitDamping = 0.5f;
        break;
    case kFilterPresence:
        filter.tap = kTapHighInverted;
        filter.limitDamping = 0.5f;
        break;
    case kFilterDamper:
        filter.tap = kTapLow;
        filter.followCutoff = 0;
        break;
    default:
        // "OFF" and the unnamed types: twice the input, the pass-band gain
        // of the others.
        filter.tap = kTapDoubleInput;
        break;
    }
    // A self-oscillating filter sounds at once.
    if (startResonance > 0.98f) {
        filter.channel[0].s1 = 2.0f;
        filter.channel[0].b2 = 2.0f;
    }
}

void KZStrataVoice::noteOnClick()
{
    const KZStrataElementValues& e = element->values();
    const float attack = e.ampEnv.attack;
    const float click = e.noteOnClick;
    if (!(attack < 0.0005f && click > 0.01f))
        return;
    runEnvelopes(kAmpEnvelope, 1);
    // The shorter the attack, the stronger the click: the last two factors give 4 for an attack of
    // 0 and 2 for 0.00025. The gains jump to this level at once, and the next control update ramps
    // them back to the envelope's.
    const float q = modulateAmplitude() * e.outputLevel * ampEnv.peak * click * 8000.0f * (0.0005f - attack);
    gainRight = q * (panOffset + e.outputPan);
    gainLeft = q - gainRight;
    // An analog voice's filter rings with the click.
    if (element->type() != kStrataElementAnalog)
        return;
    const int mode = renderMode();
    if (mode == kRenderAnalogLadder || mode == kRenderAnalogLadder13) {
        analog.ladder.y2 = q;
        analog.ladder.y1 += q;
    } else {
        KZStrataFilterChannel& c = filter.channel[0];
        c.s2 = q;
        c.l2 = q;
        c.s1 += q;
        c.b2 += q;
    }
}

// The order matters. The refresh asks for a glide of the cutoff and envelope amount, which the
// lines after it cancel and replace with the final values, so that a new note starts at its own
// cutoff. The glide coefficient is scaled by velocity after the refresh has set the plain one. The
// countdown of 0 makes a control update due before the first sample.
void KZStrataVoice::finishStart()
{
    const KZStrataElementValues& e = element->values();
    noteOnClick();
    refreshFromElement();
    smoothing = 0;
    cutoffBase = e.cutoff + cutoffOffset;
    filterEnvAmount = e.filterEnvAmount;
    countdown = 0;
    glideCoefficient = std::min(std::exp(e.velocityToGlide * velocity) * e.glideCoefficient, 1.0f);
    releaseState = kVoicePlaying;
}

// ---- Control rate ----

void KZStrataVoice::refreshFromElement()
{
    const KZStrataElementValues& e = element->values();
    parameterStamp = element->parameterStamp();
    elementTune = e.pitch;
    waveBase = e.wave + waveOffset;
    resonanceBase = e.resonance + resonanceOffset;
    // The cutoff and the filter envelope amount are not copied here; this count has controlUpdate
    // move them gradually, while the other values take effect without a glide.
    smoothing = kSmoothingTicks;
    filterKeytrack = e.keyToCutoff;
    level = e.outputLevel * levelFactor;
    panBase = e.outputPan + panOffset;
    glideCoefficient = e.glideCoefficient;
    lfo3DepthBase = e.lfo3Depth;
    // Set as well because the next control update uses the depth for LFO 3 before it takes the
    // targets from their bases.
    lfo3Depth = lfo3DepthBase;
    lfo3Rate = e.lfo3Sync >= 3 ? element->controls().get(kControlTempo) * e.lfo3SyncedRate : e.lfo3Rate.get();
}

// Lets the slots act on a value by passing it through the wave target. All slots in use run, so
// their states advance and their other destinations change as in a control tick.
float KZStrataVoice::modulateValue(float x)
{
    wave = x;
    runModSlots(slots, slotsInUse, rng);
    return wave;
}

float KZStrataVoice::modulateAmplitude()
{
    amplitude = 1.0f;
    runModSlots(slots, slotsInUse, rng);
    return amplitude;
}

void KZStrataVoice::updateFilter(int mode, float c)
{
    KZStrataVoiceFilter& f = filter;
    f.g2 = c;
    f.k = std::min(c * f.secondScale, 1.0f);
    for (KZStrataFilterChannel& ch : f.channel) {
        ch.s1 += dsp::kDenormalOffset;
        ch.b2 += dsp::kDenormalOffset;
    }
    // Resonance above 0.8 brings the damping below 0.15. There it may go negative at low cutoffs,
    // which lets the filter oscillate: resonance 1 with c of 0.5 gives -0.025 before the energy is
    // added.
    float d = 0.95f - resonance;
    if (d < 0.15f) {
        // High resonance is damped back in proportion to the smoothed
        // energy, which bounds self-oscillation.
        d = std::max(d, c <= 1.0f ? (c - 1.0f) * 0.05f : 0.0f);
        const KZStrataFilterChannel* ch = f.channel;
        float energy = 0.005f * (ch[0].s1 * ch[0].s1 + ch[0].s2 * ch[0].s2);
        if (mode >= kRenderDelta8Stereo2)
            energy = std::max(energy, 0.005f * (ch[1].s1 * ch[1].s1 + ch[1].s2 * ch[1].s2));
        f.energy += (energy - f.energy) * 0.05f;
        d += f.energy;
    }
    d = std::min(d, 1.0f);
    if (mode == kRenderAnalogLadder || mode == kRenderAnalogLadder13) {
        f.g1 = 3.25f;
        f.g2 = std::min(c, 3.25f);
    } else {
        // Above the stability limit the damping moves toward D and the
        // cutoff is clamped; "Damper" keeps g1 at the limit.
        float limit = 1.92f - 0.85f * d;
        f.g1 = limit;
        if (c > limit) {
            // With d of 0.2 the limit is 1.75; a c of 2.25 then moves d halfway to a limitDamping
            // of 0.5, to 0.35, and the limit is taken again from that as 1.6225.
            const float t = std::min(c - limit, 1.0f);
            d += t * (f.limitDamping - d);
            limit = 1.92f - 0.85f * d;
            f.g1 = limit;
            if (limit < c)
                f.g2 = limit;
        } else if (f.followCutoff) {
            f.g1 = c;
        }
    }
    f.d = d;
}

bool KZStrataVoice::slotsReadLfo3() const
{
    bool read = false;
    for (int k = 0; k < slotsInUse; ++k)
        read = read || slots[k].sourceA == &lfo3 || slots[k].sourceB == &lfo3;
    return read;
}

// Runs once per 32 samples. The slots come late in the order, so what they add to the LFO 3 rate
// and depth and to the Mod Env rate is used one tick later, while pitch, cutoff, amplitude and pan
// take effect in the same tick.
void KZStrataVoice::controlUpdate(int mode)
{
    endIfNotFinite();
    const KZStrataElementValues& e = element->values();

    // 1. The part LFOs of this tick.
    lfo1 = streamCursor[0];
    lfo2 = streamCursor[1];
    // At the last pair the cursor stays, so a voice that runs past the stream repeats it instead
    // of reading beyond the end.
    if (streamCursor < streamLast)
        streamCursor += 2;

    // 2. LFO 3.
    lfo3RateMultiplier = clampRate(lfo3RateMultiplier);
    float out = 0.0f;
    if (lfo3Delay > 0)
        lfo3Delay -= kControlPeriod;
    else
        out = stepLfo(lfo3State, lfo3RateMultiplier * lfo3Rate, rng, lfo3Depth != 0.0f && slotsReadLfo3());
    lfo3 = out * lfo3Depth;

    // 3. An edited cutoff or envelope amount glides over 100 ticks.
    if (smoothing != 0) {
        --smoothing;
        cutoffBase += (e.cutoff + cutoffOffset - cutoffBase) * kSmoothing;
        filterEnvAmount += (e.filterEnvAmount - filterEnvAmount) * kSmoothing;
    }

    // 4. Mod Env, gated by the last amplitude.
    const float f = amplitude < 0.0f ? 0.0f : clampRate(modEnv.rate);
    // Value and elapsed time advance by the same factor, so a rate of 2 halves the segment's
    // duration and still ends at the same level.
    modEnv.value += f * modEnv.increment;
    modEnv.elapsed += f;
    if (modEnv.elapsed > modEnv.length)
        runEnvelopes(kModEnvelope, modEnv.nextStage);

    // 5. Filt Env and Amp Env.
    filtEnv.value += (filtEnv.target - filtEnv.value) * filtEnv.coefficient;
    if (filtEnv.value > filtEnv.ceiling || filtEnv.value < filtEnv.floor)
        runEnvelopes(kFilterEnvelope, filtEnv.nextStage);
    ampEnv.value += (ampEnv.target - ampEnv.value) * ampEnv.coefficient;
    if (ampEnv.value > ampEnv.ceiling || ampEnv.value < ampEnv.floor)
        runEnvelopes(kAmpEnvelope, ampEnv.nextStage);

    // 6. Glide.
    currentPitch += (targetPitch - currentPitch) * glideCoefficient;
    const float notePitch = currentPitch + elementTune + *pitchBend;

    // 7. Targets from their bases.
    wave = waveBase;
    wave2 = wave2Base;
    resonance = resonanceBase;
    pan = panBase;
    lfo3Depth = lfo3DepthBase;
    pitch = notePitch;
    cutoff = filterEnvAmount * filtEnv.value + cutoffBase;
    amplitude = 1.0f;
    lfo3RateMultiplier = 1.0f;
    modEnv.rate = 1.0f;

    // 8. The modulation slots.
    runModSlots(slots, slotsInUse, rng);
    // Kept apart from pitch, which is rebuilt each tick before the slots run, so a slot that reads
    // this gets the finished pitch of the tick before and not a partial sum.
    modulatedPitch = pitch;

    // 9. Playback increment (a pitch that is not a number stops the reader).
    const float rateNow = pitch + basePitch;
    if (rateNow != rateArgument) {
        rateArgument = rateNow;
        rateExp = std::exp(rateNow);
    }
    increment = rateExp < maxIncrement ? (rateExp >= 0.0f ? rateExp : 0.0f) : maxIncrement;

    // 10, 11. Filter coefficients.
    const float cutoffNow = pitch * filterKeytrack + cutoff;
    if (cutoffNow != cutoffArgument) {
        cutoffArgument = cutoffNow;
        cutoffExp = std::exp(cutoffNow);
    }
    updateFilter(mode, cutoffExp);

    // 12. Gains, ramped linearly over the next 32 samples.
    const float a = level * ampEnv.value * std::max(amplitude, 0.0f);
    amplitude = a;
    const float p = std::clamp(pan, 0.0f, 1.0f);
    const float right = a * p;
    const float left = a - right;
    // Left and right add up to a. A gain of 0.8 at pan 0.25 gives 0.6 and 0.2, reached from
    // silence in steps of 0.01875 and 0.00625.
    stepLeft = (left - gainLeft) * (1.0f / kControlPeriod);
    stepRight = (right - gainRight) * (1.0f / kControlPeriod);
    countdown = kControlPeriod;
}

void KZStrataVoice::render(float* buffer, int frames)
{
    if (element->parameterStamp() != parameterStamp)
        refreshFromElement();
    strataRenderFunction(renderMode())(*this, buffer, frames);
}

// Answers false before it changes anything, so the caller can still render both voices one by one.
// The countdowns must match so that both reach their control updates at the same sample.
bool KZStrataVoice::renderWith(KZStrataVoice& other, float* buffer, int frames)
{
    const int mode = renderMode();
    const KZStrataPairRenderFunction pair = strataPairRenderFunction(mode);
    if (!pair || &other == this || other.renderMode() != mode || other.countdown != countdown ||
        other.filter.tap != filter.tap)
        return false;
    if (element->parameterStamp() != parameterStamp)
        refreshFromElement();
    if (other.element->parameterStamp() != other.parameterStamp)
        other.refreshFromElement();
    pair(*this, other, buffer, frames);
    return true;
}
