/*
 * Checks WAV encoding and decoding from memory and from disk. Round trips feed the encoder's bytes
 * back to the decoder, once bit for bit as float and once through 16-bit steps with out-of-range
 * input. Other tests hand the decoder bytes built field by field, or a good file with single bytes
 * spoiled by offset, so they depend on the plain 44-byte header that the encoder writes. The size
 * limit is tested with frame counts alone, without allocating such a buffer.
 */
#include "tools/common/WavFile.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using ormel2test::WavData;
using ormel2test::WavSampleFormat;

// Four interleaved stereo frames. They hold both ends of the range, exact binary fractions and
// values that 16 bits can only approximate.
const std::vector<float> kStereo = {0.0f, 1.0f, -1.0f, 0.5f, 0.25f, -0.25f, 1e-3f, -0.999f};

// WAV fields are little-endian, so the low byte goes first: 0xFFFE is stored as FE FF.
void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, unsigned v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

TEST(WavFile, FloatRoundTripIsExact)
{
    const auto bytes = ormel2test::encodeWav(kStereo.data(), 4, 2, 48000, WavSampleFormat::Float32);
    // The header takes 44 bytes and the eight samples 4 bytes each, 76 in total.
    ASSERT_EQ(bytes.size(), 44u + kStereo.size() * 4);
    WavData data;
    std::string error;
    ASSERT_TRUE(ormel2test::decodeWav(bytes.data(), bytes.size(), data, &error)) << error;
    EXPECT_EQ(data.sampleRate, 48000);
    EXPECT_EQ(data.channels, 2);
    EXPECT_EQ(data.bitsPerSample, 32);
    EXPECT_TRUE(data.isFloat);
    EXPECT_EQ(data.frames(), 4u);
    EXPECT_EQ(data.samples, kStereo);
}

TEST(WavFile, Pcm16RoundTripIsWithinTwoStepsAndClamps)
{
    std::vector<float> samples = kStereo;
    // These four land at indices 8 to 11: too high, too low, not a number, and a zero that
    // completes the sixth stereo frame, since the frame count passed below is half the sample
    // count.
    samples.push_back(3.0f);
    samples.push_back(-7.0f);
    samples.push_back(std::numeric_limits<float>::quiet_NaN());
    samples.push_back(0.0f);
    const auto bytes = ormel2test::encodeWav(samples.data(), samples.size() / 2, 2, 44100, WavSampleFormat::Pcm16);
    // Header fields a reader relies on: PCM, block align 4, 16 bits.
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[34], 16);
    WavData data;
    ASSERT_TRUE(ormel2test::decodeWav(bytes.data(), bytes.size(), data));
    EXPECT_FALSE(data.isFloat);
    ASSERT_EQ(data.samples.size(), samples.size());
    for (std::size_t i = 0; i < kStereo.size(); ++i)
        EXPECT_NEAR(data.samples[i], samples[i], 1.5 / 32767.0) << i; // written x 32767, read / 32768
    // Input beyond full scale must stop at the end of the range instead of wrapping. 3.0 becomes
    // 32767, which reads back as 32767 / 32768 = 0.99997, hence the tolerance.
    EXPECT_NEAR(data.samples[8], 1.0f, 1e-4f);
    EXPECT_NEAR(data.samples[9], -1.0f, 1e-4f);
    // A NaN has no integer value, so it has to come out as silence.
    EXPECT_EQ(data.samples[10], 0.0f);
}

TEST(WavFile, WritesAndReadsFiles)
{
    const ormel2test::TempDir folder;
    const std::string path = folder.file("x.wav");
    ASSERT_TRUE(ormel2test::writeWav(path, kStereo.data(), 4, 2, 22050, WavSampleFormat::Float32));
    WavData data;
    ASSERT_TRUE(ormel2test::readWav(path, data));
    EXPECT_EQ(data.samples, kStereo);
    // The same path is read again once the file is gone, so a missing file must fail and fill in
    // the reason.
    std::remove(path.c_str());
    std::string error;
    EXPECT_FALSE(ormel2test::readWav(path, data, &error));
    EXPECT_FALSE(error.empty());
}

TEST(WavFile, FilesEndBefore4GiBAndNothingLargerIsWritten)
{
    // The RIFF size, 36 + data bytes, is a 32-bit field.
    struct Case {
        std::uint64_t frames;
        int channels;
        WavSampleFormat format;
        bool fits;
    };
    // The data may take at most 4294967295 - 36 = 4294967259 bytes. The first four rows sit one
    // frame either side of that, for 8-byte and 2-byte frames. With the largest 64-bit count,
    // unchecked arithmetic would wrap: the data size becomes 2^64 - 8, and adding 36 gives 28,
    // which would seem to fit. No frames is a valid file, but no channels is not.
    const Case cases[] = {
        {536870907, 2, WavSampleFormat::Float32, true}, // 4294967256 data bytes
        {536870908, 2, WavSampleFormat::Float32, false}, // 4294967264
        {2147483629, 1, WavSampleFormat::Pcm16, true}, // 4294967258
        {2147483630, 1, WavSampleFormat::Pcm16, false}, // 4294967260
        {1413ull * 384000, 2, WavSampleFormat::Float32, false},
        {std::numeric_limits<std::uint64_t>::max(), 2, WavSampleFormat::Float32, false},
        {0, 2, WavSampleFormat::Float32, true},
        {10, 0, WavSampleFormat::Float32, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ormel2test::wavFits(c.frames, c.channels, c.format), c.fits) << c.frames << " x " << c.channels;

    // Refused before a sample is read.
    EXPECT_TRUE(ormel2test::encodeWav(nullptr, 536870908, 2, 48000, WavSampleFormat::Float32).empty());
    const ormel2test::TempDir folder;
    std::string error;
    EXPECT_FALSE(
        ormel2test::writeWav(folder.file("big.wav"), nullptr, 536870908, 2, 48000, WavSampleFormat::Float32, &error));
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    // A refused write must not leave an empty or partial file behind.
    EXPECT_FALSE(std::ifstream(folder.file("big.wav")).good());
}

TEST(WavFile, ReadsOtherLayouts)
{
    // Mono 24-bit PCM in an extensible format chunk, after an odd-sized
    // chunk with its pad byte.
    std::vector<std::uint8_t> bytes;
    putTag(bytes, "RIFF");
    put32(bytes, 0); // size not checked
    putTag(bytes, "WAVE");
    putTag(bytes, "LIST");
    // The chunk size counts the three letters but not the pad byte after them. A reader that skips
    // only 3 bytes would look for the next tag one byte early.
    put32(bytes, 3);
    bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
    putTag(bytes, "fmt ");
    // 40 bytes are the 16 of the basic format, a 2-byte extension length and the 22-byte
    // extension.
    put32(bytes, 40);
    // This tag marks the extensible form, so the actual sample format has to be taken from the
    // subformat further down.
    put16(bytes, 0xFFFE);
    put16(bytes, 1);
    put32(bytes, 96000);
    put32(bytes, 96000 * 3);
    put16(bytes, 3);
    put16(bytes, 24);
    // The extension holds the valid bits per sample, a 4-byte speaker mask and a 16-byte subformat
    // identifier.
    put16(bytes, 22);
    put16(bytes, 24);
    put32(bytes, 4);
    put16(bytes, 1); // subformat PCM
    // The rest of the subformat identifier is left at zero, so a decoder that insisted on the
    // complete standard identifier would fail this test.
    bytes.insert(bytes.end(), 14, 0);
    putTag(bytes, "data");
    // Three samples of 3 bytes. The size is odd, yet no pad byte follows, so the decoder must
    // accept a file that ends right after its data.
    put32(bytes, 9);
    // Divided by 2^23 = 8388608 these give 0.5, -1.0 and the smallest positive step. The negative
    // value shows whether the top byte's sign is extended on reading.
    const int values[3] = {0x400000, -0x800000, 1};
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
    }
    WavData data;
    std::string error;
    ASSERT_TRUE(ormel2test::decodeWav(bytes.data(), bytes.size(), data, &error)) << error;
    EXPECT_EQ(data.channels, 1);
    EXPECT_EQ(data.sampleRate, 96000);
    ASSERT_EQ(data.samples.size(), 3u);
    EXPECT_FLOAT_EQ(data.samples[0], 0.5f);
    EXPECT_FLOAT_EQ(data.samples[1], -1.0f);
    EXPECT_FLOAT_EQ(data.samples[2], 1.0f / 8388608.0f);
}

TEST(WavFile, DamagedFilesGiveAReasonNotACrash)
{
    const auto good = ormel2test::encodeWav(kStereo.data(), 4, 2, 44100, WavSampleFormat::Pcm16);
    WavData data;
    std::string error;

    EXPECT_FALSE(ormel2test::decodeWav(nullptr, 0, data, &error));
    // One byte less than the 12 that RIFF, the size and WAVE need.
    EXPECT_FALSE(ormel2test::decodeWav(good.data(), 11, data, &error));

    // Every truncation either fails with a reason or gives whole frames.
    for (std::size_t size = 0; size <= good.size(); ++size) {
        // Cleared on each pass, so that a reason left from a shorter length cannot satisfy the
        // check below.
        error.clear();
        if (ormel2test::decodeWav(good.data(), size, data, &error)) {
            // A cut can fall inside a frame: 46 bytes leave a left sample without its right one,
            // and an odd sample count must not come out.
            EXPECT_EQ(data.samples.size() % 2, 0u) << size;
            EXPECT_LE(data.samples.size(), kStereo.size());
        } else {
            EXPECT_FALSE(error.empty()) << size;
        }
    }

    std::vector<std::uint8_t> bad = good;
    // Offset 34 is the low byte of the bits per sample. Each case below starts again from the good
    // bytes, so only one fault is tested at a time.
    bad[34] = 12; // 12-bit samples
    EXPECT_FALSE(ormel2test::decodeWav(bad.data(), bad.size(), data, &error));
    bad = good;
    bad[22] = 0; // no channels
    EXPECT_FALSE(ormel2test::decodeWav(bad.data(), bad.size(), data, &error));
    bad = good;
    bad[16] = 0xFF; // format chunk claims more than the file holds
    bad[17] = 0xFF;
    EXPECT_FALSE(ormel2test::decodeWav(bad.data(), bad.size(), data, &error));
    bad = good;
    // Offset 36 is where the data tag starts. Renamed, the chunk is skipped as unknown and the
    // search reaches the end of the file.
    std::memcpy(&bad[36], "junk", 4); // no data chunk
    EXPECT_FALSE(ormel2test::decodeWav(bad.data(), bad.size(), data, &error));
    EXPECT_EQ(error, "no data chunk");
    // A data chunk that claims more than is there yields what is there.
    bad = good;
    // The size field now says 65535 while 16 bytes follow, so all eight original samples are
    // expected.
    bad[40] = 0xFF;
    bad[41] = 0xFF;
    ASSERT_TRUE(ormel2test::decodeWav(bad.data(), bad.size(), data, &error)) << error;
    EXPECT_EQ(data.samples.size(), kStereo.size());
}

} // namespace
