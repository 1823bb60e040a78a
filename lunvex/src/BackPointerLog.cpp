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

BackPointerLog::BackPointerLog(std::size_t rowBytes)
    : m_iRowBytes(rowBytes), m_iNumWords((rowBytes + kWordBytes - 1) / kWordBytes), m_iMaskBytes((m_iNumWords + 7) / 8),
      m_Row(m_iNumWords * kWordBytes + 1, 0), m_Prev(m_Row.size(), 0),
      m_Record(m_iMaskBytes + m_iNumWords + m_iNumWords * kWordBytes), m_WordMask(m_iMaskBytes)
{
    // A record must fit a chunk.
    if (m_Record.size() > kChunkBytes)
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
    // The record, read from its end: the changed bytes, the byte masks of the changed words,
    // then the word mask. The first row is recorded against a row of zeros.
    uint8_t* rec = m_Record.data();
    uint8_t* const wordMask = m_WordMask.data();
    std::fill(m_WordMask.begin(), m_WordMask.end(), 0);
    uint8_t* const masks = rec + m_iNumWords * kWordBytes;  // built apart, moved behind the bytes
    std::size_t numBytes = 0, numMasks = 0;
    for (std::size_t w = 0; w < m_iNumWords; ++w)
    {
        const uint64_t x = loadWord(&m_Row[w * kWordBytes]) ^ loadWord(&m_Prev[w * kWordBytes]);
        if (x == 0)
            continue;
        wordMask[w / 8] = static_cast<uint8_t>(wordMask[w / 8] | (1u << (w % 8)));
        uint8_t byteMask = 0;
        for (std::size_t b = 0; b < kWordBytes; ++b)
        {
            const uint8_t v = static_cast<uint8_t>(x >> (8 * b));
            if (v != 0)
            {
                byteMask = static_cast<uint8_t>(byteMask | (1u << b));
                rec[numBytes++] = v;
            }
        }
        masks[numMasks++] = byteMask;
    }
    const std::size_t size = numBytes + numMasks + m_iMaskBytes;

    if (m_Chunks.empty() || m_ChunkUsed.back() + size > kChunkBytes)
    {
        m_Chunks.reserve(m_Chunks.size() + 1);
        m_ChunkUsed.reserve(m_ChunkUsed.size() + 1);
        m_Chunks.emplace_back(new uint8_t[kChunkBytes]);
        m_ChunkUsed.push_back(0);
    }
    uint8_t* out = m_Chunks.back().get() + m_ChunkUsed.back();
    std::memcpy(out, rec, numBytes);
    std::memcpy(out + numBytes, masks, numMasks);
    std::memcpy(out + numBytes + numMasks, wordMask, m_iMaskBytes);
    m_ChunkUsed.back() += size;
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
    if (m_iReadRow == 0 || m_Chunks.empty())
        return false;
    // The current row's record is the last one left: undo it and drop it.
    while (m_ChunkUsed.back() == 0)
    {
        m_Chunks.pop_back();
        m_ChunkUsed.pop_back();
    }
    const uint8_t* chunk = m_Chunks.back().get();
    std::size_t end = m_ChunkUsed.back();
    end -= m_iMaskBytes;
    const uint8_t* wordMask = chunk + end;
    std::size_t numMasks = 0;
    for (std::size_t i = 0; i < m_iMaskBytes; ++i)
        numMasks += static_cast<std::size_t>(__builtin_popcount(wordMask[i]));
    end -= numMasks;
    const uint8_t* masks = chunk + end;
    std::size_t numBytes = 0;
    for (std::size_t i = 0; i < numMasks; ++i)
        numBytes += static_cast<std::size_t>(__builtin_popcount(masks[i]));
    end -= numBytes;
    const uint8_t* bytes = chunk + end;

    std::size_t m = 0;
    for (std::size_t w = 0; w < m_iNumWords; ++w)
    {
        if (!(wordMask[w / 8] >> (w % 8) & 1u))
            continue;
        const uint8_t byteMask = masks[m++];
        uint64_t x = 0;
        for (std::size_t b = 0; b < kWordBytes; ++b)
            if (byteMask >> b & 1u)
                x |= static_cast<uint64_t>(*bytes++) << (8 * b);
        uint8_t* p = &m_Row[w * kWordBytes];
        storeWord(p, loadWord(p) ^ x);
    }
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
    std::size_t total = 0;
    for (std::size_t used : m_ChunkUsed)
        total += used;
    return total;
}
} // namespace tervan
