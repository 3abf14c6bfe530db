// Frame-stamped MIDI records of the coming blocks, kept in frame order, served one frame at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korval {

// One queued MIDI record as the render loop sees it.
struct QueuedEvent {
    std::int32_t frame = 0;  // frame within the current block at which the record is due
    std::int32_t number = 0; // note number or controller number
    std::int32_t value = 0;  // velocity (0 for a note-off) or controller value
};

// Records in ascending frame order, equal frames in arrival order, with a fixed capacity.
//
// Every record is in two binary heaps over one pool: one with the earliest record on top (served by
// popAt) and one with the latest on top (dropped when the queue is full). Inserting, serving and
// dropping a record each cost O(log n) in the records queued. Frames are kept as absolute times from
// a running block start, so the end of a block moves no record.
//
// Bounds: a record due more than kMaxFramesAhead frames after the start of the coming block is not
// queued. When capacity records wait, a new record goes in only if it is due before the latest one,
// which is then dropped: the furthest-future record always goes first, so a record is lost only when
// capacity records are due no later than it. The pool is made at construction; nothing allocates
// afterwards.
class EventQueue {
public:
    // 2^12 records per queue, 44 bytes each: an event on every frame of a 4096-frame block, far more
    // than a host sends in one block (the fastest MIDI wire carries about one message a millisecond).
    static constexpr std::size_t kDefaultCapacity = 4096;
    // 2^20 frames: 23.8 s ahead at 44.1 kHz, 5.5 s at 192 kHz, far beyond any block and note delay.
    static constexpr std::int32_t kMaxFramesAhead = 1 << 20;

    // Makes the pool; without the memory for it the queue has capacity 0 and queues nothing.
    explicit EventQueue(std::size_t capacity = kDefaultCapacity);

    // Queues a record due at frame (>= 0) of the coming block, behind every queued record due at the
    // same frame. False when it is not queued: beyond the horizon, or due no earlier than the latest
    // record of a full queue. A record due earlier than that one drops it and goes in.
    bool insertOrdered(std::int32_t number, std::int32_t value, std::int32_t frame);

    // Takes the earliest record if it is due at frame; false otherwise, and record is left alone.
    bool popAt(std::int32_t frame, QueuedEvent& record);

    // The frame of the earliest record, the next one due; INT32_MAX when the queue is empty.
    std::int32_t nextFrame() const;

    // Drops every record.
    void clear();

    // End of a block of frames frames: drops the records due before frames and counts the others from
    // the next block's start.
    void carryOver(std::int32_t frames);

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::size_t capacity() const { return slots.size(); }

    // The queued records in the order they will be served. Allocates: for inspection, never on the
    // audio thread.
    std::vector<QueuedEvent> records() const;

private:
    struct Slot {
        std::int64_t time = 0;     // block start + frame, in frames since the queue was made
        std::uint64_t arrival = 0; // orders records due at the same time
        std::int32_t number = 0;
        std::int32_t value = 0;
        std::uint32_t earliestPosition = 0; // index in earliestFirst
        std::uint32_t latestPosition = 0;   // index in latestFirst
    };

    // A binary heap of slot indices; Latest puts the latest record on top instead of the earliest.
    template <bool Latest> struct Heap;

    bool isEarlier(std::uint32_t a, std::uint32_t b) const;
    void remove(std::uint32_t slot);

    std::vector<Slot> slots;
    std::vector<std::uint32_t> earliestFirst; // heap, first count entries used
    std::vector<std::uint32_t> latestFirst;   // heap, first count entries used
    std::vector<std::uint32_t> freeSlots;     // stack, first capacity - count entries used
    std::size_t count = 0;
    std::int64_t blockStart = 0;
    std::uint64_t arrivals = 0;
};

} // namespace korval
