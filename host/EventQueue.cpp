// The event queues' record pool and their two heaps.
#include "host/EventQueue.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace korval {

// Sifting operations on one of the two heaps. The earliest-first heap orders by (time, arrival)
// ascending, the latest-first heap descending; each slot keeps its index in both.
template <bool Latest> struct EventQueue::Heap {
    EventQueue& queue;

    std::uint32_t* items() { return Latest ? queue.latestFirst.data() : queue.earliestFirst.data(); }
    static std::uint32_t& position(Slot& slot)
    {
        return Latest ? slot.latestPosition : slot.earliestPosition;
    }
    bool above(std::uint32_t a, std::uint32_t b) const
    {
        return Latest ? queue.isEarlier(b, a) : queue.isEarlier(a, b);
    }

    void place(std::size_t at, std::uint32_t slot)
    {
        items()[at] = slot;
        position(queue.slots[slot]) = static_cast<std::uint32_t>(at);
    }

    void siftUp(std::size_t at)
    {
        const std::uint32_t slot = items()[at];
        while (at > 0) {
            const std::size_t parent = (at - 1) / 2;
            if (!above(slot, items()[parent]))
                break;
            place(at, items()[parent]);
            at = parent;
        }
        place(at, slot);
    }

    void siftDown(std::size_t at, std::size_t size)
    {
        const std::uint32_t slot = items()[at];
        for (;;) {
            std::size_t child = 2 * at + 1;
            if (child >= size)
                break;
            if (child + 1 < size && above(items()[child + 1], items()[child]))
                ++child;
            if (!above(items()[child], slot))
                break;
            place(at, items()[child]);
            at = child;
        }
        place(at, slot);
    }

    // Adds slot as entry size (the heap then holds size + 1 entries).
    void push(std::uint32_t slot, std::size_t size)
    {
        place(size, slot);
        siftUp(size);
    }

    // Takes slot out of a heap of size entries.
    void erase(std::uint32_t slot, std::size_t size)
    {
        const std::size_t at = position(queue.slots[slot]);
        const std::size_t last = size - 1;
        if (at == last)
            return;
        place(at, items()[last]);
        siftDown(at, last);
        siftUp(at);
    }
};

EventQueue::EventQueue(std::size_t capacity)
{
    // Without the memory for its pool the queue keeps capacity 0: it queues nothing, and the instance
    // says it is not ready instead of letting an exception leave the entry function.
    try {
        slots.resize(capacity);
        earliestFirst.resize(capacity);
        latestFirst.resize(capacity);
        freeSlots.resize(capacity);
    } catch (const std::exception&) {
        slots = {};
        earliestFirst = {};
        latestFirst = {};
        freeSlots = {};
        return;
    }
    // Free slots are taken from the back: slot 0 first.
    for (std::size_t i = 0; i < capacity; ++i)
        freeSlots[i] = static_cast<std::uint32_t>(capacity - 1 - i);
}

bool EventQueue::isEarlier(std::uint32_t a, std::uint32_t b) const
{
    const Slot& first = slots[a];
    const Slot& second = slots[b];
    return first.time < second.time || (first.time == second.time && first.arrival < second.arrival);
}

void EventQueue::remove(std::uint32_t slot)
{
    Heap<false>{*this}.erase(slot, count);
    Heap<true>{*this}.erase(slot, count);
    --count;
    freeSlots[slots.size() - 1 - count] = slot;
}

bool EventQueue::insertOrdered(std::int32_t number, std::int32_t value, std::int32_t frame)
{
    if (slots.empty() || frame > kMaxFramesAhead)
        return false;
    const std::int64_t time = blockStart + std::max<std::int32_t>(frame, 0);
    if (count == slots.size()) {
        // Full: a record due at or after the latest one would be the latest itself, so it is the
        // one dropped; an earlier record takes the latest one's place.
        const Slot& latest = slots[latestFirst[0]];
        if (time >= latest.time)
            return false;
        remove(latestFirst[0]);
    }
    const std::uint32_t slot = freeSlots[slots.size() - 1 - count];
    slots[slot].time = time;
    slots[slot].arrival = arrivals++;
    slots[slot].number = number;
    slots[slot].value = value;
    Heap<false>{*this}.push(slot, count);
    Heap<true>{*this}.push(slot, count);
    ++count;
    return true;
}

bool EventQueue::popAt(std::int32_t frame, QueuedEvent& record)
{
    if (count == 0)
        return false;
    const std::uint32_t slot = earliestFirst[0];
    const Slot& earliest = slots[slot];
    if (earliest.time != blockStart + frame)
        return false;
    record.frame = frame;
    record.number = earliest.number;
    record.value = earliest.value;
    remove(slot);
    return true;
}

std::int32_t EventQueue::nextFrame() const
{
    if (count == 0)
        return std::numeric_limits<std::int32_t>::max();
    // At most kMaxFramesAhead: nothing further ahead is queued and the block start only moves forward.
    return static_cast<std::int32_t>(slots[earliestFirst[0]].time - blockStart);
}

void EventQueue::clear()
{
    for (std::size_t i = 0; i < count; ++i)
        freeSlots[slots.size() - count + i] = earliestFirst[i];
    count = 0;
}

void EventQueue::carryOver(std::int32_t frames)
{
    if (frames <= 0)
        return;
    blockStart += frames;
    while (count > 0 && slots[earliestFirst[0]].time < blockStart)
        remove(earliestFirst[0]);
}

std::vector<QueuedEvent> EventQueue::records() const
{
    std::vector<std::uint32_t> order(earliestFirst.begin(),
                                     earliestFirst.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) { return isEarlier(a, b); });
    std::vector<QueuedEvent> result;
    result.reserve(order.size());
    for (std::uint32_t slot : order)
        result.push_back({static_cast<std::int32_t>(slots[slot].time - blockStart), slots[slot].number,
                          slots[slot].value});
    return result;
}

} // namespace korval
