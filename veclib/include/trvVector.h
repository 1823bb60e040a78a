#pragma once
// Vector<T>: a count, zero-filled storage from the vector library's allocator, and an ownership
// flag. Vector<T>::Section is a non-owning view of consecutive elements of another buffer.
// T is float, int or bool.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "trvAllocator.h"
#include "trvVecLib.h"

namespace trvVectorDetail
{
template <typename T>
inline T* allocateZeroed(int iNumOfElements)
{
    void* p = trvAllocator::malloc64(static_cast<int64_t>(iNumOfElements) * static_cast<int64_t>(sizeof(T)), 8);
    std::memset(p, 0, static_cast<size_t>(iNumOfElements) * sizeof(T));
    return static_cast<T*>(p);
}

template <>
inline float* allocateZeroed<float>(int iNumOfElements)
{
    float* p = trvfMalloc(iNumOfElements);
    trvfSetZero(p, iNumOfElements);
    return p;
}
} // namespace trvVectorDetail

template <typename T>
class Vector
{
public:
    class Section;

    Vector() = default;

    /// n zero-filled elements owned by the vector; n < 1 gives an empty vector.
    explicit Vector(int iNumOfElements) { allocate(iNumOfElements); }

    // One owner per buffer: copying would share ownership.
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    Vector(Vector&& other) noexcept : m_iNumOfElements(other.m_iNumOfElements), m_pData(other.m_pData), m_bOwnsData(other.m_bOwnsData)
    {
        other.m_iNumOfElements = 0;
        other.m_pData = nullptr;
        other.m_bOwnsData = false;
    }

    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_iNumOfElements = other.m_iNumOfElements;
            m_pData = other.m_pData;
            m_bOwnsData = other.m_bOwnsData;
            other.m_iNumOfElements = 0;
            other.m_pData = nullptr;
            other.m_bOwnsData = false;
        }
        return *this;
    }

    ~Vector() { release(); }

    /// Releases owned storage, then allocates n zero-filled elements (n < 1: stays empty).
    void reallocate(int iNumOfElements)
    {
        release();
        allocate(iNumOfElements);
    }

    /// Takes outside storage. With bOwnsData true the storage must come from trvAllocator
    /// and is released by this vector.
    void adopt(T* pData, int iNumOfElements, bool bOwnsData)
    {
        release();
        m_pData = pData;
        m_iNumOfElements = pData ? iNumOfElements : 0;
        m_bOwnsData = bOwnsData;
    }

    int size() const { return m_iNumOfElements; }
    bool ownsData() const { return m_bOwnsData; }
    T* data() { return m_pData; }
    const T* data() const { return m_pData; }
    T* getDataPtr() { return m_pData; }
    const T* getDataPtr() const { return m_pData; }

    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }

    T* begin() { return m_pData; }
    T* end() { return m_pData + m_iNumOfElements; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_iNumOfElements; }

    static void* operator new(size_t size) { return trvAllocator::malloc64(static_cast<int64_t>(size), 8); }
    static void operator delete(void* p) noexcept { trvAllocator::free(p); }

protected:
    Vector(T* pData, int iNumOfElements) : m_iNumOfElements(pData ? iNumOfElements : 0), m_pData(pData), m_bOwnsData(false) {}

private:
    void allocate(int iNumOfElements)
    {
        if (iNumOfElements < 1)
            return;
        m_pData = trvVectorDetail::allocateZeroed<T>(iNumOfElements);
        m_bOwnsData = true;
        m_iNumOfElements = iNumOfElements;
    }

    void release() noexcept
    {
        if (m_pData && m_bOwnsData)
            trvAllocator::free(m_pData);
        m_iNumOfElements = 0;
        m_pData = nullptr;
        m_bOwnsData = false;
    }

    int32_t m_iNumOfElements = 0;
    T* m_pData = nullptr;
    bool m_bOwnsData = false;
};

/// A view of iNumOfElements consecutive elements starting at pBase; never owns, must not
/// outlive the storage it views.
template <typename T>
class Vector<T>::Section : public Vector<T>
{
public:
    Section(T* pBase, int iNumOfElements) : Vector<T>(pBase, iNumOfElements) {}
    Section(Vector<T>& parent, int iOffset, int iNumOfElements) : Vector<T>(parent.data() + iOffset, iNumOfElements) {}
    Section(const Section& other) : Vector<T>(const_cast<T*>(other.data()), other.size()) {}
    virtual ~Section() = default;
};
