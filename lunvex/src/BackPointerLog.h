#pragma once
// BackPointerLog: the decoder's back-pointer rows (a fixed number of bytes per frame), kept as
// the changes from one frame's row to the next and read back from the last frame to the first,
// as the back-tracking reads them. Most winners stay the same from one frame to the next, so a
// change record is far smaller than a row: per 8-byte word of the row, a bit for whether it
// changed, and the changed words XOR the previous row's. An hour of the tracker's rows takes
// about half the memory of the rows.
//
// Writing: row() is the buffer for the next frame's row; commit() appends it. Reading (after
// the last commit): startReading(), then current() is the last frame's row, and stepBack()
// turns it into the row of the frame before, down to the first. One thread uses a log.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tervan
{
class BackPointerLog
{
public:
    /// Rows of rowBytes bytes; the row buffers have one byte more (0), which a reader of the
    /// last field's two bytes may touch.
    explicit BackPointerLog(std::size_t rowBytes);

    BackPointerLog(const BackPointerLog&) = delete;
    BackPointerLog& operator=(const BackPointerLog&) = delete;

    /// Drops every row; the next row is the first.
    void clear();

    /// The buffer of the next row, to be filled in whole (it starts as the previous row).
    uint8_t* row() { return m_Row.data(); }
    /// Appends the row in row(). Throws std::bad_alloc with the log unchanged.
    void commit();
    std::size_t numRows() const { return m_iNumRows; }

    /// After the last commit: current() is the last row.
    void startReading();
    const uint8_t* current() const { return m_Row.data(); }
    /// current() becomes the row before it; false (nothing changed) at the first row.
    bool stepBack();

    /// Bytes held by the change records.
    std::size_t storedBytes() const;

private:
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

    std::size_t m_iRowBytes;
    std::size_t m_iNumWords;      // 8-byte words per row, the last one padded with zeros
    std::size_t m_iMaskBytes;     // of the word mask
    std::vector<uint8_t> m_Row;   // the row being written, or read (m_iNumWords * 8 + 1 bytes)
    std::vector<uint8_t> m_Prev;  // the last row committed
    std::size_t m_iMaxRecordBytes;  // of a change record
    std::vector<uint8_t> m_WordMask;  // and its word mask
    std::vector<std::unique_ptr<uint8_t[]>> m_Chunks;
    std::vector<std::size_t> m_ChunkUsed;
    std::size_t m_iNumRows = 0;
    std::size_t m_iReadRow = 0;  // the row in current() while reading
};
} // namespace tervan
