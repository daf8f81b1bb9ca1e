/*
 * Replaces the audio loop of FX_Delay with one that smears the signal inside the delay line
 * itself. The line, taps, feedback filter and parameter handling are inherited, so prepare of the
 * base class must have allocated the line. Each block derives four stage positions from the
 * shorter tap and Diffusion, then the filtered input passes through the stages before it travels
 * on to the output taps.
 */
#include "fx/delay/FX_DiffuserDel.h"

#include "dsp/Allpass.h"
#include "dsp/Denormal.h"
#include "kiv/Text.h"

static const FX_Registration registration("FX_DiffuserDel", &fxCreate<FX_DiffuserDel>);

namespace {

constexpr float kAllpassGain = 0.5f;
// The diffuser spans this much of the shorter echo at Diffusion 1.
constexpr float kDiffuserShare = 0.4f;
// Stage lengths as shares of the diffuser size.
constexpr float kStageShares[4] = {0.3747f, 0.2823f, 0.7309f, 1.0f};

} // namespace

void FX_DiffuserDel::process(float* frames, int count, double, bool* idle)
{
    if (m_line.empty() || !beginTail(count, idle))
        return;
    float* line = m_line.data();
    const int length = m_line.length();
    const float wet = wetTarget();
    const float dry = dryTarget();
    // Read directly from m_value, as the inherited setParameter has no case for it; a change takes
    // effect at the next block.
    const float diffusion = m_value[kDiffusion];
    const float size = static_cast<float>(m_leftDelay < m_rightDelay ? m_leftDelay : m_rightDelay) * kDiffuserShare *
        diffusion * diffusion;

    // Tap distances of the four stages, each at least one sample past the one before.
    int distance[4];
    // With a shorter tap of 1000 and Diffusion 1 the size is 400 and the distances are 150, 263,
    // 556 and 957, still ahead of the tap. At Diffusion 0 they are 1, 2, 3 and 4, so no two stages
    // share a position.
    int d = 0;
    for (int k = 0; k < 4; ++k) {
        const float stage = size * kStageShares[k];
        d += (stage > 0.0f ? static_cast<int>(stage) : 0) + 1;
        distance[k] = d;
    }
    int w = m_line.writeIndex();
    int a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = m_line.tapIndex(distance[k]);
    int left = m_line.tapIndex(m_leftDelay);
    int right = m_line.tapIndex(m_rightDelay);
    const bool leftFeeds = m_leftDelay > m_rightDelay;
    const float feedback = m_feedback;
    const float damp = m_damp;
    float s = m_lowpass.state;

    for (int i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const float xL = frame[0];
        const float xR = frame[1];
        const float tL = line[left];
        const float tR = line[right];
        frame[0] = tL * wet + xL * dry;
        frame[1] = xR * dry + tR * wet;
        s += ((xR + xL) * 0.5f + feedback * (leftFeeds ? tL : tR) + dsp::kDenormalOffset - s) * damp;
        const float y1 = dsp::allpassStep(line, w, a[0], kAllpassGain, s);
        const float y2 = dsp::allpassStep(line, a[0], a[1], kAllpassGain, y1);
        const float y3 = dsp::allpassStep(line, a[1], a[2], kAllpassGain, y2);
        const float y4 = dsp::allpassStep(line, a[2], a[3], kAllpassGain, y3);
        // The output of the last stage is stored at the end of the chain, from where it reaches
        // the taps; in the example above, 43 frames later for the tap at 1000.
        line[a[3]] = y4;
        w = dsp::DelayLine::stepDown(w, length);
        for (int k = 0; k < 4; ++k)
            a[k] = dsp::DelayLine::stepDown(a[k], length);
        left = dsp::DelayLine::stepDown(left, length);
        right = dsp::DelayLine::stepDown(right, length);
    }
    m_lowpass.state = s;
    m_line.setWriteIndex(w);
    endTail(frames, count, idle);
}

void FX_DiffuserDel::getParameterName(int index, char* text, std::size_t size) const
{
    if (index == kDiffusion)
        kiv::copyText(text, size, "Diffusion");
    else
        FX_Delay::getParameterName(index, text, size);
}
