#include "ElementRig.h"

#include "engine/element/KZStrataElement.h"
#include "fx/FX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace elementtest;
using E = KZStrataElement;

// The editing thread asks for the effect's texts while the audio thread
// hands the effect its edits and runs it: the texts never read the effect
// that the audio thread holds (a data race ThreadSanitizer reports).
TEST(ElementTextsThreaded, EffectTextsLeaveTheAudioThreadsEffectAlone)
{
    Rig rig(false);
    KZStrataElement& e = rig.make(kStrataElementEffect);
    e.setParameter(E::kFxType, choice(kFxTypeDelay, 129));
    ASSERT_NE(e.effect(), nullptr);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> frames(2 * 64, 0.0f);
        while (!stop.load(std::memory_order_acquire)) {
            if (FX* fx = e.audioEffect()) {
                bool idle = false;
                fx->process(frames.data(), 64, 0.0, &idle);
            }
        }
    });
    char out[32];
    for (int i = 0; i < 2000; ++i) {
        const float v = static_cast<float>(i % 101) / 100.0f;
        e.setParameter(E::kFxParameter1, v);
        e.getParameterText(E::kFxParameter1, out, sizeof out);
        EXPECT_EQ(std::string(out), std::to_string(i % 101) + " %") << v;
        e.getParameterText(E::kFxParameter1 + 2, out, sizeof out);
        e.getParameterName(E::kFxParameter1 + 3, out, sizeof out);
    }
    stop.store(true, std::memory_order_release);
    audio.join();
}

} // namespace
