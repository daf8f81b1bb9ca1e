/*
 * Filters interleaved stereo frames in place through two resonators per channel whose frequencies
 * are refreshed once per 32 frames. process() sums the input level into m_energy, and tick() turns
 * that sum, the LFO phase and the vowel setting into one table position. formantsAt() interpolates
 * the position into two frequencies, which both channels share as m_w1 and m_w2 until the next
 * tick. The setters scale by the sample rate, so prepare() has to come before they give usable
 * values.
 */
#include "fx/filter/FX_TalkBox.h"

#include "dsp/Denormal.h"
#include "dsp/RateLaw.h"
#include "fx/FXText.h"
#include "parameters/kzValueDisplay.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

static const FX_Registration registration("FX_TalkBox", &fxCreate<FX_TalkBox>);

const float FX_TalkBox::kFormants[kVowelRows + 1][2] = {
    {300, 900},
    {350, 800},
    {410, 800},
    {540, 850},
    {700, 940},
    {780, 1090},
    {880, 1400},
    {650, 1700},
    {550, 1750},
    {410, 2020},
    {300, 2450},
    {300, 2020},
    {360, 1760},
    {440, 1350},
    {520, 1030},
    {550, 880},
    {450, 680},
    {300, 770},
    {300, 900},
};

namespace {

const char* const kNames[FX::kParameterCount] = {
    nullptr, nullptr, nullptr, nullptr, "Vowel", "Env Mod", "Env Att", "Env Rel"};
const char* const kVowelNames[] = {"OO", "OU", "AH", "AA", "EH", "EE", "ER", "UH", "OH"};
constexpr int kVowelNameCount = static_cast<int>(sizeof kVowelNames / sizeof kVowelNames[0]);

constexpr float kTwoPi = 6.2831853f;
// The resonators' damping.
constexpr float kDamping = 0.07f;

// The cube keeps the sign and flattens the middle: 0.5 gives 0, 0.75 gives about 1.56 rows, and
// the ends give -12.5 and 12.5.
float cubicDepth(float v)
{
    const float d = v - 0.5f;
    return 100.0f * d * d * d;
}

} // namespace

void FX_TalkBox::formantsAt(float position, float& first, float& second)
{
    // Wrapped without a loop: a huge or non-finite position must not hang.
    double p = static_cast<double>(position);
    p -= kVowelRows * std::floor(p / kVowelRows);
    // Infinity turns into NaN above, and a tiny negative position rounds up to exactly 18; both
    // fail this test and become 0, so row + 1 stays inside the table. Position 18.5 wraps to 0.5
    // and gives 325 and 850 Hz.
    if (!(p >= 0.0 && p < kVowelRows))
        p = 0.0;
    const int row = static_cast<int>(p);
    const float fraction = static_cast<float>(p - row);
    const float* a = kFormants[row];
    const float* b = kFormants[row + 1];
    first = a[0] + (b[0] - a[0]) * fraction;
    second = a[1] + (b[1] - a[1]) * fraction;
}

void FX_TalkBox::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_radiansPerHertz = kTwoPi * m_inverseSampleRate;
    m_tempo.setSampleRate(m_sampleRate);
    m_tick = 1;
    m_phase = 0.0f;
    m_envelope = 0.0f;
    m_energy = 0.0f;
    for (Channel& channel : m_channel)
        channel = Channel();
    // Comes last because the rate, attack and release laws use m_radiansPerHertz, set above.
    applyStoredValues();
}

void FX_TalkBox::setTempo(float bpm, float beatsPerSample)
{
    m_tempo.setTempo(bpm, beatsPerSample);
}

void FX_TalkBox::setRate()
{
    m_sync = m_value[kSync] > 0.5f;
    m_twiceSyncFactor = 2.0f * syncFactor(m_value[kRate]);
    // Per tick of 32 frames this adds up to about 1.96 f per second, so the phase range of 2 takes
    // about 1.02 s at 1 Hz.
    m_increment = 10.0f * dsp::modulationRate(m_value[kRate]) * m_radiansPerHertz;
}

void FX_TalkBox::setParameter(int index, float value)
{
    // The base call comes first: setRate() reads the sync and rate values back from m_value.
    FX::setParameter(index, value);
    const float w = 1.0f - value;
    switch (index) {
    case kSync:
    case kRate:
        setRate();
        break;
    case kMix:
        m_mix = value;
        break;
    case kDepth:
        m_lfoDepth = cubicDepth(value);
        break;
    case kVowel:
        m_vowel = 16.0f * value;
        break;
    case kEnvMod:
        m_envDepth = cubicDepth(value);
        break;
    case kEnvAttack:
        // Applied once per tick, so the time constant runs from about 40 ms at value 0 to about
        // 5.1 s at value 1, whatever the sample rate.
        m_attack = 1.0f - std::exp((-1.0f - 125.0f * w * w) * m_radiansPerHertz);
        break;
    case kEnvRelease:
        m_release = 1.0f - std::exp((-1.0f - 125.0f * w * w) * m_radiansPerHertz);
        break;
    default:
        break;
    }
}

void FX_TalkBox::tick()
{
    m_envelope += (m_energy - m_envelope) * (m_energy > m_envelope ? m_attack : m_release);
    if (!std::isfinite(m_envelope))
        m_envelope = 0.0f;
    m_energy = 0.0f;
    m_phase += m_increment;
    // Only the absolute phase is used, and it is 1 on both sides of this jump, so the triangle it
    // forms has no step.
    if (m_phase > 1.0f)
        m_phase -= 2.0f;
    // log(0.1) is about -2.3, so silence adds almost nothing to the position, whatever the
    // envelope depth.
    const float position =
        std::fabs(m_phase) * m_lfoDepth + m_vowel + (std::log(m_envelope + 0.1f) + 2.3f) * m_envDepth;
    float f1, f2;
    formantsAt(position, f1, f2);
    m_w1 = f1 * m_radiansPerHertz;
    m_w2 = f2 * m_radiansPerHertz;
}

void FX_TalkBox::process(float* frames, int count, double songPosition, bool* idle)
{
    if (!beginTail(count, idle)) {
        m_energy = 0.0f;
        return;
    }
    if (idle)
        *idle = false;
    if (m_sync) {
        // While synced, this replaces the increment from setRate() in each block, and the phase is
        // set anew from the song position, so the LFO follows jumps in the song.
        m_increment = m_twiceSyncFactor * kTickFrames * m_tempo.beatsPerSample();
        const double cycles = songPosition * static_cast<double>(m_twiceSyncFactor);
        if (std::isfinite(cycles))
            m_phase = static_cast<float>(std::fmod(cycles, 2.0)) - 0.5f;
    }
    const float wet = 0.5f * m_mix;
    const float dry = 1.0f - m_mix * m_mix;
    for (int i = 0; i < count; ++i) {
        if (--m_tick <= 0) {
            m_tick = kTickFrames;
            tick();
        }
        float* frame = frames + 2 * i;
        // Taken before the channel loop overwrites the frame, so the envelope follows the dry
        // input.
        const float sum = frame[0] + frame[1];
        for (int c = 0; c < 2; ++c) {
            Resonator& r1 = m_channel[c].first;
            Resonator& r2 = m_channel[c].second;
            const float x = frame[c];
            r1.lp += m_w1 * r1.bp;
            r1.bp -= m_w1 * (kDamping * r1.bp - x + r1.lp);
            r2.lp += m_w2 * r2.bp;
            // This is the negated highpass of the second resonator, so the output below adds the
            // first one's lowpass to the second one's highpass. It must be taken before r2.bp
            // changes.
            const float h = kDamping * r2.bp - x + r2.lp;
            r2.bp -= m_w2 * h;
            frame[c] = (r1.lp - h) * wet + x * dry;
        }
        m_energy += std::fabs(sum);
    }
    for (Channel& channel : m_channel) {
        for (float* state : {&channel.first.lp, &channel.first.bp, &channel.second.lp, &channel.second.bp})
            *state = dsp::flushTiny(*state);
    }
}

void FX_TalkBox::getParameterName(int index, char* text, std::size_t size) const
{
    if (!fxTableName(kNames, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_TalkBox::getParameterText(int index, char* text, std::size_t size) const
{
    // An index out of range reads slot 0 here, but the default case still passes the original
    // index on.
    const float v = m_value[index >= 0 && index < kParameterCount ? index : 0];
    switch (index) {
    case kRate:
        if (m_sync)
            formatSyncDivision(text, size, v);
        else
            kiv::formatText(text, size, "%.2f Hz", static_cast<double>(dsp::modulationRate(v)));
        break;
    case kDepth:
    case kEnvMod:
        fxSignedPercent(text, size, v);
        break;
    case kVowel: {
        // The factor 8.9 gives the last name a share of the range: 0.5 gives 4, "EH", and 1.0
        // gives 8, "OH".
        const float n = 8.9f * v;
        kiv::copyText(text, size, kVowelNames[n > 0.0f ? std::min(static_cast<int>(n), kVowelNameCount - 1) : 0]);
        break;
    }
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
