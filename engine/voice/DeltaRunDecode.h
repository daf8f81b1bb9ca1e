#pragma once

#include "engine/content/KZStrataSampleFormat.h"
#include "engine/voice/SampleVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <emmintrin.h>

// The 8-bit delta decoder over the frames of one run, ahead of reading them:
// frames[k * Channels + c] receives frame k of channel c counted from the
// reader's present one (k up to due + 1), and value, delta and shift the
// decoder's state after the due frames. The reader is not moved.
namespace strata {

// Every frame the decoder reaches is a whole number of steps of 2^-21; a
// float holds such a number exactly below 8 in magnitude, so while frames
// stay within 4 each float sum of the frame by frame decoder is exact and
// integer sums of steps give the same bits, in any order. The shift follows
// max(shift + a, 0) (a is +1 after a byte with the top bit set, -1 after a
// small difference, else 0) until it meets its ceiling: up to there it is
// the prefix sum of a less its running minimum. So eight frames at a time
// take prefix sums and minima in SSE2 lanes, with no chain from frame to
// frame; the frames after the last whole eight are decoded frame by frame
// from the state reached, as the frame by frame decoder would.
constexpr std::int32_t kExactSteps = 1 << 23; // frames below 4.0 in magnitude
constexpr float kStepsPerUnit = static_cast<float>(1 << 21);

namespace deltarun {

// x in steps of 2^-21, when it is a whole number of them below bound.
inline bool toSteps(float x, float bound, std::int32_t& steps)
{
    if (!(std::fabs(x) < bound))
        return false;
    const float scaled = x * kStepsPerUnit;
    steps = static_cast<std::int32_t>(scaled);
    return static_cast<float>(steps) == scaled;
}

inline __m128i lastLaneOf16(__m128i x)
{
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// One channel's exact decoder between blocks of eight frames; the vector
// members hold one value in every lane.
struct Channel {
    __m128i prefix; // the sum of a before the block (16-bit lanes)
    __m128i lowest; // the least prefix so far (16-bit lanes)
    __m128i start; // the shift the run began with (16-bit lanes)
    __m128i topShift; // the largest shift a delta used in each lane (16-bit lanes)
    __m128i frame; // the last frame in steps (32-bit lanes)
    __m128i outside; // nonzero once a frame left the exact range
    std::int32_t lastDelta; // in steps

    // Frames k + 2 .. k + 9 of the run for the bytes of frames k .. k + 7
    // in 16-bit lanes, as floats.
    void block(__m128i bytes, __m128& first, __m128& second)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_srli_epi16(bytes, 7);
        const __m128i small =
            _mm_and_si128(_mm_cmpgt_epi16(bytes, _mm_set1_epi16(31)), _mm_cmpgt_epi16(_mm_set1_epi16(96), bytes));
        const __m128i a = _mm_add_epi16(high, small);
        __m128i sum = _mm_add_epi16(a, _mm_slli_si128(a, 2));
        sum = _mm_add_epi16(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi16(sum, _mm_slli_si128(sum, 8));
        const __m128i before = _mm_add_epi16(prefix, _mm_sub_epi16(sum, a));
        // The least prefix up to each frame; lanes shifted in count as none.
        const __m128i none = _mm_set1_epi16(0x7FFF);
        __m128i least = _mm_min_epi16(before, _mm_or_si128(_mm_slli_si128(before, 2), _mm_srli_si128(none, 14)));
        least = _mm_min_epi16(least, _mm_or_si128(_mm_slli_si128(least, 4), _mm_srli_si128(none, 12)));
        least = _mm_min_epi16(least, _mm_or_si128(_mm_slli_si128(least, 8), _mm_srli_si128(none, 8)));
        least = _mm_min_epi16(least, lowest);
        const __m128i shift = _mm_add_epi16(before, _mm_max_epi16(start, _mm_sub_epi16(zero, least)));
        const __m128i used = _mm_add_epi16(shift, high);
        topShift = _mm_max_epi16(topShift, used);
        prefix = _mm_add_epi16(prefix, lastLaneOf16(sum));
        lowest = lastLaneOf16(least);

        // Each difference times 2^used, in steps: 7 bits of mantissa, exact.
        const __m128i v = _mm_sub_epi16(_mm_sub_epi16(bytes, _mm_set1_epi16(64)), _mm_slli_epi16(high, 7));
        const __m128i bias = _mm_set1_epi32(127);
        auto steps = [&](__m128i v32, __m128i used32) {
            const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(used32, bias), 23));
            return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v32), scale));
        };
        const __m128i d0 = steps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_unpacklo_epi16(used, zero));
        const __m128i d1 = steps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16), _mm_unpackhi_epi16(used, zero));
        lastDelta = _mm_cvtsi128_si32(_mm_shuffle_epi32(d1, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 unit = _mm_set1_ps(1.0f / kStepsPerUnit);
        const __m128i offset = _mm_set1_epi32(kExactSteps);
        auto frames = [&](__m128i d) {
            __m128i f = _mm_add_epi32(d, _mm_slli_si128(d, 4));
            f = _mm_add_epi32(f, _mm_slli_si128(f, 8));
            f = _mm_add_epi32(frame, f);
            frame = _mm_shuffle_epi32(f, _MM_SHUFFLE(3, 3, 3, 3));
            // Outside -2^23 .. 2^23 - 1 the shifted value leaves 0 .. 2^24 - 1.
            outside = _mm_or_si128(outside, _mm_srai_epi32(_mm_add_epi32(f, offset), 24));
            return _mm_mul_ps(_mm_cvtepi32_ps(f), unit);
        };
        first = frames(d0);
        second = frames(d1);
    }
};

} // namespace deltarun

// False when a bound of the exact sums does not hold or the reader is
// stopped; frames then hold nothing of use.
template <int Channels>
bool decodeExact(const KZStrataSampleReader& r, int due, float* frames, float* value, float* delta, int* shift)
{
    constexpr int kBlock = 8;
    // A stopped reader decodes its four zero differences in place.
    if (r.step != Channels)
        return false;
    const float exactBound = static_cast<float>(kExactSteps) / kStepsPerUnit;
    deltarun::Channel channel[Channels];
    for (int c = 0; c < Channels; ++c) {
        std::int32_t v0 = 0, d0 = 0;
        if (!deltarun::toSteps(r.value[c], exactBound, v0) || !deltarun::toSteps(r.delta[c], 1024.0f, d0) ||
            std::abs(v0 + d0) >= kExactSteps)
            return false;
        frames[c] = r.value[c];
        frames[Channels + c] = r.value[c] + r.delta[c];
        deltarun::Channel& ch = channel[c];
        ch.prefix = ch.lowest = ch.topShift = ch.outside = _mm_setzero_si128();
        ch.start = _mm_set1_epi16(static_cast<short>(r.shift[c]));
        ch.frame = _mm_set1_epi32(v0 + d0);
        ch.lastDelta = d0;
    }
    const std::uint8_t* data = r.data + r.position;
    const int blocks = due / kBlock;
    float* out = frames + 2 * Channels;
    for (int n = 0; n < blocks; ++n, data += kBlock * Channels, out += kBlock * Channels) {
        __m128 f[Channels][2];
        if constexpr (Channels == 1) {
            const __m128i bytes =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data)), _mm_setzero_si128());
            channel[0].block(bytes, f[0][0], f[0][1]);
            _mm_storeu_ps(out, f[0][0]);
            _mm_storeu_ps(out + 4, f[0][1]);
        } else {
            const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            channel[0].block(_mm_and_si128(both, _mm_set1_epi16(0xFF)), f[0][0], f[0][1]);
            channel[1].block(_mm_srli_epi16(both, 8), f[1][0], f[1][1]);
            _mm_storeu_ps(out, _mm_unpacklo_ps(f[0][0], f[1][0]));
            _mm_storeu_ps(out + 4, _mm_unpackhi_ps(f[0][0], f[1][0]));
            _mm_storeu_ps(out + 8, _mm_unpacklo_ps(f[0][1], f[1][1]));
            _mm_storeu_ps(out + 12, _mm_unpackhi_ps(f[0][1], f[1][1]));
        }
    }
    const int done = blocks * kBlock;
    for (int c = 0; c < Channels; ++c) {
        const deltarun::Channel& ch = channel[c];
        // Any lane past the ceiling, or any frame outside the exact range.
        const bool capped = _mm_movemask_epi8(_mm_cmpgt_epi16(ch.topShift, _mm_set1_epi16(kMaxDeltaShift))) != 0;
        const bool outside = _mm_movemask_epi8(_mm_cmpeq_epi32(ch.outside, _mm_setzero_si128())) != 0xFFFF;
        if (capped || outside)
            return false;
        const int prefix = static_cast<std::int16_t>(_mm_extract_epi16(ch.prefix, 0));
        const int lowest = std::min<int>(static_cast<std::int16_t>(_mm_extract_epi16(ch.lowest, 0)), prefix);
        value[c] = frames[done * Channels + c];
        delta[c] = static_cast<float>(ch.lastDelta) / kStepsPerUnit;
        shift[c] = prefix + std::max(r.shift[c], -lowest);
    }
    // The rest frame by frame, from the state reached.
    for (int k = done; k < due; ++k, data += Channels) {
        for (int c = 0; c < Channels; ++c) {
            value[c] += delta[c];
            delta[c] = decodeDelta(data[c], shift[c]);
            frames[(k + 2) * Channels + c] = value[c] + delta[c];
        }
    }
    return true;
}

// The frame by frame decoder over the same frames, for what decodeExact
// refuses.
template <int Channels>
void decodeStepped(const KZStrataSampleReader& r, int due, float* frames, float* value, float* delta, int* shift)
{
    for (int c = 0; c < Channels; ++c) {
        value[c] = r.value[c];
        delta[c] = r.delta[c];
        shift[c] = r.shift[c];
        frames[c] = value[c];
        frames[Channels + c] = value[c] + delta[c];
    }
    const std::uint8_t* data = r.data + r.position;
    const int step = r.step;
    for (int k = 0; k < due; ++k, data += step) {
        for (int c = 0; c < Channels; ++c) {
            value[c] += delta[c];
            delta[c] = decodeDelta(data[c], shift[c]);
            frames[(k + 2) * Channels + c] = value[c] + delta[c];
        }
    }
}

} // namespace strata
