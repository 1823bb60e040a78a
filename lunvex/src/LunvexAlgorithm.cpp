#include "LunvexAlgorithm.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "BeatProbabilityCheck.h"
#include "BeatSpan.h"
#include "FeatureLoops.h"
#include "KnownStates.h"
#include "LunvexResources.h"
#include "TargetClones.h"
#include "tervan/WindowGenerator.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
// Before the declarations below and the FFT blocks, which need the separate spectrum layout of
// the platform set.
const trvVecLibStartupDispatch s_startupDispatch;

// 1 / ln 10 in single precision: log10(x) as ln(x) times this.
constexpr float kInverseLn10 = 0.4342945f;
// |X[k]| for k < numBins, read from an n-point spectrum in the separate layout [Re 0..n/2,
// Im 1..n/2-1]: calcAbs's values (the square root is correctly rounded at any width; with an
// imaginary part of 0, re re + 0 is re re), in a loop the vectoriser takes; built for AVX2 as
// well and picked by the CPU at load time.
TERVAN_CLONES_FOR_AVX2 void magnitudesOf(const float* spectrum, int n, float* out, int numBins)
{
    const int half = n / 2;
    const float* re = spectrum;
    const float* im = spectrum + half;  // im[k] is Im k for 0 < k < half
    const int inner = std::min(numBins, half);
    if (numBins > 0)
        out[0] = std::sqrt(re[0] * re[0]);
    for (int k = 1; k < inner; ++k)
        out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    if (numBins > half)
        out[half] = std::sqrt(re[half] * re[half]);
}

// |X[k]| as magnitudesOf gives them, but with the squares in double precision, which no float
// spectrum overflows. For the frames whose float squares do overflow: the magnitudes of a
// spectrum below 2^122 (samples below 2^110) fit a float again.
void magnitudesWithoutOverflowOf(const float* spectrum, int n, float* out, int numBins)
{
    const int half = n / 2;
    const float* re = spectrum;
    const float* im = spectrum + half;
    const auto magnitude = [](double r, double i) { return static_cast<float>(std::sqrt(r * r + i * i)); };
    const int inner = std::min(numBins, half);
    if (numBins > 0)
        out[0] = magnitude(re[0], 0.0);
    for (int k = 1; k < inner; ++k)
        out[k] = magnitude(re[k], im[k]);
    if (numBins > half)
        out[half] = magnitude(re[half], 0.0);
}

// The converter's half filter length in zero crossings: the features need no more.
constexpr int kInterpolatorLength = 3;
// Milliseconds per feature frame, the decoder's time step.
constexpr int kHopSizeInMs = 10;
// Seconds per frame: one unit in the last place above the float nearest to 0.01.
constexpr float kSecondsPerFrame = 0.010000001f;
// The decoder's tempo grid has at least min(tempo span in BPM, this many) tempi.
constexpr int kMaxNumTempi = 50;

// Tempi to ask of the state space's log-spaced grid. A beat lasts a whole number of frames in
// the bar-pointer model, and a grid that skips one (50 frames, 120 BPM, falls between 49 and 51
// with 50 tempi over 60 to 240 BPM) makes songs at that tempo decode at half or double it. So
// the grid is made fine enough that neighbouring tempi differ by less than a frame at the
// slowest tempo: every whole frame count of the range is then on it.
int numTempiFor(float minTempoInBPM, float maxTempoInBPM)
{
    const int atLeast = std::min(static_cast<int>(std::roundf(maxTempoInBPM - minTempoInBPM)), kMaxNumTempi);
    const double framesPerMinute = 60.0 / (kHopSizeInMs * 0.001);
    const double slowest = std::ceil(framesPerMinute / minTempoInBPM);
    const double fastest = std::floor(framesPerMinute / maxTempoInBPM);
    // Tempi below 6 BPM would make the grid huge: those ranges keep the plain count.
    if (!(fastest >= 1.0 && slowest > fastest && slowest <= 1000.0))
        return atLeast;
    const double steps = std::ceil(std::log(slowest / fastest) / std::log1p(1.0 / slowest));
    return std::max(atLeast, static_cast<int>(steps) + 1);
}
} // namespace

const Parameter<float> LunvexAlgorithm::PrepareParameters::sampleRate("sampleRate");
const Parameter<int> LunvexAlgorithm::PrepareParameters::maxBlockSize("maxBlockSize");
const OptionalParameter<float> LunvexAlgorithm::PrepareParameters::minTempoInBPM("minTempoInBPM", 60.f);
const OptionalParameter<float> LunvexAlgorithm::PrepareParameters::maxTempoInBPM("maxTempoInBPM", 240.f);
const OptionalParameter<std::vector<int> > LunvexAlgorithm::PrepareParameters::meters("meters", std::vector<int>{3, 4});
const OptionalParameter<float> LunvexAlgorithm::PrepareParameters::tempoTransitionLambda("tempoTransitionLambda", 180.f);
const OptionalParameter<float> LunvexAlgorithm::PrepareParameters::sameMeterTransitionProbability(
    "sameMeterTransitionProbability", 0.95f);
const OptionalParameter<float> LunvexAlgorithm::PrepareParameters::observationLambda("observationLambda", 40.f);

const Parameter<float> LunvexAlgorithm::ProcessParameters::minTempoInBPM("minTempoInBPM");
const Parameter<float> LunvexAlgorithm::ProcessParameters::maxTempoInBPM("maxTempoInBPM");
const Parameter<std::vector<int> > LunvexAlgorithm::ProcessParameters::meters("meters");
const Parameter<float> LunvexAlgorithm::ProcessParameters::tempoTransitionLambda("tempoTransitionLambda");
const Parameter<float> LunvexAlgorithm::ProcessParameters::sameMeterTransitionProbability("sameMeterTransitionProbability");
const Parameter<float> LunvexAlgorithm::ProcessParameters::observationLambda("observationLambda");

const Parameter<LunvexAlgorithm::DownbeatsAndBeats> LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS("downbeatsAndBeatsInS");

LunvexAlgorithm::LunvexAlgorithm(const std::string& id)
    : Algorithm("Lunvex", id),
      m_Resampler(""),
      m_Hopping(""),
      m_Ffts{{Fft(""), Fft(""), Fft("")}},
      m_Features(m_NumBands, m_DiffDistances),
      m_Network(nn::readModelFromString(
          std::string_view(Lunvex_resources::FdeepModel, static_cast<std::size_t>(Lunvex_resources::FdeepModel_size)),
          false, &NotLoggingLogger, 0.0001f)),
      m_Assembler(m_NumBands, m_DiffDistances),
      m_BeatProbabilities(nn::Shape{0, 0})
{
    // A network of another structure gets the frames whole after the last block.
    if (nn::SequenceStream::supports(m_Network) && m_Network.inputShape().back() == static_cast<size_t>(kNumFeatures))
        m_pStream = std::make_unique<nn::SequenceStream>(m_Network);

    registerSupportedPrepareParameter(PrepareParameters::sampleRate);
    registerSupportedPrepareParameter(PrepareParameters::maxBlockSize);
    registerSupportedPrepareParameter(PrepareParameters::minTempoInBPM);
    registerSupportedPrepareParameter(PrepareParameters::maxTempoInBPM);
    registerSupportedPrepareParameter(PrepareParameters::meters);
    registerSupportedPrepareParameter(PrepareParameters::tempoTransitionLambda);
    registerSupportedPrepareParameter(PrepareParameters::sameMeterTransitionProbability);
    registerSupportedPrepareParameter(PrepareParameters::observationLambda);

    registerSupportedProcessParameter(ProcessParameters::minTempoInBPM);
    registerSupportedProcessParameter(ProcessParameters::maxTempoInBPM);
    registerSupportedProcessParameter(ProcessParameters::meters);
    registerSupportedProcessParameter(ProcessParameters::tempoTransitionLambda);
    registerSupportedProcessParameter(ProcessParameters::sameMeterTransitionProbability);
    registerSupportedProcessParameter(ProcessParameters::observationLambda);

    registerChildAlgorithm(m_Resampler, PublishOptions::none(), -1);
    registerChildAlgorithm(m_Hopping, PublishOptions::none(), -1);
    for (Fft& fft : m_Ffts)
        registerChildAlgorithm(fft, PublishOptions::none(), -1);

    registerSupportedAuxOutput(AuxOutputs::downbeatsAndBeatsInS);
}

LunvexAlgorithm::~LunvexAlgorithm() = default;

Parameters LunvexAlgorithm::getResamplerParameters(const Parameters& parameters) const
{
    Parameters p;
    p.set(Resample::Resampler::PrepareParameters::inputSampleRate, parameters.get(PrepareParameters::sampleRate, this));
    p.set(Resample::Resampler::PrepareParameters::outputSampleRate, static_cast<float>(kAnalysisSampleRate));
    p.set(Resample::Resampler::PrepareParameters::useFixedInputBlockSize, true);
    p.set(Resample::Resampler::PrepareParameters::maxFixedBlockSize, parameters.get(PrepareParameters::maxBlockSize, this));
    p.set(Resample::Resampler::PrepareParameters::interpolatorLength, kInterpolatorLength);
    // The short filter's taps from precomputed phases: a 48 kHz file then costs little more
    // than one at 44.1 kHz, which is never converted.
    p.set(Resample::Resampler::PrepareParameters::usePhaseTable, true);
    return p;
}

Parameters LunvexAlgorithm::getHoppingParameters(const Parameters&) const
{
    Parameters p;
    p.set(Hopping::PrepareParameters::blockSize, kFrameSize);
    p.set(Hopping::PrepareParameters::hopSize, kHopSize);
    return p;
}

Parameters LunvexAlgorithm::getFftParameters(int resolution) const
{
    Parameters p;
    p.set(Fft::PrepareParameters::blockSize, m_FrameSizes[static_cast<size_t>(resolution)]);
    p.set(Fft::PrepareParameters::analysisWindow, &WindowGenerator::hann);
    return p;
}

Result LunvexAlgorithm::canPrepareChildAlgorithm(const Parameters& parameters, const AlgorithmBase* child) const
{
    for (const Fft& fft : m_Ffts)
        if (child == &fft)
            return Result(true);
    const bool bResampler = child == &m_Resampler;
    if (bResampler || child == &m_Hopping)
    {
        // The children's parameters derive from the block's own, whose check reports them.
        if (!onCanPrepare(parameters))
            return Result(true);
        return child->canPrepare(bResampler ? getResamplerParameters(parameters) : getHoppingParameters(parameters));
    }
    return Algorithm::canPrepareChildAlgorithm(parameters, child);
}

void LunvexAlgorithm::prepareChildAlgorithm(const Parameters& parameters, AlgorithmBase* child)
{
    for (int r = 0; r < kNumResolutions; ++r)
        if (child == &m_Ffts[static_cast<size_t>(r)])
            return child->prepare(getFftParameters(r), true);
    if (child == &m_Resampler)
        return child->prepare(getResamplerParameters(parameters), true);
    if (child == &m_Hopping)
        return child->prepare(getHoppingParameters(parameters), true);
    Algorithm::prepareChildAlgorithm(parameters, child);
}

void LunvexAlgorithm::onPrepare(const Parameters& parameters)
{
    m_Resampler.getMaxOutputRequirements().initializeInstance(m_ResampledBlock);
    // Decided at every preparation, so that a block prepared again at another rate converts.
    m_bUseResampler = parameters.get(PrepareParameters::sampleRate, this) != static_cast<float>(kAnalysisSampleRate);

    const Parameters& hopping = m_Hopping.getCurrentPrepareParameters();
    const int blockSize = hopping.get(Hopping::PrepareParameters::blockSize, &m_Hopping);
    const int hopSize = hopping.get(Hopping::PrepareParameters::hopSize, &m_Hopping);
    m_iHalfFrameSize = blockSize / 2;
    m_iNumFramesToSkip = m_iHalfFrameSize / hopSize;
    // Zeros in front of the signal so that the first frame that is kept is centred on its first
    // sample: (4 + 1) x 441 - 2048 = 157.
    const int64_t bufferLength = static_cast<int64_t>(hopSize) + m_ResampledBlock.size() - 1;
    if (bufferLength > INT_MAX)
        throw std::bad_alloc();
    m_BlockSizeAdapter.initialize(static_cast<int>(bufferLength), 1, initialLatency());

    m_HopBuffer.reallocate(hopSize);
    const int numBins = *std::max_element(m_FrameSizes.begin(), m_FrameSizes.end()) / 2 + 1;
    initFilterbanks();
    int reach = numBins;
    for (const LunvexFilterBank& bank : m_BandSums)
        reach = std::max(reach, bank.reach());
    m_Magnitudes.reallocate(reach);

    m_fMinTempoInBPM = parameters.get(PrepareParameters::minTempoInBPM, this);
    m_fMaxTempoInBPM = parameters.get(PrepareParameters::maxTempoInBPM, this);
    m_Meters = parameters.get(PrepareParameters::meters, this);
    m_fSameMeterTransitionProbability = parameters.get(PrepareParameters::sameMeterTransitionProbability, this);
    m_fTempoTransitionLambda = parameters.get(PrepareParameters::tempoTransitionLambda, this);
    m_fObservationLambda = parameters.get(PrepareParameters::observationLambda, this);
    initHMM();
    m_bHMMOutdated = false;
}

int LunvexAlgorithm::initialLatency() const
{
    return (m_iNumFramesToSkip + 1) * kHopSize - m_iHalfFrameSize;
}

void LunvexAlgorithm::initFilterbanks()
{
    // The table's own layout is read directly; anything else goes through the JSON parser,
    // which also names a bin out of range.
    FilterBankTable fast;
    if (readFilterBankTable(std::string_view(Lunvex_resources::FilterBanks), fast) && filterBanksFit(fast))
    {
        for (int r = 0; r < kNumResolutions; ++r)
        {
            const size_t ur = static_cast<size_t>(r);
            for (int b = 0; b < m_NumBands[ur]; ++b)
            {
                const std::vector<std::pair<int, float>>& weights = fast[ur][static_cast<size_t>(b)];
                Eigen::SparseVector<float>& band = m_FilterBanks[ur][static_cast<size_t>(b)];
                band.resize(m_FrameSizes[ur] / 2 + 1);
                band.setZero();
                band.reserve(static_cast<Eigen::Index>(weights.size()));
                for (const auto& entry : weights)
                    band.coeffRef(entry.first) = entry.second;
            }
            m_BandSums[ur] = LunvexFilterBank(m_FilterBanks[ur].data(), m_NumBands[ur]);
        }
        return;
    }

    const nlohmann::json table = nlohmann::json::parse(Lunvex_resources::FilterBanks);
    for (int r = 0; r < kNumResolutions; ++r)
    {
        const size_t ur = static_cast<size_t>(r);
        const int numBins = m_FrameSizes[ur] / 2 + 1;
        const nlohmann::json& bank = table.at(std::to_string(r));
        for (int b = 0; b < m_NumBands[ur]; ++b)
        {
            Eigen::SparseVector<float>& band = m_FilterBanks[ur][static_cast<size_t>(b)];
            band.resize(numBins);
            band.setZero();
            for (const auto& entry : bank.at(std::to_string(b)).items())
            {
                const int bin = std::stoi(entry.key());
                if (bin < 0 || bin >= numBins)
                    throw std::out_of_range("filter bank bin " + entry.key());
                band.coeffRef(bin) = entry.value().get<float>();
            }
        }
        m_BandSums[ur] = LunvexFilterBank(m_FilterBanks[ur].data(), m_NumBands[ur]);
    }
}

bool LunvexAlgorithm::filterBanksFit(const FilterBankTable& table) const
{
    if (table.size() < static_cast<size_t>(kNumResolutions))
        return false;
    for (int r = 0; r < kNumResolutions; ++r)
    {
        const size_t ur = static_cast<size_t>(r);
        if (table[ur].size() < static_cast<size_t>(m_NumBands[ur]))
            return false;
        for (int b = 0; b < m_NumBands[ur]; ++b)
        {
            const std::vector<std::pair<int, float>>& weights = table[ur][static_cast<size_t>(b)];
            // Bins ascend: the last is the largest.
            if (!weights.empty() && weights.back().first >= m_FrameSizes[ur] / 2 + 1)
                return false;
        }
    }
    return true;
}

void LunvexAlgorithm::initHMM()
{
    const int numTempi = numTempiFor(m_fMinTempoInBPM, m_fMaxTempoInBPM);
    // Built whole before anything is replaced: a refused configuration keeps the last decoder.
    auto space = std::make_unique<LunvexStateSpace>(kHopSizeInMs, m_fMinTempoInBPM, m_fMaxTempoInBPM, numTempi, m_Meters, true);
    auto transitions = std::make_unique<MeterTransitionModel>(*space, m_fTempoTransitionLambda, m_fSameMeterTransitionProbability);
    auto observations = std::make_unique<DownbeatObservationModel>(*space, m_fObservationLambda);
    auto hmm = std::make_unique<HiddenMarkovModel>(*transitions, *observations);
    m_pHMM = std::move(hmm);
    m_pObservationModel = std::move(observations);
    m_pTransitionModel = std::move(transitions);
    m_pStateSpace = std::move(space);
}

void LunvexAlgorithm::onProcess(const Vector<float>& input, NoInputOrOutput_t&)
{
    if (!processWasCalledAtLeastOnce())
    {
        m_iSkipCounter = m_iNumFramesToSkip;
        m_bStreaming = m_pStream && !m_bKeepFeatureFrames && m_DiagnosticFolder.empty();
    }
    if (m_bStreamFinished)
        throw AlgorithmExceptions::CannotProcess(this, "the frames went through the network; reset first");
    if (input.size() < 1)
        return;
    if (m_bUseResampler)
    {
        const Result accepted = m_Resampler.setProcessParameterInternal(
            Resample::Resampler::ProcessParameters::fixedBlockSize, any(input.size()));
        if (!accepted)
            throw AlgorithmExceptions::CannotProcess(this, accepted.getAggregatedErrors());
        Vector<float>::Section resampled(m_ResampledBlock, 0, m_Resampler.getOutputRequirements().getNumElements());
        m_Resampler.process(input, resampled);
        m_BlockSizeAdapter.putBlock(resampled);
    }
    else
        m_BlockSizeAdapter.putBlock(input);

    while (m_BlockSizeAdapter.canGetBlock(m_HopBuffer.size()))
    {
        m_BlockSizeAdapter.getBlock(m_HopBuffer);
        // The newest 4096 samples, the newest last, read where the hopping block keeps them.
        Vector<float>::Section frame = m_Hopping.processInPlace(m_HopBuffer);
        if (m_iSkipCounter >= 1)
            --m_iSkipCounter;
        else
            computeFeatureFrame(frame);
    }
}

void LunvexAlgorithm::computeFeatureFrame(Vector<float>::Section frame)
{
    float logBands[LunvexFeatureStore::kNumLogBands];
    float* out = logBands;
    for (int r = 0; r < kNumResolutions; ++r)
    {
        const size_t ur = static_cast<size_t>(r);
        const int n = m_FrameSizes[ur];
        const int numBins = n / 2 + 1;
        // All three excerpts are centred on the same sample of the frame.
        const Vector<float>::Section excerpt(frame.data() + (m_iHalfFrameSize - n / 2), n);
        const float* spectrum = m_Ffts[ur].processInPlace(excerpt);
        // Only the bins the bank reads; the ones beyond the spectrum stay 0.
        const int numRead = std::min(numBins, m_BandSums[ur].reach());
        magnitudesOf(spectrum, n, m_Magnitudes.data(), numRead);
        m_BandSums[ur].apply(m_Magnitudes.data(), out);
        const int nb = m_NumBands[ur];
        // Huge samples (from about 1e18 on) overflow the squares of the float magnitudes, and a
        // band reading an infinite bin is not finite: such a frame is analysed at its own scale.
        if (!featureLoops::allFinite(out, nb))
        {
            magnitudesWithoutOverflowOf(spectrum, n, m_Magnitudes.data(), numRead);
            m_BandSums[ur].apply(m_Magnitudes.data(), out);
        }

        // log10(1 + band sum) as ln, then times 1 / ln 10; the sums are not negative, so the
        // logarithm sees values >= 1 (smaller ones would read as 1).
        for (int b = 0; b < nb; ++b)
        {
            const float v = out[b] + 1.0f;
            out[b] = std::log(1.0f > v ? 1.0f : v) * kInverseLn10;
        }
        out += nb;
    }
    if (m_bStreaming)
    {
        m_Assembler.nextFrame(logBands, m_WholeFrame.data());
        m_pStream->append(m_WholeFrame.data());
    }
    else
        m_Features.appendFrame(logBands);
}

AlgorithmBase::SetProcessParameterResult LunvexAlgorithm::onSetProcessParameter(const std::string& key, const any& value)
{
    const auto store = [&](const auto& parameter, auto& member) {
        typedef typename std::decay_t<decltype(parameter)>::ValueType T;
        const T* pValue = value.template getIf<T>();
        if (!pValue)
            return SetProcessParameterResult::wasConsumed(
                Result(false, "process parameterValue '" + parameter.getName() + "' has no value or is of the wrong type"), true);
        member = *pValue;
        m_bHMMOutdated = true;
        return SetProcessParameterResult::wasConsumed(Result(true), true);
    };
    if (key == ProcessParameters::minTempoInBPM.getName())
        return store(ProcessParameters::minTempoInBPM, m_fMinTempoInBPM);
    if (key == ProcessParameters::maxTempoInBPM.getName())
        return store(ProcessParameters::maxTempoInBPM, m_fMaxTempoInBPM);
    if (key == ProcessParameters::tempoTransitionLambda.getName())
        return store(ProcessParameters::tempoTransitionLambda, m_fTempoTransitionLambda);
    if (key == ProcessParameters::sameMeterTransitionProbability.getName())
        return store(ProcessParameters::sameMeterTransitionProbability, m_fSameMeterTransitionProbability);
    if (key == ProcessParameters::observationLambda.getName())
        return store(ProcessParameters::observationLambda, m_fObservationLambda);
    if (key == ProcessParameters::meters.getName())
        return store(ProcessParameters::meters, m_Meters);
    return SetProcessParameterResult::wasNotConsumed(true);
}

void LunvexAlgorithm::onReset()
{
    // The framework has reset the children already. The adapter starts again with its leading
    // zeros, so that a reset block gives the frames of a fresh one.
    m_BlockSizeAdapter.reset(initialLatency());
    m_iSkipCounter = m_iNumFramesToSkip;
    m_bBeatProbabilitiesComputed = false;
    setProcessWasCalledAtLeastOnce(false);
    clearFrames();
}

void LunvexAlgorithm::clearFrames()
{
    m_Features.clear();
    if (m_pStream)
        m_pStream->clear();
    m_Assembler.clear();
    m_bStreaming = false;
    m_bStreamFinished = false;
}

void LunvexAlgorithm::onReleaseResources()
{
    m_BlockSizeAdapter.deinitialize();
    m_HopBuffer.reallocate(0);
    m_Magnitudes.reallocate(0);
    clearFrames();
    m_BeatTimes.clear();
    m_DownbeatTimes.clear();
}

int LunvexAlgorithm::numFlushSamples(float sampleRate, int numBufferedSamples, int halfFrameSize)
{
    const float ratio = sampleRate / static_cast<float>(kAnalysisSampleRate);
    return static_cast<int>(std::roundf(ratio * static_cast<float>(numBufferedSamples + halfFrameSize)));
}

void LunvexAlgorithm::zeroPadSpectrogramEndings()
{
    const Parameters& parameters = getCurrentPrepareParameters();
    const int maxBlockSize = std::max(parameters.get(PrepareParameters::maxBlockSize, this), 1);
    int count = numFlushSamples(parameters.get(PrepareParameters::sampleRate, this),
                                m_BlockSizeAdapter.getNumOfBufferedSamples(), m_iHalfFrameSize);
    Vector<float> zeros(std::min(count, maxBlockSize));
    NoInputOrOutput_t none;
    while (count > 0)
    {
        const int n = std::min(count, maxBlockSize);
        process(Vector<float>::Section(zeros, 0, n), none);
        count -= n;
    }
}

void LunvexAlgorithm::computeBeatProbabilities()
{
    onComputeBeatProbabilities();
}

void LunvexAlgorithm::onComputeBeatProbabilities()
{
    if (m_bStreamFinished)
        return;
    zeroPadSpectrogramEndings();
    if (m_bStreaming)
    {
        // Set first: should the prediction fail, the frames are gone all the same.
        m_bStreamFinished = true;
        setNetworkOutput(m_pStream->finish());
        return;
    }
    const size_t numFrames = m_Features.numFrames();
    // The network reads the frames from the store a block at a time: no copy of all of them.
    nn::Tensor probabilities = m_Network.predictRows(
        nn::Shape{numFrames, static_cast<size_t>(kNumFeatures)},
        [this](size_t first, size_t count, float* out) { m_Features.copyFrames(first, count, out); });
    setNetworkOutput(std::move(probabilities));
}

void LunvexAlgorithm::setNetworkOutput(nn::Tensor probabilities)
{
    // Features beyond anything the network was trained on could still drive it out of range;
    // such output would be decoded into nothing and exported as a chunk that no import takes.
    if (probabilities.shape().rank() == 2 && probabilities.shape()[1] == BeatProbabilityCheck::kNumColumns
        && !BeatProbabilityCheck::areValid(probabilities.data(), probabilities.shape()[0]))
        throw std::runtime_error("the beat network gave no probabilities");
    setProbabilitiesChecked(std::move(probabilities));
    m_bBeatProbabilitiesComputed = true;
}

void LunvexAlgorithm::setProbabilitiesChecked(nn::Tensor probabilities)
{
    const nn::Shape& shape = probabilities.shape();
    if (shape.rank() != 2 || shape[1] != static_cast<size_t>(DownbeatObservationModel::kNumClasses))
        throw std::invalid_argument("beat probabilities of shape " + shape.toString() + ", not (frames, 3)");
    m_BeatProbabilities = std::move(probabilities);
}

void LunvexAlgorithm::setBeatProbabilities(nn::Tensor probabilities)
{
    setProbabilitiesChecked(std::move(probabilities));
    setProcessWasCalledAtLeastOnce(true);
    m_bBeatProbabilitiesComputed = true;
}

size_t LunvexAlgorithm::getCurrentNumFrames() const
{
    if (!processWasCalledAtLeastOnce())
        return 0;
    if (!m_bBeatProbabilitiesComputed)
        return numFramesSoFar();
    return m_BeatProbabilities.shape()[0];
}

float LunvexAlgorithm::getCurrentAudioLengthInS() const
{
    return static_cast<float>(m_BeatProbabilities.shape()[0]) * kSecondsPerFrame;
}

const LunvexFeatureStore& LunvexAlgorithm::features() const
{
    if (m_bStreaming)
        throw std::logic_error("the feature frames went into the network and were not kept; "
                               "ask for them (setKeepFeatureFrames) before the first block");
    return m_Features;
}

std::vector<float> LunvexAlgorithm::getRawFeatureValues() const
{
    return features().toVector();
}

void LunvexAlgorithm::setRawFeatureValues(const std::vector<float>& values)
{
    reset();
    setProcessWasCalledAtLeastOnce(true);
    m_iSkipCounter = 0;
    m_Features.assignWholeFrames(values.data(), values.size() / static_cast<size_t>(kNumFeatures));
}

any LunvexAlgorithm::onComputeAuxOutput(const std::string& name)
{
    if (name != AuxOutputs::downbeatsAndBeatsInS.getName())
        return any();
    if (m_bHMMOutdated)
    {
        initHMM();
        m_bHMMOutdated = false;
    }
    if (!m_KnownDownbeats.empty())
    {
        KnownStates knownStates(m_KnownDownbeats, *m_pStateSpace, m_BeatProbabilities);
        m_pHMM->viterbi(m_BeatProbabilities, m_StatePath, knownStates);
    }
    else
        m_pHMM->viterbi(m_BeatProbabilities, m_StatePath);
    m_DownbeatTimes = m_pStateSpace->stateSequenceToDownbeatsInS(m_StatePath);
    m_BeatTimes = m_pStateSpace->stateSequenceToBeatsInS(m_StatePath);
    dropBeatsOutsideTheMusic();
    if (!m_DiagnosticFolder.empty())
        saveIntermediateAndFinalResultsToFiles();
    return any(DownbeatsAndBeats(m_DownbeatTimes, m_BeatTimes));
}

void LunvexAlgorithm::dropBeatsOutsideTheMusic()
{
    if (m_BeatProbabilities.shape().rank() != 2)
        return;
    const float* probabilities = m_BeatProbabilities.data();
    const size_t frames = m_BeatProbabilities.shape()[0];
    const size_t columns = m_BeatProbabilities.shape()[1];
    // Without a beat the network hears there is no music to keep beats of, only the span of the
    // known downbeats, if any.
    float fromInS = std::numeric_limits<float>::infinity();
    float toInS = -std::numeric_limits<float>::infinity();
    size_t first = 0, last = 0;
    if (BeatSpan::hearsBeats(probabilities, frames, columns)
        && BeatSpan::findFirstHeardFrame(probabilities, frames, columns, first)
        && BeatSpan::findLastHeardFrame(probabilities, frames, columns, last))
    {
        fromInS = m_pStateSpace->frameTimeInS(first);
        toInS = m_pStateSpace->frameTimeInS(last);
    }
    // A downbeat the caller asked for is never dropped.
    for (const Lunvex::KnownDownbeat& known : m_KnownDownbeats)
    {
        fromInS = std::min(fromInS, known.timeInS);
        toInS = std::max(toInS, known.timeInS);
    }
    if (!(fromInS <= toInS))
    {
        m_BeatTimes.clear();
        m_DownbeatTimes.clear();
        return;
    }
    BeatSpan::dropLeadingBeats(m_BeatTimes, m_DownbeatTimes, fromInS);
    BeatSpan::dropTrailingBeats(m_BeatTimes, m_DownbeatTimes, toInS);
}

namespace
{
// A matrix of rows x columns floats as text: its shape, then one row per line.
void writeMatrix(std::ostream& out, size_t rows, size_t columns, const std::function<const float*(size_t)>& row)
{
    out << "(" << rows << ", " << columns << ")\n";
    for (size_t r = 0; r < rows; ++r)
    {
        const float* values = row(r);
        for (size_t c = 0; c < columns; ++c)
            out << (c ? " " : "") << values[c];
        out << "\n";
    }
}
} // namespace

bool LunvexAlgorithm::saveIntermediateAndFinalResultsToFiles() const
{
    if (m_DiagnosticFolder.empty())
        return false;
    const std::string folder = m_DiagnosticFolder + "/";
    bool bFeatures = true;
    if (!m_bStreaming)  // else they are gone
    {
        std::ofstream features(folder + "feature_cpp.txt");
        std::vector<float> frame(static_cast<size_t>(kNumFeatures));
        writeMatrix(features, m_Features.numFrames(), frame.size(), [&](size_t t) {
            m_Features.copyFrames(t, 1, frame.data());
            return frame.data();
        });
        bFeatures = static_cast<bool>(features);
    }
    std::ofstream prediction(folder + "prediction_cpp.txt");
    const size_t columns = m_BeatProbabilities.shape().rank() == 2 ? m_BeatProbabilities.shape()[1] : 0;
    writeMatrix(prediction, m_BeatProbabilities.shape().rank() == 2 ? m_BeatProbabilities.shape()[0] : 0, columns,
                [&](size_t t) { return m_BeatProbabilities.data() + t * columns; });
    std::ofstream beats(folder + "beats_cpp.txt");
    for (float t : m_BeatTimes)
        beats << t << "\n";
    std::ofstream downbeats(folder + "downbeats_cpp.txt");
    for (float t : m_DownbeatTimes)
        downbeats << t << "\n";
    std::ofstream states(folder + "statesequence_cpp.txt");
    for (int s : m_StatePath)
        states << s << " " << m_pStateSpace->state(s).getHumanReadableRepresentation() << "\n";
    const bool bWritten = bFeatures && prediction && beats && downbeats && states;
    if (bWritten)
        std::cout << "\n\n[LunvexAlgorithm::saveIntermediateAndFinalResultsToFiles] Written intermediate results to '"
                  << folder << "'";
    return bWritten;
}
} // namespace tervan
