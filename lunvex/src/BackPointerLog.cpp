/*
 * Keeps fixed-size rows as a stack of XOR change records in 1 MiB chunks. commit() XORs the row
 * buffer against the last committed row and appends the changed words followed by a bit mask.
 * stepBack() pops the newest record and XORs it back into the same row buffer. All commits must
 * therefore come before startReading(), which loads the last committed row into that buffer.
 * Records are dropped as they are undone, so storedBytes() shrinks while reading.
 */
#include "BackPointerLog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tervan
{
namespace
{
constexpr std::size_t kWordBytes = 8;

uint64_t loadWord(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

void storeWord(uint8_t* p, uint64_t w) { std::memcpy(p, &w, sizeof(w)); }
} // namespace

// For example, 20-byte rows give 3 words and 1 mask byte, so row buffers are 25 bytes and a record
// is at most 25 bytes.
BackPointerLog::BackPointerLog(std::size_t rowBytes)
    : m_iRowBytes(rowBytes), m_iNumWords((rowBytes + kWordBytes - 1) / kWordBytes), m_iMaskBytes((m_iNumWords + 7) / 8),
      m_Row(m_iNumWords * kWordBytes + 1, 0), m_Prev(m_Row.size(), 0),
      m_iMaxRecordBytes(m_iNumWords * kWordBytes + m_iMaskBytes), m_WordMask(m_iMaskBytes)
{
    // A record must fit a chunk.
    if (m_iMaxRecordBytes > kChunkBytes)
        throw std::invalid_argument("BackPointerLog: rows too long");
}

void BackPointerLog::clear()
{
    m_Chunks.clear();
    m_ChunkUsed.clear();
    m_iNumRows = 0;
    m_iReadRow = 0;
    std::fill(m_Row.begin(), m_Row.end(), 0);
    std::fill(m_Prev.begin(), m_Prev.end(), 0);
}

void BackPointerLog::commit()
{
    // The record, read from its end: the changed words (row XOR the previous row), then the
    // word mask. The first row is recorded against a row of zeros.
    if (m_Chunks.empty() || m_ChunkUsed.back() + m_iMaxRecordBytes > kChunkBytes)
    {
        // Both vectors reserve room before the chunk is allocated, so neither push can throw after
        // it; a failing reserve or new leaves the log unchanged.
        m_Chunks.reserve(m_Chunks.size() + 1);
        m_ChunkUsed.reserve(m_ChunkUsed.size() + 1);
        m_Chunks.emplace_back(new uint8_t[kChunkBytes]);
        m_ChunkUsed.push_back(0);
    }
    uint8_t* const out = m_Chunks.back().get() + m_ChunkUsed.back();
    uint8_t* const wordMask = m_WordMask.data();
    std::fill(m_WordMask.begin(), m_WordMask.end(), 0);
    std::size_t numWords = 0;
    for (std::size_t w = 0; w < m_iNumWords; ++w)
    {
        const uint64_t x = loadWord(&m_Row[w * kWordBytes]) ^ loadWord(&m_Prev[w * kWordBytes]);
        // Stored whether it changed or not; only a changed word moves the end on.
        storeWord(out + numWords * kWordBytes, x);
        const std::size_t changed = x != 0 ? 1 : 0;
        wordMask[w / 8] = static_cast<uint8_t>(wordMask[w / 8] | changed << (w % 8));
        numWords += changed;
    }
    std::memcpy(out + numWords * kWordBytes, wordMask, m_iMaskBytes);
    m_ChunkUsed.back() += numWords * kWordBytes + m_iMaskBytes;
    // The trailing zero byte is not copied, and row() keeps this row as the starting point for the
    // next one.
    std::memcpy(m_Prev.data(), m_Row.data(), m_iNumWords * kWordBytes);
    ++m_iNumRows;
}

void BackPointerLog::startReading()
{
    std::memcpy(m_Row.data(), m_Prev.data(), m_iNumWords * kWordBytes);
    m_Row.back() = 0;
    m_iReadRow = m_iNumRows > 0 ? m_iNumRows - 1 : 0;
}

bool BackPointerLog::stepBack()
{
    // Row 0's record was taken against zeros, so undoing it would give zeros rather than a row.
    if (m_iReadRow == 0 || m_Chunks.empty())
        return false;
    // The current row's record is the last one left: undo it and drop it.
    while (m_ChunkUsed.back() == 0)
    {
        m_Chunks.pop_back();
        m_ChunkUsed.pop_back();
    }
    const uint8_t* chunk = m_Chunks.back().get();
    std::size_t end = m_ChunkUsed.back() - m_iMaskBytes;
    const uint8_t* wordMask = chunk + end;
    std::size_t numWords = 0;
    for (std::size_t i = 0; i < m_iMaskBytes; ++i)
        numWords += static_cast<std::size_t>(__builtin_popcount(wordMask[i]));
    end -= numWords * kWordBytes;
    const uint8_t* words = chunk + end;
    // With mask 0b101, the first stored word is XORed into word 0 and the second into word 2; bits
    // &= bits - 1 clears the lowest set bit on each turn.
    for (std::size_t i = 0; i < m_iMaskBytes; ++i)
        for (unsigned bits = wordMask[i]; bits != 0; bits &= bits - 1)
        {
            uint8_t* p = &m_Row[(i * 8 + static_cast<std::size_t>(__builtin_ctz(bits))) * kWordBytes];
            storeWord(p, loadWord(p) ^ loadWord(words));
            words += kWordBytes;
        }
    // An emptied chunk is freed at once, so the next record is found at the end of the previous
    // chunk.
    m_ChunkUsed.back() = end;
    if (end == 0)
    {
        m_Chunks.pop_back();
        m_ChunkUsed.pop_back();
    }
    --m_iReadRow;
    return true;
}

std::size_t BackPointerLog::storedBytes() const
{
    // Counts the bytes used by records, not the 1 MiB chunk allocations.
    std::size_t total = 0;
    for (std::size_t used : m_ChunkUsed)
        total += used;
    return total;
}
} // namespace tervan
