#pragma once
// CTBuffer<T>: a rows x cols matrix of T in one zero-fillable block from the vector library,
// reached through an array of row pointers. The buffer owns its storage; copies would share it.

#include <cstdint>

template <typename T>
class CTBuffer
{
public:
    CTBuffer();
    virtual ~CTBuffer();

    CTBuffer(const CTBuffer&) = delete;
    CTBuffer& operator=(const CTBuffer&) = delete;

    /// Releases any earlier storage, then allocates iNumOfRows rows of iNumOfCols values,
    /// zero-filled when bClear is set. Negative counts throw std::invalid_argument; a size that
    /// cannot be allocated throws std::bad_alloc (the buffer is then empty).
    void initialize(int iNumOfRows, int iNumOfCols, bool bClear);
    /// Back to 0 x 0.
    void release() noexcept;
    /// Exchanges storage and shape with another buffer.
    void swap(CTBuffer& other) noexcept;

    int getNumRows() const { return m_iNumOfRows; }
    int getNumCols() const { return m_iNumOfCols; }

    /// Row i (0 <= i < rows, unchecked): iNumOfCols consecutive values.
    T* getRow(int i) { return m_ppRows[i]; }
    const T* getRow(int i) const { return m_ppRows[i]; }
    /// The row pointers (null for an empty buffer).
    T* const* getRows() const { return m_ppRows; }

private:
    T** m_ppRows = nullptr;
    T* m_pValues = nullptr;
    int m_iNumOfRows = 0;
    int m_iNumOfCols = 0;
};

extern template class CTBuffer<float>;
