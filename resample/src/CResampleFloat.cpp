#include "CResampleFloat.h"

#include <cstdint>

#include "trvAllocator.h"
#include "trvErrorCodes.h"
#include "trvVecLib.h"

namespace
{
trvVecLibStartupDispatch g_startupDispatch;
} // namespace

CResampleFloat::CResampleFloat(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag)
    : CResampleBase(iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag, false)
{
}

CResampleFloat::~CResampleFloat()
{
    DeInit();
}

int CResampleFloat::Init()
{
    const int iSamples = getBufferSamples();
    float* pBuffer = trvfMalloc(iSamples);
    setBuffer(pBuffer);
    trvfSetZero(pBuffer, iSamples);
    m_pCoefficients = trvfMalloc(m_iTableLength);
    m_pDeltas = trvfMalloc(m_iTableLength);
    float* pFifo = trvfMalloc(kInitialFifoSamples);
    setFifo(pFifo);
    trvfSetZero(pFifo, kInitialFifoSamples);
    Reset();
    return InitTables(m_iTableLength);
}

void CResampleFloat::DeInit()
{
    float* p = static_cast<float*>(getBuffer());
    trvfFree(p);
    setBuffer(nullptr);
    p = static_cast<float*>(getFifo());
    trvfFree(p);
    setFifo(nullptr);
    trvfFree(m_pCoefficients);
    trvfFree(m_pDeltas);
}

int CResampleFloat::InitTables(int iTableLength)
{
    m_pCoefficients[0] = m_fCutOff;
    for (int i = 1; i < iTableLength; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(m_iEntriesPerZeroCrossing);
        m_pCoefficients[i] = sinc(x, m_fCutOff) * window(i, iTableLength, m_fBeta);
        m_pDeltas[i - 1] = m_pCoefficients[i] - m_pCoefficients[i - 1];
    }
    m_pDeltas[iTableLength - 1] = 0.f;
    return kTrvNoError;
}

void CResampleFloat::ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart,
                                  double dStep, int iTableStep, float fGain) const
{
    const float* x = static_cast<const float*>(pChannel);
    float* y = static_cast<float*>(pOut);
    const int end = m_iTableLength * 128;
    const int s = iTableStep;
    double t = dStart;
    for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
    {
        const int64_t T = static_cast<int64_t>(t * 32768.0);
        const int64_t n = T >> 15;
        const int phase = static_cast<int>(T & 0x7FFF);
        float left = 0.f;
        const float* xp = x + n * iStride;
        for (int idx = (phase * s) >> 15; idx < end; idx += s, xp -= iStride)
        {
            const int e = idx >> 7;
            const float c = m_pCoefficients[e] + static_cast<float>(idx & 127) * (1.f / 128.f) * m_pDeltas[e];
            left += c * *xp;
        }
        const int phaseRight = static_cast<int>((-T) & 0x7FFF);
        int idx = (phaseRight * s) >> 15;
        if (phaseRight == 0)
            idx += s;
        float right = 0.f;
        xp = x + (n + 1) * iStride;
        for (; idx < end - 128; idx += s, xp += iStride)
        {
            const int e = idx >> 7;
            const float c = m_pCoefficients[e] + static_cast<float>(idx & 127) * (1.f / 128.f) * m_pDeltas[e];
            right += c * *xp;
        }
        y[static_cast<int64_t>(k) * iStride] = (left + right) * fGain;
    }
}
