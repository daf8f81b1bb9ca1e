/*
 * Fades a stereo signal between an open and a closed gain according to its peak level. The setters
 * turn values from 0 to 1 into gains and per-frame coefficients; process feeds one detector from
 * both channels, refills or runs down a hold counter, and glides a single gain that both channels
 * share. Gain, hold and detector carry over between blocks, and prepare has to come before process
 * because the coefficients depend on the rate.
 */
#include "fx/dynamics/FX_Gate.h"

#include "fx/FXText.h"
#include "fx/FxDecibelText.h"
#include "fx/FxParameterHelpers.h"

#include <cmath>

static const FX_Registration registration("FX_Gate", &fxCreate<FX_Gate>);

namespace {

const char* const kNames[FX::kParameterCount] = {"Output", nullptr, "Thresh", "Range", "Attack", "Release"};

// Between this share of the threshold and the threshold the hold time stands still.
constexpr float kCloseShare = 0.7f;
// The closed gain never reaches 0, so the gain's approach to it stays in
// normal numbers.
constexpr float kClosedFloor = 1e-10f;

} // namespace

void FX_Gate::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.1f * m_sampleRate);
    m_holdLength = static_cast<int>(0.05f * m_sampleRate);
    m_envelope.reset();
    m_gain = 0.0f;
    m_hold = 0;
    // Comes last, since the attack and release coefficients need the new rate.
    applyStoredValues();
}

void FX_Gate::setClosedGain()
{
    // o - o * range + 1e-10 with the floor added last: added to o first it
    // would vanish in the rounding and Range 1 would close to exactly 0.
    m_closed = m_open * (1.0f - fxparam::unitValue(m_value[kRange])) + kClosedFloor;
}

void FX_Gate::setParameter(int index, float value)
{
    // The base call goes first: setClosedGain reads the Range from m_value, not from v.
    FX::setParameter(index, value);
    const float v = fxparam::unitValue(value);
    switch (index) {
    case kOutput:
        // Gives 0.1 at 0, 1 at 0.5 and about 10 at 1. The closed gain is a share of this one, so
        // it has to follow.
        m_open = std::exp(4.6f * v - 2.3f);
        setClosedGain();
        break;
    case kThresh:
        m_threshold = std::exp(4.6f * v - 4.6f);
        break;
    case kRange:
        setClosedGain();
        break;
    case kAttack:
        // The inner exponential is a speed per second, about 2981 at 0 and 2.7 at 1; the outer one
        // turns it into the share of the remaining distance covered per frame.
        m_attack = 1.0f - std::exp(-std::exp(8.0f - 7.0f * v) * m_inverseSampleRate);
        break;
    case kRelease:
        m_release = 1.0f - std::exp(-std::exp(7.0f - 8.0f * v) * m_inverseSampleRate);
        m_decay = 1.0f - 0.2f * m_release;
        break;
    default:
        break;
    }
}

void FX_Gate::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle)) {
        m_envelope.reset();
        return;
    }
    if (idle)
        *idle = false;
    const float opensAbove = m_threshold;
    const float closesBelow = kCloseShare * m_threshold;
    float g = m_gain;
    int hold = m_hold;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float e = m_envelope.process(dsp::stereoPeak(frame[0], frame[1]), m_decay);
        // With a threshold of 0.5, a detector level above 0.5 refills the hold and one below 0.35
        // uses it up frame by frame.
        if (e > opensAbove)
            hold = m_holdLength;
        else if (e < closesBelow && hold > 0)
            --hold;
        if (hold > 0)
            g += (m_open - g) * m_attack;
        else
            g += (m_closed - g) * m_release;
        frame[0] *= g;
        frame[1] *= g;
    }
    m_gain = g;
    m_hold = hold;
    m_envelope.flush();
}

void FX_Gate::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Gate::getParameterText(int index, char* text, std::size_t size) const
{
    const double v = static_cast<double>(m_value[index >= 0 && index < kParameterCount ? index : 0]);
    switch (index) {
    case kOutput:
        fxSignedDecibels(text, size, 40.0 * v - 20.0);
        break;
    case kThresh:
        fxSignedDecibels(text, size, 40.0 * v - 40.0);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
