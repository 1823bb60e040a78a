#include "trvAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
// Atomic so that a hook set on one thread is seen whole on the others; a host still sets its
// hooks before the libraries allocate, since blocks are released through the current hook.
std::atomic<trvAllocFunc_t> g_pCustomAllocatorFunctionPtr{trvAllocator::defaultMalloc};
std::atomic<trvReallocFunc_t> g_pCustomReallocatorFunctionPtr{trvAllocator::defaultRealloc};
std::atomic<trvFreeFunc_t> g_pCustomDeallocatorFunctionPtr{trvAllocator::defaultFree};
} // namespace

// A count only: it orders nothing else, so relaxed operations suffice.
std::atomic<int64_t> trvAllocator::m_lByteCounter{0};

void* trvAllocator::malloc(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment)
{
    if (iSizeInBytes < 0)
        throw std::bad_alloc();
    void* p = g_pCustomAllocatorFunctionPtr.load(std::memory_order_acquire)(iSizeInBytes, alignment);
    if (!p)
        throw std::bad_alloc();
    m_lByteCounter.fetch_add(static_cast<int64_t>(iSizeInBytes), std::memory_order_relaxed);
    return p;
}

void* trvAllocator::malloc64(int64_t iSizeInBytes, trvAlloc::MemoryAlignment_t alignment)
{
    if (iSizeInBytes < 0 || iSizeInBytes > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    return malloc(static_cast<int>(iSizeInBytes), alignment);
}

void* trvAllocator::realloc(void* pBlock, int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment)
{
    if (iSizeInBytes < 0)
        throw std::bad_alloc();
    void* p = g_pCustomReallocatorFunctionPtr.load(std::memory_order_acquire)(pBlock, iSizeInBytes, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void trvAllocator::free(void* pBlock)
{
    g_pCustomDeallocatorFunctionPtr.load(std::memory_order_acquire)(pBlock);
}

int64_t trvAllocator::getNumOfBytesAllocated()
{
    return m_lByteCounter.load(std::memory_order_relaxed);
}

// The C library's malloc already gives 16-byte alignment on the platforms we build for, which is
// what the vector sets need; larger requests get an aligned block (released by the same free()).
void* trvAllocator::defaultMalloc(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment)
{
    size_t size = iSizeInBytes > 0 ? static_cast<size_t>(iSizeInBytes) : 1;
    if (alignment > static_cast<int>(alignof(std::max_align_t)))
    {
        size_t a = static_cast<size_t>(alignment);
        return std::aligned_alloc(a, (size + a - 1) / a * a);
    }
    return std::malloc(size);
}

void* trvAllocator::defaultRealloc(void* pBlock, int iSizeInBytes, trvAlloc::MemoryAlignment_t)
{
    return std::realloc(pBlock, iSizeInBytes > 0 ? static_cast<size_t>(iSizeInBytes) : 1);
}

void trvAllocator::defaultFree(void* pBlock)
{
    std::free(pBlock);
}

void trvAllocatorIf::setCustomAllocator(trvAllocFunc_t pFunc)
{
    g_pCustomAllocatorFunctionPtr.store(pFunc, std::memory_order_release);
}

void trvAllocatorIf::setCustomReallocator(trvReallocFunc_t pFunc)
{
    g_pCustomReallocatorFunctionPtr.store(pFunc, std::memory_order_release);
}

void trvAllocatorIf::setCustomDeallocator(trvFreeFunc_t pFunc)
{
    g_pCustomDeallocatorFunctionPtr.store(pFunc, std::memory_order_release);
}
