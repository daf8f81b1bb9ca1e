/*
 * Carries parameter edits through a HostEditQueue and checks what comes out: push stores begin,
 * value and end edits up to a fixed capacity, and take hands them over in order. Once the ring is
 * full, a value edit only marks its parameter id, and take looks up the current value of the
 * marked ids after the stored edits.
 */
#include "host/HostEditQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kivvst::HostEditQueue;
using Kind = HostEditQueue::Kind;

// The lookup answers current + id, so a marked id 7 yields 7.5, which cannot be mistaken for a
// value that was pushed.
std::vector<HostEditQueue::Edit> takeAll(HostEditQueue& queue, double current = 0.5)
{
    std::vector<HostEditQueue::Edit> edits;
    queue.take([&](const HostEditQueue::Edit& e) { edits.push_back(e); },
        [&](vst3::ParamID id) { return current + static_cast<double>(id); });
    return edits;
}

TEST(HostEditQueue, EditsComeOutInTheOrderTheyWereMade)
{
    HostEditQueue queue;
    EXPECT_FALSE(queue.pending());
    EXPECT_TRUE(queue.push(Kind::Begin, 3));
    EXPECT_TRUE(queue.push(Kind::Perform, 3, 0.25));
    EXPECT_TRUE(queue.push(Kind::End, 3));
    EXPECT_TRUE(queue.pending());
    const std::vector<HostEditQueue::Edit> edits = takeAll(queue);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, Kind::Begin);
    EXPECT_EQ(edits[1].kind, Kind::Perform);
    EXPECT_EQ(edits[1].value, 0.25);
    EXPECT_EQ(edits[2].kind, Kind::End);
    EXPECT_FALSE(queue.pending());
    EXPECT_TRUE(takeAll(queue).empty());
}

// A full ring keeps the host's last word: a value edit that finds no room
// is sent once, with the value the parameter has when the queue is taken.
TEST(HostEditQueue, AFullRingMarksValueEditsAndDropsTheOthers)
{
    HostEditQueue queue;
    for (std::size_t i = 0; i < HostEditQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.push(Kind::Perform, 1, 0.0));
    EXPECT_FALSE(queue.push(Kind::Perform, 7, 0.1));
    EXPECT_FALSE(queue.push(Kind::Perform, 7, 0.2));
    EXPECT_FALSE(queue.push(Kind::Perform, 2, 0.3));
    EXPECT_FALSE(queue.push(Kind::Begin, 7));
    EXPECT_FALSE(queue.push(Kind::Perform, HostEditQueue::kMarkedIds, 0.4));
    // The two are the Begin and the value edit whose id is the first one too high to be marked;
    // marked edits do not count as dropped.
    EXPECT_EQ(queue.dropped(), 2);

    const std::vector<HostEditQueue::Edit> edits = takeAll(queue, 0.5);
    // Id 7 was marked twice but comes out once, and after id 2, because marks are taken in rising
    // id order.
    ASSERT_EQ(edits.size(), HostEditQueue::kCapacity + 2);
    EXPECT_EQ(edits[HostEditQueue::kCapacity].id, 2u);
    EXPECT_EQ(edits[HostEditQueue::kCapacity].value, 2.5);
    EXPECT_EQ(edits[HostEditQueue::kCapacity + 1].id, 7u);
    EXPECT_EQ(edits[HostEditQueue::kCapacity + 1].value, 7.5);
    EXPECT_FALSE(queue.pending());
    EXPECT_TRUE(queue.push(Kind::Perform, 7, 0.6));
}

} // namespace
