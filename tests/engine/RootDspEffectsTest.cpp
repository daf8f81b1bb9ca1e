// A patch with two insert effect elements that sends to both send effects,
// played through the root DSP. Every effect is an echo of a known length
// (feedback 0), so each path the signal takes leaves one copy of the dry
// note in the output at the sum of the echo lengths along it, with the gain
// of that path.
#include "RootDspRig.h"

#include "engine/element/KZStrataElement.h"
#include "engine/element/KZStrataElementParameters.h"
#include "engine/part/KZStrata.h"
#include "engine/part/KZStrataPatchParameters.h"
#include "engine/root/gdl_ParameterLaws.h"
#include "fx/FX.h"
#include "support/RootDspContent.h"
#include "tools/common/DemoContent.h"
#include "tools/common/PatchRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace roottest;
using Table = gdl_ParameterTable;
using E = KZStrataElementParameters;
using P = KZStrataPatchParameters;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
// The dry note lies within the first kWindow frames of the render.
constexpr int kWindow = 3000;

// Echo lengths of a delay at Delay value v, Balance 0.5, Sync off (Part of
// the delays): D = trunc((v * 0.999 * v + 0.001) * (N - 1)), N = trunc(seconds * rate).
int echoFrames(double bufferSeconds, double v)
{
    const double n = std::trunc(bufferSeconds * kRate);
    return static_cast<int>((v * 0.999 * v + 0.001) * (n - 1.0));
}

// The values of a Delay or Long Delay with one echo: Mix, Delay, Feedback 0,
// Balance 0.5, no damping.
void setEcho(ormel2test::ElementRecord& element, int type, float mix, float delay)
{
    const FX_TypeInfo* info = FX::findType(type);
    element.choice(ormel2test::kEffectTypeParameter, type, ormel2test::kNumberChoices);
    for (int i = 0; i < FX::kParameterCount; ++i)
        element.set(ormel2test::kFirstEffectParameter + i, info->defaults[i]);
    element.set(ormel2test::kFirstEffectParameter + 0, mix)
        .set(ormel2test::kFirstEffectParameter + 2, delay)
        .set(ormel2test::kFirstEffectParameter + 3, 0.0f);
}

// How much of the dry note (the first kWindow frames) the output holds again
// at lag: the projection of out[lag..] onto it.
double copyAt(const std::vector<float>& out, int lag)
{
    double dot = 0.0;
    double norm = 0.0;
    for (int n = 0; n < kWindow; ++n) {
        dot += static_cast<double>(out[static_cast<std::size_t>(n + lag)]) * out[static_cast<std::size_t>(n)];
        norm += static_cast<double>(out[static_cast<std::size_t>(n)]) * out[static_cast<std::size_t>(n)];
    }
    return dot / norm;
}

TEST(RootDspEffects, InsertsAndBothSendEffectsEachAddTheirEcho)
{
    const auto info = streamInfo(kRate, kBlock);
    DspPtr<gdl_DSP> dsp(new gdl_DSP(nullptr, info.get()));
    dsp->setStreamInfo(info.get());
    ASSERT_TRUE(ormel2test::openDemoContent(*dsp));
    ASSERT_TRUE(dsp->buildContentLists());

    // FX1 a Delay, FX2 a Long Delay, a quarter of FX2 into FX1.
    const auto preset = [&](int row, int type) {
        const int n = ormel2test::effectPresetNumber(type);
        ASSERT_GE(n, 0) << type;
        dsp->setParameter(row, dsp->table().row(row).type->indexToNormalised(n));
    };
    preset(Table::kFx1Preset, kFxTypeDelay);
    preset(Table::kFx2Preset, kFxTypeLongDel);
    dsp->setParameter(Table::kFx2ToFx1, 0.5f);
    ASSERT_TRUE(ormel2test::settle(*dsp));
    KZStrata& master = dsp->master();
    ASSERT_EQ(master.element(gdl_laws::kFx1Bus).effectType(), kFxTypeDelay);
    ASSERT_EQ(master.element(gdl_laws::kFx2Bus).effectType(), kFxTypeLongDel);
    const float sendDelay = 0.5f;
    for (const int bus : {gdl_laws::kFx1Bus, gdl_laws::kFx2Bus}) {
        master.setParameter(bus, E::kFxParameter1 + 0, 1.0f); // wet only
        master.setParameter(bus, E::kFxParameter1 + 2, sendDelay);
        master.setParameter(bus, E::kFxParameter1 + 3, 0.0f);
    }

    // A short sine note, two echoes in its insert chain, both sends at 0.5.
    ormel2test::PatchRecord patch("Echoes");
    patch.addElement("Sine", ormel2test::kElementSample)
        .item(ormel2test::kDemoSampleBank, ormel2test::kDemoSine)
        .set(126, 0.0f)
        .set(127, 0.5f)
        .set(128, 1.0f)
        .set(130, 0.0f);
    const float insertDelays[2] = {0.25f, 0.35f};
    for (const float delay : insertDelays)
        setEcho(patch.addElement("Echo", ormel2test::kElementEffect), kFxTypeDelay, 0.5f, delay);
    const float send = 0.5f;
    patch.set(P::kSend1, send).set(P::kSend3, send);
    ormel2test::Bytes bytes = patch.bytes();
    ASSERT_TRUE(dsp->part(0).loadPatch(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(ormel2test::settle(*dsp));
    ASSERT_EQ(dsp->part(0).element(2).effectType(), kFxTypeDelay);
    ASSERT_EQ(dsp->part(0).element(3).effectType(), kFxTypeDelay);

    // The send effects, switched on, take their values at a block; switched
    // off and on again they start from them.
    for (const int row : {Table::kFx1On, Table::kFx2On})
        dsp->setParameter(row, 1.0f);
    Output out(kBlock);
    out.process(*dsp, kBlock);
    for (const int row : {Table::kFx1On, Table::kFx2On}) {
        dsp->setParameter(row, 0.0f);
        dsp->setParameter(row, 1.0f);
    }

    const int di1 = echoFrames(1.51, insertDelays[0]);
    const int di2 = echoFrames(1.51, insertDelays[1]);
    const int d1 = echoFrames(1.51, sendDelay);
    const int d2 = echoFrames(4.01, sendDelay);
    const int longest = d1 + d2 + di1 + di2;
    const MidiMessage on{0x90, 69, 100, 0};
    const MidiMessage off{0x80, 69, 64, 0};
    dsp->midiEvent(&on);
    std::vector<float> left;
    for (int block = 0; static_cast<int>(left.size()) < longest + kWindow + kBlock; ++block) {
        if (block == 1)
            dsp->midiEvent(&off);
        out.process(*dsp, kBlock);
        left.insert(left.end(), out.left.begin(), out.left.end());
    }
    for (const float x : left)
        ASSERT_TRUE(std::isfinite(x));
    // The note is over before the first echo.
    double late = 0.0;
    for (int n = kWindow; n < di1; ++n)
        late = std::max(late, std::fabs(static_cast<double>(left[static_cast<std::size_t>(n)])));
    ASSERT_LT(late, 1e-4);
    ASSERT_GT(copyAt(left, 0), 0.999);

    // Relative to the dry path of both inserts (0.75 dry each): each insert
    // echo has the same gain (wet 2m - m^2 = dry 1 - m^2 at m = 0.5). A send
    // path adds send level v^2 (the bus is fed at the part's own gains) times
    // the bus's output gain 4 * level * (1 - pan) on the left; FX2 feeds t =
    // 4 * (0.5 * 0.5)^2 of itself into FX1 and plays (1 - 2t) of it itself.
    const auto outputGain = [&](int bus) {
        const KZStrataElement& s = master.element(bus);
        return 4.0 * s.getParameter(E::kOutputLevel) * (1.0 - s.getParameter(E::kOutputPan));
    };
    const double level = send * send;
    const double t = 0.25;
    const double fx1 = level * outputGain(gdl_laws::kFx1Bus);
    const double fx2 = level * outputGain(gdl_laws::kFx2Bus) * (1.0 - 2.0 * t);
    const double fx2ToFx1 = level * t * outputGain(gdl_laws::kFx1Bus);
    struct Path {
        const char* name;
        int lag;
        double gain;
    };
    std::vector<Path> paths;
    const int inserts[4] = {0, di1, di2, di1 + di2};
    for (const int i : inserts) {
        if (i > 0)
            paths.push_back({"inserts", i, 1.0});
        paths.push_back({"FX1", i + d1, fx1});
        paths.push_back({"FX2", i + d2, fx2});
        paths.push_back({"FX2 into FX1", i + d2 + d1, fx2ToFx1});
    }
    for (const Path& path : paths) {
        SCOPED_TRACE(testing::Message() << path.name << " at " << path.lag);
        EXPECT_NEAR(copyAt(left, path.lag), path.gain, 0.01 * path.gain + 1e-4);
        // Exactly there: a frame either side holds far less of it.
        for (const int miss : {-1, 1})
            EXPECT_LT(copyAt(left, path.lag + miss), copyAt(left, path.lag));
    }
    // Once the insert echoes' tails have run out (200000 frames and the
    // line's length after the last audible echo), part A rests.
    EXPECT_FALSE(dsp->part(0).idle());
    const int rest = 200000 + static_cast<int>(1.51 * kRate) + di1 + di2 + kWindow;
    for (int frames = static_cast<int>(left.size()); frames < rest + 2 * kBlock; frames += kBlock)
        out.process(*dsp, kBlock);
    EXPECT_TRUE(dsp->part(0).idle());

    // Nothing between the paths.
    for (const int lag : {di1 / 2, (di2 + di1 + di2) / 2, d1 - kWindow, d2 - kWindow, longest + kWindow / 2}) {
        if (lag + kWindow < static_cast<int>(left.size())) {
            EXPECT_LT(std::fabs(copyAt(left, lag)), 1e-3) << lag;
        }
    }
}

} // namespace
