/*
 * Holds a rows-by-columns matrix as one contiguous value block from trvfMalloc, plus a table of
 * row pointers from trvAllocator into that block. initialize checks the sizes, releases the old
 * storage and then allocates both. swap exchanges the whole storage without allocating.
 */
#include "CTBuffer.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "trvAllocator.h"
#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;
}

template <typename T>
CTBuffer<T>::CTBuffer()
{
    trvVecLibDispatcher(kCPUExtensionBest);
}

template <typename T>
CTBuffer<T>::~CTBuffer()
{
    release();
}

template <typename T>
void CTBuffer<T>::initialize(int iNumOfRows, int iNumOfCols, bool bClear)
{
    // The checks come before release(), so a refused size leaves the old contents in place.
    if (iNumOfRows < 0)
        throw std::invalid_argument("iNumOfRows");
    if (iNumOfCols < 0)
        throw std::invalid_argument("iNumOfCols");
    release();

    const int64_t iNumOfValues = static_cast<int64_t>(iNumOfRows) * iNumOfCols;
    // trvfMalloc takes an int count. For example, 50000 x 50000 = 2.5e9 exceeds INT_MAX and throws
    // instead of wrapping.
    if (iNumOfValues > std::numeric_limits<int>::max())
        throw std::bad_alloc();

    T** ppRows = nullptr;
    if (iNumOfRows > 0)
    {
        ppRows = static_cast<T**>(trvAllocator::malloc64(static_cast<int64_t>(iNumOfRows) * static_cast<int64_t>(sizeof(T*)), 8));
        for (int i = 0; i < iNumOfRows; ++i)
            ppRows[i] = nullptr;
    }
    T* pValues = nullptr;
    if (iNumOfValues > 0)
    {
        try
        {
            pValues = trvfMalloc(static_cast<int>(iNumOfValues));
        }
        catch (...)
        {
            // If the value block cannot be allocated, the row table is returned before rethrowing.
            trvAllocator::free(ppRows);
            throw;
        }
        if (bClear)
            trvfSetZero(pValues, static_cast<int>(iNumOfValues));
        // Row i starts at i x iNumOfCols; with zero columns no rows are filled in and every
        // pointer stays null.
        for (int i = 0; i < iNumOfRows; ++i)
            ppRows[i] = pValues + static_cast<int64_t>(i) * iNumOfCols;
    }

    m_ppRows = ppRows;
    m_pValues = pValues;
    m_iNumOfRows = iNumOfRows;
    m_iNumOfCols = iNumOfCols;
}

template <typename T>
void CTBuffer<T>::release() noexcept
{
    trvfFree(m_pValues);
    trvAllocator::free(m_ppRows);
    m_ppRows = nullptr;
    m_iNumOfRows = 0;
    m_iNumOfCols = 0;
}

template <typename T>
void CTBuffer<T>::swap(CTBuffer& other) noexcept
{
    std::swap(m_ppRows, other.m_ppRows);
    std::swap(m_pValues, other.m_pValues);
    std::swap(m_iNumOfRows, other.m_iNumOfRows);
    std::swap(m_iNumOfCols, other.m_iNumOfCols);
}

// Only the float buffer is instantiated here.
template class CTBuffer<float>;
