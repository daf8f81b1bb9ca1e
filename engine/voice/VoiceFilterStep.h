#pragma once

#include "engine/voice/KZStrataVoice.h"

#include <algorithm>
#include <type_traits>

// The per-sample part of the voice filter and the control-tick loop that the
// synthesised voice kinds (wavetable, FM, analog, drawbar) share: each kind
// brings its own oscillator step and its per-tick extras, and gets one loop
// per filter tap, so that no sample decides the tap.

// The filter coefficients of one run of samples between two control ticks.
struct KZStrataFilterStepCoefficients {
    explicit KZStrataFilterStepCoefficients(const KZStrataVoiceFilter& f)
        : g1(f.g1)
        , g2(f.g2)
        , d(f.d)
        , k(f.k)
        , a(1.0f - f.g1 * f.d)
    { }
    float g1, g2, d, k;
    float a; // 1 - g1 d
};

constexpr bool strataTapUsesSecondStage(int tap)
{
    return tap == kTapLow2 || tap == kTapBand2;
}

constexpr bool strataTapUsesHigh(int tap)
{
    return tap == kTapHigh || tap == kTapHighInverted;
}

// One sample through one channel. The recurrence
//     h = s1 d - x - p + s2;  p = x;  s1 -= g1 h;  s2 += g2 s1
// runs as s1 = (1 - g1 d) s1 + g1 (x + p) - g1 s2, the same sum in an order
// whose chain from one sample to the next is shorter; h is formed only for
// the taps that read it, the fixed-damping second stage only for its own.
// g2 is a parameter, so that a voice can move it per sample.
template <int Tap>
inline float strataFilterStep(KZStrataFilterChannel& f, float x, const KZStrataFilterStepCoefficients& c, float g2)
{
    const float u = x + f.p;
    f.p = x;
    if constexpr (strataTapUsesHigh(Tap))
        f.h = (f.s1 * c.d - u) + f.s2;
    f.s1 = (c.a * f.s1 + c.g1 * u) - c.g1 * f.s2;
    f.s2 += g2 * f.s1;
    if constexpr (strataTapUsesSecondStage(Tap)) {
        f.b2 -= (f.b2 - f.s2 + f.l2) * c.k;
        f.l2 += c.k * f.b2;
    }
    switch (Tap) {
    case kTapLow:
        return f.s2;
    case kTapBand:
        return f.s1;
    case kTapHigh:
        return f.h;
    case kTapLow2:
        return f.l2;
    case kTapBand2:
        return f.b2;
    case kTapBandAdded:
        return 2.0f * x + f.s1;
    case kTapHighInverted:
        return 2.0f * x - f.h;
    default:
        return 2.0f * x;
    }
}

template <int Tap>
inline float strataFilterStep(KZStrataFilterChannel& f, float x, const KZStrataFilterStepCoefficients& c)
{
    return strataFilterStep<Tap>(f, x, c, c.g2);
}

// Calls run(std::integral_constant<int, tap>{}) for the voice's filter tap.
template <class Run> inline void strataWithFilterTap(int tap, Run&& run)
{
    switch (tap) {
    case kTapLow:
        return run(std::integral_constant<int, kTapLow>{});
    case kTapBand:
        return run(std::integral_constant<int, kTapBand>{});
    case kTapHigh:
        return run(std::integral_constant<int, kTapHigh>{});
    case kTapLow2:
        return run(std::integral_constant<int, kTapLow2>{});
    case kTapBand2:
        return run(std::integral_constant<int, kTapBand2>{});
    case kTapBandAdded:
        return run(std::integral_constant<int, kTapBandAdded>{});
    case kTapHighInverted:
        return run(std::integral_constant<int, kTapHighInverted>{});
    default:
        return run(std::integral_constant<int, kTapDoubleInput>{});
    }
}

// The gains of one run: ramped linearly from their values at the last tick.
struct KZStrataGainRamp {
    explicit KZStrataGainRamp(const KZStrataVoice& v)
        : left(v.gainLeft)
        , right(v.gainRight)
        , stepLeft(v.stepLeft)
        , stepRight(v.stepRight)
    { }
    // Adds one mono sample to an interleaved frame.
    void add(float* frame, float y)
    {
        left += stepLeft;
        right += stepRight;
        frame[0] += left * y;
        frame[1] += right * y;
    }
    void store(KZStrataVoice& v) const
    {
        v.gainLeft = left;
        v.gainRight = right;
    }
    float left, right, stepLeft, stepRight;
};

// The control-tick loop of a render call: the voice's update and then the
// kind's tick(v) every 32 samples, run(v, out, n) for the samples between.
template <class Tick, class Run>
inline void strataRenderTicks(KZStrataVoice& v, float* buffer, int frames, Tick tick, Run run)
{
    const int mode = v.renderMode();
    while (frames > 0) {
        if (v.countdown <= 0) {
            v.controlUpdate(mode);
            tick(v);
        }
        const int n = std::min(frames, v.countdown);
        run(v, buffer, n);
        v.countdown -= n;
        frames -= n;
        buffer += 2 * n;
    }
}
