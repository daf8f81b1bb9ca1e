#include "RootDspRig.h"

#include "engine/part/KZStrata.h"
#include "support/RootDspContent.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace roottest;
using Table = gdl_ParameterTable;

constexpr int kBlock = 256;

// Renders blocks on an audio thread, each after audioStep(block), while
// uiStep(turn) runs on this thread until the audio thread is done; answers
// whether every output sample stayed finite.
template <class AudioStep, class UiStep> bool renderBeside(gdl_DSP& dsp, int blocks, AudioStep audioStep, UiStep uiStep)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        Output out(kBlock);
        for (int block = 0; block < blocks; ++block) {
            audioStep(block);
            out.process(dsp, kBlock);
            for (const float x : out.left)
                if (!std::isfinite(x))
                    finite = false;
        }
        stop = true;
    });
    for (int turn = 0; !stop; ++turn) {
        uiStep(turn);
        std::this_thread::yield();
    }
    audio.join();
    return finite;
}

// The audio thread renders and plays notes while the user-interface thread
// moves channels and key ranges, asks for all-sound-off, reads the meters,
// runs idle and reads the live rows, while the host sets rows on the audio
// thread: the shared words are atomic, and the output stays finite.
TEST(RootDspThreaded, RoutingStateChangesWhileBlocksRender)
{
    auto info = streamInfo(48000.0f, kBlock);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    const auto audio = [&](int block) {
        const MidiMessage on{
            static_cast<std::uint8_t>(0x90 | (block & 1)), static_cast<std::uint8_t>(48 + block % 24), 100, 0};
        const MidiMessage off{
            static_cast<std::uint8_t>(0x80 | (block & 1)), static_cast<std::uint8_t>(48 + (block + 12) % 24), 0, 0};
        dsp->midiEvent(&on);
        dsp->midiEvent(&off);
        // Host automation of an edit knob on the audio thread.
        dsp->setParameter(Table::playRow(block & 3, Table::kKnob1), (block & 8) ? 0.25f : 0.75f);
    };
    const auto ui = [&](int turn) {
        const int p = turn & 3;
        dsp->setMidiChannel(p, turn & 1);
        dsp->setKeyRange(p, turn % 40, 127 - turn % 40);
        dsp->requestAllSoundOff(p);
        dsp->setParameter(Table::playRow(p, Table::kMwDest), (turn & 4) ? 0.0f : 1.0f);
        dsp->getParameterInfo(Table::playRow(p, Table::kMwDepth));
        dsp->getParameterInfo(Table::playRow(p, Table::kKnob1));
        dsp->getParameterInfo(Table::kFx1Knob1);
        dsp->takeOutputPeak(turn & 1);
        dsp->idle();
    };
    EXPECT_TRUE(renderBeside(*dsp, 400, audio, ui));
}

// Patches load on the user-interface thread while the audio thread plays the
// part: what a load gives the part that touches sounding voices (the scale
// tuning) reaches it on the audio thread.
TEST(RootDspThreaded, PatchLoadsWhileThePartPlays)
{
    auto info = streamInfo(48000.0f, kBlock);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    ASSERT_TRUE(ormel2test::openDemoContent(*dsp));
    dsp->buildContentLists();
    ASSERT_TRUE(ormel2test::settle(*dsp));
    const auto audio = [&](int block) {
        const MidiMessage on{0x90, static_cast<std::uint8_t>(48 + block % 24), 100, 0};
        dsp->midiEvent(&on);
    };
    const auto ui = [&](int turn) {
        dsp->loadPart(0, 0, turn % ormel2test::kDemoPatchCount);
        dsp->idle();
    };
    EXPECT_TRUE(renderBeside(*dsp, 300, audio, ui));
}

} // namespace
