// Offline rendering of the built module through the host library, the way
// the render tool drives it: the module is loaded by its exports only.

#include "HostRig.h"

#include "ormel2-host/Render.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

using ormel2host::RenderEvent;
using ormel2host::RenderResult;
using ormel2host::RenderSettings;

class Render : public testing::Test {
protected:
    Render()
        : m_settings(std::string())
    {
        m_contentFolder = ormel2test::installContentFolder(m_settings.folder().path() + "/programs", false);
    }

    static double peak(const std::vector<float>& samples)
    {
        double largest = 0.0;
        for (const float v : samples) {
            EXPECT_TRUE(std::isfinite(v));
            largest = std::max(largest, static_cast<double>(std::fabs(v)));
        }
        return largest;
    }

    hosttest::IsolatedSettings m_settings;
    std::string m_contentFolder;
};

TEST_F(Render, RendersTheFramesAskedForInBlocks)
{
    hosttest::writeDemoContent(m_contentFolder);
    RenderSettings settings;
    settings.frames = 44100;
    settings.blockSize = 1000;
    std::vector<std::int64_t> progress;
    settings.progress = [&progress](std::int64_t done, std::int64_t all) {
        EXPECT_EQ(all, 44100);
        progress.push_back(done);
    };
    RenderResult result;
    std::string error;
    ASSERT_TRUE(ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings,
        {RenderEvent::noteOff(30000, 0, 60), RenderEvent::noteOn(100, 0, 60, 0.8f), RenderEvent::parameter(200, 6, 0.7),
            RenderEvent::noteOn(44100, 0, 62, 1.0f)},
        result, error))
        << error;
    EXPECT_EQ(result.interleaved.size(), 2u * 44100u);
    EXPECT_EQ(result.blocks, 45);
    ASSERT_EQ(progress.size(), 45u);
    EXPECT_EQ(progress.front(), 1000);
    EXPECT_EQ(progress.back(), 44100);
    EXPECT_EQ(result.latencySamples, 0u);
    // The module made and removed its own application object.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    const double level = peak(result.interleaved);
    EXPECT_GT(level, 1e-3);
}

// Hosts without a run loop never run the idle tick, and some render at
// once: the first note plays all the same, in real-time and offline mode.
TEST_F(Render, ANoteSoundsAtOnceWithoutRunLoopOrIdle)
{
    hosttest::writeDemoContent(m_contentFolder);
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "real time");
        RenderSettings settings;
        settings.frames = 4410;
        settings.blockSize = 441;
        settings.offerRunLoop = false;
        settings.settleMilliseconds = 0;
        settings.offline = offline;
        RenderResult result;
        std::string error;
        ASSERT_TRUE(ormel2host::renderModule(
            ORMEL2_MODULE_BUNDLE, settings, {RenderEvent::noteOn(0, 0, 60, 0.8f)}, result, error))
            << error;
        // The first 100 ms carry the note's attack.
        EXPECT_GT(peak(result.interleaved), 1e-2);
    }
}

// A host saves an untouched instance and restores the project into a fresh
// one: part A plays what it played before, at the same level.
TEST_F(Render, AnUntouchedInstanceRestoresToTheSameSound)
{
    hosttest::writeDemoContent(m_contentFolder);
    RenderSettings settings;
    settings.frames = 22050;
    const std::vector<RenderEvent> note = {RenderEvent::noteOn(0, 0, 57, 0.8f)};
    RenderResult fresh;
    std::string error;
    ASSERT_TRUE(ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings, note, fresh, error)) << error;
    ASSERT_FALSE(fresh.savedState.empty());
    settings.state = fresh.savedState;
    RenderResult restored;
    ASSERT_TRUE(ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings, note, restored, error)) << error;

    const auto rms = [](const RenderResult& r) {
        return ormel2test::toDecibels(
            ormel2test::measureChannel(r.interleaved.data(), r.interleaved.size() / 2, 2, 0).rms);
    };
    const auto pitch = [](const RenderResult& r) {
        return ormel2test::dominantFrequency(r.interleaved.data(), r.interleaved.size() / 2, 2, 0, 44100.0);
    };
    EXPECT_GT(rms(fresh), -40.0);
    EXPECT_NEAR(rms(restored), rms(fresh), 0.1);
    EXPECT_NEAR(pitch(restored), pitch(fresh), 0.5);
}

TEST_F(Render, WithoutContentTheModuleRendersSilence)
{
    RenderSettings settings;
    settings.frames = 5000;
    settings.playing = true;
    RenderResult result;
    std::string error;
    ASSERT_TRUE(
        ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings, {RenderEvent::noteOn(0, 0, 60, 1.0f)}, result, error))
        << error;
    ASSERT_EQ(result.interleaved.size(), 10000u);
    EXPECT_EQ(peak(result.interleaved), 0.0);
}

TEST_F(Render, RefusesWhatItCannotRender)
{
    RenderResult result;
    std::string error;
    RenderSettings settings;
    settings.frames = 10;
    EXPECT_FALSE(ormel2host::renderModule(m_settings.folder().path() + "/None.vst3", settings, {}, result, error));
    EXPECT_FALSE(error.empty());
    settings.blockSize = 0;
    EXPECT_FALSE(ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings, {}, result, error));
    EXPECT_FALSE(error.empty());
    // A state record that promises five values and holds none.
    settings.blockSize = 512;
    settings.state = {5, 0, 0, 0};
    EXPECT_FALSE(ormel2host::renderModule(ORMEL2_MODULE_BUNDLE, settings, {}, result, error));
    EXPECT_NE(error.find("refused the state"), std::string::npos) << error;
}

} // namespace
