// The stored-sample voice: its start set-up for the four sample formats and
// its ten render modes, each a set of loops made per format, channel count
// and filter tap, so that none of them decides those per sample.

#include "engine/voice/SampleVoice.h"

#include "engine/content/KZStrataBytes.h"
#include "engine/content/KZStrataSampleFormat.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/voice/KZStrataRenderModes.h"
#include "engine/voice/KZStrataVoice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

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

constexpr KZStrataVoiceKind kSampleVoice = {
    kStrataElementSample, &startSampleVoice, kSampleModes, static_cast<int>(std::size(kSampleModes))};

} // namespace

const KZStrataVoiceKind& strataSampleVoiceKind()
{
    return kSampleVoice;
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
