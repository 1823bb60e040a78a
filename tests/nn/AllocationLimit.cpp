/*
 * Replaces the global operator new and delete with malloc and free, throwing std::bad_alloc for
 * any single request larger than a process-wide limit. AllocationLimit swaps its byte count into
 * that limit and restores the previous value on destruction, so nested limits unwind in reverse
 * order.
 */
#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
std::atomic<std::size_t> g_limit{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size)
{
    if (size > g_limit.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    // A zero-byte request still gets a non-null block of its own.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace nntest
{

AllocationLimit::AllocationLimit(std::size_t bytes) : m_previous(g_limit.exchange(bytes)) {}

AllocationLimit::~AllocationLimit() { g_limit.store(m_previous); }

} // namespace nntest

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
