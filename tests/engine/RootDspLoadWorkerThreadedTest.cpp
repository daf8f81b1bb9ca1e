// The root DSP's own loader carries out loads when no idle tick comes: a host
// may never run one (no run loop, no Qt loop, a headless export).
#include "RootDspRig.h"

#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "support/RootDspContent.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace roottest;
using Table = gdl_ParameterTable;

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

struct WorkerDsp {
    WorkerDsp()
        : info(streamInfo(kRate, kBlock))
        , dsp(new gdl_DSP(nullptr, info.get()))
    {
        dsp->setStreamInfo(info.get());
        EXPECT_TRUE(ormel2test::openDemoContent(*dsp));
        dsp->buildContentLists();
        dsp->settle();
        EXPECT_FALSE(dsp->loadWorkPending());
        dsp->startLoadWorker();
    }

    // Part A's patch row to a demo patch, as a host or a controller sets it on the audio thread.
    void choosePatch(int patch)
    {
        const kzParameterDescriptor* row = dsp->getParameterInfo(gdl_laws::kPatchFirst);
        ASSERT_TRUE(row && row->type);
        dsp->setParameter(gdl_laws::kPatchFirst, row->type->indexToNormalised(patch));
    }

    // Level of the second harmonic against the fundamental of a held note:
    // about -6 dB for the saw, far below for the sine.
    double secondHarmonicDecibels(int key)
    {
        const MidiMessage on{0x90, static_cast<std::uint8_t>(key), 100, 0};
        dsp->midiEvent(&on);
        std::vector<float> frames;
        Output out(kBlock);
        for (int block = 0; block < 24; ++block) {
            out.process(*dsp, kBlock);
            for (int i = 0; i < kBlock; ++i) {
                frames.push_back(out.left[static_cast<std::size_t>(i)]);
                frames.push_back(out.right[static_cast<std::size_t>(i)]);
            }
        }
        const MidiMessage off{0x80, static_cast<std::uint8_t>(key), 0, 0};
        dsp->midiEvent(&off);
        const double f0 = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const std::vector<double> spectrum =
            ormel2test::averagedSpectrum(frames.data() + 2 * 4 * kBlock, frames.size() / 2 - 4 * kBlock, 2, 0, 8192);
        const double fundamental = ormel2test::spectrumBandLevel(spectrum, kRate, f0 * 0.9, f0 * 1.1);
        const double second = ormel2test::spectrumBandLevel(spectrum, kRate, f0 * 1.9, f0 * 2.1);
        return second - fundamental;
    }

    std::unique_ptr<kzStreamInfo> info;
    DspPtr<gdl_DSP> dsp;
};

TEST(RootDspLoadWorkerThreaded, APatchChosenWithoutIdleLoadsWithinAFewPolls)
{
    WorkerDsp w;
    ASSERT_TRUE(w.dsp->loadWorkerRunning());
    for (const int patch : {ormel2test::kDemoSineKeys, ormel2test::kDemoSawStrings}) {
        w.choosePatch(patch);
        const auto start = std::chrono::steady_clock::now();
        while (w.dsp->loadWorkPending() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(w.dsp->loadWorkPending());
        // About one poll; the bound leaves room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(w.dsp->rootState().setup().parts[0].item, patch);
        if (patch == ormel2test::kDemoSineKeys)
            EXPECT_LT(w.secondHarmonicDecibels(57), -30.0) << "the sine";
        else
            EXPECT_GT(w.secondHarmonicDecibels(57), -12.0) << "the saw";
    }
}

TEST(RootDspLoadWorkerThreaded, AnOfflineBlockWaitsForWhatWasAskedBeforeIt)
{
    WorkerDsp w;
    w.info->setOffline(true);
    for (const int patch : {ormel2test::kDemoSawStrings, ormel2test::kDemoSineKeys, ormel2test::kDemoSawStrings}) {
        w.choosePatch(patch);
        // No waiting here: the next block loads it before it renders, and
        // the note that follows (as the next event of a host's block) plays it.
        Output out(kBlock);
        out.process(*w.dsp, kBlock);
        EXPECT_FALSE(w.dsp->loadWorkPending());
        const double second = w.secondHarmonicDecibels(57);
        if (patch == ormel2test::kDemoSineKeys)
            EXPECT_LT(second, -30.0);
        else
            EXPECT_GT(second, -12.0);
    }
}

// A freewheeling export calls itself real-time: rendering far ahead of real
// time, the block after a choice still plays it.
TEST(RootDspLoadWorkerThreaded, ARenderAheadOfRealTimeWaitsLikeAnOfflineOne)
{
    WorkerDsp w;
    Output out(kBlock);
    for (int block = 0; block < 40; ++block)
        out.process(*w.dsp, kBlock);
    for (const int patch : {ormel2test::kDemoSineKeys, ormel2test::kDemoSawStrings}) {
        w.choosePatch(patch);
        out.process(*w.dsp, kBlock);
        EXPECT_FALSE(w.dsp->loadWorkPending());
        EXPECT_EQ(w.dsp->rootState().setup().parts[0].item, patch);
    }
}

TEST(RenderPace, RenderingFarAheadOfRealTimeIsToldFromALiveStream)
{
    using Clock = gdl_RenderPace::Clock;
    struct Case {
        const char* what;
        double wallPerBlock; // seconds between calls of 512 frames at 48 kHz (10.7 ms of audio)
        bool ahead;
    };
    const Case cases[] = {
        {"live", 0.0107, false},
        {"a busy live host", 0.02, false},
        {"twice real time", 0.0053, false},
        {"freewheeling", 0.0005, true},
        {"all at once", 0.0, true},
    };
    for (const Case& c : cases) {
        gdl_RenderPace pace;
        Clock::time_point now{};
        bool ahead = false;
        for (int block = 0; block < 100; ++block) {
            ahead = pace.note(512, 48000.0, now);
            now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.wallPerBlock));
        }
        EXPECT_EQ(ahead, c.ahead) << c.what;
    }
    // No rate, no frames: nothing is judged.
    gdl_RenderPace pace;
    EXPECT_FALSE(pace.note(512, 0.0, {}));
    EXPECT_FALSE(pace.note(0, 48000.0, {}));
    EXPECT_FALSE(pace.note(512, std::nan(""), {}));
}

TEST(RootDspLoadWorkerThreaded, IdleTicksAndTheWorkerShareTheLoadWork)
{
    WorkerDsp w;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Output out(kBlock);
        for (int block = 0; block < 300; ++block) {
            const MidiMessage on{0x90, static_cast<std::uint8_t>(48 + block % 24), 100, 0};
            w.dsp->midiEvent(&on);
            w.choosePatch(block % ormel2test::kDemoPatchCount);
            out.process(*w.dsp, kBlock);
        }
        stop = true;
    });
    for (int turn = 0; !stop; ++turn) {
        w.dsp->idle();
        if (turn % 7 == 0)
            w.dsp->settle();
        std::this_thread::yield();
    }
    audio.join();
    w.dsp->settle();
    EXPECT_FALSE(w.dsp->loadWorkPending());
}

} // namespace
