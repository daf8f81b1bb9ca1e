/*
 * Drives one element with long random parameter edits to check its bookkeeping and its use from
 * two threads. EditStream turns a seed into index and value pairs, which go to setParameter. The
 * single-threaded test destroys the element after each run, hands back the queued unloads and
 * expects the banks' use counts to be zero. The threaded test edits on the main thread while a
 * second thread starts notes, polls the stamps and runs the effect; after that it sets fixed
 * parameters and expects notes to sound again.
 */
#include "ElementRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace elementtest;

// Parameter edits as a patch editor makes them, biased towards the items
// and effects the test content has.
class EditStream {
public:
    // The generator is seeded here and nowhere else, so a failing seed replays the same edits with
    // the same standard library.
    explicit EditStream(std::uint32_t seed)
        : m_random(seed)
    { }

    void next(int& index, float& value)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Seven of the twelve outcomes aim at chosen parameters; the other five fall to default,
        // which takes an index from 0 to 255 and may hit the chosen ones too.
        switch (pick(12)) {
        case 0:
            index = 1;
            value = choice(pick(7), 16);
            break;
        case 1:
            index = 18;
            // The whole list is built before one entry is taken, so pick(129) draws from the
            // generator even when a fixed entry wins. Removing it would change the rest of the
            // sequence for a seed.
            value = choice(std::vector<int>{0, kUserSampleSlot, kSampleBank, pick(129)}[pick(4)], 129);
            break;
        case 2:
            index = pick(2) == 0 ? 19 : 34;
            // Only index 19 can get an effect type, and in one case out of three; otherwise the
            // choice is among the first 16 of 129.
            value = index == 19 && pick(3) == 0
                ? choice(std::vector<int>{kFxTypeDelay, kFxTypeChorus, 128}[pick(3)], 129)
                : choice(pick(16), 129);
            break;
        case 3:
            index = std::vector<int>{3, 17, 152, 2}[pick(4)];
            value = unit(m_random);
            break;
        case 4:
            index = 6 + 2 * pick(4); // knob destinations
            value = unit(m_random);
            break;
        case 5:
            index = 14 + pick(2); // knob inputs
            value = unit(m_random);
            break;
        case 6:
            index = KZStrataElement::kFirstSlotParameter + pick(80);
            value = unit(m_random);
            break;
        default:
            index = pick(256);
            value = unit(m_random);
            break;
        }
    }

private:
    // The distribution includes both ends, hence n - 1: pick(4) gives 0 to 3 and can index a list
    // of four. n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::mt19937 m_random;
};

// Gives back every unload the element queued, as the part's idle tick would.
void drainUnloads(Rig& rig)
{
    // An id packs four bytes: 0x02010305 calls requestUnload with 2, 3, 5 and true, the flag
    // coming from bits 16 to 23.
    for (std::uint32_t id : rig.parent.unloads)
        rig.content.requestUnload(static_cast<int>(id >> 24), static_cast<int>((id >> 8) & 0xFF),
            static_cast<int>(id & 0xFF), ((id >> 16) & 0xFF) != 0);
    // Emptied so that a second call cannot give back the same requests again.
    rig.parent.unloads.clear();
}

void expectNoUseCounts(const Rig& rig)
{
    // The bank type is in the message because one seed can fail for several types.
    for (int type : {kStrataSampleBank, kStrataWavetableBank, kStrataDrawbarBank, kStrataUserSampleBank})
        EXPECT_EQ(rig.totalUseCount(type), 0u) << "bank type " << type;
}

TEST(StrataElementEdits, EveryRequestIsReleasedExactlyOnce)
{
    // Declared outside the loop so that both effect classes outlive every rig that may hold an
    // effect made from them.
    ScopedEffectClass delay(kFxTypeDelay);
    ScopedEffectClass chorus(kFxTypeChorus);
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Rig rig;
        rig.make(kStrataElementSample);
        EditStream edits(seed);
        for (int i = 0; i < 3000; ++i) {
            int index;
            float value;
            edits.next(index, value);
            rig.element().setParameter(index, value);
            // Runs at 31 of the 3000 steps. Since 97 leaves 7 modulo 18, the values go 0, 7, 14, 3
            // and on through all 18.
            if (i % 97 == 0)
                rig.controls.set(kControlVariant, static_cast<float>(i % 18));
        }
        // Destruction comes before the drain so that unloads it queues are handed back too, and
        // the counts are read last.
        rig.destroyElement();
        drainUnloads(rig);
        expectNoUseCounts(rig);
    }
}

// The editing thread changes parameters, items and effects while the audio
// thread starts notes, reads what voices read and runs the effect. Nothing is
// freed meanwhile: the dispose queue and the unload queue wait for idle
// ticks that come after the run.
TEST(StrataElementThreaded, EditsWhileTheAudioThreadPlays)
{
    ScopedEffectClass delay(kFxTypeDelay);
    ScopedEffectClass chorus(kFxTypeChorus);
    Rig rig;
    KZStrataElement& e = rig.make(kStrataElementSample);
    // Load what the edits will ask for.
    for (int item = 0; item < kKeymapCount; ++item)
        e.requestItem(kStrataSampleBank, (kSampleBank << 8) | item, -1);
    // Settling after the requests and before the thread starts lets the loads finish while nothing
    // else uses the element.
    e.requestItem(kStrataDrawbarBank, 0, -1);
    e.requestItem(kStrataWavetableBank, 0, -1);
    rig.settle();

    std::atomic<bool> done{false};
    std::atomic<long> notes{0};
    // Receives the audio thread's sum, so that the values it reads have a use and the reads are
    // not optimised away.
    std::atomic<float> sink{0.0f};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::mt19937 random(7);
        float buffer[64] = {};
        int stamp = 0;
        int slotStamp = 0;
        float sum = 0.0f;
        while (!done.load(std::memory_order_relaxed)) {
            const int key = static_cast<int>(random() % 128);
            const int velocity = 1 + static_cast<int>(random() % 127);
            // One key press may start several voices: the first call passes true, later ones
            // false, until noteOn returns 0 or no zone is left.
            for (bool first = true;; first = false) {
                if (e.noteOn(key, velocity, static_cast<int>(random() % 8), 0, first) == 0)
                    break;
                notes.fetch_add(1, std::memory_order_relaxed);
                if (const std::uint8_t* data = e.playingData())
                    sum += static_cast<float>(data[0]);
                if (!e.zone())
                    break;
            }
            // The values are read again only when the stamp differs from the last one seen, so an
            // edit is noticed without a lock in this loop.
            if (e.parameterStamp() != stamp) {
                stamp = e.parameterStamp();
                const KZStrataElementValues& v = e.values();
                sum += v.cutoff + v.resonance + v.pitch + v.outputLevel + v.ampEnv.attack + v.filtEnv.sustain +
                    v.glideCoefficient + v.lfo3Rate + static_cast<float>(v.drawbar.words[1]) + v.osc.ratio;
            }
            if (e.slotStamp() != slotStamp) {
                slotStamp = e.slotStamp();
                // The low byte of the stamp is taken as the slot number: 0x0305 reads slot 5.
                const KZStrataSlotSettings& slot = e.slot(slotStamp & 0xFF);
                sum += slot.derivedParameter + slot.derivedDepth + slot.startState +
                    static_cast<float>(slot.op + slot.sourceA + slot.sourceB + slot.destination);
            }
            if (FX* fx = e.audioEffect()) {
                bool idle = true;
                fx->process(buffer, 32, 0.0, &idle);
            }
            sum += static_cast<float>(e.velocityLayer(velocity));
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        sink.store(sum, std::memory_order_relaxed);
    });

    // Both sides run for a while at the same time.
    EditStream edits(11);
    // Goes on until both sides have done 20000 rounds, so a slow start of the audio thread cannot
    // leave the edits running alone.
    for (int i = 0; i < 20000 || blocks.load(std::memory_order_relaxed) < 20000; ++i) {
        int index;
        float value;
        edits.next(index, value);
        e.setParameter(index, value);
        if (i % 50 == 0)
            rig.controls.set(kControlOffsetValue + kOffsetCutoff, static_cast<float>(i % 7) / 7.0f);
    }
    // Finish on a playable sample element.
    e.setParameter(1, choice(kStrataElementSample, 16));
    // The random edits may have left settings under which no note starts, so fixed values replace
    // them before notes are counted.
    e.setParameter(0, 0.0f);
    e.setParameter(139, 0.5f);
    e.setParameter(49, 0.0f);
    e.setParameter(50, 1.0f);
    e.setParameter(52, 0.0f);
    e.setParameter(53, 1.0f);
    e.setParameter(17, 0.0f);
    e.setParameter(152, 0.0f);
    e.setParameter(55, 0.0f);
    e.setParameter(3, 1.0f);
    for (int destination : {6, 8, 10, 12})
        e.setParameter(destination, 0.0f);
    e.setParameter(18, choice(kSampleBank, 129));
    e.setParameter(19, choice(kSplit, 129));
    // Read after the last edit, so the 100 further notes are counted from the final settings on.
    const long before = notes.load();
    // The time limit turns silence into a failed expectation instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notes.load() < before + 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done = true;
    audio.join();

    EXPECT_GE(notes.load(), before + 100);
    // Settling waits until the audio thread has joined, so nothing reads what it may free, and the
    // main thread may then call noteOn itself.
    rig.settle();
    EXPECT_NE(e.noteOn(60, 100, 0, 0, true), 0u);
}

} // namespace
