/*
 * Adds a treble horn and a bass drum, turning at separate speeds, to a stereo block. Parameters
 * set coefficients and target speeds; every 32 frames tick() turns both rotors and derives the
 * allpass targets, the Doppler delay and the drum levels from their angles, and the frame loop in
 * process() applies these to the mono sum. prepare() has to run first, since process() returns at
 * once while the delay line is empty.
 */
#include "fx/rotary/FX_Rotary.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "fx/modulation/PhaserLaws.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// The horn's angle: -1..1, two units per revolution; the drum's: -2..2,
// four units per revolution.
constexpr float kHornBottom = -1.0f;
constexpr float kHornPeriod = 2.0f;
constexpr float kDrumBottom = -2.0f;
constexpr float kDrumPeriod = 4.0f;

// Target speeds at a speed factor of 1, in angle units per tick times the
// sample rate: the horn turns 0.85 (slow) or 7.5 (fast) times a second,
// the drum 0.71 or 3.3 times.
struct ModeSpeeds {
    float horn;
    float drum;
};
constexpr ModeSpeeds kModeSpeeds[] = {{0.0f, 0.0f}, {54.4f, 90.88f}, {480.0f, 424.32f}};
constexpr float kModeSteps = 2.9f;

// The horn sweeps its allpass coefficient over p^2 * depth + centre.
constexpr float kSweepDepth = 42000.0f;
constexpr float kSweepCentre = 6600.0f;
// The Doppler delay swings between 1 and 3 times this (0.3 to 0.9 ms).
constexpr float kDelayScaleSeconds = 0.0003f;
// Has to exceed the longest Doppler delay, 3 * 0.3 ms = 0.9 ms.
constexpr float kLineSeconds = 0.001f;
constexpr float kTailSeconds = 0.01f;

// Speed factors exp(2 (v - 0.5)), 0.37 to 2.72; accelerations over the
// same kind of span, 0.1 to 10 times the middle.
float speedFactor(float v)
{
    return std::exp(2.0f * (v - 0.5f));
}

float accelerationFactor(float v)
{
    return std::exp((v - 0.5f) * 4.6f);
}

// The crossover and tone corners, 200 Hz to 2600 Hz: 2 pi f / sr.
float cornerHertz(float v)
{
    // Serves the readout only. cornerCoefficient() holds the same curve times 2 pi (15079.6 = 2 pi
    // * 2400), so the two have to change together.
    return 2400.0f * v * v + 200.0f;
}

float cornerCoefficient(float v, float inverseSampleRate)
{
    return dsp::TwoIntegratorFilter::stableCoefficient((v * v * 15079.6455f + 1256.6371f) * inverseSampleRate);
}

} // namespace

static const FX_Registration registration("FX_Rotary", &fxCreate<FX_Rotary>);

void FX_Rotary::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(kTailSeconds * m_sampleRate);
    m_tick.reset();
    m_horn.reset();
    m_drum.reset();
    for (int channel = 0; channel < 2; ++channel) {
        m_coefficient[channel].reset();
        for (dsp::FirstOrderAllpass& stage : m_hornStages[channel])
            stage.reset();
    }
    m_crossover.reset();
    m_tone.reset();
    m_sweepDepth = kSweepDepth * m_inverseSampleRate;
    // At 48 kHz the sweep runs from 6600 / 48000 - 1 = -0.86 at angle 0 to about 0.01 at either
    // end of the range.
    m_sweepCentre = kSweepCentre * m_inverseSampleRate - 1.0f;
    m_delayScale = kDelayScaleSeconds * m_sampleRate;
    m_line.allocate(static_cast<int>(kLineSeconds * m_sampleRate));
    m_dopplerFrames = 0;
    m_dopplerFraction = 0.0f;
    applyStoredValues();
}

void FX_Rotary::setControlInput(float* keyInput)
{
    // process() writes element 1, so a pointer that is not null needs room for two floats for as
    // long as blocks are processed.
    m_key = keyInput;
}

void FX_Rotary::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    const float perTickSquared = m_inverseSampleRate * m_inverseSampleRate;
    switch (index) {
    case kMix:
        m_mix = 0.5f * value;
        break;
    case kRestart:
        m_startup = 2;
        break;
    case kSpeedMode:
        m_speedMode = static_cast<int>(kModeSteps * value);
        updateTargets();
        break;
    case kDirt:
        m_dirt = value;
        break;
    case kCrossover:
        m_crossoverCoefficient = cornerCoefficient(value, m_inverseSampleRate);
        break;
    case kWidth:
        m_width = value;
        break;
    case kHornSpeed:
        m_hornFactor = speedFactor(value);
        updateTargets();
        break;
    case kDrumSpeed:
        m_drumFactor = speedFactor(value);
        updateTargets();
        break;
    case kHornAcceleration:
        m_horn.acceleration = accelerationFactor(value) * 14000.0f * perTickSquared;
        break;
    case kDrumAcceleration:
        m_drum.acceleration = accelerationFactor(value) * 7000.0f * perTickSquared;
        break;
    case kTone:
        m_toneCoefficient = cornerCoefficient(value, m_inverseSampleRate);
        break;
    default:
        break;
    }
}

void FX_Rotary::updateTargets()
{
    // A target is the product of mode and speed factor, so all three parameters involved call
    // this. The speeds themselves are not touched here.
    const ModeSpeeds& speeds = kModeSpeeds[std::clamp(m_speedMode, static_cast<int>(kStop), static_cast<int>(kFast))];
    m_horn.target = m_hornFactor * speeds.horn * m_inverseSampleRate;
    m_drum.target = m_drumFactor * speeds.drum * m_inverseSampleRate;
}

void FX_Rotary::tick()
{
    m_horn.tick(kHornBottom, kHornPeriod);
    const float p = m_horn.angle;
    // The range spans two units, so Width 1 puts the right channel half a revolution on: p = 0.5
    // gives 1.5, which wraps to -0.5.
    const float q = dsp::wrapAngle(p + m_width, kHornBottom, kHornPeriod);
    // Held inside +-0.999: the sweep reaches 48600 / sr - 1, above 1 below
    // about 24.3 kHz, where the stages would ring up without bound.
    m_coefficient[0].setTarget(phaser::limitCoefficient(p * p * m_sweepDepth + m_sweepCentre), kTickFrames);
    // The square is 1 at both -1 and 1, so the target does not jump where the angle wraps.
    m_coefficient[1].setTarget(phaser::limitCoefficient(q * q * m_sweepDepth + m_sweepCentre), kTickFrames);

    // The horn mouth's distance follows the horn around; the delay is held
    // until the next tick.
    const float delay = (std::cos((0.5f * m_width + p) * kPi) + 2.0f) * m_delayScale;
    // At 48 kHz the delay runs from 14.4 to 43.2 frames. It is positive, so truncation is a floor;
    // the cap keeps the whole part inside the line.
    m_dopplerFrames = std::min(static_cast<int>(delay), m_line.length() - 1);
    m_dopplerFraction = delay - static_cast<float>(static_cast<int>(delay));

    m_drum.tick(kDrumBottom, kDrumPeriod);
    // The same Width is only a quarter revolution at most here, since the drum counts four units
    // per turn.
    const float right = dsp::wrapAngle(m_width + m_drum.angle, kDrumBottom, kDrumPeriod);
    // Runs from 0.7 at angle 0 to the cap of 2, reached at 1.3 on either side. The magnitude is 2
    // at both ends, so the wrap makes no step.
    m_drumLevel[0] = std::min(std::fabs(m_drum.angle) + 0.7f, 2.0f);
    m_drumLevel[1] = std::min(std::fabs(right) + 0.7f, 2.0f);
}

void FX_Rotary::coast(int count)
{
    if (count <= 0)
        return;
    // The block's length in seconds, 256 / 48000 = 0.005, capped at 0.1 for long blocks. The
    // turning is counted in ticks instead, 256 / 32 = 8.
    const float approach = std::min(static_cast<float>(count) * m_inverseSampleRate, 0.1f);
    m_horn.coast(static_cast<float>(count) / kTickFrames, approach, kHornBottom, kHornPeriod);
}

void FX_Rotary::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty())
        return;
    // The horn over half a revolution on a 0..8 scale.
    if (m_key)
        m_key[1] = std::fmod(8.0f - 8.0f * m_horn.angle, 8.0f);
    if (!beginTail(count, idle)) {
        coast(count);
        return;
    }
    if (idle)
        *idle = false;

    // Sits after the tail check, so blocks that only coast do not use up the count. A horn target
    // of 0 comes only with stop, as speedFactor() is never 0; both rotors are then placed at half
    // the Width value.
    if (m_startup > 0) {
        --m_startup;
        m_horn.speed = m_horn.target;
        m_drum.speed = m_drum.target;
        if (m_horn.target == 0.0f)
            m_horn.angle = m_drum.angle = 0.5f * m_width;
    }

    // m_mix is at most 0.5. Full Mix gives a wet gain of 0.35, or 0.2 with Dirt at 1, and a dry
    // gain of 1 - 2 * 0.25 = 0.5, so the dry signal never goes away.
    const float wet = (0.7f - 0.3f * m_dirt) * m_mix;
    const float dry = 1.0f - 2.0f * m_mix * m_mix;
    dsp::forFramesFlushing(
        count,
        [&](int i) {
            if (m_tick.due())
                tick();
            float* frame = frames + 2 * i;
            const float xL = frame[0];
            const float xR = frame[1];
            const float mono = xL + xR;
            // The crossover's states run negated: its low band, negated, is the
            // drum's signal.
            const float high = m_crossover.process(mono, m_crossoverCoefficient);
            const float drum = -m_crossover.low();
            // Clips once the band passes 0.1, whatever Dirt is, and stays within Dirt squared. At
            // 0.5 the band is multiplied by -5, clipped to +-0.5 and halved, so 0.25 is the most.
            const float dirt = std::clamp(-10.0f * m_dirt * m_crossover.band(), -m_dirt, m_dirt) * m_dirt;

            m_line.write(mono);
            const float delayed = m_line.read(m_dopplerFrames, m_dopplerFraction);
            m_line.advance();
            m_tone.process(delayed - dirt, m_toneCoefficient);
            const float horn = high - m_tone.band();

            float left = horn;
            float right = horn;
            // Both sides filter the same horn signal and differ only in the coefficient. One value
            // serves all five stages of a frame; the ramps step on afterwards.
            const float aL = m_coefficient[0].value();
            const float aR = m_coefficient[1].value();
            for (int k = 0; k < kHornStages; ++k) {
                left = m_hornStages[0][k].process(left, aL);
                right = m_hornStages[1][k].process(right, aR);
            }
            m_coefficient[0].next();
            m_coefficient[1].next();

            frame[0] = (m_drumLevel[0] * drum - left) * wet + xL * dry;
            frame[1] = (m_drumLevel[1] * drum - right) * wet + xR * dry;
        },
        [this] { flushStates(); });
}

void FX_Rotary::flushStates()
{
    // Recursive states fade towards denormal numbers in silence, which can be slow to compute
    // with. The delay line has no feedback and is left out.
    m_crossover.flush();
    m_tone.flush();
    for (auto& chain : m_hornStages) {
        for (dsp::FirstOrderAllpass& stage : chain)
            stage.state = dsp::flushTiny(stage.state);
    }
}

void FX_Rotary::getParameterName(int index, char* text, std::size_t size) const
{
    // Indexed by Parameter, so the order has to follow the enum.
    static const char* const names[FX::kParameterCount] = {
        nullptr, nullptr, nullptr, "Dirt", "Lo/Hi", "Width", "Hi Spd", "Lo Spd", "Hi Acc", "Lo Acc", "Tone"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Rotary::getParameterText(int index, char* text, std::size_t size) const
{
    static const char* const modes[] = {"Stop", "Slow", "Fast"};
    const float v = index >= 0 && index < kParameterCount ? m_value[index] : 0.0f;
    switch (index) {
    case kSpeedMode:
        kiv::copyText(text, size, modes[std::min(static_cast<int>(kModeSteps * v), static_cast<int>(kFast))]);
        break;
    case kCrossover:
    case kTone:
        kiv::formatText(text, size, "%.0f Hz", static_cast<double>(cornerHertz(v)));
        break;
    case kWidth:
        kiv::formatText(text, size, "%.0f deg", static_cast<double>(v * 180.0f));
        break;
    case kHornSpeed:
    case kDrumSpeed:
    case kHornAcceleration:
        fxSignedPercent(text, size, v);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
