// The stored-sample voice: its start set-up for the four sample formats and
// its ten render modes, each a set of loops made per format, channel count
// and filter tap, so that none of them decides those per sample.

#include "engine/voice/SampleVoice.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataSampleFormat.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/DeltaRunDecode.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#include <emmintrin.h>
#include <immintrin.h>

namespace {

using strata::kLn2;
using strata::readU16;
using strata::readU32;

using strata::decodeDelta;
using strata::kMaxDeltaShift;
using strata::loadDeltaState;

constexpr int kFormatPcm16 = strata::kSampleFormatPcm16;
constexpr int kFormatFloat = strata::kSampleFormatFloat;
constexpr int kFormatHeaded16 = strata::kSampleFormatHeaded16;
constexpr int kHeaderSize = strata::kSampleHeaderSize;
constexpr int kHeadedHeaderSize = strata::kHeadedSampleHeaderSize;
constexpr int kDeltaTableEntries = strata::kDeltaTableEntries;
constexpr int kMaxStartPoint = 63;
// The headed format carries no rate: it is stored at the content's rate.
constexpr float kHeadedSampleRate = 44100.0f;
constexpr float kPcmScale = 1.0f / 32768.0f;

// What a stopped 8-bit delta reader decodes forever: four zero differences.
alignas(4) const std::uint8_t kZeroDeltas[4] = {64, 64, 64, 64};
// What a voice plays when its sample cannot be read.
alignas(8) const std::uint8_t kSilence[8] = {};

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
    static constexpr bool kSpans = true;
    static constexpr bool kPcm16 = Read == readPcm16;
    static float read(const std::uint8_t* data, int index) { return Read(data, index); }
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
    static constexpr bool kSpans = true;
    static constexpr bool kPcm16 = true;
    static float read(const std::uint8_t* data, int index) { return readPcm16(data, index); }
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
    static constexpr bool kSpans = false;
    static constexpr bool kPcm16 = false;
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

constexpr bool usesSecondStage(int tap)
{
    return tap == kTapLow2 || tap == kTapBand2;
}

constexpr bool usesHigh(int tap)
{
    return tap == kTapHigh || tap == kTapHighInverted;
}

// A run is at most one control period; the filter reads the input before
// the run's first sample beside it.
constexpr int kRunMax = KZStrataVoice::kControlPeriod;
using Quad = float __attribute__((vector_size(16)));
// Two quads side by side, for the stereo filter and for pairs of voices
// where AVX runs: every operation below keeps to its group of four lanes,
// so each half computes exactly what a quad computes, bit for bit.
using Oct = float __attribute__((vector_size(32)));

inline Quad loadQuad(const float* x)
{
    Quad q;
    std::memcpy(&q, x, sizeof q);
    return q;
}

// The shared law below runs on quads (one channel) and on octs (two, left
// in the low group); it passes vectors by reference only and is inlined
// into its callers, so that the oct forms are AVX code in AVX callers.
#define ORMEL2_WIDE __attribute__((target("avx")))
#define ORMEL2_INLINE [[gnu::always_inline]] inline

// Lane Ith of a two-vector shuffle within each group of four: 0..3 name
// x's lanes of the group, 4..7 y's.
template <int I, int Group> constexpr int kGroupLane = I < 4 ? I + 4 * Group : I + 4 + 4 * Group;

template <int I0, int I1, int I2, int I3, class V> ORMEL2_INLINE void groupShuffle(V& out, const V& x, const V& y)
{
    if constexpr (sizeof(V) == sizeof(Quad))
        out = __builtin_shufflevector(x, y, I0, I1, I2, I3);
    else
        out = __builtin_shufflevector(x, y, kGroupLane<I0, 0>, kGroupLane<I1, 0>, kGroupLane<I2, 0>, kGroupLane<I3, 0>,
            kGroupLane<I0, 1>, kGroupLane<I1, 1>, kGroupLane<I2, 1>, kGroupLane<I3, 1>);
}

// Lane K of each group of four, spread over its group.
template <int K, class V> ORMEL2_INLINE void spread(V& out, const V& q)
{
    groupShuffle<K, K, K, K>(out, q, q);
}

// Each group moved up a lane, with the first lane of before's group first.
template <class V> ORMEL2_INLINE void laggedBy1(V& out, const V& q, const V& before)
{
    groupShuffle<4, 0, 1, 2>(out, q, before);
}

ORMEL2_WIDE inline Oct pairOf(Quad low, Quad high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
ORMEL2_WIDE inline Quad lowHalf(Oct q)
{
    return __builtin_shufflevector(q, q, 0, 1, 2, 3);
}
ORMEL2_WIDE inline Quad highHalf(Oct q)
{
    return __builtin_shufflevector(q, q, 4, 5, 6, 7);
}

// A two-state section's law over four samples, in each group of four lanes:
// lane j of a group holds sample j's state, formed from the state before
// the group (spread over it) through A^(j+1) and from the group's inputs
// through A^k b. Only the last lane carries on, so the chain from sample to
// sample runs a quarter as often.
template <class V> struct QuadLaw {
    V px, py, qx, qy; // lanes of A^(j+1): x from x, x from y, y from x, y from y
    V hx[4], hy[4]; // lane j of [m]: A^(j-m) b for j >= m, else 0

    // Four samples from the state x, y and the inputs w; x, y move on to
    // the last, X, Y answer all four.
    ORMEL2_INLINE void quad(V& x, V& y, const V& w, V& X, V& Y) const
    {
        V w0, w1, w2, w3;
        spread<0>(w0, w);
        spread<1>(w1, w);
        spread<2>(w2, w);
        spread<3>(w3, w);
        const V ix = (hx[0] * w0 + hx[1] * w1) + (hx[2] * w2 + hx[3] * w3);
        const V iy = (hy[0] * w0 + hy[1] * w1) + (hy[2] * w2 + hy[3] * w3);
        X = (px * x + ix) + py * y;
        Y = (qx * x + iy) + qy * y;
        spread<3>(x, X);
        spread<3>(y, Y);
    }
};

// The four-sample law in each group from the section's matrix p = [a11 a12
// a21 a22] and response r = [b1 b2 b1 b2] in that group: the powers as
// [p11 p12 p21 p22] and the responses as [r1 r2 r1 r2], each product formed
// in the order of the matrix law, then laid out by lane.
template <class V> ORMEL2_INLINE void formQuadLaw(QuadLaw<V>& law, const V& matrix, const V& response)
{
    V rowFirst, rowSecond, columnFirst, columnSecond;
    groupShuffle<0, 0, 2, 2>(rowFirst, matrix, matrix);
    groupShuffle<1, 1, 3, 3>(rowSecond, matrix, matrix);
    groupShuffle<0, 2, 0, 2>(columnFirst, matrix, matrix);
    groupShuffle<1, 3, 1, 3>(columnSecond, matrix, matrix);
    V p = matrix, r = response;
    V powers[4], responses[4];
    for (int j = 0; j < 4; ++j) {
        powers[j] = p;
        responses[j] = r;
        V low, high;
        groupShuffle<0, 1, 0, 1>(low, p, p);
        groupShuffle<2, 3, 2, 3>(high, p, p);
        p = rowFirst * low + rowSecond * high;
        groupShuffle<0, 0, 0, 0>(low, r, r);
        groupShuffle<1, 1, 1, 1>(high, r, r);
        r = columnFirst * low + columnSecond * high;
    }
    V p01, p23, q01, q23, r01, r23, h1, h2;
    groupShuffle<0, 4, 1, 5>(p01, powers[0], powers[1]);
    groupShuffle<0, 4, 1, 5>(p23, powers[2], powers[3]);
    groupShuffle<2, 6, 3, 7>(q01, powers[0], powers[1]);
    groupShuffle<2, 6, 3, 7>(q23, powers[2], powers[3]);
    groupShuffle<0, 1, 4, 5>(law.px, p01, p23);
    groupShuffle<2, 3, 6, 7>(law.py, p01, p23);
    groupShuffle<0, 1, 4, 5>(law.qx, q01, q23);
    groupShuffle<2, 3, 6, 7>(law.qy, q01, q23);
    groupShuffle<0, 4, 1, 5>(r01, responses[0], responses[1]);
    groupShuffle<0, 4, 1, 5>(r23, responses[2], responses[3]);
    groupShuffle<0, 1, 4, 5>(h1, r01, r23);
    groupShuffle<2, 3, 6, 7>(h2, r01, r23);
    const V zero = {};
    law.hx[0] = h1;
    groupShuffle<4, 0, 1, 2>(law.hx[1], h1, zero);
    groupShuffle<4, 4, 0, 1>(law.hx[2], h1, zero);
    groupShuffle<4, 4, 4, 0>(law.hx[3], h1, zero);
    law.hy[0] = h2;
    groupShuffle<4, 0, 1, 2>(law.hy[1], h2, zero);
    groupShuffle<4, 4, 0, 1>(law.hy[2], h2, zero);
    groupShuffle<4, 4, 4, 0>(law.hy[3], h2, zero);
}

// One two-state section of the filter as a linear map per sample,
//     x' = a11 x + a12 y + b1 w;  y' = a21 x + a22 y + b2 w,
// and over four samples at once (QuadLaw). The first section is
//     s1' = (1 - g1 d) s1 - g1 s2 + g1 u;  s2' = s2 + g2 s1'
// with u the input plus the previous input; the second, driven by s2',
//     b2' = b2 - (b2 - s2' + l2) k;  l2' = l2 + k b2'.
struct SectionLaw {
    float a11, a12, a21, a22, b1, b2;

    SectionLaw(float a, float g1, float g2)
        : a11(a)
        , a12(-g1)
        , a21(g2 * a)
        , a22(1.0f - g2 * g1)
        , b1(g1)
        , b2(g2 * g1)
    { }

    Quad matrix() const { return Quad{a11, a12, a21, a22}; }
    Quad response() const { return Quad{b1, b2, b1, b2}; }
    QuadLaw<Quad> quads() const
    {
        QuadLaw<Quad> law;
        formQuadLaw(law, matrix(), response());
        return law;
    }

    void step(float& x, float& y, float w) const
    {
        const float x0 = (a11 * x + a12 * y) + b1 * w;
        y = (a21 * x + a22 * y) + b2 * w;
        x = x0;
    }
};

// The four-sample laws of two sections side by side, low then high.
ORMEL2_WIDE inline void pairedLaw(QuadLaw<Oct>& law, const SectionLaw& low, const SectionLaw& high)
{
    formQuadLaw(law, pairOf(low.matrix(), high.matrix()), pairOf(low.response(), high.response()));
}

// A tap's first and second laws side by side; only the second stage's taps
// read a second law.
template <int Tap>
ORMEL2_INLINE ORMEL2_WIDE void pairedLaws(QuadLaw<Oct>& first, QuadLaw<Oct>& second, const SectionLaw& firstLow,
    const SectionLaw& secondLow, const SectionLaw& firstHigh, const SectionLaw& secondHigh)
{
    pairedLaw(first, firstLow, firstHigh);
    if constexpr (usesSecondStage(Tap))
        pairedLaw(second, secondLow, secondHigh);
    else
        second = first;
}

// The tap's output from the input and the section states after it (h is
// formed from the states before).
template <int Tap, class T>
ORMEL2_INLINE void tapOutput(T& out, const T& x, const T& s1, const T& s2, const T& h, const T& b2, const T& l2)
{
    switch (Tap) {
    case kTapLow:
        out = s2;
        break;
    case kTapBand:
        out = s1;
        break;
    case kTapHigh:
        out = h;
        break;
    case kTapLow2:
        out = l2;
        break;
    case kTapBand2:
        out = b2;
        break;
    case kTapBandAdded:
        out = 2.0f * x + s1;
        break;
    case kTapHighInverted:
        out = 2.0f * x - h;
        break;
    default:
        out = 2.0f * x;
        break;
    }
}

// One channel's filter states through a run, one sample at a time, from in
// (in[-1] holding the input before).
template <int Tap> struct ChannelFilter {
    float s1, s2, h, b2, l2;

    explicit ChannelFilter(const KZStrataFilterChannel& f)
        : s1(f.s1)
        , s2(f.s2)
        , h(f.h)
        , b2(f.b2)
        , l2(f.l2)
    { }
    void store(KZStrataFilterChannel& f, float last) const
    {
        f.s1 = s1;
        f.s2 = s2;
        f.h = h;
        f.b2 = b2;
        f.l2 = l2;
        f.p = last;
    }

    float step(const SectionLaw& first, const SectionLaw& second, float d, const float* in)
    {
        const float x = in[0];
        const float u = x + in[-1];
        if constexpr (usesHigh(Tap))
            h = (s1 * d - u) + s2;
        first.step(s1, s2, u);
        if constexpr (usesSecondStage(Tap))
            second.step(b2, l2, s2);
        float y;
        tapOutput<Tap>(y, x, s1, s2, h, b2, l2);
        return y;
    }
};

// The filter states of one channel (a Quad) or of two (an Oct, left in the
// low group) spread over their groups, four samples at a time.
template <int Tap, class V> struct QuadFilter {
    V s1, s2, h, b2, l2;

    ORMEL2_INLINE void quad(
        V& y, const QuadLaw<V>& first, const QuadLaw<V>& second, const V& d, const V& x, const V& previous)
    {
        const V u = x + previous;
        const V s1Before = s1, s2Before = s2;
        V S1, S2;
        first.quad(s1, s2, u, S1, S2);
        V H = {};
        if constexpr (usesHigh(Tap)) {
            V p1, p2;
            laggedBy1(p1, S1, s1Before);
            laggedBy1(p2, S2, s2Before);
            H = (p1 * d - u) + p2;
            spread<3>(h, H);
        }
        V B2 = S1, L2 = S2;
        if constexpr (usesSecondStage(Tap))
            second.quad(b2, l2, S2, B2, L2);
        tapOutput<Tap>(y, x, S1, S2, H, B2, L2);
    }
};

template <int Tap> QuadFilter<Tap, Quad> quadsOf(const ChannelFilter<Tap>& c)
{
    return {Quad{} + c.s1, Quad{} + c.s2, Quad{} + c.h, Quad{} + c.b2, Quad{} + c.l2};
}

template <int Tap>
ORMEL2_WIDE inline QuadFilter<Tap, Oct> pairedFilter(const ChannelFilter<Tap>& low, const ChannelFilter<Tap>& high)
{
    const QuadFilter<Tap, Quad> l = quadsOf(low), h = quadsOf(high);
    return {pairOf(l.s1, h.s1), pairOf(l.s2, h.s2), pairOf(l.h, h.h), pairOf(l.b2, h.b2), pairOf(l.l2, h.l2)};
}

template <int Tap, int Lane, class V> void takeLane(ChannelFilter<Tap>& c, const QuadFilter<Tap, V>& q)
{
    c.s1 = q.s1[Lane];
    c.s2 = q.s2[Lane];
    c.h = q.h[Lane];
    c.b2 = q.b2[Lane];
    c.l2 = q.l2[Lane];
}

// The ramped gains of four samples from k, the quad's sample numbers plus one.
inline __m128 rampedGain(float gain, float step, __m128 k)
{
    return _mm_add_ps(_mm_set1_ps(gain), _mm_mul_ps(k, _mm_set1_ps(step)));
}

inline void addInterleaved(float* o, __m128 l, __m128 r)
{
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
}

inline __m128 asM128(Quad q)
{
    __m128 m;
    std::memcpy(&m, &q, sizeof m);
    return m;
}

struct RunGains {
    float left, right, stepLeft, stepRight;
};

inline RunGains gainsOf(const KZStrataVoice& v)
{
    return {v.gainLeft, v.gainRight, v.stepLeft, v.stepRight};
}

// A stereo voice's filter through a run with both channels in one Oct, the
// left in the low group.
template <int Tap> struct WideStereo {
    QuadLaw<Oct> first, second;
    QuadFilter<Tap, Oct> both;
    Oct d, gain, step;

    ORMEL2_INLINE ORMEL2_WIDE void start(const ChannelFilter<Tap>& left, const ChannelFilter<Tap>& right,
        const SectionLaw& firstLaw, const SectionLaw& secondLaw, float damping, const RunGains& g)
    {
        pairedLaws<Tap>(first, second, firstLaw, secondLaw, firstLaw, secondLaw);
        both = pairedFilter(left, right);
        d = Oct{} + damping;
        gain = pairOf(Quad{} + g.left, Quad{} + g.right);
        step = pairOf(Quad{} + g.stepLeft, Quad{} + g.stepRight);
    }
    // Samples i .. i + 3 added to out; k holds their numbers plus one.
    ORMEL2_INLINE ORMEL2_WIDE void quad(float* out, const float (*in)[kRunMax + 1], int i, const Oct& k)
    {
        const Oct x = pairOf(loadQuad(in[0] + 1 + i), loadQuad(in[1] + 1 + i));
        const Oct previous = pairOf(loadQuad(in[0] + i), loadQuad(in[1] + i));
        Oct filtered;
        both.quad(filtered, first, second, d, x, previous);
        const Oct y = (gain + k * step) * filtered;
        addInterleaved(out + 2 * i, asM128(lowHalf(y)), asM128(highHalf(y)));
    }
    ORMEL2_INLINE ORMEL2_WIDE void finish(ChannelFilter<Tap>& left, ChannelFilter<Tap>& right) const
    {
        takeLane<Tap, 0>(left, both);
        takeLane<Tap, 4>(right, both);
    }
};

// The whole quads of a stereo run with both channels in one Oct; returns
// the samples done.
template <int Tap>
ORMEL2_WIDE int stereoQuadsWide(ChannelFilter<Tap>& left, ChannelFilter<Tap>& right, const SectionLaw& first,
    const SectionLaw& second, float d, const float (*in)[kRunMax + 1], float* out, int run, const RunGains& g)
{
    WideStereo<Tap> wide;
    wide.start(left, right, first, second, d, g);
    Oct k = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    int i = 0;
    for (; i + 4 <= run; i += 4, k += 4.0f)
        wide.quad(out, in, i, k);
    wide.finish(left, right);
    return i;
}

bool processorHasAvx()
{
    __builtin_cpu_init(); // may run before the library's own constructors
    return __builtin_cpu_supports("avx") != 0;
}

const bool gAvx = processorHasAvx();
std::atomic<bool> gWideStereo{gAvx};

// The samples of a run from done on, one at a time; then the filter states
// and gains move to the run's end.
template <int Tap, int Channels>
void finishRun(KZStrataVoice& v, ChannelFilter<Tap>& left, ChannelFilter<Tap>& right, const SectionLaw& first,
    const SectionLaw& second, const float (*in)[kRunMax + 1], float* out, int done, int run)
{
    const float d = v.filter.d;
    const RunGains g = gainsOf(v);
    for (int i = done; i < run; ++i) {
        const float yl = left.step(first, second, d, in[0] + 1 + i);
        const float yr = Channels == 2 ? right.step(first, second, d, in[Channels - 1] + 1 + i) : yl;
        const auto n = static_cast<float>(i + 1);
        out[2 * i] += (g.left + n * g.stepLeft) * yl;
        out[2 * i + 1] += (g.right + n * g.stepRight) * yr;
    }
    left.store(v.filter.channel[0], in[0][run]);
    if constexpr (Channels == 2)
        right.store(v.filter.channel[1], in[1][run]);
    v.gainLeft = g.left + static_cast<float>(run) * g.stepLeft;
    v.gainRight = g.right + static_cast<float>(run) * g.stepRight;
}

// One voice's share of a paired run: its laws and its read input.
struct PairedRun {
    KZStrataVoice& v;
    const SectionLaw& first;
    const SectionLaw& second;
    const float (*in)[kRunMax + 1];
};

// Filters each channel of a run (in[c][0] holding the input before it) and
// adds it with the gains ramped linearly from the last, four samples at a
// time: the channels' chains run side by side and their quads interleave
// into the stereo output.
template <int Tap, int Channels>
void filterAndAdd(KZStrataVoice& v, const SectionLaw& first, const SectionLaw& second, const float (*in)[kRunMax + 1],
    float* out, int run)
{
    KZStrataVoiceFilter& f = v.filter;
    const float d = f.d;
    ChannelFilter<Tap> left(f.channel[0]);
    ChannelFilter<Tap> right(f.channel[Channels - 1]);
    const RunGains g = gainsOf(v);
    int i = 0;
    if (Channels == 2 && gWideStereo.load(std::memory_order_relaxed)) {
        i = stereoQuadsWide(left, right, first, second, d, in, out, run, g);
    } else {
        const QuadLaw<Quad> firstLaw = first.quads();
        const QuadLaw<Quad> secondLaw = usesSecondStage(Tap) ? second.quads() : firstLaw;
        QuadFilter<Tap, Quad> l = quadsOf(left), r = quadsOf(right);
        const Quad dq = Quad{} + d;
        __m128 k = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
        const __m128 four = _mm_set1_ps(4.0f);
        for (; i + 4 <= run; i += 4, k = _mm_add_ps(k, four)) {
            Quad yl, yr;
            l.quad(yl, firstLaw, secondLaw, dq, loadQuad(in[0] + 1 + i), loadQuad(in[0] + i));
            if constexpr (Channels == 2)
                r.quad(yr, firstLaw, secondLaw, dq, loadQuad(in[1] + 1 + i), loadQuad(in[1] + i));
            else
                yr = yl;
            addInterleaved(out + 2 * i, _mm_mul_ps(rampedGain(g.left, g.stepLeft, k), asM128(yl)),
                _mm_mul_ps(rampedGain(g.right, g.stepRight, k), asM128(yr)));
        }
        takeLane<Tap, 0>(left, l);
        takeLane<Tap, 0>(right, r);
    }
    finishRun<Tap, Channels>(v, left, right, first, second, in, out, i, run);
}

// Both voices of a pair of mono runs of one length, their filters side by
// side in one Oct (the first in the low group); each voice's output adds
// to the buffer before the second's, as rendering one after the other adds.
template <int Tap> ORMEL2_WIDE void filterPairAndAdd(const PairedRun& a, const PairedRun& b, float* out, int run)
{
    ChannelFilter<Tap> filterA(a.v.filter.channel[0]), filterB(b.v.filter.channel[0]);
    QuadLaw<Oct> firstLaw, secondLaw;
    pairedLaws<Tap>(firstLaw, secondLaw, a.first, a.second, b.first, b.second);
    QuadFilter<Tap, Oct> both = pairedFilter(filterA, filterB);
    const Oct d = pairOf(Quad{} + a.v.filter.d, Quad{} + b.v.filter.d);
    const Oct gainLeft = pairOf(Quad{} + a.v.gainLeft, Quad{} + b.v.gainLeft);
    const Oct gainRight = pairOf(Quad{} + a.v.gainRight, Quad{} + b.v.gainRight);
    const Oct stepLeft = pairOf(Quad{} + a.v.stepLeft, Quad{} + b.v.stepLeft);
    const Oct stepRight = pairOf(Quad{} + a.v.stepRight, Quad{} + b.v.stepRight);
    Oct k = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    int i = 0;
    for (; i + 4 <= run; i += 4, k += 4.0f) {
        const Oct x = pairOf(loadQuad(a.in[0] + 1 + i), loadQuad(b.in[0] + 1 + i));
        const Oct previous = pairOf(loadQuad(a.in[0] + i), loadQuad(b.in[0] + i));
        Oct filtered;
        both.quad(filtered, firstLaw, secondLaw, d, x, previous);
        const Oct left = (gainLeft + k * stepLeft) * filtered;
        const Oct right = (gainRight + k * stepRight) * filtered;
        addInterleaved(out + 2 * i, asM128(lowHalf(left)), asM128(lowHalf(right)));
        addInterleaved(out + 2 * i, asM128(highHalf(left)), asM128(highHalf(right)));
    }
    takeLane<Tap, 0>(filterA, both);
    takeLane<Tap, 4>(filterB, both);
    // SSE code follows: leave no upper halves in use.
    _mm256_zeroupper();
    finishRun<Tap, 1>(a.v, filterA, filterA, a.first, a.second, a.in, out, i, run);
    finishRun<Tap, 1>(b.v, filterB, filterB, b.first, b.second, b.in, out, i, run);
}

// Both voices of a pair of stereo runs of one length, each with its
// channels in one Oct: two chains side by side, each voice's output added
// before the second's.
template <int Tap> ORMEL2_WIDE void filterStereoPairAndAdd(const PairedRun& a, const PairedRun& b, float* out, int run)
{
    ChannelFilter<Tap> leftA(a.v.filter.channel[0]), rightA(a.v.filter.channel[1]);
    ChannelFilter<Tap> leftB(b.v.filter.channel[0]), rightB(b.v.filter.channel[1]);
    WideStereo<Tap> wideA, wideB;
    wideA.start(leftA, rightA, a.first, a.second, a.v.filter.d, gainsOf(a.v));
    wideB.start(leftB, rightB, b.first, b.second, b.v.filter.d, gainsOf(b.v));
    Oct k = {1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    int i = 0;
    for (; i + 4 <= run; i += 4, k += 4.0f) {
        wideA.quad(out, a.in, i, k);
        wideB.quad(out, b.in, i, k);
    }
    wideA.finish(leftA, rightA);
    wideB.finish(leftB, rightB);
    _mm256_zeroupper();
    finishRun<Tap, 2>(a.v, leftA, rightA, a.first, a.second, a.in, out, i, run);
    finishRun<Tap, 2>(b.v, leftB, rightB, b.first, b.second, b.in, out, i, run);
}

// The reader's frames for a run that lies wholly before its next jump
// (runWithin said so): sample i interpolates between the two frames before
// the position that i's total of due frames reaches, which the frame by
// frame reader would also have read, so no sample waits for the one before.
// in[c][1 + i] answers sample i of channel c.
// readSpan's samples four at a time where a sample's two frames lie side
// by side (step equals the channels): one load fetches both, and the
// positions, fractions and interpolation run in the lanes of SSE2 vectors.
// Per format, the two frames of channel c of the four samples in lanes.
struct FrameQuads {
    __m128 value[2], next[2];
};

inline FrameQuads pcm16MonoQuads(const std::uint8_t* data, const std::int32_t* at)
{
    std::uint32_t w[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&w[k], data + 2 * static_cast<std::size_t>(at[k]), sizeof w[k]);
    const __m128i pair = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w[0])), _mm_cvtsi32_si128(static_cast<int>(w[1]))),
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w[2])), _mm_cvtsi32_si128(static_cast<int>(w[3]))));
    const __m128 scale = _mm_set1_ps(kPcmScale);
    FrameQuads q;
    q.value[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pair, 16), 16)), scale);
    q.next[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pair, 16)), scale);
    return q;
}

inline FrameQuads pcm16StereoQuads(const std::uint8_t* data, const std::int32_t* at)
{
    __m128i w[4];
    for (int k = 0; k < 4; ++k)
        w[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + 2 * static_cast<std::size_t>(at[k])));
    // 32-bit lanes of left and right, the frame and the next one.
    const __m128i ab = _mm_unpacklo_epi32(w[0], w[1]);
    const __m128i cd = _mm_unpacklo_epi32(w[2], w[3]);
    const __m128i frame = _mm_unpacklo_epi64(ab, cd);
    const __m128i next = _mm_unpackhi_epi64(ab, cd);
    const __m128 scale = _mm_set1_ps(kPcmScale);
    auto left = [&](__m128i x) {
        return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16)), scale);
    };
    auto right = [&](__m128i x) { return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(x, 16)), scale); };
    FrameQuads q;
    q.value[0] = left(frame);
    q.next[0] = left(next);
    q.value[1] = right(frame);
    q.next[1] = right(next);
    return q;
}

inline FrameQuads floatMonoQuads(const std::uint8_t* data, const std::int32_t* at)
{
    __m128 w[4];
    for (int k = 0; k < 4; ++k)
        w[k] = _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + 4 * static_cast<std::size_t>(at[k]))));
    const __m128 ab = _mm_unpacklo_ps(w[0], w[1]);
    const __m128 cd = _mm_unpacklo_ps(w[2], w[3]);
    FrameQuads q;
    q.value[0] = _mm_movelh_ps(ab, cd);
    q.next[0] = _mm_movehl_ps(cd, ab);
    return q;
}

inline FrameQuads floatStereoQuads(const std::uint8_t* data, const std::int32_t* at)
{
    __m128 w[4];
    for (int k = 0; k < 4; ++k)
        w[k] = _mm_loadu_ps(reinterpret_cast<const float*>(data + 4 * static_cast<std::size_t>(at[k])));
    _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
    FrameQuads q;
    q.value[0] = w[0];
    q.value[1] = w[1];
    q.next[0] = w[2];
    q.next[1] = w[3];
    return q;
}

// Answers the samples done; in[c] + 1 receives channel c.
template <int Channels, FrameQuads (*Frames)(const std::uint8_t*, const std::int32_t*)>
int readQuads(const std::uint8_t* data, int base, std::int32_t first, std::int32_t whole, std::int32_t part, int run,
    float (*in)[kRunMax + 1])
{
    const __m128i mask = _mm_set1_epi32(kOne - 1);
    const __m128i one = _mm_set1_epi32(1);
    __m128i t = _mm_setr_epi32(first, first + part, first + 2 * part, first + 3 * part);
    const std::int32_t stride = whole * Channels;
    __m128i frames = _mm_setr_epi32(base, base + stride, base + 2 * stride, base + 3 * stride);
    const __m128i tStep = _mm_set1_epi32(4 * part);
    const __m128i framesStep = _mm_set1_epi32(4 * stride);
    const __m128 phaseScale = _mm_set1_ps(kPhaseScale);
    int i = 0;
    for (; i + 4 <= run; i += 4) {
        __m128i due = _mm_srai_epi32(t, 24);
        if (Channels == 2)
            due = _mm_add_epi32(due, due);
        alignas(16) std::int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(frames, due));
        const FrameQuads q = Frames(data, at);
        const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_and_si128(t, mask), one)), phaseScale);
        for (int c = 0; c < Channels; ++c)
            _mm_storeu_ps(
                in[c] + 1 + i, _mm_add_ps(q.value[c], _mm_mul_ps(fraction, _mm_sub_ps(q.next[c], q.value[c]))));
        t = _mm_add_epi32(t, tStep);
        frames = _mm_add_epi32(frames, framesStep);
    }
    return i;
}

template <class Format, int Channels>
void readSpan(KZStrataSampleReader& r, std::int32_t increment, int run, float (*in)[kRunMax + 1])
{
    const int step = r.step;
    const int base = r.position - 2 * step;
    // The phase less one (runWithin saw a phase of at least 1): its whole
    // part counts the frames due. It is kept as whole frames of the
    // increment times i plus a part below 2^29, so that each sample's
    // position follows from i alone in 32 bits.
    const std::int32_t first = r.phase - 1;
    const std::int32_t whole = increment >> 24;
    const std::int32_t part = increment & (kOne - 1);
    int i = 0;
    if (step == Channels) {
        if constexpr (Format::kPcm16)
            i = readQuads < Channels,
            Channels == 1 ? pcm16MonoQuads : pcm16StereoQuads > (r.data, base, first, whole, part, run, in);
        else
            i = readQuads < Channels,
            Channels == 1 ? floatMonoQuads : floatStereoQuads > (r.data, base, first, whole, part, run, in);
    }
    for (; i < run; ++i) {
        const std::int32_t t = first + i * part;
        const int at = base + (i * whole + (t >> 24)) * step;
        const float fraction = static_cast<float>((t & (kOne - 1)) + 1) * kPhaseScale;
        for (int c = 0; c < Channels; ++c) {
            const float value = Format::read(r.data, at + c);
            in[c][1 + i] = value + fraction * (Format::read(r.data, at + step + c) - value);
        }
    }
    const int last = run - 1;
    const std::int32_t t = first + last * part;
    const int at = base + (last * whole + (t >> 24)) * step;
    for (int c = 0; c < Channels; ++c) {
        r.value[c] = Format::read(r.data, at + c);
        r.delta[c] = Format::read(r.data, at + step + c) - r.value[c];
    }
    r.position = at + 2 * step;
    r.phase = (t & (kOne - 1)) + 1 + increment;
}

// Frame by frame, for the runs that meet a jump and for the 8-bit delta
// decoder, whose every byte carries its state on.
template <class Format, int Channels>
void readStepped(KZStrataSampleReader& r, float& basePitch, std::int32_t increment, int run, float (*in)[kRunMax + 1])
{
    for (int i = 0; i < run; ++i) {
        Format::move(r, basePitch);
        const float fraction = static_cast<float>(r.phase) * kPhaseScale;
        for (int c = 0; c < Channels; ++c)
            in[c][1 + i] = r.value[c] + fraction * r.delta[c];
        r.phase += increment;
    }
}

// The most frames one run of the 8-bit delta reader decodes ahead: 32
// samples three octaves up. A run that needs more is read frame by frame.
constexpr int kDecodeMax = 8 * kRunMax;

// An 8-bit delta run that meets no loop point or end: the frames it
// reaches are decoded first (decodeExact, else frame by frame), then read
// like float data. Answers false, having changed nothing, for a run that
// wraps or needs more than kDecodeMax frames.
template <int Channels>
bool decodeSpan(KZStrataSampleReader& r, std::int32_t increment, int run, float (*in)[kRunMax + 1])
{
    if (r.phase < 1 || increment < 0 || run <= 0)
        return false;
    const std::int64_t total = std::int64_t(r.phase) - 1 + std::int64_t(increment) * (run - 1);
    const int due = static_cast<int>(std::min<std::int64_t>(total >> 24, kDecodeMax + 1));
    if (due > kDecodeMax || (due > 0 && r.position + (due - 1) * r.step >= r.end))
        return false;

    // frames[k]: frame k from the reader's present one, channels side by side.
    alignas(16) float frames[(kDecodeMax + 2) * Channels];
    float value[Channels], delta[Channels];
    int shift[Channels];
    if (!strata::decodeExact<Channels>(r, due, frames, value, delta, shift))
        strata::decodeStepped<Channels>(r, due, frames, value, delta, shift);
    for (int c = 0; c < Channels; ++c) {
        r.value[c] = value[c];
        r.delta[c] = delta[c];
        r.shift[c] = shift[c];
    }
    r.position += due * r.step;

    const std::int32_t first = r.phase - 1;
    const std::int32_t whole = increment >> 24;
    const std::int32_t part = increment & (kOne - 1);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frames);
    int i = readQuads < Channels,
        Channels == 1 ? floatMonoQuads : floatStereoQuads > (bytes, 0, first, whole, part, run, in);
    for (; i < run; ++i) {
        const std::int32_t t = first + i * part;
        const int at = (i * whole + (t >> 24)) * Channels;
        const float fraction = static_cast<float>((t & (kOne - 1)) + 1) * kPhaseScale;
        for (int c = 0; c < Channels; ++c)
            in[c][1 + i] = frames[at + c] + fraction * (frames[at + Channels + c] - frames[at + c]);
    }
    const std::int32_t t = first + (run - 1) * part;
    r.phase = (t & (kOne - 1)) + 1 + increment;
    return true;
}

// Whether all frames of run samples lie before the reader's next jump, as
// moveFrames would find them at every sample.
template <class Format> bool runWithin(const KZStrataSampleReader& r, std::int32_t increment, int run)
{
    if (r.reads < 2 || run <= 0 || r.phase < 1)
        return false;
    const std::int64_t total = std::int64_t(r.phase) + std::int64_t(increment) * (run - 1);
    const std::int64_t due = std::max<std::int64_t>((total - 1) >> 24, 0);
    const std::int64_t last = r.position + (due - 1) * r.step;
    return last < r.end && !Format::wrapsWithin(r, static_cast<int>(last));
}

// A run's input, read and interpolated into in (in[c][0] holding the input
// before it). A SkipSilent mode whose gains all stand at 0 only moves its
// reader on and answers false.
template <class Format, int Channels, bool SkipSilent> bool readRun(KZStrataVoice& v, int run, float (*in)[kRunMax + 1])
{
    KZStrataSampleReader& r = v.reader;
    const auto increment = static_cast<std::int32_t>(v.increment * static_cast<float>(kOne));

    if (SkipSilent && v.gainLeft == 0.0f && v.gainRight == 0.0f && v.stepLeft == 0.0f && v.stepRight == 0.0f) {
        for (int i = 0; i < run; ++i) {
            Format::move(r, v.basePitch);
            r.phase += increment;
        }
        return false;
    }

    for (int c = 0; c < Channels; ++c)
        in[c][0] = v.filter.channel[c].p;
    bool spanned = false;
    if constexpr (Format::kSpans) {
        if (runWithin<Format>(r, increment, run)) {
            readSpan<Format, Channels>(r, increment, run, in);
            spanned = true;
        }
    } else {
        spanned = decodeSpan<Channels>(r, increment, run, in);
    }
    if (!spanned)
        readStepped<Format, Channels>(r, v.basePitch, increment, run, in);
    return true;
}

// Calls use with the voice's section laws of this run; only the second
// stage's taps read a second law.
template <int Tap, class Use> void withLaws(const KZStrataVoiceFilter& f, Use&& use)
{
    const SectionLaw first(1.0f - f.g1 * f.d, f.g1, f.g2);
    if constexpr (usesSecondStage(Tap))
        use(first, SectionLaw(1.0f - f.k, f.k, f.k));
    else
        use(first, first);
}

// Filters a read run and adds it.
template <int Tap, int Channels> void filterRun(KZStrataVoice& v, const float (*in)[kRunMax + 1], float* out, int run)
{
    withLaws<Tap>(v.filter, [&](const SectionLaw& first, const SectionLaw& second) {
        filterAndAdd<Tap, Channels>(v, first, second, in, out, run);
    });
    v.filterInput = in[0][run];
}

// run samples between two control updates, in two passes: read and
// interpolate, then filter and add with the ramped gains. Only the
// filter's states carry a chain from sample to sample.
template <class Format, int Channels, bool SkipSilent, int Tap> void renderRun(KZStrataVoice& v, float* out, int run)
{
    alignas(16) float in[Channels][kRunMax + 1];
    if (readRun<Format, Channels, SkipSilent>(v, run, in))
        filterRun<Tap, Channels>(v, in, out, run);
}

// A run of a pair: both read, then filtered side by side where both sound.
template <class Format, int Channels, bool SkipSilent, int Tap>
void renderPairRun(KZStrataVoice& a, KZStrataVoice& b, float* out, int run)
{
    alignas(16) float inA[Channels][kRunMax + 1], inB[Channels][kRunMax + 1];
    const bool soundA = readRun<Format, Channels, SkipSilent>(a, run, inA);
    const bool soundB = readRun<Format, Channels, SkipSilent>(b, run, inB);
    if (!soundA || !soundB) {
        if (soundA)
            filterRun<Tap, Channels>(a, inA, out, run);
        if (soundB)
            filterRun<Tap, Channels>(b, inB, out, run);
        return;
    }
    withLaws<Tap>(a.filter, [&](const SectionLaw& firstA, const SectionLaw& secondA) {
        withLaws<Tap>(b.filter, [&](const SectionLaw& firstB, const SectionLaw& secondB) {
            const PairedRun runA{a, firstA, secondA, inA}, runB{b, firstB, secondB, inB};
            if constexpr (Channels == 1)
                filterPairAndAdd<Tap>(runA, runB, out, run);
            else
                filterStereoPairAndAdd<Tap>(runA, runB, out, run);
        });
    });
    a.filterInput = inA[0][run];
    b.filterInput = inB[0][run];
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

// Both voices keep one control tick: they update together.
template <class Format, int Channels, bool SkipSilent, int Tap>
void renderPairTap(KZStrataVoice& a, KZStrataVoice& b, float* buffer, int frames)
{
    const int mode = a.renderMode();
    while (frames > 0) {
        if (a.countdown <= 0) {
            a.controlUpdate(mode);
            b.controlUpdate(mode);
        }
        const int run = std::min(frames, a.countdown);
        renderPairRun<Format, Channels, SkipSilent, Tap>(a, b, buffer, run);
        a.countdown -= run;
        b.countdown -= run;
        frames -= run;
        buffer += 2 * run;
    }
}

// Calls use with the loop's tap as a type (std::integral_constant). Stages
// is what the render mode runs; a one-stage mode never has a second-stage
// tap (those filter types choose the two-stage modes).
template <int Stages, class Use> void withTap(int tap, Use&& use)
{
    constexpr int kLow2 = Stages == 2 ? kTapLow2 : kTapLow;
    constexpr int kBand2 = Stages == 2 ? kTapBand2 : kTapLow;
    switch (tap) {
    case kTapLow:
        return use(std::integral_constant<int, kTapLow>{});
    case kTapBand:
        return use(std::integral_constant<int, kTapBand>{});
    case kTapHigh:
        return use(std::integral_constant<int, kTapHigh>{});
    case kTapLow2:
        return use(std::integral_constant<int, kLow2>{});
    case kTapBand2:
        return use(std::integral_constant<int, kBand2>{});
    case kTapBandAdded:
        return use(std::integral_constant<int, kTapBandAdded>{});
    case kTapHighInverted:
        return use(std::integral_constant<int, kTapHighInverted>{});
    default:
        return use(std::integral_constant<int, kTapDoubleInput>{});
    }
}

template <class Format, int Channels, int Stages, bool SkipSilent = false>
void renderSample(KZStrataVoice& v, float* buffer, int frames)
{
    withTap<Stages>(v.filter.tap,
        [&](auto tap) { renderTap<Format, Channels, SkipSilent, decltype(tap)::value>(v, buffer, frames); });
}

std::atomic<bool> gPairedFilters{gAvx};

// A pair's filters side by side in AVX vectors, else one voice after the
// other (the same bits).
template <class Format, int Channels, int Stages, bool SkipSilent = false>
void renderSamplePair(KZStrataVoice& a, KZStrataVoice& b, float* buffer, int frames)
{
    if (!gPairedFilters.load(std::memory_order_relaxed)) {
        renderSample<Format, Channels, Stages, SkipSilent>(a, buffer, frames);
        renderSample<Format, Channels, Stages, SkipSilent>(b, buffer, frames);
        return;
    }
    withTap<Stages>(a.filter.tap,
        [&](auto tap) { renderPairTap<Format, Channels, SkipSilent, decltype(tap)::value>(a, b, buffer, frames); });
}

using Pcm16Mono = PlainFormat<readPcm16, 1>;
using Pcm16Stereo = PlainFormat<readPcm16, 2>;
using FloatMono = PlainFormat<readFloat, 1>;
using FloatStereo = PlainFormat<readFloat, 2>;

// Frames of the data that follows offset bytes, at most.
std::uint32_t framesAfter(std::uint32_t size, std::uint32_t offset, int bytesPerFrame)
{
    return size > offset ? (size - offset) / static_cast<std::uint32_t>(bytesPerFrame) : 0;
}

int toPosition(std::uint64_t v)
{
    return static_cast<int>(std::min<std::uint64_t>(v, INT_MAX));
}

void playSilence(KZStrataVoice& v)
{
    v.kind = kRenderPcm16Mono - kVoiceKindOffset;
    strataSilenceReader(v.reader);
}

// What the reader set-up learns of a sample block for the later steps.
struct SampleLayout {
    int format = 0;
    int channels = 1;
    int first = 0; // the read position of frame 0
    double rate = 0.0;
    bool marked = false; // a range-mode zone, which overrides the headed format's settings
};

// The frames that play, the rate, the render mode and where the positions
// start, from the block's header; false when nothing of it can play.
bool setUpReader(
    KZStrataVoice& v, const KZStrataZone& zone, const std::uint8_t* block, std::uint32_t size, SampleLayout& s)
{
    KZStrataSampleReader& reader = v.reader;
    const std::uint32_t w1 = readU32(block + 4);
    const std::uint32_t w2 = readU32(block + 8);
    const int channels = block[12] == 2 ? 2 : 1;
    const int format = block[13];
    const bool stereo = channels == 2 && v.element->values().sample.forceMono == 0;
    const int filterType = v.filter.type;
    const bool twoStageStereo = filterType == kFilterLow24 || filterType == kFilterBand18;
    const std::uint64_t zoneLength = zone.lengthLimit;

    std::uint64_t frames = 0;
    double rate = w2;
    int mode;
    int first = 0;
    switch (format) {
    case kFormatPcm16:
        frames = std::min<std::uint64_t>({w1, zoneLength, framesAfter(size, kHeaderSize, 2 * channels)});
        reader.data = block + kHeaderSize;
        mode = stereo ? (twoStageStereo ? kRenderPcm16Stereo2 : kRenderPcm16Stereo) : kRenderPcm16Mono;
        break;
    case kFormatFloat:
        frames = std::min<std::uint64_t>({w1, zoneLength, framesAfter(size, kHeaderSize, 4 * channels)});
        reader.data = block + kHeaderSize;
        mode = stereo ? kRenderFloatStereo : kRenderFloatMono;
        break;
    case kFormatHeaded16:
        // Its header words stand where the other formats keep length and
        // rate: the zone and the data bound it.
        frames = std::min<std::uint64_t>(zoneLength, framesAfter(size, kHeadedHeaderSize, 2 * channels));
        reader.data = block + kHeadedHeaderSize;
        rate = kHeadedSampleRate;
        mode = kRenderHeaded16;
        break;
    default: {
        const std::uint32_t deltas = kHeaderSize + 4 * kDeltaTableEntries * static_cast<std::uint32_t>(channels);
        if (size < deltas)
            return false;
        frames = std::min<std::uint64_t>({std::uint64_t(w1) + w2, zoneLength, framesAfter(size, deltas, channels)});
        rate = double(w2) + 2.0 * double(w1);
        reader.data = block;
        reader.table = block + kHeaderSize;
        first = static_cast<int>(deltas);
        mode = stereo ? (twoStageStereo ? kRenderDelta8Stereo2 : kRenderDelta8Stereo)
                      : (filterType == kFilterLow12 ? kRenderDelta8MonoLow12 : kRenderDelta8Mono);
        reader.shift[0] = std::min<int>(block[14], kMaxDeltaShift);
        reader.shift[1] = std::min<int>(block[15], kMaxDeltaShift);
        break;
    }
    }
    // Positions stay far from overflow: the reader never steps past end.
    frames = std::min<std::uint64_t>(frames, (INT_MAX - first) / 2 - 2);
    if (frames == 0 || !(rate > 0.0))
        return false;

    s.format = format;
    s.channels = channels;
    s.first = first;
    s.rate = rate;
    s.marked = std::memcmp(zone.marker, kStrataRangeMarker, sizeof kStrataRangeMarker) == 0;
    v.kind = mode - kVoiceKindOffset;
    reader.step = channels;
    reader.position = first;
    reader.end = first + static_cast<int>(frames) * channels;
    reader.loopLength = toPosition(std::uint64_t(zone.loopLength) * channels);
    reader.loopPitchStep = zone.loopPitchStep * kLn2 / 12.0f;
    return true;
}

// The headed format keeps its loop and start in its header; a range-mode
// zone replaces the loop mode and brings its own cutoff and velocity level.
void setUpHeadedLoop(KZStrataVoice& v, const KZStrataZone& zone, const std::uint8_t* block, const SampleLayout& s)
{
    KZStrataSampleReader& reader = v.reader;
    const int channels = s.channels;
    reader.loopMode = readU16(block + 6);
    reader.position = toPosition(std::uint64_t(readU32(block + 8)) * channels);
    if (s.marked) {
        reader.loopMode = zone.loopMode;
        v.cutoffOffset += zone.cutoffOffset * 10.0f * kLn2;
        v.levelFactor *= std::exp2(24.0f * zone.velocityToLevel * v.velocity);
    }
    if (reader.loopMode >= 2)
        reader.loopLength = 0;
    reader.loopEnd = toPosition(std::uint64_t(readU32(block)) * channels);
    reader.loopFraction = static_cast<std::int32_t>(readU16(block + 4)) << 8;
    // A wrap jumps back by the loop length and, with a fraction, at most
    // one frame more: it stays inside the data.
    reader.loopLength = std::min(reader.loopLength, reader.loopEnd - (reader.loopFraction > 0 ? reader.step : 0));
}

// The start point, modulated like the wave.
void moveToStartPoint(KZStrataVoice& v, std::uint64_t zoneLength, const SampleLayout& s, bool legato)
{
    const KZStrataElementValues& e = v.element->values();
    KZStrataSampleReader& reader = v.reader;
    const int channels = s.channels;
    const float r = v.rng.unit();
    const float w = v.modulateValue(e.wave + v.waveOffset);
    const float legatoStart = legato ? static_cast<float>(e.sample.legatoStart) : 0.0f;
    const int point =
        std::min(strata::truncate(63.0f *
                         (e.startPoint + e.randomStart * (r - 0.5f) - e.velocityToStart * v.velocity + legatoStart) +
                     63.0f * w),
            kMaxStartPoint);
    if (point >= 1) {
        const std::uint64_t squared = std::uint64_t(point) * std::uint64_t(point);
        const std::uint64_t offset = zoneLength < 65536 ? (zoneLength * squared) >> 12 : (zoneLength >> 12) * squared;
        if (s.format == kFormatPcm16 || s.format == kFormatFloat || s.format == kFormatHeaded16) {
            reader.position = toPosition(std::uint64_t(reader.position) + (offset & ~std::uint64_t(1)));
        } else {
            reader.position = toPosition((offset + 256) * channels + kHeaderSize);
            for (int c = 0; c < channels; ++c)
                loadDeltaState(readU32(reader.table + 4 * (channels * point + c)), reader.shift[c], reader.value[c]);
        }
    }
    // A start past the end plays from the loop, or holds the last frame.
    reader.position = std::min(reader.position, reader.end);
    if (s.format != kFormatHeaded16)
        reader.loopLength = std::min(reader.loopLength, reader.end - s.first);
}

// The pitch of the source against the output.
void setSourcePitch(KZStrataVoice& v, const KZStrataZone& zone, const SampleLayout& s, float outputRate, int transpose)
{
    const KZStrataElementValues& e = v.element->values();
    float notes = 60.0f - static_cast<float>(zone.keyWord & 0x7F);
    if (zone.keyWord & (1u << 9)) {
        float centre = 60.0f;
        if (e.sample.formantShift == 12) {
            centre = 60.0f - static_cast<float>(transpose);
            const float tracked = e.pitchKeytrack * v.key;
            v.targetPitch -= tracked;
            v.currentPitch -= tracked;
        } else {
            const int low = strata::choice(v.element->getParameter(KZStrataElement::kKeyLow), 128);
            const int high = strata::choice(v.element->getParameter(KZStrataElement::kKeyHigh), 128);
            if (high - low < 24) {
                centre = static_cast<float>(low + (high - low) / 2);
            } else {
                if (low > 48)
                    centre = static_cast<float>(low + 12);
                if (high < 72)
                    centre = static_cast<float>(high - 12);
            }
        }
        notes = (60.0f - centre) * e.pitchKeytrack;
    }
    const float rateOffset = static_cast<float>(std::log(s.rate / outputRate));
    if (s.format == kFormatHeaded16 && s.marked && zone.fixedTune != 0)
        v.basePitch = rateOffset + zone.fineTune * kLn2 / 12.0f;
    else
        v.basePitch = rateOffset + (notes + zone.fineTune) * kLn2 / 12.0f;
}

// Sets the reader, render mode, base pitch and the zone's offsets for the
// stored sample the element's note-on chose; data the voice cannot read
// plays silence. The filter picks the mode and the slots move the start
// point: the part has set both up before.
void startSampleVoice(KZStrataVoice& v, const KZStrataVoiceStart& start)
{
    const KZStrataZone* zone = start.element.zone();
    if (!zone)
        return;
    const std::uint8_t* block = start.element.playingData();
    const std::uint32_t size = start.element.playingSize();
    v.reader = KZStrataSampleReader{};
    v.maxIncrement = 16.0f;
    v.panOffset += zone->pan;
    v.levelFactor *= zone->level;

    SampleLayout layout;
    if (!block || size < kHeaderSize || !(start.outputRate > 0.0f) || !setUpReader(v, *zone, block, size, layout)) {
        playSilence(v);
        return;
    }
    if (layout.format == kFormatHeaded16)
        setUpHeadedLoop(v, *zone, block, layout);
    moveToStartPoint(v, zone->lengthLimit, layout, start.legato);
    setSourcePitch(v, *zone, layout, start.outputRate, start.transpose);
}

// Filtering and output of the two-channel one-stage delta mode wait while
// both gains stand at 0.
constexpr KZStrataRenderModeEntry kSampleModes[] = {
    {kRenderDelta8Mono, &renderSample<DeltaFormat<1>, 1, 2>, &renderSamplePair<DeltaFormat<1>, 1, 2>},
    {kRenderDelta8MonoLow12, &renderSample<DeltaFormat<1>, 1, 1>, &renderSamplePair<DeltaFormat<1>, 1, 1>},
    {kRenderPcm16Mono, &renderSample<Pcm16Mono, 1, 2>, &renderSamplePair<Pcm16Mono, 1, 2>},
    {kRenderFloatMono, &renderSample<FloatMono, 1, 2>, &renderSamplePair<FloatMono, 1, 2>},
    {kRenderDelta8Stereo2, &renderSample<DeltaFormat<2>, 2, 2>, &renderSamplePair<DeltaFormat<2>, 2, 2>},
    {kRenderDelta8Stereo, &renderSample<DeltaFormat<2>, 2, 1, true>, &renderSamplePair<DeltaFormat<2>, 2, 1, true>},
    {kRenderPcm16Stereo2, &renderSample<Pcm16Stereo, 2, 2>, &renderSamplePair<Pcm16Stereo, 2, 2>},
    {kRenderPcm16Stereo, &renderSample<Pcm16Stereo, 2, 1>, &renderSamplePair<Pcm16Stereo, 2, 1>},
    {kRenderFloatStereo, &renderSample<FloatStereo, 2, 2>, &renderSamplePair<FloatStereo, 2, 2>},
    {kRenderHeaded16, &renderSample<HeadedFormat, 1, 2>, &renderSamplePair<HeadedFormat, 1, 2>},
};

constexpr KZStrataVoiceKind kSampleVoice = {
    kStrataElementSample, &startSampleVoice, kSampleModes, static_cast<int>(std::size(kSampleModes))};

} // namespace

const KZStrataVoiceKind& strataSampleVoiceKind()
{
    return kSampleVoice;
}

bool strataWideStereoFilter()
{
    return gWideStereo.load();
}

void strataSetWideStereoFilter(bool on)
{
    gWideStereo.store(on && gAvx);
}

bool strataPairedFilters()
{
    return gPairedFilters.load();
}

void strataSetPairedFilters(bool on)
{
    gPairedFilters.store(on && gAvx);
}

void strataSilenceReader(KZStrataSampleReader& reader)
{
    // Every format reads its frames 0 and 1 as silence, or at worst (8-bit
    // delta) as one tiny step before it wraps to its zero deltas.
    reader = KZStrataSampleReader{};
    reader.data = kSilence;
    reader.end = 1;
    reader.step = 1;
}
