// The render tool's tours: each patch of the content's bank 0 and each effect
// type in turn, through the built module.
#include "ormel2-render/Tour.h"

#include "fx/FX.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/Bytes.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/DemoContent.h"
#include "tools/common/DemoTour.h"
#include "tools/common/PatchRecord.h"
#include "tools/common/TempDir.h"
#include "tools/common/WavFile.h"

#include "ToolRun.h"
#include "support/ListedEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ormel2render::OfflineRenderSettings;
using ormel2render::OfflineTour;

bool parse(std::vector<const char*> args, OfflineRenderSettings& s, std::string& error)
{
    args.insert(args.begin(), "ormel2-render");
    return ormel2render::parseOfflineRenderArguments(static_cast<int>(args.size()), args.data(), s, error);
}

TEST(RenderTour, TheTourIsChosenByNameAndPlaysAlone)
{
    OfflineRenderSettings s;
    std::string error;
    ASSERT_TRUE(parse({"-o", "x.wav"}, s, error)) << error;
    EXPECT_EQ(s.tour, OfflineTour::None);
    ASSERT_TRUE(parse({"--tour", "voices", "-o", "x.wav"}, s, error)) << error;
    EXPECT_EQ(s.tour, OfflineTour::Voices);
    ASSERT_TRUE(parse({"--content", "/c", "--tour", "effects", "--block", "64", "-o", "x.wav"}, s, error)) << error;
    EXPECT_EQ(s.tour, OfflineTour::Effects);

    struct Refused {
        std::vector<const char*> args;
        const char* reason;
    };
    const Refused refused[] = {
        {{"--tour", "patches", "-o", "x.wav"}, "--tour wants voices or effects"},
        {{"--tour", "-o", "x.wav"}, "--tour wants"},
        {{"--tour", "voices", "--note", "60", "-o", "x.wav"}, "excludes --midi, --note and --patch"},
        {{"--tour", "effects", "--midi", "a.mid", "-o", "x.wav"}, "excludes"},
        {{"--patch", "Organ", "--tour", "voices", "-o", "x.wav"}, "excludes"},
    };
    for (const Refused& c : refused) {
        EXPECT_FALSE(parse(c.args, s, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The voice tour takes its patches from the content: a patch added to bank 0
// joins it, empty places and other banks do not.
TEST(RenderTour, TheVoiceTourPlaysEveryPatchOfBankZeroInItemOrder)
{
    ormel2test::TempDir dir;
    ormel2test::ContentWriter content;
    ormel2test::BankWriter& bank = content.addBank(1, 0, "Mine");
    bank.addItem("First", ormel2test::PatchRecord("First").bytes());
    bank.addEmptyItem("");
    bank.addItem("Third", ormel2test::PatchRecord("Third").bytes());
    content.addBank(1, 3, "Other").addItem("Elsewhere", ormel2test::PatchRecord("Elsewhere").bytes());
    ormel2test::writeFile(dir.file("Ormel2.big"), content.archive());

    std::vector<ormel2render::TourSection> sections;
    std::string error;
    ASSERT_TRUE(ormel2render::voiceTourSections(dir.path(), 48000, sections, error)) << error;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "0:0 First");
    EXPECT_EQ(sections[1].name, "0:2 Third");
    for (const ormel2render::TourSection& s : sections) {
        EXPECT_EQ(s.frames, 120000); // 2.5 s
        EXPECT_FALSE(s.state.empty());
    }

    ormel2test::ContentWriter none;
    none.addBank(1, 3, "Other").addItem("Elsewhere", ormel2test::PatchRecord("Elsewhere").bytes());
    ormel2test::writeFile(dir.file("Ormel2.big"), none.archive());
    EXPECT_FALSE(ormel2render::voiceTourSections(dir.path(), 48000, sections, error));
    EXPECT_NE(error.find("no patch in bank 0"), std::string::npos) << error;
}

struct Tour {
    ormel2test::WavData wav;
    std::string errors;
};

void runTour(const char* which, Tour& tour)
{
    ormel2test::TempDir dir;
    const std::string out = dir.file(std::string(which) + ".wav");
    const tooltest::ToolRun run =
        tooltest::runTool(dir, ORMEL2_RENDER_TOOL, std::string("--tour ") + which + " -o '" + out + "'");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    tour.errors = run.errors;
    std::string error;
    ASSERT_TRUE(ormel2test::readWav(out, tour.wav, &error)) << error;
    ASSERT_EQ(tour.wav.channels, 2);
    ASSERT_EQ(tour.wav.sampleRate, 48000);
}

// Both channels, in dB, of frames first to last.
double levelOf(const std::vector<float>& samples, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return ormel2test::toDecibels(std::sqrt(sum / static_cast<double>(2 * (last - first))));
}

double peakOf(const std::vector<float>& samples, std::size_t first, std::size_t last)
{
    double peak = 0.0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    return peak;
}

// Every demo patch sounds in its own slot while its chord is held, and the
// whole tour leaves headroom.
TEST(RenderTour, EachDemoPatchIsHeardInItsSlotWithHeadroom)
{
    Tour tour;
    ASSERT_NO_FATAL_FAILURE(runTour("voices", tour));
    const auto slot = static_cast<std::size_t>(std::llround(ormel2test::kVoiceTourSectionSeconds * 48000));
    // Every patch of the demo bank, in turn.
    ASSERT_EQ(tour.wav.frames(), slot * ormel2test::kDemoPatchCount);
    for (int n = 0; n < ormel2test::kDemoPatchCount; ++n) {
        SCOPED_TRACE(n);
        const std::size_t start = slot * static_cast<std::size_t>(n);
        // While the chord is held (1.6 s): one note at velocity 100 peaks
        // near -12 dBFS, so a decaying bell or a single filtered bass voice
        // still lies far above -40 dBFS.
        for (int channel = 0; channel < 2; ++channel) {
            const float* held = tour.wav.samples.data() + 2 * (start + 2400);
            const double rms = ormel2test::measureChannel(held, 48000 * 3 / 2, 2, channel).rms;
            EXPECT_GT(ormel2test::toDecibels(rms), -40.0) << channel;
        }
        const double peak = peakOf(tour.wav.samples, start, start + slot);
        EXPECT_LT(peak, 1.0);
        EXPECT_GT(ormel2test::toDecibels(peak), -24.0);
        // Faded out at the join: the next patch starts from silence.
        EXPECT_EQ(peakOf(tour.wav.samples, start + slot - 1, start + slot), 0.0);
    }
    EXPECT_NE(tour.errors.find("0:2 Wave Pad"), std::string::npos) << tour.errors;
    EXPECT_NE(tour.errors.find("peak"), std::string::npos) << tour.errors;
}

// Each effect type the factory builds is the FX1 send effect of one section
// after the dry one.
using fxtest::builtEffects;

// Each section plays the same phrase from a fresh instance: what an effect
// adds is its difference from the dry section. The send at -12 dB into an
// effect whose return is heard lies well within 40 dB of the dry phrase; a
// preset that did not load, or a send that stayed off, adds nothing.
TEST(RenderTour, EveryEffectTypeIsHeardAgainstTheDryPhraseWithHeadroom)
{
    Tour tour;
    ASSERT_NO_FATAL_FAILURE(runTour("effects", tour));
    const std::vector<const FX_TypeInfo*> built = builtEffects();
    ASSERT_FALSE(built.empty());
    const auto slot = static_cast<std::size_t>(std::llround(ormel2test::kEffectTourSectionSeconds * 48000));
    ASSERT_EQ(tour.wav.frames(), slot * (built.size() + 1));
    const std::vector<float>& s = tour.wav.samples;

    const double dry = levelOf(s, 0, slot);
    EXPECT_GT(dry, -40.0);
    EXPECT_LT(peakOf(s, 0, slot), 1.0);
    std::size_t named = 0;
    for (std::size_t n = 0; n < built.size(); ++n) {
        SCOPED_TRACE(built[n]->displayName);
        const std::size_t start = slot * (n + 1);
        std::vector<float> difference(2 * slot);
        for (std::size_t i = 0; i < difference.size(); ++i)
            difference[i] = s[2 * start + i] - s[i];
        EXPECT_GT(levelOf(difference, 0, slot) - dry, -40.0);
        const double peak = peakOf(s, start, start + slot);
        EXPECT_LT(peak, 1.0);
        // Its name is shown with its peak, in turn.
        named = tour.errors.find(std::string(" ") + built[n]->displayName + " ", named);
        EXPECT_NE(named, std::string::npos) << tour.errors;
    }
}

} // namespace
