#include "PartRig.h"

#include "tools/common/AudioMeasures.h"
#include "tools/common/ContentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace parttest;
using ormel2test::ByteWriter;

// Plays one sample block at its own rate (one frame per output sample) with
// the filter off: work()[2 i] / (2 * gain(i)) is the reader's value.
struct Reader {
    Reader(Bytes block, Zone zone, float rate = 48000.0f, int key = 60)
        : rig(rate)
    {
        item = rig.add(std::move(block), zone);
        rig.open();
        rig.sampleElement(1, item);
        rig.noteOn(key, 127);
        position = rig.part->activeVoiceCount() == 1 ? 0 : -1;
    }
    KZStrataVoice& voice() { return rig.part->voice(rig.part->activeEntry(0).voice); }
    // The values read during the first block of 64 frames: the gain ramps
    // from 0 over the first 32.
    std::vector<double> firstValues()
    {
        rig.render(64, 64);
        const double gain = voice().gainLeft;
        std::vector<double> values;
        for (int i = 0; i < 64; ++i)
            values.push_back(rig.work()[2 * i] / (2.0 * gain * std::min(i + 1, 32) / 32.0));
        return values;
    }

    PartRig rig;
    int item = 0;
    int position = -1;
};

// An 8-bit delta block of mono bytes at 48 kHz: w1 + w2 frames, rate
// w2 + 2 w1; the decoder table is all zero states.
Bytes deltaBlock(const std::vector<std::uint8_t>& bytes, int shift)
{
    const auto frames = static_cast<std::uint32_t>(bytes.size());
    ByteWriter out;
    out.u32(0x40404040u)
        .u32(48000 - frames)
        .u32(2 * frames - 48000)
        .u8(1)
        .u8(1)
        .u8(static_cast<std::uint8_t>(shift))
        .u8(0);
    for (int s = 0; s < 64; ++s)
        out.u32(0x200000u); // value 0, shift 0
    for (std::uint8_t b : bytes)
        out.u8(b);
    return out.take();
}

TEST(StrataSampleReader, DeltaBytesScaleByAnAdaptiveShift)
{
    struct Case {
        const char* name;
        int shift;
        std::vector<std::uint8_t> head;
        std::vector<double> values; // the running sum after each head byte, in units of 2^-21
    };
    const Case cases[] = {
        {"zero differences at any shift", 9, {64, 64, 64}, {0, 0, 0}},
        {"a top bit raises the shift first", 0, {200, 64}, {16, 16}},
        {"a large difference keeps the shift", 3, {100, 72}, {36 * 8, 36 * 8 + 8 * 8}},
        {"a small difference lowers it after use", 3, {70, 72}, {6 * 8, 6 * 8 + 8 * 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = c.head;
        bytes.resize(24000, 64);
        Reader reader(deltaBlock(bytes, c.shift), zoneFor(1, 60));
        ASSERT_EQ(reader.position, 0);
        const std::vector<double> values = reader.firstValues();
        // The value of output sample i + 2 is the sum after byte i.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(values[i + 2] * 2097152.0, c.values[i], 1e-3) << "byte " << i;
    }
}

TEST(StrataSampleReader, DeltaPlaybackFollowsTheReferenceDecoder)
{
    const std::vector<float> signal = noise(30000, 0.6f, 7);
    const Bytes block = ormel2test::sampleDelta8Item(signal, 1, 48000);
    const std::vector<float> reference = ormel2test::decodeDelta8(block);
    Reader reader(block, zoneFor(1, 60));
    const std::vector<double> values = reader.firstValues();
    for (int i = 2; i < 64; ++i)
        EXPECT_NEAR(values[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i - 1)], 1e-5) << i;
}

TEST(StrataSampleReader, StartPoint63StartsNearTheEndOfALongZone)
{
    std::vector<float> ramp(100000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 100000.0f;
    Zone zone = zoneFor(1, 60);
    zone.lengthLimit = 100000;
    PartRig rig(48000.0f);
    const int item = rig.add(ormel2test::sampleFloatItem(ramp, 1, 48000), zone);
    rig.open();
    rig.sampleElement(1, item);
    rig.set(1, 67, 1.0f); // start point 63
    rig.noteOn(60, 127);
    ASSERT_EQ(rig.part->activeVoiceCount(), 1);
    rig.render(64, 64);
    const KZStrataVoice& v = rig.part->voice(rig.part->activeEntry(0).voice);
    // (100000 >> 12) * 63 * 63, then one frame per output sample from the
    // third on.
    EXPECT_EQ(v.reader.position, 95256 + 62);
}

TEST(StrataSampleReader, LoopPitchStepRaisesTheLoopOnceOnly)
{
    // 0.1 s of 440 Hz, looped whole, an octave up from the first wrap on.
    Zone zone = zoneFor(1, 69, 4410);
    zone.loopPitchStep = 12.0f;
    PartRig rig(44100.0f);
    const int item = rig.add(ormel2test::sample16Item(ormel2test::toPcm16(sine(440.0, 44100.0, 4410)), 1, 44100), zone);
    rig.open();
    rig.sampleElement(1, item);
    rig.noteOn(69, 127);
    ASSERT_EQ(rig.part->activeVoiceCount(), 1);
    const std::vector<float> out = rig.render(44100);
    auto pitch = [&out](int from, int count) {
        return ormel2test::dominantFrequency(
            out.data() + 2 * from, static_cast<std::size_t>(count), 2, 0, 44100.0, 100.0, 5000.0);
    };
    EXPECT_NEAR(pitch(441, 3528), 440.0, 0.5);
    EXPECT_NEAR(pitch(8820, 8820), 880.0, 0.05);
    EXPECT_NEAR(pitch(30000, 8820), 880.0, 0.05);
}

TEST(StrataSampleReader, HeadedLoopKeepsItsFractionOfAFrame)
{
    // A sine of period 40.25 frames, looped over one period: 40 frames from
    // the zone, a quarter frame from the header.
    const double period = 40.25;
    const int frames = 2000;
    const std::vector<float> wave = sine(44100.0 / period, 44100.0, frames);
    Zone zone = zoneFor(1, 60, 40);
    PartRig rig(44100.0f);
    const int item = rig.add(ormel2test::sampleHeaded16Item(ormel2test::toPcm16(wave), 1610, 16384, 0, 0), zone);
    rig.open();
    rig.sampleElement(1, item);
    // Five semitones down, so that the read position takes every fraction.
    rig.noteOn(55, 127);
    ASSERT_EQ(rig.part->activeVoiceCount(), 1);
    const std::vector<float> out = rig.render(44100);
    // Many wraps later the pitch is the wave's own.
    const double f = ormel2test::dominantFrequency(out.data() + 2 * 8192, 32768, 2, 0, 44100.0, 100.0, 5000.0);
    EXPECT_NEAR(1200.0 * std::log2(f * period / 44100.0) + 500.0, 0.0, 1.0) << f << " Hz";
}

TEST(StrataSampleReader, AStoppedSampleEndsOnceItsFilterHasRungOut)
{
    struct Case {
        const char* name;
        float last;
        bool ends;
    };
    for (const Case& c : {Case{"ends on 0", 0.0f, true}, Case{"holds its last value", 0.5f, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> frames(2000, 0.5f);
        frames.back() = c.last;
        PartRig rig(48000.0f);
        const int item = rig.add(ormel2test::sample16Item(ormel2test::toPcm16(frames), 1, 48000), zoneFor(1, 60));
        rig.open();
        rig.sampleElement(1, item);
        rig.set(1, 103, choice(kFilterLow12, 16));
        rig.noteOn(60, 127);
        ASSERT_EQ(rig.part->activeVoiceCount(), 1);
        rig.render(4800);
        EXPECT_TRUE(rig.part->voice(rig.part->activeEntry(0).voice).readerStopped());
        EXPECT_EQ(rig.part->activeVoiceCount(), c.ends ? 0 : 1);
    }
}

// Damaged blocks and zones: every read stays inside the stored bytes (the
// sanitizer build sees any that does not) and the voice plays on safely.
TEST(StrataSampleReader, DamagedSamplesAndZonesReadOnlyTheirData)
{
    const std::vector<float> wave = sine(441.0, 44100.0, 3000, 2);
    const Bytes pcm = ormel2test::sample16Item(ormel2test::toPcm16(wave), 2, 44100);
    const Bytes floats = ormel2test::sampleFloatItem(wave, 2, 44100);
    const Bytes delta = ormel2test::sampleDelta8Item(sine(441.0, 44100.0, 30000, 2), 2, 44100, 100);
    const std::vector<float> mono(3000, 0.25f);
    const Bytes headed = ormel2test::sampleHeaded16Item(ormel2test::toPcm16(mono), 2000, 30000, 0, 0);
    auto withWord = [](Bytes b, std::size_t offset, std::uint32_t v) {
        ormel2test::putU32(b, offset, v);
        return b;
    };
    auto withByte = [](Bytes b, std::size_t offset, std::uint8_t v) {
        b[offset] = static_cast<char>(v);
        return b;
    };
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    Zone plain = zoneFor(1, 60);
    Zone longLoop = zoneFor(1, 60, 0xFFFFFFF0u);
    Zone shortZone = zoneFor(1, 60, 50);
    shortZone.lengthLimit = 10;
    struct Case {
        const char* name;
        Bytes block;
        Zone zone;
        float start;
        bool plays = true; // false: the load refuses the block
    };
    const Case cases[] = {
        {"16-bit length beyond the data", withWord(pcm, 4, 0xFFFFFFFFu), plain, 0.0f},
        {"16-bit data cut short", cut(pcm, 1001), plain, 0.0f},
        {"16-bit loop longer than the sample", pcm, longLoop, 0.0f},
        {"16-bit start past the end", pcm, plain, 1.0f},
        {"16-bit odd channel count", withByte(pcm, 12, 7), plain, 0.5f},
        {"float cut inside its header", cut(floats, 14), plain, 0.0f},
        {"float short zone, long loop", floats, shortZone, 0.9f},
        {"delta lengths beyond the data", withWord(withWord(delta, 4, 0x7FFFFFFFu), 8, 0x7FFFFFFFu), plain, 0.0f},
        {"delta cut inside its table", cut(delta, 300), plain, 0.0f},
        {"delta data cut short", cut(delta, 16 + 512 + 999), longLoop, 0.7f},
        {"delta shifts out of range", withByte(withByte(delta, 14, 250), 15, 250), plain, 0.0f, false},
        {"delta start past the end", delta, plain, 1.0f},
        {"headed start past the end", withWord(headed, 8, 1u << 30), plain, 0.0f},
        {"headed loop end beyond the data", withWord(headed, 0, 1u << 30), longLoop, 0.0f},
        {"headed loop longer than its end", withWord(headed, 0, 3), longLoop, 0.3f},
        {"headed data cut short", cut(headed, 70), plain, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartRig rig(48000.0f);
        const int item = rig.add(c.block, c.zone);
        rig.open();
        rig.sampleElement(1, item);
        rig.set(1, 67, c.start);
        // Four octaves above the root: up to 16 frames per output sample.
        rig.noteOn(108, 127);
        ASSERT_EQ(rig.part->activeVoiceCount(), c.plays ? 1 : 0);
        const std::vector<float> out = rig.render(24000, 256);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
    }
}

} // namespace
