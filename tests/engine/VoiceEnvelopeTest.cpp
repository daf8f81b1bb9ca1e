/*
 * Measures how long the attack, decay and release of a voice's level take, at two sample rates and
 * four pairs of tempo and tempo amount. Each case builds a fresh voice on a constant sample, sets
 * its envelope parameters before the note starts, then renders. Attack and release are read from
 * the audio, decay from the envelope's own value after a computed number of control ticks.
 */
#include "PartRig.h"

#include "tools/common/AudioMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace parttest;

// A constant sample (0.5, looped) with the filter off: the output is the
// voice's gain.
struct DcVoice {
    explicit DcVoice(float rate, double tempo = 120.0, float tempoAmount = 0.0f)
        : rig(rate)
    {
        const std::vector<float> frames(4000, 0.5f);
        item = rig.add(ormel2test::sample16Item(ormel2test::toPcm16(frames), 1, 44100), zoneFor(1, 60, 4000));
        rig.open();
        rig.sampleElement(1, item);
        rig.set(1, 123, tempoAmount);
        // The second argument is the tempo in beats per frame: 120 bpm at 48000 Hz gives 2 /
        // 48000.
        rig.part->setTempo(tempo, tempo / 60.0 / rate, 0.0, 0.0, 32);
    }

    int start()
    {
        rig.noteOn(60, 100);
        EXPECT_EQ(rig.part->activeVoiceCount(), 1);
        return 0;
    }
    // Needs a sounding voice, since it looks up the first active entry; call it after start().
    KZStrataVoice& voice() { return rig.part->voice(rig.part->activeEntry(0).voice); }
    // Control ticks (32 frames each) rendered.
    void tick() { rig.render(32, 32); }

    PartRig rig;
    int item = 0;
};

// timeCurve(0.25) = 4 * 0.25^2.
constexpr float kQuarterSecond = 0.25f;
constexpr float kQuarterSecondValue = 0.25f;

struct TempoCase {
    double tempo;
    float amount;
    double factor; // of every envelope time
};

class Envelopes : public ::testing::TestWithParam<float> {
protected:
    static std::vector<TempoCase> tempoCases()
    {
        // 120 bpm is the neutral tempo: at 60 bpm the full amount stretches times by 120 / 60 = 2,
        // while amount 0 leaves them alone.
        return {{120.0, 0.0f, 1.0}, {120.0, 1.0f, 1.0}, {60.0, 0.0f, 1.0}, {60.0, 1.0f, 2.0}};
    }
    static std::string describe(const TempoCase& c)
    {
        return std::to_string(static_cast<int>(c.tempo)) + " bpm, amount " + std::to_string(c.amount);
    }
};

TEST_P(Envelopes, AttackPeaksAfterItsTime)
{
    const float rate = GetParam();
    for (const TempoCase& c : tempoCases()) {
        SCOPED_TRACE(describe(c));
        DcVoice dc(rate, c.tempo, c.amount);
        dc.rig.set(1, 126, kQuarterSecondValue);
        dc.start();
        const double T = kQuarterSecond * c.factor;
        const int frames = static_cast<int>(1.5 * T * rate);
        const std::vector<float> out = dc.rig.render(frames);
        int peak = 0;
        for (int i = 0; i < frames; ++i)
            if (out[2 * static_cast<std::size_t>(i)] > out[2 * static_cast<std::size_t>(peak)])
                peak = i;
        // At 48000 Hz and factor 1 the peak is due near frame 12115; the tolerance is one control
        // tick.
        EXPECT_NEAR(peak, 1.0096 * T * rate, 32.0);
    }
}

TEST_P(Envelopes, ReleaseFallsThirtyDecibelsInItsTime)
{
    const float rate = GetParam();
    for (const TempoCase& c : tempoCases()) {
        SCOPED_TRACE(describe(c));
        DcVoice dc(rate, c.tempo, c.amount);
        dc.rig.set(1, 130, kQuarterSecondValue);
        dc.start();
        const std::vector<float> held = dc.rig.render(6400);
        const double sustain = held[2 * 6399];
        ASSERT_GT(sustain, 0.1);
        dc.rig.noteOff(60);
        const double T = kQuarterSecond * c.factor;
        const int at = static_cast<int>(std::lround(T * rate));
        const std::vector<float> released = dc.rig.render(at + 64);
        // Both channels are measured against the left one's sustain, so the right one passes only
        // if the voice sits in the centre.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(
                ormel2test::toDecibels(released[2 * static_cast<std::size_t>(at) + channel] / sustain), -29.97, 0.3);
    }
}

TEST_P(Envelopes, DecayComesWithinOnePercentOfTheSustain)
{
    const float rate = GetParam();
    for (const TempoCase& c : tempoCases()) {
        SCOPED_TRACE(describe(c));
        DcVoice dc(rate, c.tempo, c.amount);
        dc.rig.set(1, 127, kQuarterSecondValue);
        dc.rig.set(1, 128, 0.5f);
        dc.start();
        // The attack of 0 reaches the peak in the first tick; the decay
        // starts there.
        dc.tick();
        const KZStrataVoice& v = dc.voice();
        const float peak = v.ampEnv.peak;
        ASSERT_EQ(v.ampEnv.value, peak);
        const float sustain = 0.5f * peak;
        const double dt = 32.0 / rate;
        // After 0.966 of the decay time 1 percent of the way from peak to sustain should be left:
        // 362 ticks at 48000 Hz and factor 1.
        const int ticks = static_cast<int>(std::lround(0.966 * kQuarterSecond * c.factor / dt));
        for (int i = 0; i < ticks; ++i)
            dc.tick();
        EXPECT_NEAR((v.ampEnv.value - sustain) / (peak - sustain), 0.01, 0.0002);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Envelopes, ::testing::Values(44100.0f, 48000.0f), [](const ::testing::TestParamInfo<float>& rateInfo) {
        // GoogleTest allows only letters, digits and underscores in these names; the cast to int
        // drops the decimal point.
        return "At" + std::to_string(static_cast<int>(rateInfo.param));
    });

} // namespace
