#include "ChromagramExtraction.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "CBuffSrc.h"
#include "CResampleBase.h"
#include "ChromaPredictor.h"
#include "trvFFT_If.h"
#include "trvResample.h"
#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr int kResamplerHalfLength = 16;      // zero crossings per wing of the converter's sinc
constexpr int kResampledMargin = 256;         // room for the converter's rounding per block
constexpr int kLeadingZeros = ChromagramExtraction::kFrameLength / 2; // frame 0 centred on sample 0
constexpr float kFilterBankBinsPerOctave = 36.f;
constexpr float kFilterBankMinHz = 65.f;      // just below C2
constexpr float kFilterBankMaxHz = 2100.f;    // just above C7
constexpr float kReferenceTuning = 440.f;
constexpr float kWhiteningOctaves = 0.5f;     // neighbourhood of the whitening
// Accepted tunings: a quarter tone around 440 Hz, 440 x 2^(-+1/24).
constexpr double kMinTuning = 427.47405373964904;
constexpr double kMaxTuning = 452.89298451295275;
constexpr float kA0 = 27.5f;                  // the equal-tempered grid's lowest A
constexpr int kShiftGridSize = 100;           // tuning offsets -0.50, -0.49, ..., 0.49 semitones
constexpr float kShiftGridStart = -0.5f;
constexpr float kShiftGridStep = 0.01f;
// Standardisation keeps log10 finite at the minimum: the range maps to [1e-7, 1].
constexpr float kStandardScale = 0.9999999f;
constexpr float kStandardOffset = 1e-7f;
// Band-matrix reservation from the file size is capped at four hours of frames (104 MB of
// address space; only the rows written become resident); longer recordings grow the matrix by
// half of it at a time, at least by this many frames.
constexpr int kMaxReservedFrames = 144000;
constexpr int kMinGrowFrames = 1024;
constexpr int kInitialSilentFrames = 256;
// Headroom of the spectrum: a frame of this RMS (peaks up to 32 times it) keeps every square of
// its magnitudes far inside float range. Louder frames, and band values above the same level in
// the whitening, are computed scaled down by a power of two, which is exact.
constexpr float kLargeLevel = 0x1p40f;
// 2^-e for the e with 2^(e-1) <= fPeak < 2^e: scaled by it, fPeak lies in [0.5, 1).
float powerOfTwoBelow(float fPeak, int& iExponent)
{
    std::frexp(fPeak, &iExponent);
    return std::ldexp(1.f, -iExponent);
}

// Adds one channel to the down-mix; a sample that is not finite counts as silence. The sum of
// finite samples cannot become NaN, only overflow to an infinity, which the clip catches.
void addFiniteSamples(float* pfMono, const float* pfChannel, int iNumOfFrames)
{
    for (int i = 0; i < iNumOfFrames; ++i)
    {
        const float x = pfChannel[i];
        pfMono[i] += std::isfinite(x) ? x : 0.f;
    }
}

int64_t framesFromSamples(int64_t iSamples, int iHop)
{
    return iSamples < ChromagramExtraction::kFrameLength ? 0 : (iSamples - ChromagramExtraction::kFrameLength) / iHop + 1;
}
} // namespace

void ChromagramExtraction::ResamplerDeleter::operator()(CResampleBase* p) const
{
    ResampleDestroyInstance(&p);
}

void ChromagramExtraction::FftDeleter::operator()(CtrvfFFT_If* p) const
{
    trvfFFTDestroyInstance(p);
}

ChromagramExtraction::ChromagramExtraction(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels)
    : m_fSampleRate(fSampleRate), m_iNumOfChannels(iNumOfChannels)
{
    trvVecLibDispatcher(kCPUExtensionBest);
    if (!(fSampleRate > 0.f) || !std::isfinite(fSampleRate))
        throw std::invalid_argument("fSampleRate");
    if (iFileSizeInFrames <= 0)
        throw std::invalid_argument("iFileSizeInFrames");
    if (iNumOfChannels <= 0)
        throw std::invalid_argument("iNumOfChannels");
    // Product and quotient in float; a rate so low that the size leaves int is no audio rate.
    const float fResampledFrames = static_cast<float>(kMaxBlockFrames) * kAnalysisRate / fSampleRate;
    if (!(fResampledFrames < static_cast<float>(INT_MAX - 2 * kResampledMargin)))
        throw std::invalid_argument("fSampleRate");

    m_DownmixBuffer.reallocate(kMaxBlockFrames);

    CResampleBase* pResampler = nullptr;
    const int iCode = ResampleCreateInstance(&pResampler, kResamplerHalfLength, kMaxBlockFrames, 1, kResampleFloat32, true);
    m_pResampler.reset(pResampler);
    if (iCode == kTrvErrOutOfMemory)
        throw std::bad_alloc();
    if (iCode != kTrvNoError || !m_pResampler)
        throw std::logic_error("ChromagramExtraction: converter refused its set-up");

    m_ResampledBuffer.reallocate(static_cast<int>(fResampledFrames) + kResampledMargin);
    // The converter's look-back bounds how far it can down-sample.
    const int iMaxOutput = m_pResampler->GetNumOfOutputSamples(kMaxBlockFrames, fSampleRate, kAnalysisRate);
    if (iMaxOutput < 0 || iMaxOutput > m_ResampledBuffer.size())
        throw std::invalid_argument("fSampleRate");
    m_FrameBuffer.reallocate(kFrameLength);

    m_pBlockSource.reset(new CBuffSrc());
    if (!m_pBlockSource->Init(1, kFrameLength, kLeadingZeros, true))
        throw std::logic_error("ChromagramExtraction: block source refused its set-up");

    initExtraction();
    if (!m_Whitening.init(m_iNumOfBins, kWhiteningOctaves, kBinsPerSemitone) ||
        !m_TuningEstimation.initialize(m_FilterBank.getFirstBinFreq(), kBinsPerSemitone, m_iNumOfBins))
        throw std::logic_error("ChromagramExtraction: tuning estimation refused its set-up");

    reserveFrames(fSampleRate, iFileSizeInFrames);
    m_SilentFrames.reserve(kInitialSilentFrames);
}

ChromagramExtraction::~ChromagramExtraction() = default;

void ChromagramExtraction::loadNetwork()
{
    if (!m_pNetwork)
        m_pNetwork = std::make_unique<ChromaPredictor>();
}

void ChromagramExtraction::initExtraction()
{
    m_Spectrum.reallocate(kFrameLength);
    if (!m_FilterBank.allocate(kFrameLength, kAnalysisRate, kFilterBankBinsPerOctave, kFilterBankMinHz,
                               kFilterBankMaxHz, kReferenceTuning, false) ||
        m_FilterBank.getNumFilters() != kNumOfBands)
        throw std::logic_error("ChromagramExtraction: filter bank refused its set-up");

    CtrvfFFT_If* pFft = nullptr;
    const int iCode = trvfFFTCreateInstance(pFft, kFrameLength, 1, CtrvfFFT_If::kWindowHann);
    m_pFft.reset(pFft);
    if (iCode != kTrvNoError || !m_pFft)
        throw std::logic_error("ChromagramExtraction: FFT refused its set-up");

    m_iNumOfBins = m_FilterBank.getNumFilters();
    if (m_bEstimateTuning)
    {
        m_WhitenedSum.reallocate(m_iNumOfBins);
        m_WhitenedFrame.reallocate(m_iNumOfBins);
    }
}

void ChromagramExtraction::reserveFrames(float fSampleRate, int iFileSizeInFrames)
{
    // The hops of the file, and the frames that the flush adds while the last samples move
    // through the frame's centre.
    const double dExpected =
        static_cast<double>(iFileSizeInFrames) * kAnalysisRate / fSampleRate / m_iHop + kFrameLength / m_iHop + 3.0;
    ensureFrameCapacity(static_cast<int>(std::min(dExpected, static_cast<double>(kMaxReservedFrames))));
}

void ChromagramExtraction::ensureFrameCapacity(int64_t iNumOfFrames)
{
    if (iNumOfFrames <= m_iFrameCapacity)
        return;
    int64_t iCapacity = m_iFrameCapacity + std::max<int64_t>(m_iFrameCapacity / 2, kMinGrowFrames);
    iCapacity = std::max(iCapacity, iNumOfFrames);
    if (m_iFrameCapacity == 0)
        iCapacity = iNumOfFrames; // the first reservation is sized by the file length
    // The matrix is one Vector: its element count has to stay an int.
    iCapacity = std::min<int64_t>(iCapacity, INT_MAX / kNumOfBands);
    if (iCapacity < iNumOfFrames)
        throw std::bad_alloc();
    // Not initialised: only the rows analysed are written and read.
    std::unique_ptr<float[]> bands(new float[static_cast<size_t>(iCapacity) * kNumOfBands]);
    if (m_iNumOfFrames > 0)
        std::memcpy(bands.get(), m_Bands.get(), sizeof(float) * static_cast<size_t>(m_iNumOfFrames) * kNumOfBands);
    m_Bands = std::move(bands);
    m_iFrameCapacity = static_cast<int>(iCapacity);
}

void ChromagramExtraction::reserveSilentFrames(int64_t iMore)
{
    const size_t iNeeded = m_SilentFrames.size() + static_cast<size_t>(iMore);
    if (iNeeded > m_SilentFrames.capacity())
        m_SilentFrames.reserve(std::max(m_SilentFrames.capacity() * 2, iNeeded));
}

bool ChromagramExtraction::process(const float* const* ppfInput, int iNumOfFrames)
{
    if (m_bFinished || iNumOfFrames < 0 || iNumOfFrames > kMaxBlockFrames || !ppfInput)
        return false;
    for (int c = 0; c < m_iNumOfChannels; ++c)
        if (!ppfInput[c])
            return false;
    if (iNumOfFrames == 0)
        return true;

    const int iExpected = m_pResampler->GetNumOfOutputSamples(iNumOfFrames, m_fSampleRate, kAnalysisRate);
    if (iExpected < 0 || iExpected > m_ResampledBuffer.size())
        return false;
    // Room for every frame this block completes, so that the framing below cannot fail halfway.
    const int64_t iAvailable = static_cast<int64_t>(m_pBlockSource->GetSamplesBuffered()) + iExpected;
    const int64_t iNewFrames = framesFromSamples(iAvailable, m_iHop);
    ensureFrameCapacity(m_iNumOfFrames + iNewFrames);
    reserveSilentFrames(iNewFrames);

    float* pfMono = m_DownmixBuffer.data();
    const float fChannelGain = 1.f / static_cast<float>(m_iNumOfChannels);
    trvfSetZero(pfMono, iNumOfFrames);
    for (int c = 0; c < m_iNumOfChannels; ++c)
        trvfRealAdd_I(pfMono, const_cast<float*>(ppfInput[c]), iNumOfFrames);
    trvfRealMulC_I(pfMono, fChannelGain, iNumOfFrames);
    // A finite RMS bounds every sample far below the clip level; otherwise some sample is not
    // finite or huge, and the down-mix is made again sample by sample.
    float fRms = 0.f;
    trvfRealCalcRMS(pfMono, &fRms, iNumOfFrames);
    if (!std::isfinite(fRms))
    {
        trvfSetZero(pfMono, iNumOfFrames);
        for (int c = 0; c < m_iNumOfChannels; ++c)
            addFiniteSamples(pfMono, ppfInput[c], iNumOfFrames);
        trvfRealMulC_I(pfMono, fChannelGain, iNumOfFrames);
        trvfRealHThresh_I(pfMono, kMaxSampleMagnitude, kMaxSampleMagnitude, iNumOfFrames);
        trvfRealLThresh_I(pfMono, -kMaxSampleMagnitude, -kMaxSampleMagnitude, iNumOfFrames);
    }

    const int K = Resample(m_pResampler.get(), pfMono, m_ResampledBuffer.data(), m_fSampleRate, kAnalysisRate, 1,
                           static_cast<unsigned int>(iNumOfFrames));
    if (K < 0 || K > iExpected)
        return false;
    m_iInputFrames += iNumOfFrames;
    m_iConvertedFrames += K;
    return frameConverted(m_ResampledBuffer.data(), K);
}

bool ChromagramExtraction::frameConverted(const float* pfConverted, int iNumOfSamples)
{
    if (!m_pBlockSource->SetDataPtr(&pfConverted, iNumOfSamples))
        return false;
    float* pfFrame = m_FrameBuffer.data();
    while (m_pBlockSource->GetBlock(&pfFrame, kFrameLength))
    {
        extractFilteredSpectrogram(pfFrame, kFrameLength);
        m_pBlockSource->IncrementIndex(m_iHop);
    }
    return m_pBlockSource->ReleaseDataPtr();
}

int ChromagramExtraction::convertedTail(int& iZeros)
{
    iZeros = 0;
    if (m_iInputFrames == 0)
        return 0;
    // Output j lies at input frame j x step, the step computed as the converter computes it.
    const double dStep = static_cast<double>(1.f / (kAnalysisRate / m_fSampleRate));
    const double dEnd = static_cast<double>(m_iInputFrames);
    int64_t iWithin = static_cast<int64_t>(std::ceil(dEnd / dStep));
    while (iWithin > 0 && static_cast<double>(iWithin - 1) * dStep >= dEnd)
        --iWithin;
    while (static_cast<double>(iWithin) * dStep < dEnd)
        ++iWithin;
    const int64_t iMissing = iWithin - m_iConvertedFrames;
    if (iMissing <= 0)
        return 0;
    // The look-ahead, and two steps for the rounding of the converter's count.
    const int64_t iZerosNeeded = m_pResampler->GetLookBackFrames() + 2 * static_cast<int64_t>(std::ceil(dStep)) + 2;
    iZeros = static_cast<int>(std::min<int64_t>(iZerosNeeded, kMaxBlockFrames));
    const int K = m_pResampler->GetNumOfOutputSamples(iZeros, m_fSampleRate, kAnalysisRate);
    if (K < 0 || K > m_ResampledBuffer.size())
    {
        iZeros = 0;
        return 0;
    }
    return static_cast<int>(std::min<int64_t>(K, iMissing));
}

void ChromagramExtraction::extractFilteredSpectrogram(float* pfFrame, int iLength)
{
    float fRms = 0.f;
    trvfRealCalcRMS(pfFrame, &fRms, iLength);
    int iExponent = 0;
    if (!(fRms <= kLargeLevel))
    {
        // A huge frame is transformed scaled down into the spectrum buffer (the FFT works in
        // place there), and its bands are scaled back.
        float fPeak = 0.f;
        for (int i = 0; i < iLength; ++i)
            fPeak = std::max(fPeak, std::fabs(pfFrame[i]));
        const float fScale = powerOfTwoBelow(fPeak, iExponent);
        for (int i = 0; i < iLength; ++i)
            m_Spectrum[i] = pfFrame[i] * fScale;
        m_pFft->trvfFFT(m_Spectrum.data(), m_Spectrum.data());
    }
    else
    {
        m_pFft->trvfFFT(m_Spectrum.data(), pfFrame);
    }
    trvfCompAbs(m_Spectrum.data(), m_Spectrum.data(), kFrameLength / 2);
    m_FilterBank.apply(m_Spectrum);
    const Vector<float>& bands = m_FilterBank.getResult();
    float* pfBands = const_cast<float*>(bands.data());
    if (iExponent != 0)
        trvfRealMulC_I(pfBands, std::ldexp(1.f, iExponent), m_iNumOfBins);

    float fFrameMax = 0.f, fFrameMin = 0.f;
    int iIndex = 0;
    trvfRealFindMax(pfBands, &fFrameMax, &iIndex, m_iNumOfBins);
    trvfRealFindMin(pfBands, &fFrameMin, &iIndex, m_iNumOfBins);
    if (fFrameMax > m_fMax)
        m_fMax = fFrameMax;
    if (m_fMin > fFrameMin || m_fMin < 0.f)
        m_fMin = fFrameMin;

    float* pfRow = m_Bands.get() + static_cast<size_t>(m_iNumOfFrames) * kNumOfBands;
    const bool bSilent = !(fRms > kSilenceThreshold);
    if (bSilent)
    {
        // Silent frames carry zeros, so the minimum (the network's -7) is 0.
        trvfSetZero(pfRow, kNumOfBands);
        m_fMin = 0.f;
        m_SilentFrames.push_back(m_iNumOfFrames);
    }
    else
    {
        std::memcpy(pfRow, pfBands, sizeof(float) * kNumOfBands);
        if (m_bEstimateTuning)
        {
            float fSum = 0.f;
            for (int b = 0; b < m_iNumOfBins; ++b)
                fSum += pfBands[b];
            if (fSum > 0.f)
            {
                // The whitening squares deviations; its result does not depend on the scale. The
                // bands are no longer needed as they are: the row holds them.
                if (fFrameMax > kLargeLevel)
                {
                    int iBandExponent = 0;
                    trvfRealMulC_I(pfBands, powerOfTwoBelow(fFrameMax, iBandExponent), m_iNumOfBins);
                }
                m_Whitening.process(m_WhitenedFrame, bands);
                trvfRealAdd_I(m_WhitenedSum.data(), m_WhitenedFrame.data(), m_iNumOfBins);
            }
        }
    }
    ++m_iNumOfFrames;
}

void ChromagramExtraction::finishProcess()
{
    if (m_bFinished)
        return;
    // Everything that can fail comes first, so that a retry after running out of memory finds
    // the input as it was.
    int iZeros = 0;
    const int iTail = convertedTail(iZeros);
    const int64_t iAvailable = static_cast<int64_t>(m_pBlockSource->GetSamplesBuffered()) + iTail;
    const int64_t iFullFrames = framesFromSamples(iAvailable, m_iHop);
    const int r = static_cast<int>(iAvailable - iFullFrames * m_iHop);
    const int m = static_cast<int>(std::floor(static_cast<float>(r - kFrameLength / 2) / static_cast<float>(m_iHop)) + 1.f);
    const int64_t iNewFrames = iFullFrames + 1 + std::max(m - 1, 0);
    ensureFrameCapacity(static_cast<int64_t>(m_iNumOfFrames) + iNewFrames);
    reserveSilentFrames(iNewFrames);

    if (iTail > 0)
    {
        // The converter's look-ahead, pushed out by zeros; outputs beyond the input are dropped.
        float* pfZeros = m_DownmixBuffer.data();
        trvfSetZero(pfZeros, iZeros);
        const int K = Resample(m_pResampler.get(), pfZeros, m_ResampledBuffer.data(), m_fSampleRate, kAnalysisRate, 1,
                               static_cast<unsigned int>(iZeros));
        const int iKept = std::max(0, std::min(K, iTail));
        m_iConvertedFrames += iKept;
        frameConverted(m_ResampledBuffer.data(), iKept);
    }

    float* pfFrame = m_FrameBuffer.data();
    const int iFlushed = m_pBlockSource->FlushBuffer(&pfFrame);
    trvfSetZero(pfFrame + iFlushed, kFrameLength - iFlushed);
    extractFilteredSpectrogram(pfFrame, kFrameLength);
    // Only a hop shorter than half a frame leaves further frames that reach into the held samples.
    for (int j = 1; j < m; ++j)
    {
        const int iKeep = iFlushed - m_iHop * j;
        std::memmove(pfFrame, pfFrame + m_iHop, sizeof(float) * static_cast<size_t>(iKeep));
        trvfSetZero(pfFrame + iKeep, kFrameLength - iKeep);
        extractFilteredSpectrogram(pfFrame, kFrameLength);
    }

    if (m_bEstimateTuning)
        computeTuningFrequency();
    standardizeModelInput();
    m_bFinished = true;
}

void ChromagramExtraction::computeTuningFrequency()
{
    const int N = m_iNumOfBins;
    // Divided by the band count, not the frame count: only the phase of the sum matters.
    trvfRealMulC_I(m_WhitenedSum.data(), 1.f / static_cast<float>(N), N);
    // A Hann taper, zero just outside both ends, keeps the band range's edges out of the phase.
    Vector<float>& weighted = m_WhitenedFrame;
    const float kTwoPi = 6.2831855f;
    for (int i = 0; i < N; ++i)
        weighted[i] = (1.f - std::cos(kTwoPi * static_cast<float>(i + 1) / static_cast<float>(N + 1))) * (0.5f * m_WhitenedSum[i]);
    m_fTuningFrequency = m_TuningEstimation.estimateTuningFrequency(weighted);
}

void ChromagramExtraction::standardizeModelInput()
{
    m_iNumOfNetworkFrames = m_iNumOfFrames;
    const size_t iCount = static_cast<size_t>(m_iNumOfFrames) * kNumOfBands;
    float* pfValues = m_Bands.get();
    if (m_fMax != m_fMin)
    {
        const float fMin = m_fMin;
        const float fRange = m_fMax - m_fMin;
        for (size_t i = 0; i < iCount; ++i)
            pfValues[i] = std::log10((pfValues[i] - fMin) / fRange * kStandardScale + kStandardOffset);
    }
    else
    {
        std::fill(pfValues, pfValues + iCount, kMinNetworkInput);
    }
}

bool ChromagramExtraction::setHopsizeInS(float fHopInS)
{
    const float fHop = std::round(fHopInS * kAnalysisRate);
    if (!(fHop >= 1.f && fHop <= static_cast<float>(kFrameLength)))
        return false;
    m_iHop = static_cast<int>(fHop);
    return true;
}

float ChromagramExtraction::getCurrentTimeStamp() const
{
    return static_cast<float>(static_cast<int64_t>(m_iHop) * m_iNumOfFrames) / kAnalysisRate;
}

bool ChromagramExtraction::isAcceptedTuningFrequency(float f)
{
    const double d = f;
    return d >= kMinTuning && d <= kMaxTuning;
}

bool ChromagramExtraction::setTuningFrequency(float f)
{
    if (!isAcceptedTuningFrequency(f))
        return false;
    m_fTuningFrequency = f;
    m_bEstimateTuning = false;
    return true;
}

const float* ChromagramExtraction::getNetworkInput() const
{
    return m_bFinished ? m_Bands.get() : nullptr;
}

const float* ChromagramExtraction::getFrameInput(int iFrame) const
{
    if (iFrame < 0 || iFrame >= m_iNumOfFrames)
        return nullptr;
    return m_Bands.get() + static_cast<size_t>(iFrame) * kNumOfBands;
}

int ChromagramExtraction::computeTuningShift(float fTuningFrequency)
{
    if (!(fTuningFrequency > 0.f) || !std::isfinite(fTuningFrequency))
        return 0;
    // Distance above the equal-tempered grid in semitones, folded into [-0.5, 0.5).
    const float d = std::fmod(std::log2(fTuningFrequency / kA0) * 12.f, 1.f);
    const float fOffset = d < 0.5f ? d : d - 1.f;
    int iBest = 0;
    float fBest = std::fabs(kShiftGridStart - fOffset);
    for (int i = 1; i < kShiftGridSize; ++i)
    {
        const float fDistance = std::fabs(kShiftGridStart + kShiftGridStep * static_cast<float>(i) - fOffset);
        if (fDistance < fBest)
        {
            fBest = fDistance;
            iBest = i;
        }
    }
    // The largest grid value not above the offset.
    if (kShiftGridStart + kShiftGridStep * static_cast<float>(iBest) > fOffset && iBest > 0)
        --iBest;
    const float g = kShiftGridStart + kShiftGridStep * static_cast<float>(iBest);
    return static_cast<int>(std::round(static_cast<float>(kBinsPerSemitone) * g));
}

void ChromagramExtraction::shiftBands(const float* pfIn, float* pfOut, int iNumOfBands, int iShift)
{
    const int iMove = std::min(std::abs(iShift), iNumOfBands);
    const int iKept = iNumOfBands - iMove;
    if (iShift > 0)
    {
        std::memmove(pfOut, pfIn + iMove, sizeof(float) * static_cast<size_t>(iKept));
        std::fill(pfOut + iKept, pfOut + iNumOfBands, kMinNetworkInput);
    }
    else
    {
        std::memmove(pfOut + iMove, pfIn, sizeof(float) * static_cast<size_t>(iKept));
        std::fill(pfOut, pfOut + iMove, kMinNetworkInput);
    }
}

bool ChromagramExtraction::copyShiftedNetworkInput(float* pfDest, size_t iDestSize) const
{
    const size_t iCount = static_cast<size_t>(m_iNumOfNetworkFrames) * kNumOfBands;
    if (!m_bFinished || !pfDest || iDestSize < iCount)
        return false;
    const int iShift = computeTuningShift(m_fTuningFrequency);
    const float* pfIn = m_Bands.get();
    for (int t = 0; t < m_iNumOfNetworkFrames; ++t)
        shiftBands(pfIn + static_cast<size_t>(t) * kNumOfBands, pfDest + static_cast<size_t>(t) * kNumOfBands, kNumOfBands, iShift);
    return true;
}

bool ChromagramExtraction::getStandardizedSpectrogram(CTimeSeries<float>& series) const
{
    if (!m_bFinished || series.getCapacity() != m_iNumOfNetworkFrames || series.getNumFrames() != 0 ||
        series.getNumColumns() != kNumOfBands)
        return false;
    for (int t = 0; t < m_iNumOfNetworkFrames; ++t)
        series.appendFrame(m_Bands.get() + static_cast<size_t>(t) * kNumOfBands,
                           static_cast<float>(static_cast<int64_t>(m_iHop) * t) / kAnalysisRate);
    return true;
}

bool ChromagramExtraction::setStandardizedSpectrogram(const CTimeSeries<float>& series)
{
    if (series.getNumColumns() != kNumOfBands)
        return false;
    const int T = series.getNumFrames();
    // Silent frames are not stored with the input; every one of them standardises to the
    // minimum in every band, so a row of nothing else is taken for one.
    std::vector<int> silentFrames;
    for (int t = 0; t < T; ++t)
    {
        const float* pfRow = series.getFrame(t);
        if (std::all_of(pfRow, pfRow + kNumOfBands, [](float x) { return x == kMinNetworkInput; }))
            silentFrames.push_back(t);
    }
    // The imported frames replace the analysed ones: nothing of the old matrix is kept.
    if (T > m_iFrameCapacity)
    {
        if (static_cast<int64_t>(T) * kNumOfBands > INT_MAX)
            throw std::bad_alloc();
        m_Bands.reset(new float[static_cast<size_t>(T) * kNumOfBands]);
        m_iFrameCapacity = T;
    }
    for (int t = 0; t < T; ++t)
        std::memcpy(m_Bands.get() + static_cast<size_t>(t) * kNumOfBands, series.getFrame(t), sizeof(float) * kNumOfBands);
    m_iNumOfFrames = T;
    m_iNumOfNetworkFrames = T;
    m_SilentFrames.swap(silentFrames);
    m_bFinished = true;
    return true;
}
