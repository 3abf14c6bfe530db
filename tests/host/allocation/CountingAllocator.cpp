// Counting replacements of every form of operator new and delete, on malloc and free.
#include "tests/host/allocation/CountingAllocator.h"

#include <cstdlib>
#include <new>

// The replacements below pair malloc with free themselves; the compiler, seeing new paired with free
// after inlining, would warn.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace korval::testing {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace korval::testing

namespace {

void* countedAllocation(std::size_t size)
{
    if (korval::testing::counting)
        ++korval::testing::allocations;
    return std::malloc(size > 0 ? size : 1);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
