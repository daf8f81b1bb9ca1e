/*
 * Evaluates one modulation slot for one control tick, reading its sources through pointers and
 * changing its destination in place. Operators with their own way of reaching the destination
 * finish first; the rest are tried as plain formulas, then as operators that run over time, and
 * share the final add of output times depth. Output and state are worked on by reference, so both
 * carry over to the next tick, where ramps, lags and holds continue from them. An extra run within
 * a tick therefore moves a timed slot on.
 */
#include "engine/voice/KZStrataModSlot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kHoldFloor = 1e-10f;

// The operators that combine the source a with P (the quantisers with their
// step S) into the output y; false for the others.
inline bool combine(int op, float a, float p, float s, float& y)
{
    switch (op) {
    case kModOpAdd:
        y = a + p;
        return true;
    case kModOpMultiply:
        y = a * p;
        return true;
    case kModOpDrive:
        y = std::clamp(a * p, -1.0f, 1.0f);
        return true;
    case kModOpClipPlus:
        y = std::min(a, p);
        return true;
    case kModOpClipMinus:
        y = std::max(a, p);
        return true;
    case kModOpRectPlus:
        y = a > p ? 2.0f * p - a : a;
        return true;
    case kModOpRectMinus:
        y = a < p ? 2.0f * p - a : a;
        return true;
    // The cubic leaves -1, 0 and 1 where they are for every P and bends what lies between; P of 0
    // gives a back.
    case kModOpCurve:
        y = (p * a * a - p + 1.0f) * a;
        return true;
    case kModOpSine:
        y = std::sin(a * p);
        return true;
    case kModOpExp:
        y = std::exp(a * p);
        return true;
    // The threshold is about exp(-10), so the result meets the floor of -10 without a jump and the
    // logarithm never sees 0 or less.
    case kModOpLog:
        y = a + p > 0.0000454f ? std::log(a + p) : -10.0f;
        return true;
    case kModOpSwitch:
        y = a > p ? 1.0f : 0.0f;
        return true;
    // Rounds to the nearest step, where the next operator takes the middle of one: a of 0.3, P of
    // 4 and S of 0.25 give 0.25 here and 0.375 there.
    case kModOpQuant1:
        y = std::floor(a * p + 0.5f) * s;
        return true;
    case kModOpQuant2:
        y = (std::floor(a * p) + 0.5f) * s;
        return true;
    case kModOpCrossfade:
        y = -8.0f * (a - p) * (a - p);
        return true;
    case kModOpClipPlusNegative:
        y = std::min(a - p, 0.0f);
        return true;
    case kModOpClipMinusPositive:
        y = std::max(a - p, 0.0f);
        return true;
    default:
        return false;
    }
}

// The operators that run over time on their state S.
inline void runTimed(int op, float a, float p, float& y, float& s)
{
    switch (op) {
    // S counts down by P and gains 1 when it falls below 0, which is when a is taken; P of 0.25
    // samples every fourth tick.
    case kModOpSampleHold:
        s -= p;
        if (s < 0.0f) {
            s += 1.0f;
            y = a;
        }
        break;
    case kModOpSineAmp:
        y = std::sin(s) * a;
        s = std::fmod(s + p, kTwoPi);
        break;
    case kModOpSineFreq:
        y = std::sin(s);
        s = std::fmod(s + std::pow(10.0f, a) * p, kTwoPi);
        break;
    case kModOpLinRamp:
        if (s < 1.0f) {
            y = s * a;
            s += p;
        } else {
            y = a;
        }
        break;
    case kModOpDelayRamp:
        if (s < 1.0f) {
            // Up to the halfway point y is not written and keeps what it had; from there the
            // factor climbs from 0 to 1.
            if (s > 0.5f)
                y = (2.0f * s - 1.0f) * a;
            s += p;
        } else {
            y = a;
        }
        break;
    case kModOpExpRamp:
        s += (1.0f - s) * p;
        y = s * a;
        break;
    case kModOpLogRamp:
        if (s < 1.0f) {
            y = s * a;
            s *= p;
        } else {
            y = a;
        }
        break;
    case kModOpTriEnv:
        if (s < 1.0f) {
            y = 2.0f * a * (s < 0.5f ? s : 1.0f - s);
            s += p;
        }
        break;
    case kModOpGateEnv:
        if (s < 1.0f) {
            y = a;
            s += p;
        } else {
            y = 0.0f;
        }
        break;
    case kModOpLogLag:
        y += (a - y) * p;
        break;
    case kModOpLinLag:
        y = y < a ? std::min(y + p, a) : std::max(y - p, a);
        break;
    case kModOpPeakHold:
        if (a > y)
            y = a;
        else
            y += (kHoldFloor - y) * p;
        break;
    case kModOpDiffHold:
        // Adds the change of a since the last tick, kept in S, to an output that decays by the
        // fraction P.
        y += (kHoldFloor - y) * p + a - s;
        s = a;
        break;
    case kModOpLinRampReversed:
        if (s < 1.0f) {
            y = a - s * a;
            s += p;
        } else {
            y = 0.0f;
        }
        break;
    case kModOpDelayRampReversed:
        if (s < 1.0f) {
            y = s > 0.5f ? (2.0f - 2.0f * s) * a : a;
            s += p;
        } else {
            y = 0.0f;
        }
        break;
    case kModOpExpRampReversed:
        s += (1.0f - s) * p;
        y = a - s * a;
        break;
    case kModOpLogRampReversed:
        if (s < 1.0f) {
            y = a - s * a;
            s *= p;
        }
        break;
    case kModOpTriEnvReversed:
        if (s < 1.0f) {
            y = 2.0f * a * std::fabs(s - 0.5f);
            s += p;
        } else {
            y = a;
        }
        break;
    case kModOpGateEnvReversed:
        if (s < 1.0f) {
            y = 0.0f;
            s += p;
        } else {
            y = a;
        }
        break;
    default:
        // Unknown operators keep their output and still add it.
        break;
    }
}

} // namespace

void evalModSlot(KZStrataModSlot& slot, dsp::Random15& random)
{
    const float a = *slot.sourceA;
    const float p = slot.parameter;
    float& y = slot.output;
    float& s = slot.state;

    // The operators that act on their destination their own way.
    switch (slot.op) {
    case kModOpStandard:
        y = a * (p + *slot.sourceB * slot.depth);
        *slot.destination += y;
        return;
    case kModOpAmplitude:
        y = a * (p + *slot.sourceB * slot.depth);
        *slot.destination *= y + 1.0f;
        return;
    case kModOpAmplitudeUnipolar:
        y = p * (2.0f * a - 1.0f);
        *slot.destination *= y + 1.0f;
        return;
    case kModOpDrift:
        // The step is the distance to the target S plus 1, times P, so a positive P crosses the
        // target instead of creeping up to it, and the crossing draws a new one. From 0 towards
        // 0.5 with P of 0.1 the step is 0.15.
        if (y < s) {
            y += (s - y + 1.0f) * p;
            if (y > s)
                s = random.bipolar();
        } else {
            y -= (y - s + 1.0f) * p;
            if (y < s)
                s = random.bipolar();
        }
        *slot.destination += a * slot.depth * y;
        return;
    default:
        break;
    }
    if (!combine(slot.op, a, p, s, y))
        runTimed(slot.op, a, p, y, s);
    *slot.destination += y * slot.depth;
}
