// Record pool and list operations of the event queues.
#include "host/EventQueue.h"

#include <new>

namespace korval {

EventQueue::EventQueue(std::size_t initialCapacity)
{
    grow(initialCapacity);
}

EventQueue::~EventQueue()
{
    while (chunks != nullptr) {
        PoolChunk* next = chunks->next;
        delete[] chunks->records;
        delete chunks;
        chunks = next;
    }
}

bool EventQueue::grow(std::size_t records)
{
    if (records == 0)
        return false;
    auto* chunk = new (std::nothrow) PoolChunk;
    if (chunk == nullptr)
        return false;
    chunk->records = new (std::nothrow) QueuedEvent[records];
    if (chunk->records == nullptr) {
        delete chunk;
        return false;
    }
    chunk->next = chunks;
    chunks = chunk;
    for (std::size_t i = 0; i < records; ++i)
        release(&chunk->records[i]);
    poolCapacity += records;
    return true;
}

QueuedEvent* EventQueue::acquire()
{
    // Doubling keeps the number of growth steps logarithmic in the busiest block's event count.
    if (freeList == nullptr && !grow(poolCapacity > 0 ? poolCapacity : kInitialCapacity))
        return nullptr;
    QueuedEvent* record = freeList;
    freeList = record->next;
    return record;
}

void EventQueue::release(QueuedEvent* record)
{
    record->previous = nullptr;
    record->next = freeList;
    freeList = record;
}

bool EventQueue::insertOrdered(std::int32_t number, std::int32_t value, std::int32_t frame)
{
    QueuedEvent* record = acquire();
    if (record == nullptr)
        return false;
    record->frame = frame;
    record->number = number;
    record->value = value;

    QueuedEvent* before = tail;
    while (before != nullptr && before->frame > frame)
        before = before->previous;
    record->previous = before;
    record->next = before != nullptr ? before->next : head;
    if (record->next != nullptr)
        record->next->previous = record;
    else
        tail = record;
    if (before != nullptr)
        before->next = record;
    else
        head = record;
    ++count;
    return true;
}

void EventQueue::clear()
{
    while (head != nullptr) {
        QueuedEvent* next = head->next;
        release(head);
        head = next;
    }
    tail = nullptr;
    cursor = nullptr;
    count = 0;
}

void EventQueue::carryOver(std::int32_t frames)
{
    while (head != nullptr && head->frame < frames) {
        QueuedEvent* next = head->next;
        release(head);
        head = next;
        --count;
    }
    if (head == nullptr)
        tail = nullptr;
    else
        head->previous = nullptr;
    for (QueuedEvent* record = head; record != nullptr; record = record->next)
        record->frame -= frames;
    cursor = nullptr;
}

} // namespace korval
