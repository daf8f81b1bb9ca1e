// The stored-sample render loops as they stood before the loops were split
// into a reading pass and a filter pass: one sample at a time through
// reader, interpolation, filter and gain. Kept verbatim as the reference the
// render tests compare against and the benchmarks race.

#include "support/ReferenceSampleRender.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataSampleFormat.h"
#include "engine/voice/KZStrataVoice.h"

#include <algorithm>
#include <cstring>

namespace ormel2test {

namespace {

using strata::readU32;

using strata::decodeDelta;
using strata::loadDeltaState;

constexpr float kPcmScale = 1.0f / 32768.0f;

// What a stopped 8-bit delta reader decodes forever: four zero differences.
alignas(4) const std::uint8_t kZeroDeltas[4] = {64, 64, 64, 64};

inline float readPcm16(const std::uint8_t* data, int index)
{
    std::int16_t s;
    std::memcpy(&s, data + 2 * static_cast<std::size_t>(index), sizeof s);
    return static_cast<float>(s) * kPcmScale;
}

inline float readFloat(const std::uint8_t* data, int index)
{
    float s;
    std::memcpy(&s, data + 4 * static_cast<std::size_t>(index), sizeof s);
    return s;
}

constexpr std::int32_t kOne = KZStrataSampleReader::kOne;
constexpr float kPhaseScale = 1.0f / static_cast<float>(kOne);

// The readers' usual case: all frames due lie between two jumps.
inline bool likely(bool condition)
{
#if defined(__GNUC__)
    return __builtin_expect(condition, 1);
#else
    return condition;
#endif
}

// The frames the reader moves on before an output sample: one for each time
// the fractional position still exceeds 1 after taking one off.
inline int framesDue(std::int32_t phase)
{
    return std::max((phase - 1) >> 24, 0);
}

// Moves a plain reader whose last two reads were neighbouring frames (its
// value and delta then follow from its position alone) by n frames that all
// lie before any end or loop point: the interpolation runs between the two
// frames before the new position, as n single steps would leave it, with
// the same reads whatever n is.
template <float (*Read)(const std::uint8_t*, int), int Channels>
inline void moveWithin(KZStrataSampleReader& r, int n, int last)
{
    const int before = last - r.step;
    for (int c = 0; c < Channels; ++c) {
        const float value = Read(r.data, before + c);
        r.delta[c] = Read(r.data, last + c) - value;
        r.value[c] = value;
    }
    r.position = last + r.step;
    r.phase -= n * kOne;
}

// Moves by the frames due: in one go when they all lie before the next jump
// (the end, or a loop point within the data), else frame by frame.
template <class Format, float (*Read)(const std::uint8_t*, int), int Channels>
inline void moveFrames(KZStrataSampleReader& r, float& basePitch)
{
    const int n = framesDue(r.phase);
    const int last = r.position + (n - 1) * r.step;
    if (likely(r.reads >= 2 && last < r.end && !Format::wrapsWithin(r, last))) {
        moveWithin<Read, Channels>(r, n, last);
        return;
    }
    while (r.phase > kOne) {
        r.phase -= kOne;
        Format::advance(r, basePitch);
    }
}

// Plain 16-bit and float data: at the end a loop jumps back (the loop's
// pitch step applies at the first wrap only), no loop holds the last frame.
template <float (*Read)(const std::uint8_t*, int), int Channels> struct PlainFormat {
    static void move(KZStrataSampleReader& r, float& basePitch)
    {
        moveFrames<PlainFormat, Read, Channels>(r, basePitch);
    }
    // Plain data jumps only at its end.
    static bool wrapsWithin(const KZStrataSampleReader&, int) { return false; }

    static void advance(KZStrataSampleReader& r, float& basePitch)
    {
        int reads = std::min(r.reads + 1, 2);
        if (r.position >= r.end) {
            reads = 1;
            if (r.loopLength > 0) {
                r.position -= r.loopLength;
                basePitch += r.loopPitchStep;
                r.loopPitchStep = 0.0f;
            } else {
                r.position = r.end - r.step;
                r.step = 0;
            }
        }
        for (int c = 0; c < Channels; ++c) {
            r.value[c] += r.delta[c];
            r.delta[c] = Read(r.data, r.position + c) - r.value[c];
        }
        r.position += r.step;
        r.reads = reads;
    }
};

// Headed 16-bit data, read as mono: its loop length carries a fraction of a
// frame, so a wrap also moves the fractional read position.
struct HeadedFormat {
    static void move(KZStrataSampleReader& r, float& basePitch)
    {
        moveFrames<HeadedFormat, readPcm16, 1>(r, basePitch);
    }
    // The loop point lies among the positions up to last.
    static bool wrapsWithin(const KZStrataSampleReader& r, int last)
    {
        return r.loopLength > 0 && r.position <= r.loopEnd && r.loopEnd <= last;
    }

    static void advance(KZStrataSampleReader& r, float& basePitch)
    {
        int reads = std::min(r.reads + 1, 2);
        if (r.loopLength > 0 && r.position == r.loopEnd) {
            reads = 1;
            r.position -= r.loopLength;
            r.phase -= r.loopFraction;
            if (r.phase < 0) {
                r.phase += kOne;
                r.position -= r.step;
            }
            basePitch += r.loopPitchStep;
            r.loopPitchStep = 0.0f;
        }
        if (r.position >= r.end) {
            reads = 1;
            r.position = r.end - r.step;
            r.step = 0;
        }
        r.value[0] += r.delta[0];
        r.delta[0] = readPcm16(r.data, r.position) - r.value[0];
        r.position += r.step;
        r.reads = reads;
    }
};

void wrapDeltaLoop(KZStrataSampleReader& r, float& basePitch)
{
    if (r.loopLength == 0) {
        r.step = 0;
        r.data = kZeroDeltas;
        r.position = 0;
        r.end = 1;
        return;
    }
    r.position -= r.loopLength;
    // Table entry 0 holds the states at the loop start.
    for (int c = 0; c < 2; ++c)
        loadDeltaState(readU32(r.table + 4 * c), r.shift[c], r.value[c]);
    basePitch += r.loopPitchStep;
    r.loopPitchStep = 0.0f;
}

template <int Channels> struct DeltaFormat {
    // Every byte carries the decoder state on: one frame at a time.
    static void move(KZStrataSampleReader& r, float& basePitch)
    {
        while (r.phase > kOne) {
            r.phase -= kOne;
            advance(r, basePitch);
        }
    }

    static void advance(KZStrataSampleReader& r, float& basePitch)
    {
        if (r.position >= r.end)
            wrapDeltaLoop(r, basePitch);
        for (int c = 0; c < Channels; ++c) {
            r.value[c] += r.delta[c];
            r.delta[c] = decodeDelta(r.data[r.position + c], r.shift[c]);
        }
        r.position += r.step;
    }
};

// The filter coefficients of one run of samples.
struct Coefficients {
    explicit Coefficients(const KZStrataVoiceFilter& f)
        : g1(f.g1)
        , g2(f.g2)
        , d(f.d)
        , k(f.k)
        , a(1.0f - f.g1 * f.d)
    { }
    float g1, g2, d, k;
    float a; // 1 - g1 d
};

constexpr bool usesSecondStage(int tap)
{
    return tap == kTapLow2 || tap == kTapBand2;
}

constexpr bool usesHigh(int tap)
{
    return tap == kTapHigh || tap == kTapHighInverted;
}

// One sample through one channel's filter. The recurrence
//     h = s1 d - x - p + s2;  p = x;  s1 -= g1 h;  s2 += g2 s1
// runs as s1 = (1 - g1 d) s1 + g1 (x + p) - g1 s2, the same sum in an order
// whose chain from one sample to the next is shorter; h is formed only for
// the taps that read it, the second stage only for its own taps.
template <int Tap> inline float filterSample(KZStrataFilterChannel& f, float x, const Coefficients& c)
{
    const float u = x + f.p;
    f.p = x;
    if constexpr (usesHigh(Tap))
        f.h = (f.s1 * c.d - u) + f.s2;
    f.s1 = (c.a * f.s1 + c.g1 * u) - c.g1 * f.s2;
    f.s2 += c.g2 * f.s1;
    if constexpr (usesSecondStage(Tap)) {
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

// run samples between two control updates: advance, interpolate, filter,
// add with the ramped gains. Channels is the number of channels read and
// filtered (1: mono out on both sides).
template <class Format, int Channels, bool SkipSilent, int Tap> void renderRun(KZStrataVoice& v, float* out, int run)
{
    KZStrataSampleReader r = v.reader;
    float basePitch = v.basePitch;
    const auto increment = static_cast<std::int32_t>(v.increment * static_cast<float>(kOne));

    if (SkipSilent && v.gainLeft == 0.0f && v.gainRight == 0.0f && v.stepLeft == 0.0f && v.stepRight == 0.0f) {
        for (int i = 0; i < run; ++i) {
            Format::move(r, basePitch);
            r.phase += increment;
        }
        v.reader = r;
        v.basePitch = basePitch;
        return;
    }

    const Coefficients c(v.filter);
    KZStrataFilterChannel left = v.filter.channel[0];
    KZStrataFilterChannel right = v.filter.channel[1];
    float gainLeft = v.gainLeft;
    float gainRight = v.gainRight;
    const float stepLeft = v.stepLeft;
    const float stepRight = v.stepRight;
    float x0 = 0.0f;

    for (int i = 0; i < run; ++i) {
        gainLeft += stepLeft;
        gainRight += stepRight;
        Format::move(r, basePitch);
        const float fraction = static_cast<float>(r.phase) * kPhaseScale;
        x0 = r.value[0] + fraction * r.delta[0];
        const float outLeft = filterSample<Tap>(left, x0, c);
        if constexpr (Channels == 2) {
            const float x1 = r.value[1] + fraction * r.delta[1];
            const float outRight = filterSample<Tap>(right, x1, c);
            out[2 * i] += gainLeft * outLeft;
            out[2 * i + 1] += gainRight * outRight;
        } else {
            out[2 * i] += gainLeft * outLeft;
            out[2 * i + 1] += gainRight * outLeft;
        }
        r.phase += increment;
    }

    v.reader = r;
    v.basePitch = basePitch;
    v.filter.channel[0] = left;
    v.filter.channel[1] = right;
    v.gainLeft = gainLeft;
    v.gainRight = gainRight;
    v.filterInput = x0;
}

template <class Format, int Channels, bool SkipSilent, int Tap>
void renderTap(KZStrataVoice& v, float* buffer, int frames)
{
    const int mode = v.renderMode();
    while (frames > 0) {
        if (v.countdown <= 0)
            v.controlUpdate(mode);
        const int run = std::min(frames, v.countdown);
        renderRun<Format, Channels, SkipSilent, Tap>(v, buffer, run);
        v.countdown -= run;
        frames -= run;
        buffer += 2 * run;
    }
}

// The loop of the voice's filter tap. Stages is what the render mode runs;
// a one-stage mode never has a second-stage tap (those filter types choose
// the two-stage modes).
template <class Format, int Channels, int Stages, bool SkipSilent = false>
void renderSample(KZStrataVoice& v, float* buffer, int frames)
{
    switch (v.filter.tap) {
    case kTapLow:
        return renderTap<Format, Channels, SkipSilent, kTapLow>(v, buffer, frames);
    case kTapBand:
        return renderTap<Format, Channels, SkipSilent, kTapBand>(v, buffer, frames);
    case kTapHigh:
        return renderTap<Format, Channels, SkipSilent, kTapHigh>(v, buffer, frames);
    case kTapLow2:
        return renderTap < Format, Channels, SkipSilent, Stages == 2 ? kTapLow2 : kTapLow > (v, buffer, frames);
    case kTapBand2:
        return renderTap < Format, Channels, SkipSilent, Stages == 2 ? kTapBand2 : kTapLow > (v, buffer, frames);
    case kTapBandAdded:
        return renderTap<Format, Channels, SkipSilent, kTapBandAdded>(v, buffer, frames);
    case kTapHighInverted:
        return renderTap<Format, Channels, SkipSilent, kTapHighInverted>(v, buffer, frames);
    default:
        return renderTap<Format, Channels, SkipSilent, kTapDoubleInput>(v, buffer, frames);
    }
}

using Pcm16Mono = PlainFormat<readPcm16, 1>;
using Pcm16Stereo = PlainFormat<readPcm16, 2>;
using FloatMono = PlainFormat<readFloat, 1>;
using FloatStereo = PlainFormat<readFloat, 2>;

constexpr KZStrataRenderModeEntry kReferenceModes[] = {
    {kRenderDelta8Mono, &renderSample<DeltaFormat<1>, 1, 2>},
    {kRenderDelta8MonoLow12, &renderSample<DeltaFormat<1>, 1, 1>},
    {kRenderPcm16Mono, &renderSample<Pcm16Mono, 1, 2>},
    {kRenderFloatMono, &renderSample<FloatMono, 1, 2>},
    {kRenderDelta8Stereo2, &renderSample<DeltaFormat<2>, 2, 2>},
    {kRenderDelta8Stereo, &renderSample<DeltaFormat<2>, 2, 1, true>},
    {kRenderPcm16Stereo2, &renderSample<Pcm16Stereo, 2, 2>},
    {kRenderPcm16Stereo, &renderSample<Pcm16Stereo, 2, 1>},
    {kRenderFloatStereo, &renderSample<FloatStereo, 2, 2>},
    {kRenderHeaded16, &renderSample<HeadedFormat, 1, 2>},
};

} // namespace

KZStrataRenderFunction referenceSampleRender(int mode)
{
    for (const KZStrataRenderModeEntry& entry : kReferenceModes)
        if (entry.mode == mode)
            return entry.render;
    return nullptr;
}

} // namespace ormel2test
