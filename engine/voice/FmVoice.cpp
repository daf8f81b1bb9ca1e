// The FM voice: two operators of the shape u - u^3 (a cheap sine of the
// phase u in -1..1) modulate the phase of a carrier shaped by the polynomial
// c - 1.5 c^3 + 0.5 c^5, which is 0 at c = -1, 0 and 1. Operator 1 is also
// heard directly; operator 2's modulation index moves from a start value
// toward a target, which gives the struck-then-mellow FM envelope.

#include "engine/voice/FmVoice.h"

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/VoiceFilterStep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using strata::kLn2;

constexpr float kRatioScale = 4194304.0f; // 2^22: a ratio of 1 steps the operator at the note's pitch
constexpr std::int32_t kPhaseMask = KZStrataFmVoiceState::kOperatorCycle - 1;
constexpr int kVelocityToDecayParameter = 36;

// A small "Fine" of a low ratio is a detune in hertz rather than a ratio:
// scaled against the key, it beats at the same rate on every key.
float operatorRatio(const KZStrataFmOperator& op, int key)
{
    const float coarse = op.coarse;
    float fine = op.fine;
    if (coarse + fine < 2.1f && fine < 0.02f)
        fine *= std::exp2(static_cast<float>(60 - key) / 12.0f);
    return coarse + fine;
}

// Key scaling around the breakpoint (at most 24 semitones up) times the
// velocity sensitivity.
float operatorGain(const KZStrataFmOperator& op, int key, float velocity)
{
    const float b = op.breakpoint;
    const float k = static_cast<float>(key);
    const float scale = k <= b ? op.lowScale : op.highScale;
    const float v = (velocity + 1.0f) * 0.5f;
    return std::exp2(std::min(scale * (k - b), 24.0f) / 12.0f) * ((v * v - 0.5f) * op.velocitySensitivity + 0.5f);
}

std::int32_t operatorPhase(float x)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(x * 8388607.0f) & kPhaseMask);
}

void startFmVoice(KZStrataVoice& v, const KZStrataVoiceStart& start)
{
    const KZStrataElementValues& e = start.element.values();
    const KZStrataFmSettings& fm = e.fm;
    KZStrataFmVoiceState& s = v.fm;
    s = KZStrataFmVoiceState{};
    v.basePitch = start.element.middleCPitch() + kLn2;
    v.maxIncrement = 1.0f;
    const int key = start.key;

    const float r = v.rng.unit();
    const float phase = e.startPoint + e.randomStart * (r - 0.5f) - e.velocityToStart * v.velocity;
    // The settings keep it near 0..1; anything else starts at 0.
    const float wrapped = std::fabs(phase) <= 16.0f ? phase : 0.0f;
    s.carrier = wrapped * 0.5f;
    s.phase[0] = operatorPhase(wrapped);
    s.phase[1] = s.phase[0];

    s.ratio[0] = operatorRatio(fm.op[0], key) * kRatioScale;
    s.ratio[1] =
        std::exp2(fm.keytrack * static_cast<float>(60 - key) / 12.0f) * operatorRatio(fm.op[1], key) * kRatioScale;

    const float g1 = operatorGain(fm.op[0], key, v.velocity);
    const float g2 = operatorGain(fm.op[1], key, v.velocity);
    s.level1 = g1 * fm.thruMix;
    s.depth1 = g1 * fm.op[0].depth;
    const float index = g2 * fm.op[1].depth;
    const float x = fm.envLevel;
    if (x <= 1.0f) {
        s.index = index;
        s.indexTarget = (x * x + 1e-8f) * index;
    } else {
        s.index = (2.0f - x) * index;
        s.indexTarget = index;
    }
    const float u = start.element.getParameter(kVelocityToDecayParameter);
    s.smoothing = std::min(std::exp((0.5f - u) * v.velocity * 8.0f) * fm.envRate, 1.0f);

    const float carrier = fm.lfCarrier;
    s.fixedStep =
        carrier > 0.0f ? carrier * (1.0f + e.randomStart * (2.0f * v.rng.unit() - 1.0f)) / start.outputRate : -1.0f;
}

// trunc(x), held to the operator cycle so that the phase sum cannot overflow.
std::int32_t operatorStep(float x)
{
    if (!(x > 0.0f))
        return 0;
    return x < static_cast<float>(kPhaseMask) ? static_cast<std::int32_t>(x) : kPhaseMask;
}

void fmTick(KZStrataVoice& v)
{
    KZStrataFmVoiceState& s = v.fm;
    const float m = std::min(v.wave, 1.0f);
    s.indexScale = std::exp(3.0f * (m - 1.0f));
    s.step[0] = operatorStep(v.increment * s.ratio[0]);
    s.step[1] = operatorStep(v.increment * s.ratio[1]);
    s.index += (s.indexTarget - s.index) * s.smoothing;
    if (s.fixedStep > 0.0f)
        v.increment = s.fixedStep;
}

// The operator's shape at its phase: u - u^3 of u = 2 phase / 2^23 - 1.
inline float operatorShape(std::int32_t phase)
{
    constexpr float kScale = 2.0f / static_cast<float>(KZStrataFmVoiceState::kOperatorCycle);
    const float u = static_cast<float>(phase) * kScale - 1.0f;
    return u - u * u * u;
}

// Wraps the carrier phase into -1..1 by whole steps of 2, however far a
// strong modulation moved it.
inline float wrapCarrier(float c)
{
    if (c >= -1.0f && c < 1.0f)
        return c;
    const float w = c - 2.0f * std::floor((c + 1.0f) * 0.5f);
    return w >= -1.0f && w < 1.0f ? w : -1.0f;
}

template <int Tap> void renderRun(KZStrataVoice& v, float* out, int n)
{
    KZStrataFmVoiceState& s = v.fm;
    std::int32_t phase1 = s.phase[0];
    std::int32_t phase2 = s.phase[1];
    const std::int32_t step1 = s.step[0];
    const std::int32_t step2 = s.step[1];
    const float index = s.index;
    const float depth1 = s.depth1;
    const float level1 = s.level1;
    const float scale = s.indexScale;
    const float increment = v.increment;
    float c = s.carrier;

    const KZStrataFilterStepCoefficients k(v.filter);
    KZStrataFilterChannel f = v.filter.channel[0];
    KZStrataGainRamp gains(v);
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
        phase1 = (phase1 + step1) & kPhaseMask;
        phase2 = (phase2 + step2) & kPhaseMask;
        const float o1 = operatorShape(phase1);
        const float o2 = operatorShape(phase2);
        const float modulation = o2 * index + o1 * depth1;
        c = wrapCarrier(c + modulation * scale + increment);
        const float c2 = c * c;
        x = o1 * level1 + c * (1.0f + c2 * (-1.5f + 0.5f * c2));
        gains.add(out + 2 * i, strataFilterStep<Tap>(f, x, k));
    }

    s.phase[0] = phase1;
    s.phase[1] = phase2;
    s.carrier = c;
    v.filter.channel[0] = f;
    gains.store(v);
    v.filterInput = x;
}

void renderFm(KZStrataVoice& v, float* buffer, int frames)
{
    strataWithFilterTap(v.filter.tap,
        [&](auto tap) { strataRenderTicks(v, buffer, frames, &fmTick, &renderRun<decltype(tap)::value>); });
}

constexpr KZStrataRenderModeEntry kFmModes[] = {
    {kRenderFm, &renderFm},
};

constexpr KZStrataVoiceKind kFmVoice = {
    kStrataElementFm, &startFmVoice, kFmModes, static_cast<int>(std::size(kFmModes))};

} // namespace

const KZStrataVoiceKind& strataFmVoiceKind()
{
    return kFmVoice;
}
