/*
 * Adds a two-tap chorus to the block in place, then hands the same block to the owned reverb. The
 * chorus writes the sum of both inputs into one line and reads it with two taps swept against each
 * other. setParameter() keeps the chorus values here and forwards the reverb's own; Mix and
 * balance go through updateMixes() because each stage's mix depends on both.
 */
#include "fx/reverb/FX_ChoRev.h"

#include "fx/FxParameterHelpers.h"
#include "fx/modulation/FX_Chorus.h"
#include "fx/reverb/ReverbTexts.h"

namespace {

// The reverb's own parameter numbers that Rev Time .. Hi Cut drive.
constexpr int kReverbMix = 0;
constexpr int kFirstReverbParameter = 2;

} // namespace

static const FX_Registration registration("FX_ChoRev", &fxCreate<FX_ChoRev>);

// The result may be null, so each use of m_reverb is guarded and the chorus works without it.
FX_ChoRev::FX_ChoRev()
    : m_reverb(FX::create(kFxTypeHallRev))
{ }

FX_ChoRev::~FX_ChoRev() = default;

void FX_ChoRev::prepare(float sampleRate)
{
    FX::prepare(sampleRate);
    // The reverb is prepared before applyStoredValues(), whose values end up in it.
    if (m_reverb)
        m_reverb->prepare(m_sampleRate);
    m_line.allocate(static_cast<int>(0.05f * m_sampleRate));
    for (dsp::ModulatedTap& tap : m_taps)
        tap.reset();
    m_phase = 0.0f;
    m_tick.reset();
    // The extra frame matters because the taps read before the current input is pushed.
    m_baseDelay = 0.006f * m_sampleRate + 1.0f;
    applyStoredValues();
}

void FX_ChoRev::setParameter(int index, float value)
{
    value = fxparam::unitValue(value);
    FX::setParameter(index, value);
    switch (index) {
    case kMix:
    case kBalance:
        updateMixes();
        break;
    case kRateAlias:
    case kRate:
        // The sweep depth depends on the rate as well, so a new rate means a new depth.
        m_rate = FX_Chorus::rateHertz(value);
        m_depth = FX_Chorus::sweepDepth(m_rate, m_value[kDepth], m_sampleRate);
        break;
    case kDepth:
        m_depth = FX_Chorus::sweepDepth(m_rate, value, m_sampleRate);
        break;
    case kRevTime:
    case kPreDelay:
    case kDamping:
    case kLoCut:
    case kHiCut:
        // Rev Time, number 5 here, becomes 5 - 5 + 2 = 2 in the reverb, and Hi Cut, number 9,
        // becomes 6.
        if (m_reverb)
            m_reverb->setParameter(index - kRevTime + kFirstReverbParameter, value);
        break;
    default:
        break;
    }
}

void FX_ChoRev::updateMixes()
{
    const float m = m_value[kMix];
    const float x = m_value[kBalance];
    // The chorus falls with the square of the balance while the reverb rises in proportion: at
    // full Mix and a balance of 0.5 they get 0.75 and 0.5, and at either end only one of them is
    // mixed in.
    m_chorusMix = (1.0f - x * x) * m;
    if (m_reverb)
        m_reverb->setParameter(kReverbMix, m * x);
}

void FX_ChoRev::process(float* frames, int count, double songPosition, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    if (idle)
        *idle = false;

    const float c = m_chorusMix;
    // The half makes up for the line holding left plus right, which doubles a mono signal. A mix
    // of 0.5 gives 0.375 wet and 0.75 dry.
    const float wet = (2.0f * c - c * c) * 0.5f;
    const float dry = 1.0f - c * c;
    const int length = m_line.length();
    float* line = m_line.data();
    // At 1 Hz and 48000 this is 0.00533 per tick, so the range of 2 takes 375 ticks, or two
    // seconds.
    const float phaseStep = static_cast<float>(kTickFrames) * m_rate * m_inverseSampleRate;
    for (int i = 0; i < count; ++i) {
        if (m_tick.due()) {
            m_phase += phaseStep;
            if (m_phase > 2.0f)
                m_phase -= 2.0f;
            // One triangle takes 2 / f seconds.
            const float t = m_phase <= 1.0f ? m_phase : 2.0f - m_phase;
            const int write = m_line.writeIndex();
            m_taps[0].glide(m_baseDelay + m_depth * t, write, length, kTickFrames);
            // The second tap mirrors the first: at t = 0.25 they head for 0.25 and 0.75 of the
            // depth.
            m_taps[1].glide(m_baseDelay + m_depth * (1.0f - t), write, length, kTickFrames);
        }
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        frame[0] = m_taps[0].read(line, length) * wet + xL * dry;
        m_taps[0].advance(length);
        frame[1] = m_taps[1].read(line, length) * wet + xR * dry;
        m_taps[1].advance(length);
        // Both inputs were copied beforehand, since the frame already holds the output by now.
        m_line.push(xL + xR);
    }
    // The reverb gets the same idle pointer after the chorus has cleared it, so whatever it writes
    // there stands.
    if (m_reverb)
        m_reverb->process(frames, count, songPosition, idle);
}

void FX_ChoRev::getParameterName(int index, char* text, std::size_t size) const
{
    static const char* const names[] = {"Cho<>Rev", "Rev Time", "Pre Del", "Damping", "Lo Cut", "Hi Cut"};
    if (!fxparam::copyName(names, 6, index - kBalance, text, size))
        FX::getParameterName(index, text, size);
}

void FX_ChoRev::getParameterText(int index, char* text, std::size_t size) const
{
    if (index == kRevTime)
        fxreverb::timeText(m_value[kRevTime], text, size);
    else if (index == kPreDelay)
        fxreverb::squareMillisecondsText(m_value[kPreDelay], 400.0f, text, size);
    else
        FX::getParameterText(index, text, size);
}
