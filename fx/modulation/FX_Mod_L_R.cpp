/*
 * Multiplies the right input by something derived from the left and adds the mono result to both
 * outputs. process picks a per-frame lambda by mode and hands it to run, which does the mixing;
 * one float, carried between blocks in m_envelope, serves each mode as its memory. The vocoder
 * also keeps its state in m_blocks, where vocoderBands passes signals down from band to band and
 * picks the synthesis up in the opposite direction. Coefficients come from setParameter and depend
 * on the sample rate, so prepare reapplies the stored values.
 */
#include "fx/modulation/FX_Mod_L_R.h"

#include "dsp/Denormal.h"
#include "fx/FXText.h"
#include "fx/FxParameterHelpers.h"
#include "kiv/Text.h"

#include <cmath>

namespace {

// The vocoder's band coefficient 32000 / sr. Each band's resonators stay
// stable well past 1, but their gains multiply down the tree of octaves:
// from c = 1 (32 kHz) the output grows fast and at 22.05 kHz (1.45) it runs
// away to 1e8. Below 32 kHz the bands keep the shape they have there.
constexpr float kBandCoefficient = 32000.0f;
constexpr float kMaxBandCoefficient = 1.0f;
constexpr float kRelease = 0.1f; // envelopes fall ten times slower than they rise
// Seven bits, one for each step from a band to the next, which makes a cycle of 128 frames.
constexpr int kCounterWrap = 127;

} // namespace

static const FX_Registration registration("FX_Mod_L_R", &fxCreate<FX_Mod_L_R>);

void FX_Mod_L_R::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    m_tailLength = static_cast<std::int32_t>(0.5f * m_sampleRate);
    m_counter = 0;
    m_envelope = 0.0f;
    // Matches no mode, so the first block after prepare takes the mode-change branch in process.
    m_lastMode = -1;
    const float c = kBandCoefficient * m_inverseSampleRate;
    m_c = c < kMaxBandCoefficient ? c : kMaxBandCoefficient;
    clearBands();
    applyStoredValues();
}

void FX_Mod_L_R::clearBands()
{
    for (Block& block : m_blocks) {
        for (float& v : block)
            v = 0.0f;
    }
}

void FX_Mod_L_R::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
        m_mix = value;
        break;
    case kMode:
        // The factor 3.9 truncates to 0..3 and keeps value 1 inside the mode table: 0.5 gives
        // 1.95, mode 1, and 1 gives 3.9, mode 3.
        m_mode = static_cast<int>(3.9f * value);
        break;
    case kSmooth: {
        const float x = 1.0f - value;
        // Each smoothing coefficient is 1 - exp(-rate / sr). Here the rate falls from 200200 per
        // second at value 0 to 200 at value 1, which at 48 kHz takes the coefficient from about
        // 0.985 to 0.004.
        m_smooth = 1.0f - std::exp((-200.0f - 200000.0f * x * x * x) * m_inverseSampleRate);
        m_attack = 1.0f - std::exp((-2.0f - 600.0f * x * x) * m_inverseSampleRate);
        // The rate runs from exp(8.6), about 5400 per second, down to exp(0.6), about 1.8. Deeper
        // bands apply the same coefficient on fewer frames, so their envelopes move more slowly.
        m_bandEnvelope = 1.0f - std::exp(-std::exp(8.0f * x + 0.6f) * m_inverseSampleRate);
        break;
    }
    case kDrive:
        m_drive = std::exp(4.6052f * value); // 100^v
        break;
    case kThru:
        m_thru = static_cast<int>(2.9f * value);
        break;
    default:
        break;
    }
}

// One frame of the band tree: band 1 every frame, band k + 1 after band k
// when bit k - 1 of the counter is set, so band k runs every 2^(k-1) frames.
void FX_Mod_L_R::vocoderBands()
{
    const float c = m_c;
    const float cp = 0.805f * c;
    // Counts down so that 127, with all bits set, runs all eight bands; 126 has bit 0 clear and
    // stops after band 1. Band 8 therefore runs once in 128 frames.
    m_counter = m_counter > 0 ? m_counter - 1 : kCounterWrap;
    for (int k = 1; k <= kBands; ++k) {
        const Block& in = m_blocks[k - 1];
        Block& b = m_blocks[k];
        // The loop has not reached this block yet, so its synthesis output dates from that band's
        // last run.
        const Block& above = m_blocks[k + 1];
        // The updates run in place and in order: each line uses the values the lines before it
        // have just written, so reordering them changes the filter.
        b[kLeftBand1] -= (b[kLeftBand2] + in[kLeftPass2] + 0.2f * b[kLeftBand1]) * cp;
        b[kLeftBand2] += cp * b[kLeftBand1];
        b[kLeftPass1] -= (b[kLeftPass2] + b[kLeftBand2] + 0.2f * b[kLeftPass1]) * c;
        b[kLeftPass2] += c * b[kLeftPass1];
        b[kRightBand1] -= (b[kRightBand2] + in[kRightPass2] + 0.2f * b[kRightBand1]) * cp;
        b[kRightBand2] += cp * b[kRightBand1];
        b[kRightPass1] -= (b[kRightPass2] + b[kRightBand2] + 0.2f * b[kRightPass1]) * c;
        b[kRightPass2] += c * b[kRightPass1];
        b[kEnvelope] += (std::fabs(b[kLeftPass1]) - b[kEnvelope]) * m_bandEnvelope;
        // The left envelope scales the right band signal, and half of the next lower octave's
        // output is subtracted. kSynthInput keeps this u for the next run, so s is the sum of two
        // successive inputs.
        const float u = b[kEnvelope] * b[kRightPass1] - 0.5f * above[kSynth2];
        const float s = u + b[kSynthInput];
        b[kSynthInput] = u;
        b[kSynth1] -= (s + b[kSynth2] + b[kSynth1]) * cp;
        b[kSynth2] += cp * b[kSynth1];
        if (k < kBands && !(m_counter & (1 << (k - 1))))
            break;
    }
}

template <class Wet> void FX_Mod_L_R::run(float* frames, int count, Wet wet)
{
    const float dry = 1.0f - m_mix * m_mix;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        // Called exactly once per frame, because the lambdas advance their state. They capture e
        // by reference, so it survives the copy of wet and can be stored after the loop.
        const float w = wet(xL, xR);
        frame[0] = dry * (m_thru == kThruRight ? xR : xL) + w;
        frame[1] = dry * (m_thru == kThruLeft ? xL : xR) + w;
    }
}

void FX_Mod_L_R::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    // The memory means different things in different modes, an envelope in one and the last right
    // sample in another, so it must not carry over. The bands still hold whatever the last vocoder
    // block left, hence the clearing on entry.
    if (m_mode != m_lastMode) {
        m_lastMode = m_mode;
        m_envelope = 0.0f;
        if (m_mode == kVocoder)
            clearBands();
    }
    const float m = m_mix;
    const float gain = m * m_drive;
    float e = m_envelope;
    switch (m_mode) {
    case kRingMod:
        run(frames, count, [&](float xL, float xR) {
            // The left sample is smoothed without rectifying, so e keeps its sign and the product
            // is a ring modulation instead of a gate.
            e += (xL + dsp::kDenormalOffset - e) * m_smooth;
            return e * gain * xR;
        });
        break;
    case kEnvMod:
        run(frames, count, [&](float xL, float xR) {
            const float r = std::fabs(xL);
            e += (r - e) * (r > e ? m_attack : kRelease * m_attack);
            return e * gain * xR;
        });
        break;
    case kEnvDuck:
        run(frames, count, [&](float xL, float xR) {
            // The target gain is 4 for a silent left input, 1 when the driven level is 1, and 0
            // from level 2 upwards; without the clamp the square would rise again. Drive already
            // acts here, so the output uses m instead of gain.
            const float u = 2.0f - std::fabs(m_drive * xL);
            const float t = u >= 0.0f ? u * u : 0.0f;
            e += (t - e) * (t > e ? m_attack : kRelease * m_attack);
            return e * m * xR;
        });
        break;
    default: {
        // e holds the previous right sample: x_R - e lifts the carrier's
        // highs, added in with the top band's modulator envelope. That part
        // follows Mix like the rest of the wet signal, so Mix 0 is dry.
        const float voiced = m * m_drive * 0.03f;
        const float unvoiced = m * m_drive * 0.5f;
        run(frames, count, [&](float xL, float xR) {
            m_blocks[0][kLeftPass2] = xL;
            m_blocks[0][kRightPass2] = xR;
            vocoderBands();
            const float w = voiced * m_blocks[1][kSynth2] + unvoiced * m_blocks[1][kEnvelope] * (xR - e);
            e = xR;
            return w;
        });
        // Block 0 is overwritten every frame and block 9 stays zero, so just the bands between
        // them need flushing.
        for (int k = 1; k <= kBands; ++k) {
            for (float& v : m_blocks[k])
                v = dsp::flushTiny(v);
        }
        break;
    }
    }
    m_envelope = dsp::flushTiny(e);
}

void FX_Mod_L_R::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[FX::kParameterCount] = {"Mix", nullptr, "Mode", "Smooth", "Drive", "Thru"};
    if (!fxTableName(names, index, text, size))
        FX::getParameterName(index, text, size);
}

void FX_Mod_L_R::getParameterText(int index, char* text, std::size_t size) const
{
    static const char* const modes[kModeCount] = {"Ring Mod", "Env Mod", "Env Duck", "Vocoder"};
    static const char* const thru[] = {"Left", "Stereo", "Right"};
    switch (index) {
    case kMode:
        kiv::copyText(text, size, modes[m_mode]);
        break;
    case kDrive:
        // The gain 100^v spans 40 dB and the text is centred on the middle of the knob: value 0.5,
        // a gain of 10, shows as 0 dB.
        kiv::formatText(text, size, "%+.1f dB", fxOneDecimal(static_cast<double>(m_value[kDrive] * 40.0f - 20.0f)));
        break;
    case kThru:
        kiv::copyText(text, size, thru[m_thru]);
        break;
    default:
        FX::getParameterText(index, text, size);
        break;
    }
}
