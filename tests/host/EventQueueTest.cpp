/*
 * Checks how EventQueue orders, serves, carries over and drops records that are due at a frame
 * offset from the start of the coming block. The cycle under test is insertOrdered as events
 * arrive, popAt for the frames of the block in rising order, then carryOver with the block's
 * length so that what remains counts from the next block. The fixed cases compare the queue's
 * contents with literal lists, small enough to work out by hand. The last test runs the same cycle
 * at random beside a sorted vector and compares the two after each step.
 */
#include "host/EventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace korval {
namespace {

using Records = std::vector<std::pair<std::int32_t, std::int32_t>>;

// (frame, number) of every record in the order they will be served.
Records contents(const EventQueue& queue)
{
    Records records;
    // Reading records() serves nothing, so a test can look at the order between operations. The
    // value is left out here; the popAt test checks it.
    for (const QueuedEvent& record : queue.records())
        records.emplace_back(record.frame, record.number);
    return records;
}

TEST(EventQueue, InsertOrderedKeepsFrameOrderAndArrivalOrderForEqualFrames)
{
    EventQueue queue;
    // Written as (frame, number), while insertOrdered takes number, value, frame. Numbers rise
    // with arrival, so 2 before 6 at frame 5 and 1 before 3 at frame 10 show that a later arrival
    // goes behind its equals.
    const std::pair<std::int32_t, std::int32_t> inserts[] = {{10, 1}, {5, 2}, {10, 3}, {0, 4},
                                                             {7, 5},  {5, 6}, {99, 7}};
    for (const auto& [frame, number] : inserts)
        ASSERT_TRUE(queue.insertOrdered(number, 0, frame));
    EXPECT_EQ(contents(queue), (Records{{0, 4}, {5, 2}, {5, 6}, {7, 5}, {10, 1}, {10, 3}, {99, 7}}));
    EXPECT_EQ(queue.size(), 7u);
}

TEST(EventQueue, PopAtServesOnlyTheEarliestRecordAtItsFrame)
{
    EventQueue queue;
    queue.insertOrdered(1, 11, 2);
    queue.insertOrdered(2, 22, 2);
    queue.insertOrdered(3, 33, 4);
    QueuedEvent record;
    EXPECT_FALSE(queue.popAt(0, record));
    // Only the head is compared, and its frame must match exactly: a record for frame 4 exists,
    // but the head is due at 2. A caller that skips a frame with a record on it gets nothing from
    // the records behind.
    EXPECT_FALSE(queue.popAt(4, record)) << "the earlier record comes first";
    ASSERT_TRUE(queue.popAt(2, record));
    EXPECT_EQ(record.number, 1);
    EXPECT_EQ(record.value, 11);
    EXPECT_EQ(record.frame, 2);
    ASSERT_TRUE(queue.popAt(2, record));
    EXPECT_EQ(record.number, 2);
    EXPECT_FALSE(queue.popAt(2, record));
    EXPECT_EQ(queue.nextFrame(), 4);
    ASSERT_TRUE(queue.popAt(4, record));
    EXPECT_EQ(record.number, 3);
    EXPECT_FALSE(queue.popAt(4, record));
    // An empty queue reports the largest frame, so it looks due at no frame of a block. No real
    // record can be mistaken for this, since insertOrdered refuses INT32_MAX.
    EXPECT_EQ(queue.nextFrame(), INT32_MAX);
}

TEST(EventQueue, CarryOverDropsRecordsDueInTheBlockAndMovesTheRestEarlier)
{
    EventQueue queue;
    for (std::int32_t frame : {0, 63, 64, 70, 200})
        queue.insertOrdered(frame, 0, frame);
    // Frames 0 and 63 fall inside the 64 frames and go unserved; 64 becomes 0, 70 becomes 6 and
    // 200 becomes 136.
    queue.carryOver(64);
    EXPECT_EQ(contents(queue), (Records{{0, 64}, {6, 70}, {136, 200}}));
    QueuedEvent record;
    ASSERT_TRUE(queue.popAt(0, record));
    EXPECT_EQ(record.number, 64);

    queue.carryOver(0);
    EXPECT_EQ(contents(queue), (Records{{6, 70}, {136, 200}})) << "0 frames change nothing";
    ASSERT_TRUE(queue.insertOrdered(8, 0, 6));
    EXPECT_EQ(contents(queue), (Records{{6, 70}, {6, 8}, {136, 200}})) << "frames count from the new block";
    queue.carryOver(1000);
    EXPECT_TRUE(queue.empty());
    ASSERT_TRUE(queue.insertOrdered(5, 0, 5));
    EXPECT_EQ(contents(queue), (Records{{5, 5}}));
}

TEST(EventQueue, ClearReturnsEveryRecordToThePool)
{
    EventQueue queue(4);
    for (std::int32_t round = 0; round < 3; ++round) {
        // Falling frames put each new record at the front. Four inserts use the whole pool, so a
        // record that clear failed to give back would leave the next round's list short.
        for (std::int32_t i = 0; i < 4; ++i)
            ASSERT_TRUE(queue.insertOrdered(i, 0, 3 - i));
        EXPECT_EQ(contents(queue), (Records{{0, 3}, {1, 2}, {2, 1}, {3, 0}}));
        queue.clear();
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.nextFrame(), INT32_MAX);
    }
    EXPECT_EQ(queue.capacity(), 4u) << "records are reused, the pool does not grow";
}

TEST(EventQueue, AFullQueueDropsTheFurthestFutureRecordFirst)
{
    struct Case {
        const char* what;
        std::int32_t frame;
        bool queued;
        Records after;
    };
    // A queue of 4 holding frames 5, 10, 10 and 20 (numbers 1 to 4) receives number 9 at frame.
    const Case cases[] = {
        {"later than every record: the new one is dropped", 30, false, {{5, 1}, {10, 2}, {10, 3}, {20, 4}}},
        {"as late as the latest: it would be served last, so it goes",
         20,
         false,
         {{5, 1}, {10, 2}, {10, 3}, {20, 4}}},
        {"earlier than the latest: the latest goes", 15, true, {{5, 1}, {10, 2}, {10, 3}, {15, 9}}},
        {"equal to others, not the latest: the latest goes", 10, true, {{5, 1}, {10, 2}, {10, 3}, {10, 9}}},
        {"due first", 0, true, {{0, 9}, {5, 1}, {10, 2}, {10, 3}}},
    };
    for (const Case& c : cases) {
        EventQueue queue(4);
        queue.insertOrdered(1, 0, 5);
        queue.insertOrdered(2, 0, 10);
        queue.insertOrdered(3, 0, 10);
        queue.insertOrdered(4, 0, 20);
        // True means that the new record is in, not that nothing was lost: at frame 15 it is
        // stored and number 4, at frame 20, is dropped.
        EXPECT_EQ(queue.insertOrdered(9, 0, c.frame), c.queued) << c.what;
        EXPECT_EQ(contents(queue), c.after) << c.what;
    }
}

// A pool that cannot be made leaves the queue empty for good instead of throwing out of the
// constructor (the instance then reports that it is not ready).
TEST(EventQueue, APoolThatCannotBeMadeLeavesAQueueOfCapacityZero)
{
    // More records than the address space can hold, so the allocation fails on any machine without
    // memory being used up.
    EventQueue queue(std::numeric_limits<std::size_t>::max() / 2);
    EXPECT_EQ(queue.capacity(), 0u);
    EXPECT_FALSE(queue.insertOrdered(36, 100, 0));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.nextFrame(), std::numeric_limits<std::int32_t>::max());
}

TEST(EventQueue, RecordsBeyondTheHorizonAreNotQueued)
{
    EventQueue queue;
    // The limit itself is still accepted; one frame more is not.
    EXPECT_TRUE(queue.insertOrdered(1, 0, EventQueue::kMaxFramesAhead));
    EXPECT_FALSE(queue.insertOrdered(2, 0, EventQueue::kMaxFramesAhead + 1));
    EXPECT_FALSE(queue.insertOrdered(3, 0, INT32_MAX));
    EXPECT_EQ(contents(queue), (Records{{EventQueue::kMaxFramesAhead, 1}}));
    // The horizon counts from the coming block: after a block the same offset is allowed again.
    queue.carryOver(1000);
    EXPECT_TRUE(queue.insertOrdered(4, 0, EventQueue::kMaxFramesAhead));
}

// Random inserts, serves, block ends and clears against a plain sorted list doing the same: the queue
// serves exactly the records the list does, in the same order, and drops the same ones when full.
TEST(EventQueue, ServesWhatASortedListServesUnderRandomOperations)
{
    // Time is absolute, counted from the first block, so entries need no change when a block ends.
    // Arrival is unique and settles ties.
    struct Model {
        std::int64_t time;
        std::uint64_t arrival;
        std::int32_t number;
    };
    constexpr std::size_t kCapacity = 64;
    // The fixed seed makes a failing step come back on the next run.
    std::mt19937 random(1234);
    EventQueue queue(kCapacity);
    std::vector<Model> model;
    std::int64_t blockStart = 0;
    std::uint64_t arrival = 0;
    const auto earlier = [](const Model& a, const Model& b) {
        return a.time < b.time || (a.time == b.time && a.arrival < b.arrival);
    };
    for (std::int32_t step = 0; step < 20000; ++step) {
        const std::uint32_t choice = random() % 100;
        if (choice < 60) {
            // Frames below 40 often collide and test the tie order; frames up to 399 outlast
            // several blocks of at most 64.
            const std::int32_t frame = static_cast<std::int32_t>(random() % (random() % 2 == 0 ? 40 : 400));
            const std::int32_t number = step;
            Model entry{blockStart + frame, arrival++, number};
            bool queued = true;
            if (model.size() == kCapacity) {
                auto latest = std::max_element(model.begin(), model.end(), earlier);
                // On equal times the new entry has the higher arrival, so it counts as the latest
                // and is the one refused.
                if (earlier(*latest, entry))
                    queued = false;
                else
                    model.erase(latest);
            }
            if (queued)
                model.insert(std::upper_bound(model.begin(), model.end(), entry, earlier), entry);
            ASSERT_EQ(queue.insertOrdered(number, 7, frame), queued) << "step " << step;
        } else if (choice < 97) {
            // A block of up to 64 frames served frame by frame.
            const auto frames = static_cast<std::int32_t>(random() % 65);
            for (std::int32_t frame = 0; frame < frames; ++frame) {
                QueuedEvent record;
                // Several records can share a frame, so popAt is repeated until it refuses.
                while (queue.popAt(frame, record)) {
                    ASSERT_FALSE(model.empty());
                    ASSERT_EQ(model.front().time, blockStart + frame) << "step " << step;
                    ASSERT_EQ(record.number, model.front().number) << "step " << step;
                    model.erase(model.begin());
                }
                // Catches a record the queue held back: the model must have nothing left for this
                // frame.
                ASSERT_TRUE(model.empty() || model.front().time != blockStart + frame);
            }
            // The queue lowers its offsets while the model moves blockStart: with blockStart 100,
            // a record at time 110 is at offset 10, and after a block of 6 frames at offset 4 from
            // 106.
            queue.carryOver(frames);
            blockStart += frames;
            while (!model.empty() && model.front().time < blockStart)
                model.erase(model.begin());
        } else {
            queue.clear();
            model.clear();
        }
        ASSERT_EQ(queue.size(), model.size());
    }
}

} // namespace
} // namespace korval
