// The analog voice: up to three oscillators and noise into the voice filter
// or a four-pole ladder. The oscillators place a band-limited impulse at the
// exact sub-sample position of every edge of their waveform and integrate
// the impulses with a leaky integrator, so saws, squares, pulse widths, hard
// sync and seven-voice unison come out without aliasing steps.
//
// Render modes: 9 oscillators 1 and 3 with noise into the voice filter, 2
// the same into the ladder; 1 all oscillators with the extended filter
// (oscillator 3 on the cutoff, distortion, the analog band-pass), 0 all
// oscillators into the ladder with the same extras.

#include "engine/voice/AnalogVoice.h"

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/AnalogImpulseTable.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/VoiceFilterStep.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

using strata::kLn2;

enum AnalogWave : int {
    kWaveSawSync = 0,
    kWaveSquareSync = 1,
    kWaveSquarePwm = 2,
    kWaveSaw = 3,
    kWaveSquare = 4,
    kWaveSawUnison = 5,
    kWaveTable = 6,
};

enum SubWave : int {
    kSubSaw = 0,
    kSubSquare = 1,
    kSubTriangle = 2,
    // 3 to 6 have no name and play the square at full height.
    kSubLast = 6,
};

// The ladder's outputs by filter type.
enum LadderTap : int {
    kLadderLow24 = 0, // y4
    kLadderLow12 = 1, // y2
    kLadderDamper = 2, // y1
};

// The extended filter's own taps beside the voice filter's.
constexpr int kTapAnalogBand = kTapCount;
constexpr int kTapAnalogBandInverted = kTapCount + 1;

constexpr int kOscillator3MuteParameter = 37;
constexpr float kSyncRange = 15.0f; // the synced waveforms reach 16 times the master
constexpr float kUnisonHeight = 2.0f / 7.0f;
// Detune of the six copies of the unison saw, per unit of the squared wave.
constexpr float kUnisonDetune[KZStrataAnalogOscillator::kUnison] = {
    0.0925f * -3.0f, 0.0925f * 0.9f, 0.0925f * 2.07f, 0.0925f * -1.1f, 0.0925f * 3.0f, 0.0925f * -1.93f};
constexpr float kIntegratorFloor = 1e-6f;
constexpr float kNever = std::numeric_limits<float>::max();

float wrapUnit(float x)
{
    const float w = x - std::floor(x);
    return w < 1.0f ? w : 0.0f;
}

// ---- Edges ----

// The impulse table with the phases as rows, so that the 32 taps of one
// phase lie side by side: row P holds h(j + P / 64) for j = 0..31, row 64
// the next tap's phase 0, the upper end of the interpolation in row 63.
struct ImpulseRows {
    ImpulseRows()
    {
        for (int p = 0; p <= kAnalogImpulsePhases; ++p)
            for (int j = 0; j < kAnalogImpulseTaps; ++j)
                rows[p][j] = kAnalogImpulseTable[kAnalogImpulsePhases * j + p];
    }
    float rows[kAnalogImpulsePhases + 1][kAnalogImpulseTaps];
};

const ImpulseRows& impulseRows()
{
    static const ImpulseRows kRows;
    return kRows;
}

// Built while the library loads, before any audio thread asks.
const ImpulseRows& kRowsBuiltAtLoad = impulseRows();

constexpr int kBufferMask = KZStrataAnalogVoiceState::kBuffer - 1;

// Adds an impulse of amplitude a that lay fraction samples (0..1) before
// the sample at buffer position slot: tap j goes to position slot + j,
// which is read j samples later. The positions run on past the end of the
// buffer into its start, in two runs that never leave the buffer.
inline void insertImpulse(float* buffer, int slot, float fraction, float a)
{
    const float x = 64.0f * (fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f);
    const int phase = std::min(static_cast<int>(x), kAnalogImpulsePhases - 1);
    const float u = x - static_cast<float>(phase);
    const float* lo = impulseRows().rows[phase];
    const float* hi = impulseRows().rows[phase + 1];
    float h[kAnalogImpulseTaps];
    for (int j = 0; j < kAnalogImpulseTaps; ++j)
        h[j] = a * (lo[j] + (hi[j] - lo[j]) * u);
    const int first = slot & kBufferMask;
    const int run = KZStrataAnalogVoiceState::kBuffer - first;
    for (int j = 0; j < run; ++j)
        buffer[first + j] += h[j];
    for (int j = run; j < kAnalogImpulseTaps; ++j)
        buffer[j - run] += h[j];
}

// The synced waveforms' slave ratio for the wave parameter w, held so that
// the slave steps at most the largest increment.
float syncRatio(float w, float range, float increment, float maxIncrement)
{
    float r = w < 0.0f ? 1.0f : w * w * range + 1.0f;
    if (increment > 0.0f && r * increment > maxIncrement)
        r = std::max(maxIncrement / increment, 1.0f);
    return r;
}

// The edges oscillator 1 or 2 passed in this sample (its phase passed its
// threshold).
void oscillatorEdges(KZStrataAnalogOscillator& o, float* buffer, int slot, float maxIncrement)
{
    switch (o.wave) {
    case kWaveSawSync:
        while (o.phase > o.threshold) {
            if (o.threshold < 1.0f) {
                // The synced saw resets inside the master's cycle.
                insertImpulse(buffer, slot, (o.phase - o.threshold) / o.increment, 1.0f);
                o.threshold += o.thresholdStep;
                if (o.threshold >= 1.0f) {
                    // The master's reset cuts the slave's last segment short.
                    o.edge = 1.0f - (o.threshold - 1.0f) * o.syncRatio;
                    o.threshold = 1.0f;
                }
            } else {
                o.phase -= 1.0f;
                o.increment = o.baseIncrement;
                insertImpulse(buffer, slot, o.phase / o.increment, o.edge);
                const float r = syncRatio(o.shape, o.syncRange, o.increment, maxIncrement);
                o.syncRatio = r;
                o.edge = 1.0f;
                o.thresholdStep = 1.0f / r;
                o.threshold = o.thresholdStep;
                o.slope = -(o.increment * r);
            }
        }
        break;
    case kWaveSquareSync:
        while (o.phase > o.threshold) {
            o.increment = o.baseIncrement;
            if (o.threshold < 1.0f) {
                o.edge = -o.edge;
                insertImpulse(buffer, slot, (o.phase - o.threshold) / o.increment, o.edge);
                o.threshold = std::min(o.threshold + o.halfStep, 1.0f);
            } else {
                o.phase -= 1.0f;
                if (o.edge < 0.0f) {
                    o.edge = -o.edge;
                    insertImpulse(buffer, slot, o.phase / o.increment, o.edge);
                }
                o.threshold = o.halfStep;
            }
        }
        break;
    case kWaveSquarePwm:
    case kWaveSquare:
        while (o.phase > o.threshold) {
            o.increment = o.baseIncrement;
            if (o.threshold < 1.0f) {
                if (o.edge > 0.0f) {
                    o.edge = -o.edge;
                    insertImpulse(buffer, slot, (o.phase - o.threshold) / o.increment, o.edge);
                }
                o.threshold = 1.0f;
            } else {
                o.phase -= 1.0f;
                if (o.edge < 0.0f) {
                    o.edge = -o.edge;
                    insertImpulse(buffer, slot, o.phase / o.increment, o.edge);
                }
                o.threshold = o.wave == kWaveSquarePwm ? o.shape : 0.5f;
            }
        }
        break;
    case kWaveSaw:
        while (o.phase > o.threshold) {
            o.phase -= 1.0f;
            o.increment = o.baseIncrement;
            insertImpulse(buffer, slot, o.phase / o.increment, 1.0f);
            o.slope = -o.increment;
        }
        break;
    case kWaveSawUnison:
        while (o.phase > o.threshold) {
            if (o.threshold < 1.0f) {
                insertImpulse(buffer, slot, (o.phase - o.threshold) / o.increment, kUnisonHeight);
            } else {
                o.increment = o.baseIncrement;
                o.phase -= 1.0f;
                // Seven saws of 2/7 fall by 2 per cycle, a little more as
                // the copies spread.
                o.slope = (-2.0f - 0.072f * o.shape * o.shape) * o.increment;
                insertImpulse(buffer, slot, o.phase / o.increment, kUnisonHeight);
                for (float& u : o.unison)
                    if (u >= 1.0f)
                        u -= 1.0f;
            }
            // The next edge of the ensemble: the master's at 1, or the
            // nearest copy's, which then moves on by its own period.
            int nearest = -1;
            float q = 1.0f;
            for (int k = 0; k < KZStrataAnalogOscillator::kUnison; ++k) {
                if (o.unison[k] < q) {
                    q = o.unison[k];
                    nearest = k;
                }
            }
            o.threshold = q;
            if (nearest >= 0)
                o.unison[nearest] += 1.0f + kUnisonDetune[nearest] * o.shape;
        }
        break;
    default:
        break; // the wavetable makes no edges
    }
}

// Oscillator 3 at its cycle end: a saw that jumps at every second edge, or a
// square that jumps at every edge; the sub-octave amount h makes alternate
// upward jumps unequal.
void subEdge(KZStrataAnalogSub& s, float* buffer, int slot, float level, float h, float leak)
{
    const float fraction = s.phase / s.increment;
    float a;
    if (s.wave == kSubSaw) {
        s.slope = -0.5f * level * s.increment;
        a = s.count == 0 ? level + h : s.count == 2 ? level - h : 0.0f;
    } else {
        s.slope = 0.0f;
        const float b = s.wave == kSubSquare ? 0.5f * level : level;
        a = s.count == 0 ? b + h : s.count == 2 ? b - h : -b;
        if (s.wave == kSubTriangle) {
            s.leak = std::min(1.0f - s.increment, leak);
            a *= 1.5f;
        }
    }
    if (a != 0.0f)
        insertImpulse(buffer, slot, fraction, a);
    s.count = (s.count + 1) & 3;
}

// ---- Start ----

float integratorShare(int wave, float level)
{
    if (wave == kWaveSawSync || wave == kWaveSawUnison)
        return -0.5f * level;
    return wave == kWaveTable ? 0.0f : -0.25f * level;
}

void startOscillator(KZStrataAnalogOscillator& o, int wave, float phase, float spread, float r,
    const KZStrataElement& element, float minimumPulseWidth)
{
    o = KZStrataAnalogOscillator{};
    o.wave = wave;
    o.phase = phase;
    o.edge = wave == kWaveSawSync ? 1.0f : -0.5f;
    o.syncRange = wave == kWaveSawSync || wave == kWaveSquareSync ? kSyncRange : minimumPulseWidth;
    if (wave == kWaveSawUnison) {
        o.phase = 1.0f;
        for (int k = 0; k < KZStrataAnalogOscillator::kUnison; ++k)
            o.unison[k] = static_cast<float>(k + 1) * (0.07f + spread * (r - 0.5f) * 0.05f);
    }
    if (wave == kWaveTable) {
        strata::openWavetable(o.table, element.playingData(), element.playingSize());
        o.threshold = kNever;
    }
}

int renderModeFor(bool extended, bool ladder)
{
    if (ladder)
        return extended ? kRenderAnalogLadder : kRenderAnalogLadder13;
    return extended ? kRenderAnalogFilter : kRenderAnalogFilter13;
}

void startAnalogVoice(KZStrataVoice& v, const KZStrataVoiceStart& start)
{
    const KZStrataElement& element = start.element;
    const KZStrataElementValues& e = element.values();
    const KZStrataOscillatorSettings& o = e.osc;
    KZStrataAnalogVoiceState& s = v.analog;
    s = KZStrataAnalogVoiceState{};
    v.basePitch = element.middleCPitch() + kLn2;
    v.maxIncrement = 1.0f;

    // A stored 7 has no name and plays as the wavetable.
    int wave1 = std::min<int>(o.analogWave, kWaveTable);
    int wave2 = std::min<int>(o.analogWave2, kWaveTable);
    s.sub.wave = std::min<int>(o.wave2, kSubLast);
    s.sub.muted = element.getParameter(kOscillator3MuteParameter) > 0.5f;
    s.filterModulation = o.osc3FilterMod;
    s.distortion = o.filterDrive;

    const int type = v.filter.type;
    const bool analogModel = o.analogFilter != 0;
    const bool ladder = analogModel && (type == kFilterLow24 || type == kFilterLow12 || type == kFilterDamper);
    s.bandVariant = analogModel && (type == kFilterBand18 || type == kFilterPeakEq);
    const bool extended = s.distortion + s.filterModulation > 0.0001f || o.osc2Mix > 0.01f || wave1 == kWaveTable ||
        s.sub.muted || s.bandVariant;
    if (!extended && wave2 == kWaveTable)
        wave2 = kWaveSawSync;
    v.kind = renderModeFor(extended, ladder) - kVoiceKindOffset;

    const float r = v.rng.unit();
    const float phase =
        1.0f - wrapUnit(e.startPoint + e.randomStart * (r - 0.5f) + 2.0f - e.velocityToStart * v.velocity);
    const float pulse = o.minimumPulseWidth;
    startOscillator(s.osc[0], wave1, phase, e.randomStart, r, element, pulse);
    startOscillator(s.osc[1], wave2, (phase + 1.0f) * 0.5f, e.randomStart, r, element, pulse);

    s.level[0] = o.osc1Mix;
    s.level[1] = o.osc2Mix;
    s.level[2] = o.mix2;
    s.subOctave = o.subLevel;
    s.noiseLevel = o.noiseLevel;
    const float l3 = s.level[2] + s.subOctave;
    s.sub.phase = 1.0f; // its first edge comes at once
    s.sub.integrator = s.sub.wave == kSubSaw ? -0.5f * l3 : s.sub.wave == kSubSquare ? -0.25f * l3 : -0.75f * l3;
    s.integrator = integratorShare(wave1, s.level[0]) + (extended ? integratorShare(wave2, s.level[1]) : 0.0f);
    if (s.sub.wave >= kSubTriangle)
        s.integrator += 0.3f * s.sub.integrator;
    s.leak = o.highpass;
    s.sub.leak = s.leak;
    s.noise.seed(128.0f + 0.2f * v.rng.unit());
    s.updateThreshold = 250.0f / start.outputRate;

    if (s.bandVariant)
        v.filter.secondScale = 1.2f * s.filterModulation;
    // A resonance that sings from the start also rings the ladder at once.
    if (ladder && analogModel && e.resonance + v.resonanceOffset > 0.98f)
        s.ladder.y4 = 2.0f;
}

// ---- Control tick ----

void oscillatorTick(KZStrataAnalogOscillator& o, float ratio, float w, const KZStrataVoice& v, float threshold)
{
    const float maxIncrement = v.maxIncrement;
    float base = std::min(ratio * 0.5f * v.increment, maxIncrement);
    switch (o.wave) {
    case kWaveSquareSync: {
        const float r = syncRatio(w, o.syncRange, base, maxIncrement);
        o.halfStep = 0.5f / r;
        break;
    }
    case kWaveSquarePwm:
        o.shape = std::clamp(w, o.syncRange, 1.0f - o.syncRange);
        break;
    case kWaveSaw:
    case kWaveSquare:
        // The wave parameter bends the pitch by up to half a semitone; part
        // of the base before a slow oscillator takes it below, so that low
        // notes bend like high ones.
        base *= std::exp((w - 0.5f) * kLn2 / 12.0f);
        break;
    case kWaveSawUnison: {
        const float c = strata::clamp01(w);
        o.shape = c * c;
        break;
    }
    case kWaveTable:
        o.table.increment = strata::wavetableIncrement(static_cast<float>(KZStrataWavetableReader::kCycle) * base);
        o.shape = w;
        break;
    default:
        o.shape = w;
        break;
    }
    o.baseIncrement = base;
    // A slow oscillator takes a new pitch at once rather than at the end of
    // its long cycle.
    if (o.increment < threshold)
        o.increment = base;
}

template <bool Extended> void analogTick(KZStrataVoice& v)
{
    KZStrataAnalogVoiceState& s = v.analog;
    const KZStrataOscillatorSettings& o = v.element->values().osc;
    oscillatorTick(s.osc[0], o.ratio, v.wave, v, s.updateThreshold);
    if constexpr (Extended)
        oscillatorTick(s.osc[1], o.osc2Ratio, v.wave2, v, s.updateThreshold);
    if (s.sub.increment < s.updateThreshold)
        s.sub.increment = v.increment;

    if (std::fabs(s.integrator) < kIntegratorFloor)
        s.integrator = kIntegratorFloor;
    if (std::fabs(s.sub.integrator) < kIntegratorFloor)
        s.sub.integrator = kIntegratorFloor;

    s.level[0] = o.osc1Mix;
    s.level[1] = o.osc2Mix;
    s.level[2] = o.mix2;
    s.subOctave = o.subLevel;
    s.noiseLevel = o.noiseLevel;
    s.filterModulation = o.osc3FilterMod;
    s.distortion = o.filterDrive;
    if (s.bandVariant)
        v.filter.secondScale = 1.2f * s.filterModulation;
}

template <bool Extended> void ladderTick(KZStrataVoice& v)
{
    analogTick<Extended>(v);
    KZStrataLadder& l = v.analog.ladder;
    const float c = 0.28f * v.filter.g2;
    l.g = ((1.0f - c) * 0.8f + 1.0f) * c;
    const float q = (c - 0.366f) * (c - 0.366f);
    l.feedback = ((20.0f * q + 7.0f) * q + 2.5f) * (1.0f - v.filter.d) * (1.0f - c);
}

// ---- Samples ----

// The oscillators' sum for one sample: noise, the integrated impulses and
// oscillator 3, plus the table values of wavetable oscillators.
template <bool Extended> struct OscillatorRun {
    explicit OscillatorRun(KZStrataVoice& v)
        : s(v.analog)
        , increment(v.increment)
        , maxIncrement(v.maxIncrement)
    { }

    // slot: the samples since the last control tick (0..31).
    float step(int slot)
    {
        KZStrataAnalogSub& sub = s.sub;
        const float noise = (s.noise.value() - 128.5f) * s.noiseLevel;
        s.noise.multiply();

        sub.phase += sub.increment;
        if (sub.phase > 1.0f) {
            sub.phase -= 1.0f;
            sub.increment = increment;
            subEdge(sub, s.impulses[2], slot, s.level[2], s.subOctave, s.leak);
        }
        sub.integrator = sub.leak * sub.integrator + s.impulses[2][slot] + sub.slope;
        s.impulses[2][slot] = 0.0f;
        const bool triangle = sub.wave == kSubTriangle;
        const float heard = sub.muted || triangle ? 0.0f : sub.integrator;
        const float integrated = sub.muted || !triangle ? 0.0f : sub.integrator * increment;

        float table = 0.0f;
        float input = integrated;
        constexpr int kCount = Extended ? 2 : 1;
        for (int k = 0; k < kCount; ++k) {
            KZStrataAnalogOscillator& o = s.osc[k];
            if (o.wave == kWaveTable) {
                table += strata::stepWave(o.table, o.shape) * s.level[k];
                continue;
            }
            o.phase += o.increment;
            if (o.phase > o.threshold)
                oscillatorEdges(o, s.impulses[k], slot, maxIncrement);
            input += (s.impulses[k][slot] + o.slope) * s.level[k];
            s.impulses[k][slot] = 0.0f;
        }
        // The basic set mixes the integrator as it stood before this
        // sample, the extended set after it.
        const float before = s.integrator;
        s.integrator = s.leak * s.integrator + input;
        return noise + (Extended ? s.integrator : before) + table + heard;
    }

    KZStrataAnalogVoiceState& s;
    const float increment;
    const float maxIncrement;
};

// The extended filter's additions to the voice filter: oscillator 3 pulls
// the cutoff down in the second half of its cycle, and a distortion term
// grows as the cutoff falls; the analog band-pass runs a damped second stage
// on the first stage's low-pass and taps its high-pass output.
template <int Tap>
inline float extendedFilter(
    KZStrataVoice& v, KZStrataFilterChannel& f, float x, const KZStrataFilterStepCoefficients& c, float damping2)
{
    const KZStrataAnalogVoiceState& s = v.analog;
    float y;
    float g2 = c.g2;
    if constexpr (Tap == kTapAnalogBand || Tap == kTapAnalogBandInverted) {
        strataFilterStep<kTapLow>(f, x, c);
        const float high = f.s2 - f.l2 - damping2 * f.b2;
        f.b2 += c.k * high;
        f.l2 += c.k * f.b2;
        y = Tap == kTapAnalogBandInverted ? 2.0f * x - high : high;
    } else {
        if (s.sub.phase >= 0.5f)
            g2 *= 1.0f - s.filterModulation;
        y = strataFilterStep<Tap>(f, x, c, g2);
    }
    if (g2 < 0.8f) {
        const float e = std::clamp((10.0f * s.distortion + f.s1) * f.s1 * (0.8f - g2), -2.0f, 2.0f);
        y += s.distortion * e;
    }
    return y;
}

template <bool Extended, int Tap> void renderFilterRun(KZStrataVoice& v, float* out, int n)
{
    OscillatorRun<Extended> oscillators(v);
    const KZStrataFilterStepCoefficients c(v.filter);
    const float damping2 = 0.8f * v.filter.d + 0.08f;
    KZStrataFilterChannel f = v.filter.channel[0];
    KZStrataGainRamp gains(v);
    float x = 0.0f;
    const int first = KZStrataAnalogVoiceState::kBuffer - v.countdown;
    for (int i = 0; i < n; ++i) {
        x = oscillators.step(first + i);
        float y;
        if constexpr (Extended)
            y = extendedFilter<Tap>(v, f, x, c, damping2);
        else
            y = strataFilterStep<Tap>(f, x, c);
        gains.add(out + 2 * i, y);
    }
    v.filter.channel[0] = f;
    gains.store(v);
    v.filterInput = x;
}

template <bool Extended, int Tap> void renderLadderRun(KZStrataVoice& v, float* out, int n)
{
    OscillatorRun<Extended> oscillators(v);
    KZStrataAnalogVoiceState& s = v.analog;
    KZStrataLadder l = s.ladder;
    KZStrataGainRamp gains(v);
    float x = 0.0f;
    const int first = KZStrataAnalogVoiceState::kBuffer - v.countdown;
    for (int i = 0; i < n; ++i) {
        x = oscillators.step(first + i);
        float g = l.g;
        if constexpr (Extended)
            g = std::clamp((1.0f + s.filterModulation * s.sub.integrator) * g, 0.0f, 1.0f);
        // The feedback saturates, and is held to +-2 before it does.
        const float y = std::clamp(l.y4, -2.0f, 2.0f);
        const float shaped = y * (1.0f - y * y * (1.0f / 12.0f));
        const float u = x * (l.feedback + 2.0f) - (1.0576f * l.feedback) * shaped;
        // Each stage y += g (in + in' - 2 y), as (1 - 2 g) y + g in' + g in:
        // the same sum, with only the last product waiting for the stage before.
        const float keep = 1.0f - 2.0f * g;
        const float y1 = l.y1;
        l.y1 = (keep * l.y1 + g * l.drive) + g * u;
        l.drive = u;
        const float y2 = l.y2;
        l.y2 = (keep * l.y2 + g * y1) + g * l.y1;
        const float y3 = l.y3;
        l.y3 = (keep * l.y3 + g * y2) + g * l.y2;
        l.y4 = (keep * l.y4 + g * y3) + g * l.y3;
        float out1 = Tap == kLadderLow24 ? l.y4 : Tap == kLadderLow12 ? l.y2 : l.y1;
        if constexpr (Extended)
            out1 -= s.distortion * std::clamp((l.y4 - l.y3) * s.distortion * 16.0f, -2.0f, 2.0f);
        gains.add(out + 2 * i, out1);
    }
    s.ladder = l;
    gains.store(v);
    v.filterInput = x;
}

template <bool Extended> void renderFilter(KZStrataVoice& v, float* buffer, int frames)
{
    auto run = [&](auto tap) {
        strataRenderTicks(v, buffer, frames, &analogTick<Extended>, &renderFilterRun<Extended, decltype(tap)::value>);
    };
    if constexpr (Extended) {
        if (v.analog.bandVariant) {
            if (v.filter.type == kFilterPeakEq)
                run(std::integral_constant<int, kTapAnalogBandInverted>{});
            else
                run(std::integral_constant<int, kTapAnalogBand>{});
            return;
        }
    }
    strataWithFilterTap(v.filter.tap, run);
}

template <bool Extended> void renderLadder(KZStrataVoice& v, float* buffer, int frames)
{
    auto run = [&](auto tap) {
        strataRenderTicks(v, buffer, frames, &ladderTick<Extended>, &renderLadderRun<Extended, decltype(tap)::value>);
    };
    switch (v.filter.type) {
    case kFilterLow12:
        return run(std::integral_constant<int, kLadderLow12>{});
    case kFilterDamper:
        return run(std::integral_constant<int, kLadderDamper>{});
    default:
        return run(std::integral_constant<int, kLadderLow24>{});
    }
}

constexpr KZStrataRenderModeEntry kAnalogModes[] = {
    {kRenderAnalogLadder, &renderLadder<true>},
    {kRenderAnalogFilter, &renderFilter<true>},
    {kRenderAnalogLadder13, &renderLadder<false>},
    {kRenderAnalogFilter13, &renderFilter<false>},
};

constexpr KZStrataVoiceKind kAnalogVoice = {
    kStrataElementAnalog, &startAnalogVoice, kAnalogModes, static_cast<int>(std::size(kAnalogModes))};

} // namespace

const KZStrataVoiceKind& strataAnalogVoiceKind()
{
    return kAnalogVoice;
}
