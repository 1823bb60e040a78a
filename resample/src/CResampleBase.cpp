#include "CResampleBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "CResampleFloat.h"
#include "CResampleInt.h"
#include "ResampleIndexing.h"
#include "trvAllocator.h"
#include "trvErrorCodes.h"
#include "trvVecLib.h"

namespace
{
trvVecLibStartupDispatch g_startupDispatch;

// Table entries per zero crossing of the sinc, and the fixed-point fractions of the indexing:
// 15 bits of read-position phase, 7 bits between table entries.
constexpr int kEntriesPerZeroCrossing = 256;
constexpr int kTableFracScale = 128;
// Reserve in front of the working origin, in frames per (half length + 1): room for the history
// and the origin's moves of a down-sampling factor of about 500.
constexpr int kReserveFramesPerWing = 1000;
// Frames the fixed-output queue keeps beyond the wanted count, so that the usual overshoot of
// one call (at most a frame or two) never reallocates.
constexpr int kFifoMarginFrames = 256;
// Largest output of one call in samples: the output queue's byte count must stay an int.
constexpr int64_t kMaxOutputSamples = INT_MAX / 8;
// Look-back beyond this cannot be a valid request for any half length; keeps float-to-int
// conversions defined before the real limit is applied.
constexpr float kLookBackSanityLimit = 1.0e8f;

int baseLookBack(int iHalfLength)
{
    return 2 * iHalfLength + 2;
}

int64_t reserveFrames(int iHalfLength)
{
    return static_cast<int64_t>(iHalfLength + 1) * kReserveFramesPerWing + 1;
}

bool isValidRate(float f)
{
    return std::isfinite(f) && f > 0.f;
}

// Input frames per output frame at ratio r (output / input rate), as the interpolation adds them.
double readStep(float r, bool b16BitSamples)
{
    return b16BitSamples ? 1.0 / static_cast<double>(r) : static_cast<double>(1.f / r);
}

bool cpuRunsWidePhaseKernel()
{
#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
    static const bool bHas = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return bHas;
#else
    return false;
#endif
}

// Filter-table increment per tap in 1/128 entries: the filter is stretched below unit ratio.
int tableStep(float r)
{
    return static_cast<int>(std::min(256.f, 256.f * r) * 128.f + 0.5f);
}
} // namespace


void* CResampleBase::operator new(size_t size)
{
    return trvAllocator::malloc64(static_cast<int64_t>(size), 8);
}

void CResampleBase::operator delete(void* p) noexcept
{
    trvAllocator::free(p);
}

CResampleBase::CResampleBase(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag, bool b16Bit)
    : m_iHalfLength(iHalfLength),
      m_iTableLength(kEntriesPerZeroCrossing * iHalfLength),
      m_iEntriesPerZeroCrossing(kEntriesPerZeroCrossing),
      m_fCutOff(static_cast<float>(iHalfLength) * 0.025f * 0.03125f + 0.9f),
      m_fBeta(9.0f),
      m_iLookBack(baseLookBack(iHalfLength)),
      m_iWritePos(baseLookBack(iHalfLength)),
      m_iConsumedPos(baseLookBack(iHalfLength)),
      m_iMaxBlockFrames(iMaxBlockFrames),
      m_iMaxChannels(iNumOfChannels),
      m_iReserveSize(static_cast<int>(reserveFrames(iHalfLength) * iNumOfChannels)),
      m_iWorkingSize((iMaxBlockFrames + baseLookBack(iHalfLength)) * iNumOfChannels +
                     static_cast<int>(reserveFrames(iHalfLength) * iNumOfChannels)),
      m_iNumOfChannels(iNumOfChannels),
      m_dReadPos(baseLookBack(iHalfLength)),
      m_bFlag(bFlag),
      m_b16BitSamples(b16Bit),
      m_bWidePhaseKernel(!b16Bit && cpuRunsWidePhaseKernel())
{
}

CResampleBase::~CResampleBase() = default;

int CResampleBase::Create(CResampleBase*& pConverter, int iSampleType, int iHalfLength, int iMaxBlockFrames,
                          int iNumOfChannels, bool bFlag)
{
    trvVecLibDispatcher(kCPUExtensionBest);
    pConverter = nullptr;
    if (iSampleType != 0 && iSampleType != 1)
        return kTrvErrInvalidArgument;
    if (iHalfLength < kMinHalfLength || iHalfLength > kMaxHalfLength || iMaxBlockFrames < 1 || iNumOfChannels < 1)
        return kTrvErrInvalidArgument;
    const int64_t reserve = reserveFrames(iHalfLength) * iNumOfChannels;
    const int64_t working = (static_cast<int64_t>(iMaxBlockFrames) + baseLookBack(iHalfLength)) * iNumOfChannels + reserve;
    if ((reserve + working) * 4 > INT_MAX)
        return kTrvErrInvalidArgument;

    CResampleBase* pNew = nullptr;
    if (iSampleType == 1)
        pNew = new CResampleInt(iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag);
    else
        pNew = new CResampleFloat(iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag);
    int code = kTrvNoError;
    try
    {
        code = pNew->Init();
    }
    catch (...)
    {
        delete pNew;
        throw;
    }
    if (code != kTrvNoError)
    {
        delete pNew;
        return kTrvErrOutOfMemory;
    }
    pConverter = pNew;
    return kTrvNoError;
}

int CResampleBase::Destroy(CResampleBase* pConverter)
{
    delete pConverter;
    return kTrvNoError;
}

int CResampleBase::SetScalingFactor(float fGain)
{
    if (!(std::isfinite(fGain) && fGain > 0.f))
        return kTrvErrInvalidArgument;
    m_fGain = fGain;
    return kTrvNoError;
}

int CResampleBase::Reset()
{
    m_iReserveShift = 0;
    std::memset(m_pBufferStart, 0, static_cast<size_t>(getBufferSamples()) * static_cast<size_t>(getSampleBytes()));
    m_iLookBack = m_iWritePos = m_iConsumedPos = baseLookBack(m_iHalfLength);
    m_dReadPos = baseLookBack(m_iHalfLength);
    m_iPending = 0;
    m_iLookAheadDue = 0;
    m_iCreep = 0;
    m_iLastOutputCount = 0;
    m_iTableStep = 0;
    m_iFifoFrames = 0;
    m_bFirstCall = true;
    return kTrvNoError;
}

int CResampleBase::Reset(float fOffset, float fInputRate, float fOutputRate)
{
    // The offset places the first output inside the first input frame interval; anything else
    // would put the read position outside the stored history.
    if (!(fOffset >= 0.f && fOffset <= 1.f))
        return kTrvErrInvalidArgument;
    // The look-back grows from that of the created state, which Reset() restores.
    int iLookBack = 0;
    const int code = lookBackFor(fInputRate, fOutputRate, baseLookBack(m_iHalfLength), iLookBack);
    if (code != kTrvNoError)
        return code;
    Reset();
    const int d = iLookBack - m_iLookBack;
    m_iWritePos += d;
    m_iConsumedPos += d;
    m_dReadPos += d;
    m_iLookBack = iLookBack;
    m_dReadPos += fOffset;
    return kTrvNoError;
}

int CResampleBase::lookBackFor(float fInputRate, float fOutputRate, int iCurrent, int& iLookBack) const
{
    if (!isValidRate(fInputRate) || !isValidRate(fOutputRate))
        return kTrvErrInvalidArgument;
    const float r = fOutputRate / fInputRate;
    if (!isValidRate(r))
        return kTrvErrInvalidArgument;
    const int iWing = m_iHalfLength + 1;
    if (m_b16BitSamples)
    {
        const double d = std::max(static_cast<double>(iCurrent), std::max(1.0, 1.0 / static_cast<double>(r)) * iWing + 1.0);
        if (!(d < kLookBackSanityLimit))
            return kTrvErrInvalidArgument;
        iLookBack = static_cast<int>(d);
    }
    else
    {
        const float f = std::max(static_cast<float>(iCurrent), std::max(1.f, 1.f / r) * static_cast<float>(iWing) + 1.f);
        if (!(f < kLookBackSanityLimit))
            return kTrvErrInvalidArgument;
        iLookBack = static_cast<int>(f);
    }
    // The reserve holds the look-back in front of frame 0 plus every move of the working origin
    // (look-back growth): 2P - (2h + 2) <= reserve frames.
    const int64_t iMaxLookBack = (reserveFrames(m_iHalfLength) + baseLookBack(m_iHalfLength)) / 2;
    if (iLookBack > iMaxLookBack)
        return kTrvErrInvalidArgument;
    return kTrvNoError;
}

int CResampleBase::SetPhaseTable(bool bUse)
{
    if (m_b16BitSamples)
        return kTrvErrInvalidArgument;
    m_bPhaseTable = bUse;
    return kTrvNoError;
}

int CResampleBase::SetWidePhaseKernel(bool bUse)
{
    if (m_b16BitSamples || (bUse && !cpuRunsWidePhaseKernel()))
        return kTrvErrInvalidArgument;
    m_bWidePhaseKernel = bUse;
    return kTrvNoError;
}

int CResampleBase::GetNumOfFillPreBufferSamples(float fInputRate, float fOutputRate) const
{
    int iLookBack = 0;
    const int code = lookBackFor(fInputRate, fOutputRate, m_iLookBack, iLookBack);
    return code != kTrvNoError ? code : iLookBack;
}

unsigned char* CResampleBase::frameAddress(int iFrame) const
{
    const int64_t iSample = static_cast<int64_t>(m_iReserveSize - m_iReserveShift) +
                            static_cast<int64_t>(iFrame) * m_iNumOfChannels;
    return m_pBufferStart + iSample * getSampleBytes();
}

bool CResampleBase::PlanKey::operator==(const PlanKey& o) const
{
    return iFrames == o.iFrames && fInputRate == o.fInputRate && fOutputRate == o.fOutputRate &&
           iChannels == o.iChannels && iLookBack == o.iLookBack && iPending == o.iPending &&
           iWritePos == o.iWritePos && iConsumedPos == o.iConsumedPos && iLookAheadDue == o.iLookAheadDue &&
           iReserveShift == o.iReserveShift && dReadPos == o.dReadPos && bFirstCall == o.bFirstCall;
}

int CResampleBase::planCall(int iNumOfFrames, float fInputRate, float fOutputRate, int iNumOfChannels,
                            CallPlan& plan) const
{
    // A host asks for the output count before each call and the call plans again: the plan
    // walks every output, so the second time reads the first one's answer.
    const PlanKey key{iNumOfFrames, fInputRate, fOutputRate, iNumOfChannels, m_iLookBack, m_iPending,
                      m_iWritePos, m_iConsumedPos, m_iLookAheadDue, m_iReserveShift, m_dReadPos, m_bFirstCall};
    if (m_bPlanCached && key == m_LastPlanKey)
    {
        plan = m_LastPlan;
        return m_iLastPlanCode;
    }
    m_iLastPlanCode = computePlan(iNumOfFrames, fInputRate, fOutputRate, iNumOfChannels, plan);
    m_LastPlan = plan;
    m_LastPlanKey = key;
    m_bPlanCached = true;
    return m_iLastPlanCode;
}

int CResampleBase::computePlan(int iNumOfFrames, float fInputRate, float fOutputRate, int iNumOfChannels,
                               CallPlan& plan) const
{
    if (iNumOfFrames < 0 || iNumOfFrames > m_iMaxBlockFrames || iNumOfChannels < 1 || iNumOfChannels > m_iMaxChannels)
        return kTrvErrInvalidArgument;
    const int code = lookBackFor(fInputRate, fOutputRate, m_iLookBack, plan.iLookBack);
    if (code != kTrvNoError)
        return code;
    const int P = plan.iLookBack;
    const float r = fOutputRate / fInputRate;
    plan.fRatio = r;
    plan.iWiden = P - m_iLookBack;

    // A first call withholds the look-ahead; a later widening withholds the frames it adds, so
    // that the look-ahead behind the last output always covers the filter. A block too short to
    // pay what is due is only stored, and the debt stays.
    plan.iLookAheadDue = m_bFirstCall ? P : m_iLookAheadDue + plan.iWiden;
    const int64_t A = static_cast<int64_t>(m_iPending) + iNumOfFrames - plan.iLookAheadDue;
    plan.iAdvance = static_cast<int>(A);
    plan.bStoreOnly = A < 0;

    const float fStep = 1.f / r;
    plan.dStep = readStep(r, m_b16BitSamples);
    plan.iTableStep = tableStep(r);

    int64_t K = 0;
    if (A > 0)
    {
        if (r < 1.f)
        {
            // Outputs while the rounded position (in 1/100 frames) lies before the advance.
            const double limit = 100.0 * static_cast<double>(A);
            auto inside = [&](int64_t k) {
                return static_cast<double>(std::nearbyint(static_cast<float>(k) * fStep * 100.f)) < limit;
            };
            K = static_cast<int64_t>(static_cast<double>(A) / static_cast<double>(fStep));
            while (inside(K))
                ++K;
            while (K > 0 && !inside(K - 1))
                --K;
        }
        else
        {
            const float L = std::nearbyint(static_cast<float>(A) * r * 100.f);
            if (!(L < static_cast<float>(kMaxOutputSamples) * 100.f))
                return kTrvErrInvalidArgument;
            K = (static_cast<int64_t>(L) + 99) / 100;
        }
    }
    if (K * iNumOfChannels > kMaxOutputSamples)
        return kTrvErrInvalidArgument;

    // The read position after the call, added up as the interpolation will add it. The input
    // stored beyond the read origin is P less the whole frames the last call crept; where P barely
    // covers the right wing, the last outputs would read input not yet delivered: they wait for the
    // next call (the creep then goes negative, and a later advance makes the frames up).
    const int64_t W = static_cast<int64_t>(m_iWritePos) + plan.iWiden;
    const int64_t E = W + m_iPending + iNumOfFrames;
    const double t0 = m_dReadPos + plan.iWiden;
    // Taps of the longest right wing: only outputs this close to the end need the exact test.
    const int64_t iRightEnd = resample_indexing::rightWingEnd(m_iTableLength);
    const int64_t iReach = (iRightEnd + plan.iTableStep - 1) / plan.iTableStep;
    double t = t0;
    // Outputs well before E - iReach cannot reach the end: only their positions are added up,
    // in the same order, a margin of two steps short of the first that might.
    int64_t k = 0;
    if (t0 >= 0.0)
    {
        const double dRoom = (static_cast<double>(E - iReach) - t0) / plan.dStep - 2.0;
        const int64_t kFree = dRoom >= static_cast<double>(K) ? K : dRoom > 0.0 ? static_cast<int64_t>(dRoom) : 0;
        for (; k + 4 <= kFree; k += 4)
        {
            t += plan.dStep;
            t += plan.dStep;
            t += plan.dStep;
            t += plan.dStep;
        }
        for (; k < kFree; ++k)
            t += plan.dStep;
    }
    for (; k < K; ++k)
    {
        if (static_cast<int64_t>(t) + iReach >= E &&
            resample_indexing::lastRightFrame(t, plan.iTableStep, m_iTableLength) >= E)
        {
            K = k;
            break;
        }
        t += plan.dStep;
    }
    plan.iNumOfOutputs = static_cast<int>(K);
    const double dLast = t - plan.dStep;
    t -= static_cast<double>(A);
    if (!(std::fabs(t) < static_cast<double>(INT_MAX)))
        return kTrvErrInvalidArgument;
    plan.iCreep = static_cast<int>(t - P);
    plan.dReadPosEnd = t - plan.iCreep;

    // Every buffer access of the call, in samples from the buffer start, must stay inside it.
    const int64_t ch = iNumOfChannels;
    const int64_t origin = static_cast<int64_t>(m_iReserveSize) - m_iReserveShift - static_cast<int64_t>(plan.iWiden) * ch;
    const int64_t bufferEnd = getBufferSamples();
    auto inside = [&](int64_t firstFrame, int64_t endFrame) {
        return endFrame <= firstFrame || (origin + firstFrame * ch >= 0 && origin + endFrame * ch <= bufferEnd);
    };
    if (!inside(W + m_iPending, E))
        return kTrvErrInvalidArgument;
    if (plan.bStoreOnly)
        return kTrvNoError;
    if (K > 0)
    {
        // Taps of one wing: from a start index below one step up to the table end.
        const int64_t end = static_cast<int64_t>(m_iTableLength) * kTableFracScale;
        const int64_t tapsLeft = (end + plan.iTableStep - 1) / plan.iTableStep;
        const int64_t tapsRight = (end - kTableFracScale + plan.iTableStep - 1) / plan.iTableStep;
        const int64_t first = static_cast<int64_t>(t0) - tapsLeft + 1;
        const int64_t last = static_cast<int64_t>(dLast) + tapsRight;
        if (!inside(first, last + 1))
            return kTrvErrInvalidArgument;
    }
    // The closing move keeps frames -P .. end of data, taken from C' - P frames further on.
    const int64_t iMove = static_cast<int64_t>(m_iConsumedPos) + plan.iWiden + A + plan.iCreep - P;
    if (!inside(-P, E - iMove) || !inside(iMove - P, E))
        return kTrvErrInvalidArgument;
    return kTrvNoError;
}

int CResampleBase::GetNumOfOutputSamples(int iNumOfFrames, float fInputRate, float fOutputRate)
{
    CallPlan plan;
    const int code = planCall(iNumOfFrames, fInputRate, fOutputRate, m_iNumOfChannels, plan);
    return code != kTrvNoError ? code : plan.iNumOfOutputs;
}

int CResampleBase::Process(const void* pInput, void* pOutput, float fInputRate, float fOutputRate,
                           unsigned int uiNumOfChannels, unsigned int uiNumOfFrames)
{
    if (uiNumOfFrames > static_cast<unsigned int>(INT_MAX) || uiNumOfChannels > static_cast<unsigned int>(INT_MAX))
        return kTrvErrInvalidArgument;
    const int iNumOfFrames = static_cast<int>(uiNumOfFrames);
    const int iNumOfChannels = static_cast<int>(uiNumOfChannels);
    CallPlan plan;
    const int code = planCall(iNumOfFrames, fInputRate, fOutputRate, iNumOfChannels, plan);
    if (code != kTrvNoError)
        return code;
    if ((iNumOfFrames > 0 && !pInput) || (plan.iNumOfOutputs > 0 && !pOutput))
        return kTrvErrInvalidArgument;

    const int ch = iNumOfChannels;
    const int bytes = getSampleBytes();
    m_iNumOfChannels = ch;
    if (plan.iWiden > 0)
    {
        // The origin moves back with the look-back, so every stored frame keeps its place
        // relative to the read position.
        m_iWritePos += plan.iWiden;
        m_iConsumedPos += plan.iWiden;
        m_dReadPos += plan.iWiden;
        m_iReserveShift += plan.iWiden * ch;
        m_iLookBack = plan.iLookBack;
    }
    if (iNumOfFrames > 0)
        std::memcpy(frameAddress(m_iWritePos + m_iPending), pInput, static_cast<size_t>(iNumOfFrames) * ch * bytes);
    if (plan.bStoreOnly)
    {
        m_iPending += iNumOfFrames;
        if (!m_bFirstCall)
            m_iLookAheadDue = plan.iLookAheadDue;
        m_iLastOutputCount = 0;
        return 0;
    }

    const int P = m_iLookBack;
    const int A = plan.iAdvance;
    const int E = m_iWritePos + m_iPending + iNumOfFrames;
    m_bFirstCall = false;
    m_iLookAheadDue = 0;
    const float g = plan.fRatio < 1.f ? m_fGain * plan.fRatio : m_fGain;
    const int K = plan.iNumOfOutputs;
    if (K > 0)
    {
        const unsigned char* pFrame0 = frameAddress(0);
        unsigned char* pOut = static_cast<unsigned char*>(pOutput);
        PrepareTableStep(plan.iTableStep);
        for (int c = 0; c < ch; ++c)
            ResampleData(pFrame0 + static_cast<size_t>(c) * bytes, pOut + static_cast<size_t>(c) * bytes, ch, K,
                         m_dReadPos, plan.dStep, plan.iTableStep, g);
    }
    m_iTableStep = plan.iTableStep;
    m_iLastOutputCount = K;

    m_iPending = E - 2 * P - A;
    m_dReadPos = plan.dReadPosEnd;
    m_iCreep = plan.iCreep;
    m_iConsumedPos += A + m_iCreep;
    // Keep frames -P .. end of data: the history in front of the new read origin and the
    // look-ahead behind it.
    const int iNewWritePos = A + 3 * P - m_iConsumedPos;
    const int iKeptFrames = m_iPending + iNewWritePos + P;
    if (iKeptFrames > 0)
        std::memmove(frameAddress(-P), frameAddress(m_iConsumedPos - 2 * P),
                     static_cast<size_t>(iKeptFrames) * ch * bytes);
    m_iWritePos = iNewWritePos;
    m_iConsumedPos = P;
    return K;
}

int CResampleBase::FillPreBuffer(const void* pInput, unsigned int uiNumOfChannels, unsigned int uiNumOfFrames)
{
    // Only the history in front of the first output can be replaced, and only up to the look-back.
    if (!m_bFirstCall || m_iPending != 0 || uiNumOfChannels < 1 ||
        uiNumOfChannels > static_cast<unsigned int>(m_iMaxChannels) ||
        uiNumOfFrames > static_cast<unsigned int>(m_iLookBack) || (uiNumOfFrames > 0 && !pInput))
        return kTrvErrInvalidArgument;
    m_iNumOfChannels = static_cast<int>(uiNumOfChannels);
    std::memcpy(frameAddress(0), pInput, static_cast<size_t>(uiNumOfFrames) * uiNumOfChannels * getSampleBytes());
    m_iWritePos = static_cast<int>(uiNumOfFrames);
    return static_cast<int>(uiNumOfFrames);
}

int CResampleBase::framesNeeded(int iNumOfOutputFrames, float fInputRate, float fOutputRate, int iQueuedFrames) const
{
    int iLookBack = 0;
    const int code = lookBackFor(fInputRate, fOutputRate, m_iLookBack, iLookBack);
    if (code != kTrvNoError)
        return code;
    const float x = fInputRate / fOutputRate;
    const float fProduct = static_cast<float>(iNumOfOutputFrames) * x;
    double dNeeded = 0.0;
    if (m_bFirstCall)
    {
        const double dLookAhead = std::max(static_cast<double>(m_iLookBack),
                                           std::max(1.0, static_cast<double>(x)) * (m_iHalfLength + 1) + 1.0);
        dNeeded = std::ceil(dLookAhead + static_cast<double>(fProduct) - m_iPending);
    }
    else
    {
        // A widening look-back withholds the frames it adds (see planCall).
        const float fWiden = static_cast<float>(m_iLookAheadDue + iLookBack - m_iLookBack);
        dNeeded = std::ceil(fProduct - static_cast<float>(m_iPending) - x * static_cast<float>(iQueuedFrames) + fWiden);
    }
    if (!(dNeeded < static_cast<double>(INT_MAX)))
        return kTrvErrInvalidArgument;
    // The last output wanted also waits for the input its right wing reads (see planCall).
    const int64_t iWanted = static_cast<int64_t>(iNumOfOutputFrames) - iQueuedFrames;
    if (iWanted > 0)
    {
        const int iWiden = iLookBack - m_iLookBack;
        const float r = fOutputRate / fInputRate;
        const double dStep = readStep(r, m_b16BitSamples);
        double t = m_dReadPos + iWiden;
        for (int64_t k = 1; k < iWanted; ++k)
            t += dStep;
        const int64_t iStored = static_cast<int64_t>(m_iWritePos) + iWiden + m_iPending;
        const int64_t iWing = resample_indexing::lastRightFrame(t, tableStep(r), m_iTableLength) + 1 - iStored;
        dNeeded = std::max(dNeeded, static_cast<double>(iWing));
        if (!(dNeeded < static_cast<double>(INT_MAX)))
            return kTrvErrInvalidArgument;
    }
    return dNeeded < 0.0 ? 0 : static_cast<int>(dNeeded);
}

int CResampleBase::getNumOfSamplesNeeded(int iNumOfOutputFrames, float fInputRate, float fOutputRate) const
{
    return framesNeeded(iNumOfOutputFrames, fInputRate, fOutputRate, 0);
}

int CResampleBase::GetNumFramesNeededFixedOutput(int iNumOfOutputFrames, float fInputRate, float fOutputRate) const
{
    return framesNeeded(iNumOfOutputFrames, fInputRate, fOutputRate, m_iFifoFrames);
}

int CResampleBase::growFifo(int64_t iSamples)
{
    const int64_t iBytes = iSamples * getSampleBytes();
    if (iBytes > INT_MAX)
        return kTrvErrInvalidArgument;
    m_pFifo = static_cast<unsigned char*>(trvAllocator::realloc(m_pFifo, static_cast<int>(iBytes), 16));
    m_iFifoCapacity = static_cast<int>(iSamples);
    return kTrvNoError;
}

int CResampleBase::ProcessFixedOutput(const void* pInput, void* pOutput, unsigned int uiNumOfChannels,
                                      unsigned int uiNumOfInputFrames, int iNumOfOutputFrames, float fInputRate,
                                      float fOutputRate)
{
    if (iNumOfOutputFrames < 0 || uiNumOfInputFrames > static_cast<unsigned int>(INT_MAX) ||
        uiNumOfChannels > static_cast<unsigned int>(INT_MAX))
        return kTrvErrInvalidArgument;
    const int ch = static_cast<int>(uiNumOfChannels);
    CallPlan plan;
    int code = planCall(static_cast<int>(uiNumOfInputFrames), fInputRate, fOutputRate, ch, plan);
    if (code != kTrvNoError)
        return code;
    const int64_t F = m_iFifoFrames;
    const int64_t N = iNumOfOutputFrames;
    const int64_t iAvailable = F + plan.iNumOfOutputs;
    if ((N > 0 && !pOutput) || (uiNumOfInputFrames > 0 && !pInput))
        return kTrvErrInvalidArgument;

    // Room for what this call writes, with the usual margin behind the frames delivered.
    const int64_t iFrames = std::max(iAvailable, std::min(N, iAvailable) + kFifoMarginFrames);
    if (iFrames * ch > m_iFifoCapacity)
    {
        code = growFifo(iFrames * ch);
        if (code != kTrvNoError)
            return code;
    }
    const int bytes = getSampleBytes();
    const size_t frameBytes = static_cast<size_t>(ch) * bytes;
    Process(pInput, m_pFifo + static_cast<size_t>(F) * frameBytes, fInputRate, fOutputRate, uiNumOfChannels,
            uiNumOfInputFrames);

    const int64_t M = std::min(N, iAvailable);
    if (M > 0)
        std::memcpy(pOutput, m_pFifo, static_cast<size_t>(M) * frameBytes);
    const int64_t iRest = iAvailable - N;
    if (iRest < 1)
    {
        m_iFifoFrames = 0;
        return static_cast<int>(M);
    }
    std::memmove(m_pFifo, m_pFifo + static_cast<size_t>(N) * frameBytes, static_cast<size_t>(iRest) * frameBytes);
    m_iFifoFrames = static_cast<int>(iRest);
    return static_cast<int>(N);
}

float CResampleBase::sinc(float x, float fCutOff)
{
    constexpr float kPi = 3.1415927f;
    if (x == 0.f)
        return 1.f;
    return std::sin(kPi * fCutOff * x) / (kPi * x);
}

float CResampleBase::window(int i, int iTableLength, float fBeta, float fBesselOfBeta)
{
    const float q = static_cast<float>(i) / static_cast<float>(iTableLength - 1);
    return Bessel(fBeta * std::sqrt(1.f - q * q)) / fBesselOfBeta;
}

float CResampleBase::Bessel(float x)
{
    // Power series of I0; the stop test in double keeps the last tiny terms out of float noise.
    constexpr double kRelativeTolerance = 1e-21;
    float sum = 1.f;
    float term = 1.f;
    for (int k = 1;; ++k)
    {
        const float q = x / 2.f / static_cast<float>(k);
        term = term * (q * q);
        sum = sum + term;
        if (static_cast<double>(term) < kRelativeTolerance * static_cast<double>(sum))
            break;
    }
    return sum;
}
