#include "support/SynthVoiceRig.h"

#include <gtest/gtest.h>

namespace {

using namespace synthtest;

struct PitchCase {
    const char* name;
    int type;
    int mode;
    int semitones; // the element's "Semi" (Wavetable and Analog)
    double hertz; // key 69
};

class SynthPitch : public ::testing::TestWithParam<float> { };

// Each synthesised voice kind plays key 69 at 440 Hz at the output rate, and
// a "Semi" of +12 moves the table or the oscillator an octave up.
TEST_P(SynthPitch, KeySixtyNineSoundsAtFourHundredForty)
{
    const float rate = GetParam();
    const PitchCase cases[] = {
        {"wavetable", kStrataElementWavetable, kRenderWavetable, 0, 440.0},
        {"wavetable, Semi +12", kStrataElementWavetable, kRenderWavetable, 12, 880.0},
        {"FM", kStrataElementFm, kRenderFm, 0, 440.0},
        {"analog", kStrataElementAnalog, kRenderAnalogFilter13, 0, 440.0},
        {"analog, Semi +12", kStrataElementAnalog, kRenderAnalogFilter13, 12, 880.0},
        {"drawbar", kStrataElementDrawbar, kRenderDrawbar, 0, 440.0},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        SynthRig rig(rate, c.type);
        if (c.semitones != 0)
            rig.set(22, semiValue(c.semitones));
        const double f = rig.pitch(69);
        ASSERT_EQ(rig.rig.part->activeVoiceCount(), 1);
        EXPECT_EQ(rig.mode(), c.mode);
        EXPECT_NEAR(cents(f, c.hertz), 0.0, 1.0) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SynthPitch, ::testing::Values(44100.0f, 48000.0f), [](const ::testing::TestParamInfo<float>& rateInfo) {
        return "At" + std::to_string(static_cast<int>(rateInfo.param));
    });

} // namespace
