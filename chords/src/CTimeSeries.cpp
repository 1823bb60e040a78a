/*
 * Stores frames of a fixed column count, plus one time per frame, in two CTBuffer blocks sized to
 * a capacity. initialize resets the shape, and appendFrame calls grow before each write, so a
 * series with a nonzero grow increment enlarges itself by copying into new buffers and swapping
 * them in. A single column is laid out as one row of capacity values, and otherwise as one row per
 * frame; allocate and framePtr keep this choice out of the other methods.
 */
#include "CTimeSeries.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;
}

template <typename T>
CTimeSeries<T>::CTimeSeries() = default;

template <typename T>
void CTimeSeries<T>::allocate(CTBuffer<T>& data, CTBuffer<float>& times, int iCapacity) const
{
    // One row for a single column keeps a long scalar series in one block instead of one row per frame.
    if (m_iNumOfColumns == 1)
        data.initialize(1, iCapacity, true);
    else
        data.initialize(iCapacity, m_iNumOfColumns, true);
    times.initialize(1, iCapacity, true);
}

template <typename T>
void CTimeSeries<T>::initialize(int iCapacity, int iNumOfColumns, int iGrowIncrement)
{
    if (iCapacity < 0)
        throw std::invalid_argument("iCapacity");
    if (iNumOfColumns < 0)
        throw std::invalid_argument("iNumOfColumns");
    if (iGrowIncrement < 0)
        throw std::invalid_argument("iGrowIncrement");

    m_Data.release();
    m_Times.release();
    // Shape and counters are reset before allocating, so if allocate throws, the series is left
    // empty with capacity 0 but with the new column count and grow increment.
    m_iCapacity = 0;
    m_iCount = 0;
    m_iNumOfColumns = iNumOfColumns;
    m_iGrowIncrement = iGrowIncrement;
    allocate(m_Data, m_Times, iCapacity);
    m_iCapacity = iCapacity;
}

template <typename T>
void CTimeSeries<T>::grow()
{
    // A full series grows as well as one with a single free frame, so capacity 0 works too.
    if (m_iCount < m_iCapacity - 1 || m_iGrowIncrement == 0)
        return;
    // Guards the new capacity against int overflow and reports it as an allocation failure.
    if (m_iCapacity > std::numeric_limits<int>::max() - m_iGrowIncrement)
        throw std::bad_alloc();

    const int iNewCapacity = m_iCapacity + m_iGrowIncrement;
    CTBuffer<T> newData;
    CTBuffer<float> newTimes;
    // The new buffers are filled before anything is swapped, so a failed allocation leaves the old
    // frames and capacity untouched.
    allocate(newData, newTimes, iNewCapacity);
    if (m_iCount > 0)
    {
        // The multi-column copy reads count x columns values from row 0 on, which relies on the
        // rows lying back to back in the one block. With no columns only the times are copied.
        if (m_iNumOfColumns == 1)
            std::memcpy(newData.getRow(0), m_Data.getRow(0), sizeof(T) * static_cast<size_t>(m_iCount));
        else if (m_iNumOfColumns > 0)
            std::memcpy(newData.getRow(0), m_Data.getRow(0), sizeof(T) * static_cast<size_t>(m_iCount) * static_cast<size_t>(m_iNumOfColumns));
        std::memcpy(newTimes.getRow(0), m_Times.getRow(0), sizeof(float) * static_cast<size_t>(m_iCount));
    }
    m_Data.swap(newData);
    m_Times.swap(newTimes);
    // Example: with capacity 4, increment 8 and count 3, grow runs because 3 is not below 4 - 1,
    // and the capacity becomes 12 with the three frames kept.
    m_iCapacity = iNewCapacity;
}

template <typename T>
void CTimeSeries<T>::appendFrame(const T* pValues, float fTimeInS)
{
    grow();
    // Only a grow increment of 0 can get here, because otherwise grow always leaves at least two
    // free frames.
    if (m_iCount >= m_iCapacity)
        throw std::length_error("CTimeSeries: no room for another frame");
    if (m_iNumOfColumns > 0)
        std::memcpy(framePtr(m_iCount), pValues, sizeof(T) * static_cast<size_t>(m_iNumOfColumns));
    m_Times.getRow(0)[m_iCount] = fTimeInS;
    ++m_iCount;
}

template <typename T>
T* CTimeSeries<T>::framePtr(int iFrame)
{
    // A single-column series keeps frame i as element i of its one row; otherwise frame i is row
    // i.
    if (m_iNumOfColumns == 1)
        return m_Data.getRow(0) + iFrame;
    return m_Data.getRow(iFrame);
}

template <typename T>
const T* CTimeSeries<T>::framePtr(int iFrame) const
{
    if (m_iNumOfColumns == 1)
        return m_Data.getRow(0) + iFrame;
    return m_Data.getRow(iFrame);
}

template <typename T>
const T* CTimeSeries<T>::getFrame(int iFrame) const
{
    if (iFrame < 0 || iFrame >= m_iCount)
        throw std::out_of_range("iFrame");
    return framePtr(iFrame);
}

template <typename T>
float CTimeSeries<T>::getTime(int iFrame) const
{
    if (iFrame < 0 || iFrame >= m_iCount)
        throw std::out_of_range("iFrame");
    return m_Times.getRow(0)[iFrame];
}

template <typename T>
T CTimeSeries<T>::getValue(int iFrame, int iColumn) const
{
    if (iColumn < 0 || iColumn >= m_iNumOfColumns)
        throw std::out_of_range("iColumn");
    return getFrame(iFrame)[iColumn];
}

// Explicit instantiation for float, matching the extern declaration in the header.
template class CTimeSeries<float>;
