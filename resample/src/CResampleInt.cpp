#include "CResampleInt.h"

#include <cmath>
#include <cstring>

#include "trvAllocator.h"
#include "trvErrorCodes.h"
#include "trvVecLib.h"

namespace
{
trvVecLibStartupDispatch g_startupDispatch;

constexpr float kQ15 = 32767.f;
// Largest Q15 output gain: any larger gain saturates every non-zero output anyway, and the
// bound keeps the 64-bit product of sum and gain from overflowing.
constexpr float kMaxGainQ15 = 1073741824.f;

int16_t* allocateSamples(int iNumOfSamples)
{
    void* p = trvAllocator::malloc64(static_cast<int64_t>(iNumOfSamples) * 2, 8);
    std::memset(p, 0, static_cast<size_t>(iNumOfSamples) * 2);
    return static_cast<int16_t*>(p);
}

void release(int16_t*& p)
{
    trvAllocator::free(p);
    p = nullptr;
}
} // namespace

CResampleInt::CResampleInt(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag)
    : CResampleBase(iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag, true)
{
}

CResampleInt::~CResampleInt()
{
    DeInit();
}

int CResampleInt::Init()
{
    setBuffer(allocateSamples(getBufferSamples()));
    m_pCoefficients = allocateSamples(m_iTableLength);
    m_pDeltas = allocateSamples(m_iTableLength);
    InitTables(m_iTableLength);
    setFifo(allocateSamples(kInitialFifoSamples));
    Reset();
    return kTrvNoError;
}

void CResampleInt::DeInit()
{
    int16_t* p = static_cast<int16_t*>(getBuffer());
    release(p);
    setBuffer(nullptr);
    p = static_cast<int16_t*>(getFifo());
    release(p);
    setFifo(nullptr);
    release(m_pCoefficients);
    release(m_pDeltas);
}

int CResampleInt::InitTables(int iTableLength)
{
    m_pCoefficients[0] = static_cast<int16_t>(m_fCutOff * kQ15);
    for (int i = 1; i < iTableLength; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(m_iEntriesPerZeroCrossing);
        m_pCoefficients[i] = static_cast<int16_t>(std::lrint(kQ15 * sinc(x, m_fCutOff) * window(i, iTableLength, m_fBeta)));
        m_pDeltas[i - 1] = static_cast<int16_t>(m_pCoefficients[i] - m_pCoefficients[i - 1]);
    }
    m_pDeltas[iTableLength - 1] = 0;
    return kTrvNoError;
}

void CResampleInt::ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart,
                                double dStep, int iTableStep, float fGain) const
{
    const int16_t* x = static_cast<const int16_t*>(pChannel);
    int16_t* y = static_cast<int16_t*>(pOut);
    const int end = m_iTableLength * 128;
    const int s = iTableStep;
    const float fGainQ15 = fGain * 32768.f;
    const int64_t gain = static_cast<int64_t>(fGainQ15 < kMaxGainQ15 ? fGainQ15 : kMaxGainQ15);
    double t = dStart;
    for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
    {
        const int64_t T = static_cast<int64_t>(t * 32768.0);
        const int64_t n = T >> 15;
        const int phase = static_cast<int>(T & 0x7FFF);
        // Wing sums stay 64-bit: a long stretched filter on a loud signal can pass 32 bits.
        int64_t left = 0;
        const int16_t* xp = x + n * iStride;
        for (int idx = (phase * s) >> 15; idx < end; idx += s, xp -= iStride)
        {
            const int e = idx >> 7;
            const int c = m_pCoefficients[e] + (((idx & 127) * m_pDeltas[e]) >> 7);
            left += (static_cast<int32_t>(*xp) * c) >> 8;
        }
        const int phaseRight = static_cast<int>((-T) & 0x7FFF);
        int idx = (phaseRight * s) >> 15;
        if (phaseRight == 0)
            idx += s;
        int64_t right = 0;
        xp = x + (n + 1) * iStride;
        for (; idx < end - 128; idx += s, xp += iStride)
        {
            const int e = idx >> 7;
            const int c = m_pCoefficients[e] + (((idx & 127) * m_pDeltas[e]) >> 7);
            right += (static_cast<int32_t>(*xp) * c) >> 8;
        }
        const int64_t v = (((left + right) >> 7) * gain) >> 15;
        y[static_cast<int64_t>(k) * iStride] = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
    }
}
