#pragma once
// CTimeSeries<T>: a growable series of frames, each a row of a fixed number of values with one
// time stamp in seconds. Frames are appended one at a time; the series owns its buffers.

#include "CTBuffer.h"

template <typename T>
class CTimeSeries
{
public:
    CTimeSeries();
    ~CTimeSeries() = default;

    CTimeSeries(const CTimeSeries&) = delete;
    CTimeSeries& operator=(const CTimeSeries&) = delete;

    /// Discards every frame and prepares room for iCapacity frames of iNumOfColumns values
    /// (zero-filled), growing by iGrowIncrement frames whenever one free frame is left.
    /// Negative arguments throw std::invalid_argument; allocation failure std::bad_alloc.
    void initialize(int iCapacity, int iNumOfColumns, int iGrowIncrement);

    /// When at most one free frame is left, adds the grow increment to the capacity, keeping
    /// the frames written so far; otherwise does nothing.
    void grow();

    /// Grows, then writes one frame: getNumColumns() values from pValues and its time stamp.
    /// Throws std::length_error when there is no room (grow increment 0 and the series full).
    void appendFrame(const T* pValues, float fTimeInS);

    int getNumFrames() const { return m_iCount; }
    int getCapacity() const { return m_iCapacity; }
    int getNumColumns() const { return m_iNumOfColumns; }
    int getGrowIncrement() const { return m_iGrowIncrement; }

    /// The values of frame iFrame (0 <= iFrame < getNumFrames(), else std::out_of_range):
    /// getNumColumns() consecutive values, valid until the next initialize or growth.
    const T* getFrame(int iFrame) const;
    /// Time stamp in seconds of frame iFrame (checked as getFrame).
    float getTime(int iFrame) const;
    /// One value (frame and column checked, std::out_of_range).
    T getValue(int iFrame, int iColumn) const;

private:
    T* framePtr(int iFrame);
    const T* framePtr(int iFrame) const;
    void allocate(CTBuffer<T>& data, CTBuffer<float>& times, int iCapacity) const;

    CTBuffer<T> m_Data;       // capacity x columns; a single column is stored as 1 x capacity
    CTBuffer<float> m_Times;  // 1 x capacity
    int m_iGrowIncrement = 0;
    int m_iCapacity = 0;
    int m_iCount = 0;
    int m_iNumOfColumns = 0;
};

extern template class CTimeSeries<float>;
