// Book-keeping of table memory and the per-thread allocation fault used by tests.
#include "dsp/TableMemory.h"

#include <atomic>

namespace korval {

namespace {

std::atomic<std::size_t> liveTableBytes{0};
std::atomic<std::size_t> tableAllocations{0};

// Per thread, so a test that arms a fault cannot disturb another thread's set-up.
struct FaultState {
    bool armed = false;
    bool triggered = false;
    std::size_t successesLeft = 0;
};
thread_local FaultState fault;

} // namespace

namespace tableMemory {

bool admit(std::size_t)
{
    if (!fault.armed)
        return true;
    if (fault.successesLeft > 0) {
        --fault.successesLeft;
        return true;
    }
    fault.armed = false;
    fault.triggered = true;
    return false;
}

void noteAllocated(std::size_t bytes)
{
    liveTableBytes.fetch_add(bytes, std::memory_order_relaxed);
    tableAllocations.fetch_add(1, std::memory_order_relaxed);
}

void noteReleased(std::size_t bytes)
{
    liveTableBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

std::size_t liveBytes()
{
    return liveTableBytes.load(std::memory_order_relaxed);
}

std::size_t allocationCount()
{
    return tableAllocations.load(std::memory_order_relaxed);
}

} // namespace tableMemory

TableAllocationFault::TableAllocationFault(std::size_t successfulAllocations)
{
    fault = FaultState{true, false, successfulAllocations};
}

TableAllocationFault::~TableAllocationFault()
{
    fault = FaultState{};
}

bool TableAllocationFault::triggered() const
{
    return fault.triggered;
}

} // namespace korval
