#include "host/EventQueue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace korval {
namespace {

// (frame, number) of every record from the head.
std::vector<std::pair<std::int32_t, std::int32_t>> contents(const EventQueue& queue)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> records;
    for (const QueuedEvent* record = queue.first(); record != nullptr; record = record->next)
        records.emplace_back(record->frame, record->number);
    return records;
}

TEST(EventQueue, InsertOrderedKeepsFrameOrderAndArrivalOrderForEqualFrames)
{
    EventQueue queue;
    const std::pair<std::int32_t, std::int32_t> inserts[] = {{10, 1}, {5, 2}, {10, 3}, {0, 4},
                                                             {7, 5},  {5, 6}, {99, 7}};
    for (const auto& [frame, number] : inserts)
        ASSERT_TRUE(queue.insertOrdered(number, 0, frame));
    using Records = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(contents(queue), (Records{{0, 4}, {5, 2}, {5, 6}, {7, 5}, {10, 1}, {10, 3}, {99, 7}}));
    EXPECT_EQ(queue.size(), 7u);
    // The links run both ways.
    const QueuedEvent* record = queue.first();
    while (record->next != nullptr)
        record = record->next;
    std::int32_t count = 1;
    for (; record->previous != nullptr; record = record->previous)
        ++count;
    EXPECT_EQ(count, 7);
    EXPECT_EQ(record, queue.first());
}

TEST(EventQueue, PopAtServesOnlyTheCursorsRecordAtItsFrame)
{
    EventQueue queue;
    queue.insertOrdered(1, 11, 2);
    queue.insertOrdered(2, 22, 2);
    queue.insertOrdered(3, 33, 4);
    EXPECT_EQ(queue.popAt(2), nullptr) << "not rewound yet";
    queue.rewind();
    EXPECT_EQ(queue.popAt(0), nullptr);
    EXPECT_EQ(queue.popAt(4), nullptr) << "the cursor stops at the earlier record";
    const QueuedEvent* first = queue.popAt(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->value, 11);
    EXPECT_EQ(queue.popAt(2)->number, 2);
    EXPECT_EQ(queue.popAt(2), nullptr);
    EXPECT_EQ(queue.popAt(4)->number, 3);
    EXPECT_EQ(queue.popAt(4), nullptr);
    EXPECT_EQ(queue.size(), 3u) << "popping serves records without dropping them";
}

TEST(EventQueue, CarryOverDropsRecordsDueInTheBlockAndMovesTheRestEarlier)
{
    EventQueue queue;
    for (std::int32_t frame : {0, 63, 64, 70, 200})
        queue.insertOrdered(frame, 0, frame);
    queue.rewind();
    queue.carryOver(64);
    using Records = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(contents(queue), (Records{{0, 64}, {6, 70}, {136, 200}}));
    EXPECT_EQ(queue.popAt(0), nullptr) << "the cursor is empty until the next rewind";
    queue.rewind();
    EXPECT_EQ(queue.popAt(0)->number, 64);

    queue.carryOver(0);
    EXPECT_EQ(contents(queue), (Records{{0, 64}, {6, 70}, {136, 200}})) << "0 frames change nothing";
    queue.carryOver(1000);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.first(), nullptr);
    ASSERT_TRUE(queue.insertOrdered(5, 0, 5));
    EXPECT_EQ(contents(queue), (Records{{5, 5}}));
}

TEST(EventQueue, ClearReturnsEveryRecordToThePool)
{
    EventQueue queue(4);
    for (std::int32_t i = 0; i < 4; ++i)
        queue.insertOrdered(i, 0, i);
    queue.rewind();
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.rewind();
    EXPECT_EQ(queue.popAt(0), nullptr);
    for (std::int32_t i = 0; i < 4; ++i)
        queue.insertOrdered(i, 0, 3 - i);
    EXPECT_EQ(queue.capacity(), 4u) << "records are reused, the pool does not grow";
}

TEST(EventQueue, PoolGrowsWhenItRunsOutAndKeepsTheOrder)
{
    EventQueue queue(2);
    for (std::int32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(queue.insertOrdered(i, 0, (i * 37) % 11));
    EXPECT_EQ(queue.size(), 50u);
    EXPECT_GE(queue.capacity(), 50u);
    std::int32_t previousFrame = -1;
    std::int32_t previousNumber = -1;
    for (const QueuedEvent* record = queue.first(); record != nullptr; record = record->next) {
        EXPECT_GE(record->frame, previousFrame);
        if (record->frame == previousFrame) {
            EXPECT_GT(record->number, previousNumber) << "equal frames keep arrival order";
        }
        previousFrame = record->frame;
        previousNumber = record->number;
    }
}

} // namespace
} // namespace korval
