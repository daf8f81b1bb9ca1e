/*
 * Runs content loading and deferred disposal under real threads. In the first test a player thread
 * requests items, reads their zones and samples and gives two of three requests back, while the
 * main thread acts as the idle thread and calls manageMemory. In the second, three producers push
 * entries into a queue that the main thread ticks. Atomics carry the progress between threads, and
 * the final checks run after the joins.
 */
#include "engine/content/KZStrataContent.h"

#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ormel2test::BankWriter;
using ormel2test::Bytes;

// Another thread takes and gives back use counts and reads whatever data it
// sees while the idle thread loads and frees: the sanitizers see every block
// the reader touches; afterwards everything is freed and the total is 0.
TEST(StrataContentThreaded, RequestsRaceTheScheduler)
{
    ormel2test::ContentWriter writer;
    BankWriter& bank = writer.addBank(2, 40, "Race");
    for (int item = 0; item < 4; ++item) {
        std::vector<ormel2test::Zone> zones(2);
        zones[0].highKey = 59;
        zones[0].highVelocity = 127;
        // Each sample is filled with one byte that tells item and zone: item 2 holds 2 below key
        // 60 and 12 from key 60 up.
        zones[0].sample = static_cast<std::uint32_t>(bank.addSample(Bytes(3000, static_cast<char>(item))));
        zones[1].lowKey = 60;
        zones[1].sample = static_cast<std::uint32_t>(bank.addSample(Bytes(5000, static_cast<char>(item + 10))));
        bank.addItem("Map", ormel2test::keymapItem(zones));
    }
    KZStrataContent content;
    ASSERT_TRUE(content.open(new ormel2test::MemoryStrataFile(writer.archive())));

    std::atomic<bool> done{false};
    std::atomic<long> seen{0};
    std::thread player([&] {
        // Until enough reads met loaded data, whatever the two threads' speeds.
        for (int round = 0; round < 20000 || (seen.load() < 1000 && round < 20000000); ++round) {
            const int item = round % 4;
            KZStrataDataSlot* slot = content.requestLoad(2, 40, item, false);
            if (const auto* zones = reinterpret_cast<const KZStrataZone*>(slot->load())) {
                // Round 61 asks for item 1 and key 61, which falls in the upper zone, so the byte
                // expected is 11.
                const KZStrataZone* zone = content.findZone(40, item, round % 128, 100, zones);
                if (const std::uint8_t* sample = content.getSample(2, 40, static_cast<int>(zone->sample)))
                    seen.fetch_add(sample[0] == item || sample[0] == item + 10 ? 1 : -1000000);
            }
            // Rounds divisible by three keep their use count, so counts pile up and have to be
            // drained after the join.
            if (round % 3 != 0)
                content.requestUnload(2, 40, item, false);
        }
        done.store(true);
    });
    while (!done.load())
        content.manageMemory();
    player.join();
    EXPECT_GE(seen.load(), 1000);

    for (int item = 0; item < 4; ++item)
        while (content.getBank(40, 2)->item(item)->useCount.load() > 0)
            content.requestUnload(2, 40, item, false);
    // The tick limit makes memory that is never freed fail the check below instead of hanging the
    // test.
    for (int tick = 0; tick < 1000 && content.memoryTotal() != 0; ++tick)
        content.manageMemory();
    EXPECT_EQ(content.memoryTotal(), 0);
}

// Entries arrive from several threads while the idle thread releases them.
TEST(StrataContentThreaded, DisposeQueueTakesEntriesFromAnyThread)
{
    std::atomic<int> deletions{0};
    struct Counted {
        explicit Counted(std::atomic<int>* n)
            : m_n(n)
        { }
        ~Counted() { m_n->fetch_add(1); }
        std::atomic<int>* m_n;
    };
    constexpr int kPerThread = 700;
    {
        // The queue dies at the end of this block, before the count is checked, so entries left
        // after the last tick must be deleted by its destructor to reach 2100.
        KZStrataDisposeQueue queue;
        std::atomic<int> running{3};
        std::vector<std::thread> producers;
        for (int t = 0; t < 3; ++t)
            producers.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i)
                    queue.push(std::malloc(8), new Counted(&deletions));
                running.fetch_sub(1);
            });
        while (running.load() > 0)
            queue.tick();
        for (auto& p : producers)
            p.join();
    }
    EXPECT_EQ(deletions.load(), 3 * kPerThread);
}

} // namespace
