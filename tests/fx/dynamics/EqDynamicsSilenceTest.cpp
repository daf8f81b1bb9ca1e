// Silence after an impulse, and silence marked idle, for the equalisers,
// the enhancer and the dynamics effects.
#include "fx/FxTestRig.h"
#include "fx/dynamics/FX_Compressor.h"
#include "fx/dynamics/FX_Gate.h"
#include "fx/dynamics/FX_Limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using fxtest::Rig;

const int kTypes[] = {kFxTypeShelfEQ, kFxTypeParaEQ, kFxTypeHiLoFilter, kFxTypeEnhancer, kFxTypeLimiter,
    kFxTypeCompressor, kFxTypeMultiBand, kFxTypePunch, kFxTypeMaximizer, kFxTypeGate};

// The SSE status word's sticky flag for an operand that was denormal: any
// filter state, envelope or gain decaying through denormal numbers raises it.
class DenormalFlag {
public:
    static bool available()
    {
#if defined(__SSE__)
        return true;
#else
        return false;
#endif
    }
    static void clear()
    {
#if defined(__SSE__)
        _mm_setcsr(_mm_getcsr() & ~kDenormalOperand);
#endif
    }
    static bool raised()
    {
#if defined(__SSE__)
        return (_mm_getcsr() & kDenormalOperand) != 0;
#else
        return false;
#endif
    }

private:
    static constexpr unsigned kDenormalOperand = 0x0002u;
};

std::vector<std::pair<int, float>> allValues(float v)
{
    std::vector<std::pair<int, float>> values;
    for (int i = 0; i < FX::kParameterCount; ++i)
        values.emplace_back(i, v);
    return values;
}

// The slowest releases (Limiter and Compressor at Release 1) take their
// envelopes from full scale to the denormal range in 86 s and 33 s; 100 s at
// 22.05 kHz pass that for every setting.
TEST(EqDynamicsSilence, ImpulseTailsNeverTurnDenormal)
{
    constexpr float kRate = 22050.0f;
    constexpr int kBlock = 256;
    const int blocks = static_cast<int>(100.0f * kRate) / kBlock;
    for (const int type : kTypes) {
        for (const float setting : {-1.0f, 0.0f, 1.0f}) {
            Rig rig(type, {}, kRate);
            if (setting >= 0.0f) {
                for (const auto& value : allValues(setting))
                    rig.fx->setParameter(value.first, value.second);
            }
            std::vector<float> buffer(2 * kBlock, 0.0f);
            buffer[0] = buffer[1] = 1.0f;
            rig.run(buffer, false, kBlock);
            DenormalFlag::clear();
            int denormalSamples = 0;
            for (int b = 0; b < blocks; ++b) {
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                rig.run(buffer, false, kBlock);
                for (const float x : buffer)
                    denormalSamples += std::fpclassify(x) == FP_SUBNORMAL;
            }
            EXPECT_FALSE(DenormalFlag::raised()) << "type " << type << " setting " << setting;
            EXPECT_EQ(denormalSamples, 0) << "type " << type << " setting " << setting;
        }
    }
    if (!DenormalFlag::available())
        GTEST_SKIP() << "no SSE status word: only the output was checked";
}

// Input marked silent: the first call counts the tail down and clears the
// flag; once the tail has run out calls return at once, leaving the buffer
// and the flag as they were.
TEST(EqDynamicsSilence, IdleCallsStopOnceTheTailHasRunOut)
{
    for (const int type : kTypes) {
        Rig rig(type, {});
        std::vector<float> sound = fxtest::noise(0.1, 0.5f);
        rig.run(sound);
        const int tail = rig.fx->tailLength();
        EXPECT_GT(tail, 0) << type;

        std::vector<float> buffer(2 * 64, 0.0f);
        bool idle = true;
        rig.fx->process(buffer.data(), 64, 0.0, &idle);
        EXPECT_FALSE(idle) << type;
        EXPECT_EQ(rig.fx->tailCounter(), tail - 64) << type;

        std::vector<float> silence(2 * static_cast<std::size_t>(tail + 64), 0.0f);
        rig.run(silence, true, 64);
        EXPECT_LT(rig.fx->tailCounter(), 0) << type;
        std::vector<float> held(2 * 64, 0.3f);
        idle = true;
        rig.fx->process(held.data(), 64, 0.0, &idle);
        EXPECT_TRUE(idle) << type;
        for (const float x : held)
            ASSERT_EQ(x, 0.3f) << type;
    }
    // The single-band detectors are cleared when the tail runs out; at
    // Release 1 they would otherwise still hold most of their level.
    const std::pair<int, int> releases[] = {{kFxTypeLimiter, FX_Limiter::kRelease},
        {kFxTypeCompressor, FX_Compressor::kRelease}, {kFxTypeGate, FX_Gate::kRelease}};
    for (const auto& release : releases) {
        Rig rig(release.first, {{release.second, 1.0f}});
        std::vector<float> sound = fxtest::noise(0.1, 0.5f);
        rig.run(sound);
        auto envelope = [&] {
            if (const auto* limiter = dynamic_cast<const FX_Limiter*>(rig.fx.get()))
                return limiter->envelope();
            if (const auto* compressor = dynamic_cast<const FX_Compressor*>(rig.fx.get()))
                return compressor->envelope();
            return dynamic_cast<const FX_Gate&>(*rig.fx).envelope();
        };
        std::vector<float> silence(2 * static_cast<std::size_t>(rig.fx->tailLength()), 0.0f);
        rig.run(silence, true, 64);
        EXPECT_GT(envelope(), 0.1f) << release.first;
        std::vector<float> more(2 * 128, 0.0f);
        rig.run(more, true, 64);
        EXPECT_EQ(envelope(), 0.0f) << release.first;
    }
}

} // namespace
