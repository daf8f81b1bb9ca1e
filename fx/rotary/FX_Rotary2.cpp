/*
 * Sends the mono sum through a drive stage, a tone filter and a crossover, then gives the horn
 * band two moving delay taps and the bass band a turning level per side. process() fixes the
 * levels of the block, tick() turns the rotors every 16 frames and sets new tap delays and gains
 * from the angles, and renderFrame() computes one frame from them. prepare() has to come first, as
 * process() does nothing while the line is empty. With a horn target of 0, park() also draws both
 * rotors to their rest angles.
 */
#include "fx/rotary/FX_Rotary2.h"

#include "dsp/BitClip.h"
#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// The horn's measured level over one revolution, one entry per angle unit;
// the last repeats the first so that interpolation wraps.
constexpr float kHornLevels[FX_Rotary2::kHornSteps + 1] = {0.31f, 0.28f, 0.32f, 0.13f, 0.05f, 0.24f, 0.5f, 0.77f, 0.97f,
    0.67f, 0.33f, 0.28f, 0.21f, 0.28f, 0.16f, 0.38f, 0.31f};
// The second mouth faces three table steps further round.
constexpr int kSecondMouth = 3;

// Speed modes by trunc(4.9 v): slow, slow, stop, fast, fast.
constexpr FX_Rotary2::SpeedMode kModes[] = {
    FX_Rotary2::kSlow, FX_Rotary2::kSlow, FX_Rotary2::kStop, FX_Rotary2::kFast, FX_Rotary2::kFast};
constexpr float kModeSteps = 4.9f;
// Indexed by SpeedMode, not by the step of the parameter; kModeSpeeds below uses the same order.
constexpr const char* kModeNames[] = {"Slow", "Stop", "Fast"};
// Above this Rate value the horn is fast and the frequency modulation deep.
constexpr float kFastValue = 0.61f;
constexpr float kShallowDepth = 0.85f;

// Target speeds per tick times the sample rate, scale * s + base for the
// mode's speed value s. At s = 0.5 the horn turns 0.85 (slow) or 6.52
// (fast) times a second, the drum 1.42 or 5.77 times.
struct ModeSpeeds {
    // The bases of slow and fast are above 0, so a speed value of 0 still turns the rotors and
    // only stop gives a target of 0.
    float hornScale, hornBase, drumScale, drumBase;
};
constexpr ModeSpeeds kModeSpeeds[] = {
    {326.4f, 54.4f, 34.08f, 5.68f}, // slow
    {0.0f, 0.0f, 0.0f, 0.0f}, // stop
    {2503.68f, 417.28f, 138.48f, 23.08f}, // fast
};

// The two use different angle units: 22000 / 16 = 1375 for the horn compares with 300 for the drum
// in revolutions.
constexpr float kHornAcceleration = 22000.0f;
constexpr float kDrumAcceleration = 300.0f;
constexpr float kLineSeconds = 0.05f;
constexpr float kTailSeconds = 0.01f;
// This and the next are 2 pi f, not hertz: about 3183 Hz and 191 Hz.
constexpr float kToneCorner = 20000.0f;
constexpr float kSmoothCorner = 1200.0f;
// The horn band's resonator loses stability once its coefficient nears 1.47
// (at the least damping); Crossover 1 asks for 24045 / sr, which only
// sample rates below 22.05 kHz push near it.
constexpr float kMaxHornCoefficient = 1.2f;

float unitCoefficient(float c)
{
    // At 1 a one-pole state lands on its input in a single frame; anything larger would overshoot.
    return c < 1.0f ? c : 1.0f;
}

// The drum's level follows a triangle over its revolution.
float triangle(float x)
{
    return x <= 0.5f ? x : 1.0f - x;
}

float hornLevel(int index, float fraction)
{
    // The index may be 15 at most, as the entry after it is read too. Index 7 with fraction 0.5
    // gives (0.77 + 0.97) / 2 = 0.87.
    return kHornLevels[index] + (kHornLevels[index + 1] - kHornLevels[index]) * fraction;
}

} // namespace

static const FX_Registration registration("FX_Rotary2", &fxCreate<FX_Rotary2>);

void FX_Rotary2::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(kTailSeconds * m_sampleRate);
    m_tick.reset();
    m_horn.reset();
    m_drum.reset();
    for (int side = 0; side < 2; ++side) {
        m_taps[side].reset();
        m_tapGain[side].reset();
        m_drumLevel[side] = 0.0f;
        m_hornBand[side] = 0.0f;
    }
    m_driveState = 0.0f;
    m_tone.reset();
    m_toneSmooth.reset();
    m_drumBand.reset();
    const float perTickSquared = m_inverseSampleRate * m_inverseSampleRate;
    m_horn.acceleration = kHornAcceleration * perTickSquared;
    m_drum.acceleration = kDrumAcceleration * perTickSquared;
    m_baseDelay = 0.0004f * m_sampleRate + 1.0f;
    m_toneCoefficient = dsp::TwoIntegratorFilter::stableCoefficient(kToneCorner * m_inverseSampleRate);
    m_smoothCoefficient = unitCoefficient(kSmoothCorner * m_inverseSampleRate);
    m_line.allocate(static_cast<int>(kLineSeconds * m_sampleRate));
    applyStoredValues();
    // Needs the m_depth set just above. Starting at the value tick() aims for avoids a slow glide
    // at the start: at 0.001 per tick that takes 16000 frames for about two thirds of the way. The
    // condition has to match the one in tick().
    m_smoothedDepth = m_value[kSpeedMode] <= kFastValue ? m_depth * kShallowDepth : m_depth;
    m_dry.reset(1.0f - m_mix);
}

void FX_Rotary2::setControlInput(float* keyInput)
{
    m_key = keyInput;
}

void FX_Rotary2::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        updateLevel();
        break;
    case kRestart:
        m_startup = 2;
        break;
    case kSpeedMode:
        m_speedMode = kModes[std::min(static_cast<int>(kModeSteps * value), 4)];
        updateTargets();
        break;
    case kDrive:
        m_drive = value;
        m_driveCoefficient = unitCoefficient((5000.0f * value * value + 3160.0f) * m_inverseSampleRate);
        break;
    case kBalance:
        // Stays within 0.05 to 0.95, so neither the horn nor the drum is ever balanced out
        // entirely.
        m_balance = 0.9f * value + 0.05f;
        break;
    case kWidth:
        // renderFrame() scales the difference between the sides by 1 - 2 * this, which is 1.3 *
        // Width: 0 makes the wet signal mono, about 0.77 leaves it as it is and 1 widens it by
        // 1.3.
        m_widthFactor = 0.5f - 0.65f * value;
        break;
    case kFrequencyModulation:
        m_depth = 0.00136f * m_sampleRate * value;
        break;
    case kFastSpeed:
        m_fastFactor = value;
        updateTargets();
        break;
    case kSlowSpeed:
        m_slowFactor = value;
        updateTargets();
        break;
    case kCrossover:
        m_crossoverCoefficient = std::min(std::exp(1.386f * value + 8.7f) * m_inverseSampleRate, kMaxHornCoefficient);
        break;
    case kHornResonance:
        m_hornDamping = 0.6f - 0.35f * value;
        break;
    case kBoost:
        m_boost = value;
        updateLevel();
        break;
    default:
        break;
    }
}

void FX_Rotary2::updateTargets()
{
    const ModeSpeeds& speeds = kModeSpeeds[m_speedMode];
    const float s = m_speedMode == kFast ? m_fastFactor : m_slowFactor;
    m_horn.target = (speeds.hornScale * s + speeds.hornBase) * m_inverseSampleRate;
    m_drum.target = (speeds.drumScale * s + speeds.drumBase) * m_inverseSampleRate;
}

void FX_Rotary2::updateLevel()
{
    // The Mix part rises fast and then flattens: 0.5 already gives 0.75 of the full level. Boost
    // moves the full level from 1.5 to 4.
    m_level = (2.5f * m_boost + 1.5f) * (2.0f - m_mix) * m_mix;
}

void FX_Rotary2::tick()
{
    const float depthTarget = m_value[kSpeedMode] <= kFastValue ? m_depth * kShallowDepth : m_depth;
    m_smoothedDepth += (depthTarget - m_smoothedDepth) * 0.001f;

    m_horn.tick(0.0f, static_cast<float>(kHornSteps));
    // The clamp keeps the table reads in range should the angle ever sit exactly on 16.
    const int i = std::clamp(static_cast<int>(m_horn.angle), 0, kHornSteps - 1);
    const float f = m_horn.angle - static_cast<float>(i);
    const float levelA = hornLevel(i, f);
    const float levelB = hornLevel((i + kSecondMouth) % kHornSteps, f);
    m_tapGain[0].setTarget((1.5f * levelA + 0.2f) * m_hornLevel, kTickFrames);
    m_tapGain[1].setTarget((1.5f * levelB + 0.2f) * m_hornLevel, kTickFrames);
    const int write = m_line.writeIndex();
    const int length = m_line.length();
    m_taps[0].glide(levelA * m_smoothedDepth + m_baseDelay, write, length, kTickFrames);
    // The second mouth's longer base delay keeps the taps apart even with no modulation. At 48 kHz
    // the longest delay is below 90 frames, in a line of 2400.
    m_taps[1].glide(levelB * m_smoothedDepth + 1.25f * m_baseDelay, write, length, kTickFrames);

    m_drum.tick(0.0f, 1.0f);
    const float e = m_level * (1.0f - m_balance);
    const float p = m_drum.angle;
    // A third of a revolution on, wrapped into 0..1: 0.8 becomes 0.13.
    const float opposite = p > 0.67f ? p - 0.67f : p + 0.33f;
    m_drumLevel[1] = e * triangle(p) * 0.7f + 0.05f;
    m_drumLevel[0] = e * triangle(opposite) * 0.7f + 0.05f;
}

void FX_Rotary2::park(int count)
{
    // The horn comes to rest at 2.2, going forward through the wrap from
    // wherever it stopped beyond 2.3.
    const float r = std::min(static_cast<float>(count) * m_inverseSampleRate, 0.1f);
    // The approach covers only a share of the remaining way, so aiming at exactly 16 would never
    // cross the wrap. Aiming at 16.1 does, and from there the next blocks head for 2.2.
    const float hornTarget = m_horn.angle > 2.3f ? static_cast<float>(kHornSteps) + 0.1f : kHornRest;
    m_horn.angle = dsp::wrapAngle(m_horn.angle + (hornTarget - m_horn.angle) * r, 0.0f, kHornSteps);
    // Moves straight to its rest without wrapping. At 0.33 the two triangles read 0.33 and 0.34,
    // so both sides get nearly the same bass.
    m_drum.angle += (kDrumRest - m_drum.angle) * r;
}

void FX_Rotary2::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty())
        return;
    if (m_key)
        m_key[1] = std::fmod(static_cast<float>(kHornSteps) - m_horn.angle, 8.0f);
    if (!beginTail(count, idle)) {
        if (count > 0) {
            const float approach = std::min(static_cast<float>(count) * m_inverseSampleRate, 0.1f);
            m_horn.coast(static_cast<float>(count) / kTickFrames, approach, 0.0f, kHornSteps);
        }
        return;
    }
    if (idle)
        *idle = false;

    const float dryTarget = 1.0f - m_mix;
    m_dry.beginBlock(dryTarget, count);
    // tick() and renderFrame() both read this, so it has to be set before the frame loop.
    m_hornLevel = m_balance * 0.333f * m_level;
    if (m_startup > 0) {
        --m_startup;
        m_horn.speed = m_horn.target;
        m_drum.speed = m_drum.target;
        if (m_horn.target == 0.0f) {
            m_horn.angle = kHornRest;
            m_drum.angle = kDrumRest;
        }
    }
    // Tests the target, not the speed, so the pull towards rest begins as soon as stop is chosen.
    if (m_horn.target == 0.0f)
        park(count);

    dsp::forFramesFlushing(
        count,
        [&](int i) {
            if (m_tick.due())
                tick();
            float* frame = frames + 2 * i;
            // The right sample is passed by value as well as by reference, so writing outR cannot
            // disturb the input.
            frame[0] = renderFrame(frame[0], frame[1], frame[1]);
        },
        [this] { flushStates(); });
    m_dry.endBlock(dryTarget);
}

float FX_Rotary2::renderFrame(float xL, float xR, float& outR)
{
    const float x = 2.0f * (xL + xR);
    const float driven = dsp::clipToTwo(x * 8.0f * m_drive);
    // The cubic has slope 1 - d * d / 4, which is 0 at the clip limit of 2, so the curve meets the
    // clipping without a corner, at 2 - 8 / 12 = 1.33. The one-pole follows the curve minus the
    // clean signal.
    m_driveState += (driven - driven * driven * driven / 12.0f - x - x * m_boost - m_driveState) * m_driveCoefficient;
    const float shaped = m_driveState - x * m_boost;

    // The tone filter's states run negated: its low band, negated, and that
    // smoothed once more.
    m_tone.process(shaped * (2.0f - m_drive) * m_drive + x, m_toneCoefficient);
    const float low = -m_tone.low();
    // Adding the smoothed copy lifts the lowest frequencies to about twice their level and leaves
    // the higher ones nearly unchanged.
    const float z = m_toneSmooth.process(low, m_smoothCoefficient) + low;

    const float high = m_drumBand.process(z, 0.33f * m_crossoverCoefficient);
    const float drum = m_drumBand.low();
    const float c = m_crossoverCoefficient;
    // The band is updated from the old low value, and the low from the new band. Keep this order:
    // using old values for both would feed energy into the resonator.
    m_hornBand[0] -= c * (high + m_hornBand[1] + m_hornDamping * m_hornBand[0]);
    m_hornBand[1] += c * m_hornBand[0];
    const float horn = m_hornBand[0];

    m_line.push(horn);
    const float* line = m_line.data();
    const int length = m_line.length();
    const float a = m_taps[0].read(line, length);
    m_taps[0].advance(length);
    const float b = m_taps[1].read(line, length);
    m_taps[1].advance(length);

    // Each side also hears the other mouth, at a level that does not follow the angle.
    const float cross = 0.4f * m_hornLevel;
    const float left = (horn + a) * m_tapGain[0].value() + drum * m_drumLevel[0] + b * cross;
    const float right = (horn + b) * m_tapGain[1].value() + drum * m_drumLevel[1] + a * cross;
    const float spread = (right - left) * m_widthFactor;
    const float dry = m_dry.value();
    m_dry.advance();
    m_tapGain[0].next();
    m_tapGain[1].next();
    outR = xR * dry + right - spread;
    return xL * dry + left + spread;
}

void FX_Rotary2::flushStates()
{
    // Each recursive state of renderFrame() belongs in this list; a new one has to be added here.
    m_driveState = dsp::flushTiny(m_driveState);
    m_tone.flush();
    m_toneSmooth.flush();
    m_drumBand.flush();
    for (float& state : m_hornBand)
        state = dsp::flushTiny(state);
}

void FX_Rotary2::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {nullptr, nullptr, nullptr, "Drive", "Lo/Hi Mix", "Width",
        "Freq Mod", "Fast Spd", "Slow Spd", "Crossover", "Horn Reso", "Boost"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Rotary2::getParameterText(int index, char* text, std::size_t size) const
{
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kSpeedMode:
        // Two lookups: 0.5 gives step 2, which kModes turns into kStop and the name table into
        // "Stop".
        kiv::copyText(text, size, kModeNames[kModes[std::min(static_cast<int>(kModeSteps * v), 4)]]);
        break;
    case kFrequencyModulation:
        kiv::formatText(text, size, "%.2f ms", static_cast<double>(2.0f * v));
        break;
    case kFastSpeed:
    case kSlowSpeed:
        kiv::formatText(text, size, "%+.0f %%", fxWholeNumber(static_cast<double>((v - 0.5f) * 100.0f)));
        break;
    case kCrossover:
        // 1.386 is close to ln 4, so the readout spans two octaves, about 400 to 1600 Hz, as does
        // the coefficient below its cap.
        kiv::formatText(text, size, "%.0f Hz", static_cast<double>(std::exp(1.386f * v + 5.992f)));
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
