// The wavetable voice: a band-limited table oscillator whose mip level and
// wave follow the pitch and the wave position at each cycle boundary, mixed
// with a simple second waveform (saw, square, triangle, noise or products of
// them with the table) that can also restart the table (hard sync).

#include "engine/voice/WavetableVoice.h"

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/VoiceFilterStep.h"

#include <cmath>
#include <iterator>

namespace {

using strata::kLn2;

enum SecondWave : int {
    kSecondSaw = 0,
    kSecondSquare = 1,
    kSecondTriangle = 2,
    kSecondSawTriangle = 3,
    kSecondNoise = 4,
    kSecondTableNoise = 5,
    kSecondTableTriangle = 6,
};

constexpr float kPhaseScale = static_cast<float>(KZStrataWavetableReader::kCycle);

// The sign state each second waveform starts from (its amplitude for the
// square and the triangles).
constexpr float kStartSign[] = {0.5f, 0.3f, 1.5f, 0.5f, 0.5f, 0.5f, 2.0f};

// x - floor(x): a start phase in 0..1 also for negative sums.
float wrapUnit(float x)
{
    const float w = x - std::floor(x);
    return w < 1.0f ? w : 0.0f;
}

void startWavetableVoice(KZStrataVoice& v, const KZStrataVoiceStart& start)
{
    const KZStrataElementValues& e = start.element.values();
    KZStrataWavetableVoiceState& s = v.wavetable;
    s = KZStrataWavetableVoiceState{};
    strata::openWavetable(s.table, start.element.playingData(), start.element.playingSize());
    v.basePitch = start.element.middleCPitch();
    v.maxIncrement = 1.0f;
    s.phaseScale = kPhaseScale;

    const float r = v.rng.unit();
    s.secondPhase = wrapUnit(e.startPoint + e.randomStart * (r - 0.5f) - e.velocityToStart * v.velocity) - 0.5f;
    // A stored 7 has no name and plays as the last one.
    s.secondWave = std::min<int>(e.osc.wave2, kSecondTableTriangle);
    s.sign = kStartSign[s.secondWave];
    switch (s.secondWave) {
    case kSecondSquare:
    case kSecondTriangle:
        // These run an octave up and change sign every cycle: the table
        // keeps the note's pitch.
        v.basePitch += kLn2;
        s.phaseScale *= 0.5f;
        break;
    case kSecondNoise:
        s.noise.seed(64.0f + 0.1f * v.rng.unit());
        break;
    case kSecondTableNoise:
        s.noise.seed(128.0f + 0.2f * v.rng.unit());
        break;
    default:
        break;
    }
    // An equal mix of two sources is 1.5 times louder than either alone.
    const float m = strata::clamp01(e.osc.mix2);
    v.levelFactor *= 2.0f * (m - m * m) + 1.0f;
}

void wavetableTick(KZStrataVoice& v)
{
    KZStrataWavetableVoiceState& s = v.wavetable;
    const KZStrataOscillatorSettings& o = v.element->values().osc;
    s.table.mask = o.aliasing;
    s.table.increment = strata::wavetableIncrement(std::exp(v.wave2) * s.phaseScale * v.increment * o.ratio);
    s.noise.increment();
}

// One run of samples between two control ticks, for a fixed second waveform
// and filter tap.
template <int Wave, int Tap> void renderRun(KZStrataVoice& v, float* out, int n)
{
    KZStrataWavetableVoiceState& s = v.wavetable;
    const KZStrataOscillatorSettings& o = v.element->values().osc;
    KZStrataWavetableReader table = s.table;
    const bool sync = o.sync != 0;
    const float mix = strata::clamp01(o.mix2);
    const float position = v.wave;
    const float increment = v.increment;
    float p = s.secondPhase;
    float sign = s.sign;
    KZStrataVoiceNoise noise = s.noise;

    const KZStrataFilterStepCoefficients c(v.filter);
    KZStrataFilterChannel f = v.filter.channel[0];
    KZStrataGainRamp gains(v);
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float t = strata::stepWave(table, position);
        const float before = p;
        p += increment;
        float e = 0.0f;
        if (p > 0.5f) {
            // The edge lies within this sample: e is the share of the sample
            // before it, which smooths the step.
            e = (0.5f - p) / increment + 1.0f;
            p -= 1.0f;
            if (sync) {
                // Restarts the table where the edge falls, just before this
                // sample's phase (the reader takes negative phases from the
                // end of the cycle): a boundary, so level and wave follow.
                table.phase = strata::truncate((before - 0.5f) * static_cast<float>(table.increment) / increment);
                strata::chooseWave(table, position);
            }
            if constexpr (Wave == kSecondSquare)
                e *= 2.0f * sign;
            sign = -sign;
        }
        float second;
        switch (Wave) {
        case kSecondSaw:
            second = -e - p;
            break;
        case kSecondSquare:
            second = e + sign;
            break;
        case kSecondTriangle:
            second = p * sign;
            break;
        case kSecondSawTriangle:
            second = p + p * sign + e;
            break;
        case kSecondNoise:
            second = noise.value() - 64.25f;
            noise.multiply();
            break;
        case kSecondTableNoise:
            second = (noise.value() - 128.5f) * t;
            noise.multiply();
            break;
        default:
            second = p * t * sign;
            break;
        }
        x = t + mix * (second - t);
        gains.add(out + 2 * i, strataFilterStep<Tap>(f, x, c));
    }

    s.table = table;
    s.secondPhase = p;
    s.sign = sign;
    s.noise = noise;
    v.filter.channel[0] = f;
    gains.store(v);
    v.filterInput = x;
}

template <int Wave> void renderWave(KZStrataVoice& v, float* buffer, int frames)
{
    strataWithFilterTap(v.filter.tap, [&](auto tap) {
        strataRenderTicks(v, buffer, frames, &wavetableTick, &renderRun<Wave, decltype(tap)::value>);
    });
}

void renderWavetable(KZStrataVoice& v, float* buffer, int frames)
{
    switch (v.wavetable.secondWave) {
    case kSecondSaw:
        return renderWave<kSecondSaw>(v, buffer, frames);
    case kSecondSquare:
        return renderWave<kSecondSquare>(v, buffer, frames);
    case kSecondTriangle:
        return renderWave<kSecondTriangle>(v, buffer, frames);
    case kSecondSawTriangle:
        return renderWave<kSecondSawTriangle>(v, buffer, frames);
    case kSecondNoise:
        return renderWave<kSecondNoise>(v, buffer, frames);
    case kSecondTableNoise:
        return renderWave<kSecondTableNoise>(v, buffer, frames);
    default:
        return renderWave<kSecondTableTriangle>(v, buffer, frames);
    }
}

constexpr KZStrataRenderModeEntry kWavetableModes[] = {
    {kRenderWavetable, &renderWavetable},
};

constexpr KZStrataVoiceKind kWavetableVoice = {
    kStrataElementWavetable, &startWavetableVoice, kWavetableModes, static_cast<int>(std::size(kWavetableModes))};

} // namespace

const KZStrataVoiceKind& strataWavetableVoiceKind()
{
    return kWavetableVoice;
}
