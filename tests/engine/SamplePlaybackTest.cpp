/*
 * Plays a stored sine through each sample format and checks the pitch that reaches both output
 * channels. For each table entry the test builds a fresh PartRig, stores the block from sineBlock,
 * plays one note, confirms which render mode the voice chose, and then measures the dominant
 * frequency. The whole table runs once for each output rate.
 */
#include "PartRig.h"

#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace parttest;
using ormel2test::sample16Item;
using ormel2test::sampleDelta8Item;
using ormel2test::sampleFloatItem;
using ormel2test::sampleHeaded16Item;
using ormel2test::toPcm16;

enum class Format { Pcm16, Float, Delta8, Headed16 };

struct FormatCase {
    const char* name;
    Format format;
    int channels;
    int filterType;
    int mode;
};

// One second of a 440 Hz sine at 44.1 kHz: exactly 440 cycles, looped whole.
Bytes sineBlock(Format format, int channels)
{
    const std::vector<float> frames = sine(440.0, 44100.0, 44100, channels);
    switch (format) {
    case Format::Pcm16:
        return sample16Item(toPcm16(frames), channels, 44100);
    case Format::Float:
        return sampleFloatItem(frames, channels, 44100);
    case Format::Delta8:
        return sampleDelta8Item(frames, channels, 44100, 0);
    // This builder is given no channel count, so the frames must be mono, as they are in the one
    // headed case.
    case Format::Headed16:
        return sampleHeaded16Item(toPcm16(frames), 44100, 0, 0, 0);
    }
    // Reached only by a value outside the enum, since each named format returns above.
    return {};
}

// Distance in hundredths of a semitone, positive when sharp: 880 against 440 gives 1200 * log2(2)
// = 1200.
double cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

class SamplePitch : public ::testing::TestWithParam<float> { };

// Every render mode of stored samples: a 440 Hz sine with root key 69 played
// at key 81 sounds at 880 Hz.
TEST_P(SamplePitch, EveryFormatPlaysAnOctaveUpAtTheOutputRate)
{
    const float rate = GetParam();
    static const FormatCase kCases[] = {
        {"16-bit mono", Format::Pcm16, 1, kFilterOff, kRenderPcm16Mono},
        {"16-bit stereo", Format::Pcm16, 2, kFilterOff, kRenderPcm16Stereo},
        {"16-bit stereo, low 24", Format::Pcm16, 2, kFilterLow24, kRenderPcm16Stereo2},
        {"float mono", Format::Float, 1, kFilterOff, kRenderFloatMono},
        {"float stereo", Format::Float, 2, kFilterOff, kRenderFloatStereo},
        {"delta mono", Format::Delta8, 1, kFilterOff, kRenderDelta8Mono},
        {"delta mono, low 12", Format::Delta8, 1, kFilterLow12, kRenderDelta8MonoLow12},
        {"delta stereo", Format::Delta8, 2, kFilterOff, kRenderDelta8Stereo},
        {"delta stereo, band 18", Format::Delta8, 2, kFilterBand18, kRenderDelta8Stereo2},
        {"headed 16-bit", Format::Headed16, 1, kFilterOff, kRenderHeaded16},
    };
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case leaves no voice over from the last one, so the single active
        // voice below is this note's.
        PartRig rig(rate);
        const int item = rig.add(sineBlock(c.format, c.channels), zoneFor(1, 69, 44100));
        rig.open();
        rig.sampleElement(1, item);
        rig.set(1, 103, choice(c.filterType, 16));
        rig.noteOn(81, 127);
        ASSERT_EQ(rig.part->activeVoiceCount(), 1);
        // The pitch alone couldn't show which render path ran, so the mode is checked before the
        // sound is measured.
        EXPECT_EQ(rig.part->voice(rig.part->activeEntry(0).voice).renderMode(), c.mode);

        // Skips the first 50 ms, 2205 frames at 44.1 kHz or 2400 at 48 kHz. At double speed the
        // one-second sample ends after half a second, so the 32768 measured frames also cross the
        // loop point.
        const int settle = static_cast<int>(rate / 20);
        const std::vector<float> out = rig.render(settle + 32768);
        for (int channel = 0; channel < 2; ++channel) {
            const double f =
                ormel2test::dominantFrequency(out.data() + 2 * settle, 32768, 2, channel, rate, 100.0, 5000.0);
            // The output is interleaved, hence the offset of 2 * settle and the stride of 2. One
            // cent at 880 Hz is about 0.5 Hz.
            EXPECT_NEAR(cents(f, 880.0), 0.0, 1.0) << "channel " << channel << ": " << f << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SamplePitch, ::testing::Values(44100.0f, 48000.0f), [](const ::testing::TestParamInfo<float>& rateInfo) {
        // GoogleTest allows only letters, digits and underscores in these names, so the rate is
        // cut to an integer, as in At44100.
        return "At" + std::to_string(static_cast<int>(rateInfo.param));
    });

} // namespace
