// Frame-stamped MIDI records of the coming block, kept in frame order, served one frame at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korval {

// One queued MIDI record. The links belong to the queue.
struct QueuedEvent {
    std::int32_t frame = 0;  // frame within the current block at which the record is due
    std::int32_t number = 0; // note number or controller number
    std::int32_t value = 0;  // velocity (0 for a note-off) or controller value
    QueuedEvent* previous = nullptr;
    QueuedEvent* next = nullptr;
};

// A doubly linked list of records in ascending frame order (equal frames in arrival order) with a read
// cursor. Records come from a pool owned by the queue, made at construction; the pool grows only when
// a record is added and none is free, so serving and dropping records never allocates. There is no
// capacity limit: a record that cannot be allocated is dropped and reported by a false result.
class EventQueue {
public:
    static constexpr std::size_t kInitialCapacity = 256;

    explicit EventQueue(std::size_t initialCapacity = kInitialCapacity);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Adds a record behind every record whose frame is <= frame and before every record whose frame is
    // greater. Walks from the tail, so a record that belongs at the end costs one comparison.
    bool insertOrdered(std::int32_t number, std::int32_t value, std::int32_t frame);

    // Puts the cursor on the first record.
    void rewind() { cursor = head; }

    // The record under the cursor if it is due at frame, moving the cursor on; null otherwise.
    const QueuedEvent* popAt(std::int32_t frame)
    {
        if (cursor == nullptr || cursor->frame != frame)
            return nullptr;
        const QueuedEvent* record = cursor;
        cursor = cursor->next;
        return record;
    }

    // The frame of the record under the cursor, the next one due; INT32_MAX when none is left.
    std::int32_t nextFrame() const { return cursor != nullptr ? cursor->frame : INT32_MAX; }

    // Returns every record to the pool; the queue and cursor become empty.
    void clear();

    // End of a block of frames frames: drops the records due before frames, moves the others frames
    // earlier and empties the cursor.
    void carryOver(std::int32_t frames);

    const QueuedEvent* first() const { return head; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Records the pool holds, queued or free.
    std::size_t capacity() const { return poolCapacity; }

private:
    struct PoolChunk {
        PoolChunk* next = nullptr;
        QueuedEvent* records = nullptr;
    };

    QueuedEvent* acquire();
    void release(QueuedEvent* record);
    bool grow(std::size_t records);

    QueuedEvent* head = nullptr;
    QueuedEvent* tail = nullptr;
    QueuedEvent* cursor = nullptr;
    QueuedEvent* freeList = nullptr; // free records, linked through next
    PoolChunk* chunks = nullptr;
    std::size_t count = 0;
    std::size_t poolCapacity = 0;
};

} // namespace korval
