#pragma once
// Objects whose storage comes from trvAllocator, so that a host's allocation hooks see them too:
// allocateObject builds one, AllocatorDeleter destroys it (through a virtual destructor where T
// has one) and returns the storage.

#include <memory>
#include <new>
#include <utility>

#include "trvAllocator.h"

template <typename T>
struct AllocatorDeleter
{
    void operator()(T* p) const noexcept
    {
        if (!p)
            return;
        p->~T();
        trvAllocator::free(p);
    }
};

template <typename T>
using AllocatorPtr = std::unique_ptr<T, AllocatorDeleter<T>>;

/// A new T built from args in trvAllocator storage. Throws std::bad_alloc and whatever T's
/// constructor throws; the storage is released then.
template <typename T, typename... Args>
AllocatorPtr<T> allocateObject(Args&&... args)
{
    // The default hooks return blocks aligned for any fundamental type; larger alignments are requested.
    static_assert(alignof(T) <= 32, "alignment the allocator cannot give");
    constexpr int kAlignment = alignof(T) < 16 ? 16 : static_cast<int>(alignof(T));
    void* pStorage = trvAllocator::malloc(static_cast<int>(sizeof(T)), kAlignment);
    try
    {
        return AllocatorPtr<T>(new (pStorage) T(std::forward<Args>(args)...));
    }
    catch (...)
    {
        trvAllocator::free(pStorage);
        throw;
    }
}
