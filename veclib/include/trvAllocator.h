#pragma once
// The one allocator every numeric buffer of the libraries comes from.
// Its three hooks can be replaced by a host (before the libraries allocate);
// it counts the bytes requested through malloc since start. Safe to call from several threads at
// once.

#include <atomic>
#include <cstdint>

namespace trvAlloc
{
/// Alignment request in bytes (8, 16 or 32). The default hooks ignore it.
typedef int MemoryAlignment_t;
}

typedef void* (*trvAllocFunc_t)(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
typedef void* (*trvReallocFunc_t)(void* pBlock, int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
typedef void (*trvFreeFunc_t)(void* pBlock);

class trvAllocator
{
public:
    /// Returns a block of iSizeInBytes from the allocation hook; throws std::bad_alloc when the
    /// hook returns null or the size is negative. The caller owns the block (release with free()).
    static void* malloc(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
    /// Same, with the size given as a 64-bit count: a size that does not fit the hooks' int
    /// throws std::bad_alloc instead of wrapping to a small block.
    static void* malloc64(int64_t iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
    /// Resizes a block through the reallocation hook; throws std::bad_alloc on failure (the old
    /// block is then still valid). Does not change the byte counter.
    static void* realloc(void* pBlock, int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
    /// Passes the block (null included) to the release hook.
    static void free(void* pBlock);
    /// Sum of all sizes requested through malloc since start; never decreases.
    static int64_t getNumOfBytesAllocated();

    static void* defaultMalloc(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
    static void* defaultRealloc(void* pBlock, int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment);
    static void defaultFree(void* pBlock);

private:
    friend class trvAllocatorIf;
    // Every allocation of every instance adds to it, from whichever thread runs the instance.
    static std::atomic<int64_t> m_lByteCounter;
};

/// Replaces the allocator's hooks. Blocks handed out before a change are released through
/// whatever release hook is current at release time; pass the defaults to restore them.
class trvAllocatorIf
{
public:
    static void setCustomAllocator(trvAllocFunc_t pFunc);
    static void setCustomReallocator(trvReallocFunc_t pFunc);
    static void setCustomDeallocator(trvFreeFunc_t pFunc);
};
