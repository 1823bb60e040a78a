#pragma once
// A ring of T whose capacity is a power of two; indices are reduced with a mask. A full ring
// cannot be told from an empty one, so it holds at most capacity - 1 entries: writes that would
// reach the capacity are refused.

#include <cstdint>
#include <cstring>
#include <new>

#include "trvAllocator.h"

template <typename T>
class CRingBuffer
{
public:
    /// pRing receives a ring of the smallest power of two >= uiRequestedSize entries (at least 1),
    /// indices 0, contents not cleared; the caller owns it (DestroyInstance). Returns 0. Throws
    /// std::bad_alloc (pRing is then null) when memory runs out or the size does not fit an int
    /// byte count.
    static int CreateInstanceWithoutReset(CRingBuffer*& pRing, unsigned int uiRequestedSize)
    {
        pRing = nullptr;
        uint64_t size = 1;
        while (size < uiRequestedSize)
            size <<= 1;
        CRingBuffer* p = new CRingBuffer();
        try
        {
            p->m_pBuffer = static_cast<T*>(trvAllocator::malloc64(static_cast<int64_t>(size * sizeof(T)), 16));
        }
        catch (...)
        {
            delete p;
            throw;
        }
        p->m_uiSize = static_cast<uint32_t>(size);
        p->m_uiMask = static_cast<uint32_t>(size - 1);
        pRing = p;
        return 0;
    }

    /// Releases the ring and nulls the pointer; null is accepted.
    static void DestroyInstance(CRingBuffer*& pRing)
    {
        delete pRing;
        pRing = nullptr;
    }

    ~CRingBuffer() { trvAllocator::free(m_pBuffer); }
    // One owner per ring: a copy would share the buffer.
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    /// Capacity in entries (a power of two).
    uint32_t GetSize() const { return m_uiSize; }
    /// Entries stored.
    uint32_t GetNumStored() const { return (m_uiWriteIndex - m_uiReadIndex) & m_uiMask; }
    /// Entries that can still be written.
    uint32_t GetFreeSpace() const { return m_uiSize - 1 - GetNumStored(); }

    /// Sets both indices (reduced with the mask).
    void SetIndices(uint32_t uiReadIndex, uint32_t uiWriteIndex)
    {
        m_uiReadIndex = uiReadIndex & m_uiMask;
        m_uiWriteIndex = uiWriteIndex & m_uiMask;
    }
    /// Zero-fills the whole buffer; the indices stay.
    void Clear() { std::memset(static_cast<void*>(m_pBuffer), 0, sizeof(T) * m_uiSize); }

    /// Appends n entries; false (nothing written) when they do not fit.
    bool Put(const T* pSource, uint32_t n)
    {
        if (n > GetFreeSpace())
            return false;
        m_uiLastStart = m_uiWriteIndex;
        copyAround(m_uiWriteIndex, n, [&](uint32_t ring, uint32_t done, uint32_t count) {
            std::memcpy(m_pBuffer + ring, pSource + done, sizeof(T) * count);
        });
        m_uiWriteIndex = (m_uiWriteIndex + n) & m_uiMask;
        return true;
    }

    /// Copies the n oldest entries without consuming them; false (nothing copied) when fewer are
    /// stored.
    bool Peek(T* pDestination, uint32_t n)
    {
        if (n > GetNumStored())
            return false;
        m_uiLastStart = m_uiReadIndex;
        copyAround(m_uiReadIndex, n, [&](uint32_t ring, uint32_t done, uint32_t count) {
            std::memcpy(pDestination + done, m_pBuffer + ring, sizeof(T) * count);
        });
        return true;
    }

    /// Consumes n entries; false (nothing consumed) when fewer are stored.
    bool Advance(uint32_t n)
    {
        if (n > GetNumStored())
            return false;
        m_uiReadIndex = (m_uiReadIndex + n) & m_uiMask;
        return true;
    }

    static void* operator new(size_t size) { return trvAllocator::malloc64(static_cast<int64_t>(size), 8); }
    static void operator delete(void* p) noexcept { trvAllocator::free(p); }

private:
    CRingBuffer() = default;

    // Runs copy(ring position, entries done, count) for the part up to the end of the buffer and
    // for the part wrapped to its start.
    template <typename Copy>
    void copyAround(uint32_t uiStart, uint32_t n, Copy copy) const
    {
        const uint32_t first = n < m_uiSize - uiStart ? n : m_uiSize - uiStart;
        if (first > 0)
            copy(uiStart, 0, first);
        if (n > first)
            copy(0, first, n - first);
    }

    uint32_t m_uiReadIndex = 0;  // oldest stored entry
    uint32_t m_uiWriteIndex = 0; // where the next entry goes
    uint32_t m_uiLastStart = 0;  // start of the last copy in or out
    uint32_t m_uiSize = 0;
    uint32_t m_uiMask = 0;
    T* m_pBuffer = nullptr;
};
