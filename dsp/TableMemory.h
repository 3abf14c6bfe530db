// Owned, zero-filled arrays of table entries: the one place lookup-table memory comes from, so that a
// failed allocation is a result rather than an exception and tests can make one fail on purpose.
#pragma once

#include "dsp/LaneSet.h"

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

namespace korval {

// The count of table memory and the injected allocation faults are one for the process, shared by
// every copy of the engine (compiled once, outside the copies' namespaces).
namespace tableMemory {

// Asks for permission to allocate `bytes`: false when an injected failure is due on this thread.
bool admit(std::size_t bytes);
// Books a successful allocation or a release of `bytes`, for the totals below.
void noteAllocated(std::size_t bytes);
void noteReleased(std::size_t bytes);

// Table bytes currently held by every table in the process, and successful allocations so far.
std::size_t liveBytes();
std::size_t allocationCount();

} // namespace tableMemory

// Test switch: while an object of this class lives, the table allocation that follows
// `successfulAllocations` further successful ones on the constructing thread fails, once.
class TableAllocationFault {
public:
    explicit TableAllocationFault(std::size_t successfulAllocations);
    ~TableAllocationFault();
    TableAllocationFault(const TableAllocationFault&) = delete;
    TableAllocationFault& operator=(const TableAllocationFault&) = delete;

    // True once the armed allocation has been refused.
    bool triggered() const;
};

KORVAL_LANES_BEGIN

// A heap array of `count` entries of T, value-initialised (zero), released with the object. Built only
// in set-up code; reading it is a plain pointer access.
template <typename T> class TableArray {
public:
    TableArray() = default;
    ~TableArray() { release(); }
    TableArray(const TableArray&) = delete;
    TableArray& operator=(const TableArray&) = delete;
    TableArray(TableArray&& other) noexcept
        : entries(std::exchange(other.entries, nullptr)), count(std::exchange(other.count, 0))
    {
    }
    TableArray& operator=(TableArray&& other) noexcept
    {
        if (this != &other) {
            release();
            entries = std::exchange(other.entries, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }

    // Releases the current entries, then allocates `newCount` zeroed entries. Zero entries leave the
    // array empty and succeed; a failed allocation leaves it empty and returns false.
    bool allocate(std::size_t newCount)
    {
        release();
        if (newCount == 0)
            return true;
        if (newCount > std::numeric_limits<std::size_t>::max() / sizeof(T))
            return false;
        const std::size_t bytes = newCount * sizeof(T);
        if (!tableMemory::admit(bytes))
            return false;
        entries = new (std::nothrow) T[newCount]();
        if (entries == nullptr)
            return false;
        count = newCount;
        tableMemory::noteAllocated(bytes);
        return true;
    }

    void release()
    {
        if (entries != nullptr) {
            delete[] entries;
            tableMemory::noteReleased(count * sizeof(T));
        }
        entries = nullptr;
        count = 0;
    }

    T* data() { return entries; }
    const T* data() const { return entries; }
    std::size_t size() const { return count; }
    bool empty() const { return entries == nullptr; }
    T& operator[](std::size_t index) { return entries[index]; }
    const T& operator[](std::size_t index) const { return entries[index]; }

private:
    T* entries = nullptr;
    std::size_t count = 0;
};

KORVAL_LANES_END
} // namespace korval
