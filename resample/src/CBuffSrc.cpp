/*
 * Buffers multichannel float input for a reader that takes blocks of any size. A caller lends
 * per-channel pointers with SetDataPtr. Reads take the oldest frames from one ring per channel,
 * then from the lent block at the read offset. ReleaseDataPtr copies whatever is still unread into
 * the rings. Every ring is put into, advanced and re-indexed by the same count, so channel 0's
 * fill stands for all. Data calls fail until Init has allocated the rings, and DeInit, also run by
 * the destructor, frees everything.
 */
#include "CBuffSrc.h"

#include <algorithm>
#include <cstring>

#include "CRingBuffer.h"
#include "trvAllocator.h"
#include "trvVecLib.h"

namespace
{
trvVecLibStartupDispatch g_startupDispatch;

template <typename T>
T* allocateArray(int n)
{
    // The byte count is formed in 64 bits so that a large n cannot overflow int before the
    // allocator sees it.
    return static_cast<T*>(trvAllocator::malloc64(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T)), 8));
}
} // namespace

CBuffSrc::~CBuffSrc()
{
    DeInit();
}

bool CBuffSrc::Init(int iNumOfChannels, int iRingSize, int iInitialFill, bool bClear)
{
    // The initial fill must stay below the ring size: a ring of 4 accepts fills 0 to 3, since a
    // full ring would read as empty.
    if (iNumOfChannels < 1 || iRingSize < 1 || iInitialFill < 0 || iInitialFill >= iRingSize)
        return false;
    // Storage is rebuilt only when the shape changes; otherwise the existing rings are kept and
    // only re-indexed below.
    if (iNumOfChannels != m_iNumOfChannels || iRingSize != m_iRingSize)
    {
        DeInit();
        try
        {
            m_pScratch = trvfMalloc(iRingSize);
            m_ppCallerData = allocateArray<const float*>(iNumOfChannels);
            // The pointer arrays are nulled before the counts are set, so a DeInit after a throw
            // meets defined entries.
            std::fill(m_ppCallerData, m_ppCallerData + iNumOfChannels, nullptr);
            m_ppRings = allocateArray<CRingBuffer<float>*>(iNumOfChannels);
            std::fill(m_ppRings, m_ppRings + iNumOfChannels, nullptr);
            m_iNumOfChannels = iNumOfChannels;
            m_iRingSize = iRingSize;
            for (int c = 0; c < iNumOfChannels; ++c)
                CRingBuffer<float>::CreateInstanceWithoutReset(m_ppRings[c], static_cast<unsigned int>(iRingSize));
        }
        catch (...)
        {
            DeInit();
            throw;
        }
    }
    for (int c = 0; c < m_iNumOfChannels; ++c)
    {
        if (bClear)
            m_ppRings[c]->Clear();
        // Each ring then reports iInitialFill stored frames as a pre-roll, cleared first only when
        // bClear is set.
        m_ppRings[c]->SetIndices(0, static_cast<uint32_t>(iInitialFill));
    }
    return true;
}

void CBuffSrc::DeInit()
{
    dropDataPtr();
    if (m_ppRings)
    {
        for (int c = 0; c < m_iNumOfChannels; ++c)
            CRingBuffer<float>::DestroyInstance(m_ppRings[c]);
    }
    trvAllocator::free(m_ppRings);
    m_ppRings = nullptr;
    trvAllocator::free(m_ppCallerData);
    m_ppCallerData = nullptr;
    trvfFree(m_pScratch);
    m_iNumOfChannels = 0;
    m_iRingSize = 0;
}

void CBuffSrc::dropDataPtr()
{
    if (m_ppCallerData)
        std::fill(m_ppCallerData, m_ppCallerData + m_iNumOfChannels, nullptr);
    m_iReadOffset = 0;
    m_iCallerLength = 0;
}

int CBuffSrc::ringFill() const
{
    return m_ppRings ? static_cast<int>(m_ppRings[0]->GetNumStored()) : 0;
}

bool CBuffSrc::SetDataPtr(const float* const* ppData, int iNumOfFrames)
{
    if (!ppData || iNumOfFrames < 0 || !m_ppRings)
        return false;
    if (iNumOfFrames > 0)
    {
        for (int c = 0; c < m_iNumOfChannels; ++c)
            if (!ppData[c])
                return false;
    }
    // The previous block's unread frames must fit into the rings first; if they do not, the call
    // fails and the old block stays lent.
    if (!ReleaseDataPtr())
        return false;
    std::copy(ppData, ppData + m_iNumOfChannels, m_ppCallerData);
    m_iCallerLength = iNumOfFrames;
    m_iReadOffset = 0;
    return true;
}

bool CBuffSrc::ReleaseDataPtr()
{
    const int iLeft = m_iCallerLength - m_iReadOffset;
    if (iLeft > 0)
    {
        // A fill of the full ring size would read as empty: refuse it as well.
        if (!m_ppRings || ringFill() + static_cast<int64_t>(iLeft) >= m_iRingSize)
            return false;
        // Example: ring size 8, fill 3, 5 frames left gives 8, which is refused.
        for (int c = 0; c < m_iNumOfChannels; ++c)
            m_ppRings[c]->Put(m_ppCallerData[c] + m_iReadOffset, static_cast<uint32_t>(iLeft));
    }
    dropDataPtr();
    return true;
}

int CBuffSrc::GetSamplesBuffered() const
{
    // Buffered frames are the ring contents plus the lent block's unread part.
    return m_ppRings ? ringFill() + m_iCallerLength - m_iReadOffset : 0;
}

bool CBuffSrc::available(int n) const
{
    return m_ppRings && n >= 0 && n <= GetSamplesBuffered();
}

bool CBuffSrc::GetBlock(float* const* ppOut, int n)
{
    if (!available(n) || (n > 0 && !ppOut))
        return false;
    if (n == 0)
        return true;
    for (int c = 0; c < m_iNumOfChannels; ++c)
        if (!ppOut[c])
            return false;
    // Example: n = 10 with 6 frames in the rings takes those 6, then 4 from the lent block at the
    // read offset.
    const int a = std::min(n, ringFill());
    const int b = n - a;
    for (int c = 0; c < m_iNumOfChannels; ++c)
    {
        // Peek leaves the ring unchanged; only IncrementIndex consumes.
        m_ppRings[c]->Peek(ppOut[c], static_cast<uint32_t>(a));
        if (b > 0)
            std::memcpy(ppOut[c] + a, m_ppCallerData[c] + m_iReadOffset, sizeof(float) * static_cast<size_t>(b));
    }
    return true;
}

bool CBuffSrc::GetBlockPostIncrement(float* const* ppOut, int n)
{
    // The index moves only when the copy succeeded.
    return GetBlock(ppOut, n) && IncrementIndex(n);
}

bool CBuffSrc::IncrementIndex(int n)
{
    if (!available(n))
        return false;
    const int f = ringFill();
    const int fromRings = std::min(n, f);
    for (int c = 0; c < m_iNumOfChannels; ++c)
        m_ppRings[c]->Advance(static_cast<uint32_t>(fromRings));
    // The lent block's offset moves only by the frames the rings could not supply.
    m_iReadOffset += n - fromRings;
    return true;
}

bool CBuffSrc::GetDownmixedBlock(float* pOut, int n)
{
    if (!available(n) || (n > 0 && !pOut))
        return false;
    if (n == 0)
        return true;
    const int a = std::min(n, ringFill());
    const int b = n - a;
    // Each channel is divided by the channel count before summing, so the output is their average.
    const float fChannels = static_cast<float>(m_iNumOfChannels);
    trvfSetZero(pOut, n);
    for (int c = 0; c < m_iNumOfChannels; ++c)
    {
        // The scratch holds the ring size, enough because a never exceeds the fill, which stays
        // below it.
        m_ppRings[c]->Peek(m_pScratch, static_cast<uint32_t>(a));
        for (int i = 0; i < a; ++i)
            pOut[i] += m_pScratch[i] / fChannels;
        const float* pCaller = m_ppCallerData[c] + m_iReadOffset;
        for (int i = 0; i < b; ++i)
            pOut[a + i] += pCaller[i] / fChannels;
    }
    return true;
}

bool CBuffSrc::GetDownmixedBlockPostIncrement(float* pOut, int n)
{
    return GetDownmixedBlock(pOut, n) && IncrementIndex(n);
}

int CBuffSrc::FlushBuffer(float** ppOut)
{
    // A flush returns only the ring contents; the lent block's frames stay readable.
    const int f = ringFill();
    return GetBlockPostIncrement(ppOut, f) ? f : 0;
}

int CBuffSrc::FlushDownmixedBuffer(float* pOut)
{
    const int f = ringFill();
    return GetDownmixedBlockPostIncrement(pOut, f) ? f : 0;
}

bool CBuffSrc::Reset(bool bRelease)
{
    // The lent block's leftovers would be emptied with the rings at once, so it is just forgotten.
    dropDataPtr();
    for (int c = 0; m_ppRings && c < m_iNumOfChannels; ++c)
    {
        m_ppRings[c]->SetIndices(0, 0);
        m_ppRings[c]->Clear();
    }
    if (bRelease)
        DeInit();
    return true;
}
