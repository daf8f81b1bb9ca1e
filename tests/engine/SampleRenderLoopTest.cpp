// The stored-sample render loops against the earlier one-sample-at-a-time
// loops: for every render mode and filter tap, across loop wraps, sample
// ends and pitches from below the root to the reader's limit, the output
// differs from the reference by less than -100 dB of its level.

#include "engine/element/KZStrataElementParameters.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/SampleVoice.h"

#include "support/ReferenceSampleRender.h"
#include "support/StrataPartRig.h"
#include "tools/common/ContentItems.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ormel2test::Bytes;

enum class Format { Pcm16, Float, Delta8, Headed16 };

constexpr int kSampleFrames = 12000;
constexpr int kLoopFrames = 700;

struct LoopCase {
    const char* name;
    Format format;
    int channels;
    int filterType;
    int key; // root 60
    bool looped;
    float cutoff;
    float resonance;
};

Bytes noiseBlock(Format format, int channels, bool looped)
{
    const std::vector<float> frames = ormel2test::noiseFrames(kSampleFrames * channels, 0.5f, 7);
    switch (format) {
    case Format::Pcm16:
        return ormel2test::sample16Item(ormel2test::toPcm16(frames), channels, 48000);
    case Format::Float:
        return ormel2test::sampleFloatItem(frames, channels, 48000);
    case Format::Delta8:
        // Its rate must lie within frames .. 2 frames.
        return ormel2test::sampleDelta8Item(
            frames, channels, 16000, looped ? kSampleFrames - kLoopFrames : ormel2test::kNoLoop);
    case Format::Headed16:
        // The loop wraps half a frame further back than its length.
        return ormel2test::sampleHeaded16Item(ormel2test::toPcm16(frames), kSampleFrames, 0x8000, looped ? 0 : 2, 0);
    }
    return {};
}

// A part playing one note of the case, rendered by its voices' render
// function alone (reference or current), in blocks that split control periods.
std::vector<float> renderCase(const LoopCase& c, bool reference, int& mode)
{
    ormel2test::StrataPartRig rig(48000.0f, 1024);
    const int item =
        rig.add(noiseBlock(c.format, c.channels, c.looped), ormel2test::fullZone(1, 60, c.looped ? kLoopFrames : 0));
    EXPECT_TRUE(rig.open());
    rig.sampleElement(1, item);
    rig.set(1, 103, ormel2test::choiceValue(c.filterType, 16));
    rig.set(1, 106, c.cutoff);
    rig.set(1, 104, c.resonance);
    rig.noteOn(c.key, 100);
    EXPECT_EQ(rig.part->activeVoiceCount(), 1);
    KZStrataVoice& voice = rig.part->voice(rig.part->activeEntry(0).voice);
    mode = voice.renderMode();
    const KZStrataRenderFunction render =
        reference ? ormel2test::referenceSampleRender(mode) : strataRenderFunction(mode);
    std::vector<float> out(2 * 24000, 0.0f);
    for (int done = 0, block = 1; done < 24000; done += block, block = block % 97 + 13)
        render(voice, out.data() + 2 * done, std::min(block, 24000 - done));
    return out;
}

TEST(SampleRenderLoop, EveryModeMatchesTheReferenceLoop)
{
    static const LoopCase kCases[] = {
        {"16-bit mono low 12", Format::Pcm16, 1, 2, 67, true, 0.7f, 0.3f},
        {"16-bit mono low 24", Format::Pcm16, 1, 1, 67, true, 0.7f, 0.3f},
        {"16-bit mono band 18", Format::Pcm16, 1, 3, 55, true, 0.6f, 0.5f},
        {"16-bit mono band 12", Format::Pcm16, 1, 4, 60, true, 0.6f, 0.5f},
        {"16-bit mono high 12", Format::Pcm16, 1, 5, 72, true, 0.5f, 0.4f},
        {"16-bit mono peak EQ", Format::Pcm16, 1, 6, 60, true, 0.5f, 0.4f},
        {"16-bit mono presence", Format::Pcm16, 1, 7, 60, true, 0.8f, 0.2f},
        {"16-bit mono damper", Format::Pcm16, 1, 8, 60, true, 0.4f, 0.1f},
        {"16-bit mono off", Format::Pcm16, 1, 0, 60, true, 0.5f, 0.0f},
        {"16-bit mono resonant", Format::Pcm16, 1, 2, 60, true, 0.5f, 0.93f},
        {"16-bit mono slow, ends", Format::Pcm16, 1, 2, 31, false, 0.7f, 0.3f},
        {"16-bit mono fast, ends", Format::Pcm16, 1, 1, 84, false, 0.9f, 0.3f},
        {"16-bit mono at the reader's limit", Format::Pcm16, 1, 2, 120, true, 0.9f, 0.3f},
        {"16-bit stereo low 12", Format::Pcm16, 2, 2, 64, true, 0.7f, 0.3f},
        {"16-bit stereo low 24", Format::Pcm16, 2, 1, 64, true, 0.7f, 0.3f},
        {"16-bit stereo band 18, ends", Format::Pcm16, 2, 3, 75, false, 0.6f, 0.5f},
        {"16-bit stereo high 12", Format::Pcm16, 2, 5, 60, true, 0.5f, 0.4f},
        {"float mono low 12", Format::Float, 1, 2, 62, true, 0.7f, 0.3f},
        {"float mono low 24, ends", Format::Float, 1, 1, 80, false, 0.7f, 0.3f},
        {"float stereo low 12", Format::Float, 2, 2, 58, true, 0.7f, 0.3f},
        {"float stereo low 24", Format::Float, 2, 1, 70, true, 0.7f, 0.6f},
        {"8-bit delta mono low 12", Format::Delta8, 1, 2, 65, true, 0.7f, 0.3f},
        {"8-bit delta mono low 24", Format::Delta8, 1, 1, 65, true, 0.7f, 0.3f},
        {"8-bit delta stereo low 12", Format::Delta8, 2, 2, 66, true, 0.7f, 0.3f},
        {"8-bit delta stereo low 24, ends", Format::Delta8, 2, 1, 78, false, 0.7f, 0.3f},
        {"headed 16-bit low 12", Format::Headed16, 1, 2, 69, true, 0.7f, 0.3f},
        {"headed 16-bit low 24, ends", Format::Headed16, 1, 1, 81, false, 0.7f, 0.3f},
    };
    for (const LoopCase& c : kCases) {
        SCOPED_TRACE(c.name);
        int mode = 0, referenceMode = 0;
        const std::vector<float> now = renderCase(c, false, mode);
        const std::vector<float> before = renderCase(c, true, referenceMode);
        ASSERT_EQ(mode, referenceMode);
        double signal = 0.0, error = 0.0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            signal += double(before[i]) * before[i];
            error += (double(now[i]) - before[i]) * (double(now[i]) - before[i]);
        }
        EXPECT_GT(signal, 1.0) << "mode " << mode;
        EXPECT_LT(10.0 * std::log10(error / signal + 1e-30), -100.0) << "mode " << mode;
    }
}

// Both channels of a stereo run in one vector, or one after the other: the
// same operations in each lane, so the same bits, for every filter tap.
TEST(SampleRenderLoop, TheWideStereoFilterGivesTheSameBitsAsOneChannelAtATime)
{
    const bool wide = strataWideStereoFilter();
    if (!wide)
        GTEST_SKIP() << "no AVX here";
    for (Format format : {Format::Pcm16, Format::Float, Format::Delta8}) {
        for (int filterType = 0; filterType <= 8; ++filterType) {
            const LoopCase c{"", format, 2, filterType, 63, filterType % 2 == 0, 0.6f, 0.4f};
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", filter " << filterType);
            int mode = 0;
            const std::vector<float> together = renderCase(c, false, mode);
            strataSetWideStereoFilter(false);
            const std::vector<float> apart = renderCase(c, false, mode);
            strataSetWideStereoFilter(true);
            ASSERT_EQ(together.size(), apart.size());
            std::size_t differing = 0;
            double level = 0.0;
            for (std::size_t i = 0; i < together.size(); ++i) {
                differing += together[i] != apart[i] ? 1 : 0;
                level += double(apart[i]) * apart[i];
            }
            EXPECT_EQ(differing, 0u) << "mode " << mode;
            EXPECT_GT(level, 1.0) << "mode " << mode;
        }
    }
}

// A part whose element plays the case's sample; keys sound at once.
struct PairRig {
    ormel2test::StrataPartRig rig{48000.0f, 1024};

    PairRig(const LoopCase& c, std::initializer_list<int> keys)
    {
        const int item = rig.add(
            noiseBlock(c.format, c.channels, c.looped), ormel2test::fullZone(1, 60, c.looped ? kLoopFrames : 0));
        EXPECT_TRUE(rig.open());
        rig.sampleElement(1, item);
        rig.set(1, 103, ormel2test::choiceValue(c.filterType, 16));
        rig.set(1, 106, c.cutoff);
        rig.set(1, 104, c.resonance);
        rig.set(1, KZStrataElementParameters::kMaxVoices, 1.0f); // 64 voices for the element...
        rig.set(0, KZStrataElementParameters::kMaxVoices, 1.0f); // ...and for the part
        for (int key : keys)
            rig.noteOn(key, 100);
    }
    KZStrataVoice& voice(int k) { return rig.part->voice(rig.part->activeEntry(k).voice); }
};

std::size_t differingSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    std::size_t differing = a.size() == b.size() ? 0 : a.size() + b.size();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}

double energy(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += double(v) * v;
    return sum;
}

// Two voices filtered side by side add the bits that rendering one after
// the other adds, for every format, channel count and filter type, in
// blocks that split control periods, over loop wraps and a sample's end.
TEST(SampleRenderLoop, APairOfVoicesGivesTheBitsOfOneAfterTheOther)
{
    if (!strataPairedFilters())
        GTEST_SKIP() << "no AVX here";
    const struct {
        Format format;
        int channels;
    } kFormats[] = {{Format::Pcm16, 1}, {Format::Float, 1}, {Format::Delta8, 1}, {Format::Headed16, 1},
        {Format::Pcm16, 2}, {Format::Float, 2}, {Format::Delta8, 2}};
    for (const auto& [format, channels] : kFormats) {
        for (int filterType = 0; filterType <= 8; ++filterType) {
            const LoopCase c{"", format, channels, filterType, 0, filterType != 3, 0.55f + 0.04f * filterType, 0.5f};
            SCOPED_TRACE(testing::Message()
                << "format " << static_cast<int>(format) << ", channels " << channels << ", filter " << filterType);
            PairRig paired(c, {55, 70}), apart(c, {55, 70});
            ASSERT_EQ(paired.rig.part->activeVoiceCount(), 2);
            const int mode = apart.voice(0).renderMode();
            const KZStrataRenderFunction render = strataRenderFunction(mode);
            // As if voices before these had rendered: the order of the adds shows.
            std::vector<float> together = ormel2test::noiseFrames(2 * 24000, 0.3f, 11), oneByOne = together;
            bool allPaired = true;
            for (int done = 0, block = 1; done < 24000; done += block, block = block % 97 + 13) {
                const int n = std::min(block, 24000 - done);
                allPaired = paired.voice(0).renderWith(paired.voice(1), together.data() + 2 * done, n) && allPaired;
                render(apart.voice(0), oneByOne.data() + 2 * done, n);
                render(apart.voice(1), oneByOne.data() + 2 * done, n);
            }
            EXPECT_TRUE(allPaired) << "mode " << mode;
            EXPECT_EQ(differingSamples(together, oneByOne), 0u) << "mode " << mode;
            EXPECT_GT(energy(oneByOne), 1.0) << "mode " << mode;
        }
    }
}

// The one-stage stereo delta mode skips the filter of a voice whose gains
// stand at 0; beside a sounding voice in a pair it still does, and the
// sounding one renders as it would alone.
TEST(SampleRenderLoop, APairWithASilentVoiceRendersTheSoundingOneAlone)
{
    const LoopCase c{"", Format::Delta8, 2, 2, 0, true, 0.7f, 0.3f};
    PairRig paired(c, {55, 70}), apart(c, {55, 70});
    for (PairRig* p : {&paired, &apart}) {
        KZStrataVoice& quiet = p->voice(1);
        quiet.level = 0.0f;
        quiet.gainLeft = quiet.gainRight = quiet.stepLeft = quiet.stepRight = 0.0f;
    }
    const int mode = apart.voice(0).renderMode();
    ASSERT_EQ(mode, kRenderDelta8Stereo);
    const int before = apart.voice(1).reader.position;
    std::vector<float> together = ormel2test::noiseFrames(2 * 6000, 0.3f, 5), oneByOne = together;
    for (int done = 0, block = 1; done < 6000; done += block, block = block % 97 + 13) {
        const int n = std::min(block, 6000 - done);
        EXPECT_TRUE(paired.voice(0).renderWith(paired.voice(1), together.data() + 2 * done, n));
        strataRenderFunction(mode)(apart.voice(0), oneByOne.data() + 2 * done, n);
        strataRenderFunction(mode)(apart.voice(1), oneByOne.data() + 2 * done, n);
    }
    EXPECT_EQ(differingSamples(together, oneByOne), 0u);
    EXPECT_NE(apart.voice(1).reader.position, before) << "the silent reader moves on";
    EXPECT_EQ(paired.voice(1).reader.position, apart.voice(1).reader.position);
}

// Voices that do not share their mode, filter tap and control tick render
// one at a time: the pair call refuses and renders nothing.
TEST(SampleRenderLoop, VoicesThatCannotPairAreRefusedUntouched)
{
    const LoopCase low{"", Format::Pcm16, 1, 2, 0, true, 0.7f, 0.3f};
    const LoopCase band{"", Format::Pcm16, 1, 4, 0, true, 0.7f, 0.3f};
    const LoopCase stereo{"", Format::Pcm16, 2, 2, 0, true, 0.7f, 0.3f};
    PairRig late(low, {60});
    late.rig.render(7, 7);
    late.rig.noteOn(64, 100);
    PairRig lowRig(low, {60}), bandRig(band, {60}), stereoRig(stereo, {60});
    ASSERT_EQ(lowRig.voice(0).renderMode(), bandRig.voice(0).renderMode());
    struct Refusal {
        const char* name;
        KZStrataVoice& first;
        KZStrataVoice& second;
    } refusals[] = {
        {"control ticks apart", late.voice(0), late.voice(1)},
        {"filter taps apart", lowRig.voice(0), bandRig.voice(0)},
        {"modes apart", lowRig.voice(0), stereoRig.voice(0)},
        {"one voice twice", lowRig.voice(0), lowRig.voice(0)},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const int countdowns[2] = {r.first.countdown, r.second.countdown};
        std::vector<float> out(2 * 256, 0.0f);
        EXPECT_FALSE(r.first.renderWith(r.second, out.data(), 256));
        EXPECT_EQ(energy(out), 0.0);
        EXPECT_EQ(r.first.countdown, countdowns[0]);
        EXPECT_EQ(r.second.countdown, countdowns[1]);
    }
}

// Through the part: a chord of three (a pair and one), a note joining out
// of step with their control ticks, and two notes whose start waits within
// a block give the same bits with pairs as without.
TEST(SampleRenderLoop, ThePartRendersVoicesInPairsWithTheSameBits)
{
    if (!strataPairedFilters())
        GTEST_SKIP() << "no AVX here";
    const LoopCase c{"", Format::Pcm16, 1, 1, 0, true, 0.65f, 0.4f};
    std::vector<float> renders[2];
    for (bool pairs : {true, false}) {
        strataSetPairedFilters(pairs);
        PairRig p(c, {48, 55, 64});
        std::vector<float> out = p.rig.render(3000, 100);
        const auto append = [&out](const std::vector<float>& more) { out.insert(out.end(), more.begin(), more.end()); };
        p.rig.noteOn(67, 90);
        for (int block : {13, 256, 77})
            append(p.rig.render(2000, block));
        p.rig.set(1, KZStrataElementParameters::kNoteDelay, ormel2test::choiceValue(1, 8));
        p.rig.set(1, KZStrataElementParameters::kDelayTime, 0.05f);
        p.rig.noteOn(72, 100);
        p.rig.noteOn(76, 100);
        append(p.rig.render(6000, 96));
        EXPECT_EQ(p.rig.part->activeVoiceCount(), 6);
        renders[pairs ? 0 : 1] = std::move(out);
    }
    strataSetPairedFilters(true);
    EXPECT_EQ(differingSamples(renders[0], renders[1]), 0u);
    EXPECT_GT(energy(renders[1]), 1.0);
}

} // namespace
