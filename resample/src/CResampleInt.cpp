/*
 * Converts 16-bit integer samples using Q15 filter tables. Init allocates the sample buffer, the
 * coefficient and delta tables and the FIFO, then fills the tables and resets; DeInit frees all
 * four. ResampleData steps an output position from dStart by dStep, sums each wing's
 * sample-times-interpolated-coefficient products in 64 bits, applies a Q15 gain and saturates to
 * 16 bits.
 */
#include "CResampleInt.h"

#include <cmath>
#include <cstring>

#include "ResampleIndexing.h"
#include "trvAllocator.h"
#include "trvErrorCodes.h"

namespace
{
using namespace resample_indexing;

constexpr float kQ15 = 32767.f;
// Q15 coefficient times sample: 8 bits are dropped per product and 7 from the wing sums; the
// gain is Q15 as well.
constexpr int kProductShift = 8;
constexpr int kSumShift = 7;
constexpr int kGainShift = 15;
// Largest Q15 output gain: any larger gain saturates every non-zero output anyway, and the
// bound keeps the 64-bit product of sum and gain from overflowing.
constexpr float kMaxGainQ15 = 1073741824.f;

int16_t* allocateSamples(int iNumOfSamples)
{
    // The byte count is computed in 64 bits so a large sample count can't overflow int; the memory
    // starts zeroed.
    void* p = trvAllocator::malloc64(static_cast<int64_t>(iNumOfSamples) * 2, 8);
    std::memset(p, 0, static_cast<size_t>(iNumOfSamples) * 2);
    return static_cast<int16_t*>(p);
}

// Clears the caller's pointer after freeing so it isn't left dangling.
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
    // Entry 0 is the cut-off itself in Q15; the loop fills entries from 1 on.
    m_pCoefficients[0] = static_cast<int16_t>(m_fCutOff * kQ15);
    const float fBesselOfBeta = Bessel(m_fBeta);
    for (int i = 1; i < iTableLength; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(m_iEntriesPerZeroCrossing);
        m_pCoefficients[i] = static_cast<int16_t>(
            std::lrint(kQ15 * sinc(x, m_fCutOff) * window(i, iTableLength, m_fBeta, fBesselOfBeta)));
        // Delta i-1 is entry i minus entry i-1, so it can only be written once entry i exists.
        m_pDeltas[i - 1] = static_cast<int16_t>(m_pCoefficients[i] - m_pCoefficients[i - 1]);
    }
    // The last entry has no successor, so its delta is 0.
    m_pDeltas[iTableLength - 1] = 0;
    return kTrvNoError;
}

void CResampleInt::ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart,
                                double dStep, int iTableStep, float fGain) const
{
    const int16_t* x = static_cast<const int16_t*>(pChannel);
    int16_t* y = static_cast<int16_t*>(pOut);
    const int endLeft = leftWingEnd(m_iTableLength);
    const int endRight = rightWingEnd(m_iTableLength);
    const int s = iTableStep;
    const float fGainQ15 = fGain * static_cast<float>(1 << kGainShift);
    // A gain of 1.0 gives 32768, which step 168 turns back into a factor of 1.
    const int64_t gain = static_cast<int64_t>(fGainQ15 < kMaxGainQ15 ? fGainQ15 : kMaxGainQ15);
    auto coefficient = [this](int idx) {
        const int e = idx >> kFracBits;
        // The high bits of idx pick the table entry and the low kFracBits bits are its fraction,
        // so halfway between two entries adds half the delta.
        return m_pCoefficients[e] + (((idx & kFracMask) * m_pDeltas[e]) >> kFracBits);
    };
    double t = dStart;
    for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
    {
        const Wings w = wingsAt(t, s);
        // Wing sums stay 64-bit: a long stretched filter on a loud signal can pass 32 bits.
        int64_t left = 0;
        const int16_t* xp = x + w.frame * iStride;
        // The left wing walks backward from w.frame; the right wing walks forward from w.frame +
        // 1.
        for (int idx = w.left; idx < endLeft; idx += s, xp -= iStride)
            left += (static_cast<int32_t>(*xp) * coefficient(idx)) >> kProductShift;
        int64_t right = 0;
        xp = x + (w.frame + 1) * iStride;
        for (int idx = w.right; idx < endRight; idx += s, xp += iStride)
            right += (static_cast<int32_t>(*xp) * coefficient(idx)) >> kProductShift;
        // The 8-bit and 7-bit shifts together remove the coefficient's 15 fraction bits, and the
        // 15-bit shift removes the gain's.
        const int64_t v = (((left + right) >> kSumShift) * gain) >> kGainShift;
        // Out-of-range results are clamped to the int16 range rather than wrapped.
        y[static_cast<int64_t>(k) * iStride] = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
    }
}
