/*
 * Wraps LunvexAlgorithm behind error codes. preProcess mixes each block to mono, scales down very
 * loud input and feeds it to the algorithm; finishPreProcessing runs the network once; process
 * decodes beats and downbeats, cut to the recording's length, which getBeatResult and
 * getOverallTempo then read. Known downbeats and tracking or decoder parameters are checked here
 * before they reach the algorithm. reset clears the algorithm, the results, the gain, the sample
 * count and the length, but not the stored known downbeats.
 */
#include "LunvexImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "BeatNumbering.h"
#include "BeatSpan.h"
#include "FeatureLoops.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr float kLowestTempoInBPM = 50.f;
constexpr float kHighestTempoInBPM = 250.f;
constexpr int kFewestBeatsPerBar = 1;
constexpr int kMostBeatsPerBar = 10;

bool isMeter(int meter)
{
    return meter >= kFewestBeatsPerBar && meter <= kMostBeatsPerBar;
}

// The channels' mean into x: per sample 0 + the first channel, + each further one in order, times
// 1 / channels, as passes of the vector functions form it, but for one or two channels (nearly
// every block) in a single vectorised pass.
void mixDown(const float* const* data, int numChannels, int n, float* x)
{
    // Computed in double and rounded once to float: three channels give the float nearest 1/3.
    const float scale = static_cast<float>(1.0 / static_cast<double>(numChannels));
    if (numChannels == 1)
        return featureLoops::mixMono(data[0], scale, n, x);
    if (numChannels == 2)
        return featureLoops::mixStereo(data[0], data[1], scale, n, x);
    // With more than two channels, x starts at 0, each channel is added in order, the sum is
    // scaled, and then each sample passes through finiteOrSilence.
    trvfSetZero(x, n);
    for (int c = 0; c < numChannels; ++c)
        trvfRealAdd_I(x, const_cast<float*>(data[c]), n);
    trvfRealMulC_I(x, scale, n);
    for (int i = 0; i < n; ++i)
        x[i] = featureLoops::finiteOrSilence(x[i]);
}
} // namespace

Lunvex::LunvexImpl::LunvexImpl(float sampleRate, int numChannels, int maxBlockSize, float minTempoInBPM,
                               float maxTempoInBPM, const std::vector<int>& meters)
    : m_fSampleRate(sampleRate), m_iNumChannels(numChannels), m_iMaxBlockSize(maxBlockSize), m_Algorithm("")
{
    trvVecLibDispatcher(kCPUExtensionBest);
    // Sized for the largest block preProcess accepts, so no block needs more.
    m_MonoBuffer.reallocate(maxBlockSize);
    Parameters parameters;
    parameters.set(LunvexAlgorithm::PrepareParameters::sampleRate, sampleRate);
    parameters.set(LunvexAlgorithm::PrepareParameters::maxBlockSize, maxBlockSize);
    parameters.set(LunvexAlgorithm::PrepareParameters::minTempoInBPM, minTempoInBPM);
    parameters.set(LunvexAlgorithm::PrepareParameters::maxTempoInBPM, maxTempoInBPM);
    parameters.set(LunvexAlgorithm::PrepareParameters::meters, meters);
    m_Algorithm.prepare(parameters, true);
}

Lunvex::LunvexImpl::~LunvexImpl()
{
    m_Algorithm.releaseResources();
}

Lunvex::ErrorCode Lunvex::LunvexImpl::preProcess(const float* const* data, int numFrames)
{
    // The pointer array, the block size (1 to m_iMaxBlockSize) and each channel pointer are
    // checked before any work is done.
    if (!data || numFrames < 1 || numFrames > m_iMaxBlockSize)
        return kInvalidArgument;
    for (int c = 0; c < m_iNumChannels; ++c)
        if (!data[c])
            return kInvalidArgument;
    // The network output covers the audio so far; later blocks would have no part in it.
    if (m_Algorithm.beatProbabilitiesComputed())
        return kNotPreProcessed;
    try
    {
        // A view of the first numFrames samples of the mono buffer.
        Vector<float>::Section mono(m_MonoBuffer, 0, numFrames);
        mixDown(data, m_iNumChannels, numFrames, mono.data());
        bringDownHugeLevels(mono.data(), numFrames);
        NoInputOrOutput_t none;
        m_Algorithm.process(mono, none);
        // Counted only after the algorithm took the block, so a block that throws adds no samples.
        m_iNumSamples += static_cast<uint64_t>(numFrames);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (...)
    {
        return kUnknownError;
    }
    return kNoError;
}

void Lunvex::LunvexImpl::bringDownHugeLevels(float* x, int n)
{
    // The largest magnitude through the bit patterns, which order as the values do once the sign
    // is off (the down-mix left no NaN).
    const uint32_t peakBits = featureLoops::peakMagnitudeBits(x, n);
    float peak = 0.f;
    std::memcpy(&peak, &peakBits, sizeof(peak));
    // For example, peak 3000 is 0.732 x 2^12, so frexp gives exponent 12, the gain becomes 2^-12
    // and the peak about 0.73. The gain then stays for later blocks until reset and is recomputed
    // only when a scaled peak again exceeds kLoudestPlainPeak.
    if (peak * m_fLevelGain > kLoudestPlainPeak)
    {
        int exponent = 0;
        std::frexp(peak, &exponent);
        m_fLevelGain = std::ldexp(1.f, -exponent);  // the peak into [0.5, 1)
    }
    if (m_fLevelGain != 1.f)
        trvfRealMulC_I(x, m_fLevelGain, n);
}

Lunvex::ErrorCode Lunvex::LunvexImpl::finishPreProcessing()
{
    if (!m_Algorithm.processWasCalledAtLeastOnce())
        return kNoAudio;
    // Once there, the network output stays (a restored chunk included) until reset.
    if (!m_Algorithm.beatProbabilitiesComputed())
    {
        m_Algorithm.computeBeatProbabilities();
        // For example, 441000 samples at 44100 Hz give 10 s; this is set only on the call that
        // computes the probabilities.
        m_dRecordingLengthInS = static_cast<double>(m_iNumSamples) / static_cast<double>(m_fSampleRate);
    }
    // The frames went into the network, which gave nothing usable: there is nothing to decode
    // or export until reset.
    if (!m_Algorithm.beatProbabilitiesComputed())
        return kUnknownError;
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::process()
{
    if (!m_Algorithm.beatProbabilitiesComputed())
        return kNotPreProcessed;
    // A failed decoding leaves no result rather than an empty or stale one.
    m_bResultAvailable = false;
    m_DownbeatTimes.clear();
    m_BeatTimes.clear();
    LunvexAlgorithm::DownbeatsAndBeats result = m_Algorithm.computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    m_DownbeatTimes = std::move(result.first);
    m_BeatTimes = std::move(result.second);
    // A negative length (reset sets -1) means none was recorded, and the decoded times stay as
    // they are.
    if (m_dRecordingLengthInS >= 0.0)
    {
        BeatSpan::limitToLength(m_DownbeatTimes, m_dRecordingLengthInS);
        BeatSpan::limitToLength(m_BeatTimes, m_dRecordingLengthInS);
    }
    m_bResultAvailable = true;
    return kNoError;
}

bool Lunvex::LunvexImpl::isDownbeat(float timeInS) const
{
    // A linear search: true when any downbeat lies within BeatNumbering::kSameTimeInS of timeInS,
    // limit included.
    for (float d : m_DownbeatTimes)
        if (std::fabs(d - timeInS) <= BeatNumbering::kSameTimeInS)
            return true;
    return false;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::getBeatResult(std::vector<Beat>& beats) const
{
    if (!m_bResultAvailable)
        return kNoResult;
    // A decoding that found no beats is a result, but there is nothing to number.
    if (m_BeatTimes.empty())
        return kNoBeats;
    beats = BeatNumbering::numberBeats(m_BeatTimes, m_DownbeatTimes);
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::getOverallTempo(float& tempoInBPM) const
{
    if (!m_bResultAvailable)
        return kNoResult;
    // One beat spans no time: there is no tempo to give.
    if (m_BeatTimes.size() < 2)
        return kNoBeats;
    const float n = static_cast<float>(m_BeatTimes.size());
    const float first = m_BeatTimes.front();
    const float last = m_BeatTimes.back();
    const float length = m_Algorithm.getCurrentAudioLengthInS();
    // The denominator reduces algebraically to last - first in minutes: 5 beats from 1 s to 3 s
    // give 4 / (2 / 60) = 120 BPM.
    tempoInBPM = (n - 1.f) / ((length - ((length - last) + first)) / 60.f);
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::checkKnownDownbeatsFit(const std::vector<KnownDownbeat>& knownDownbeats,
                                                             float minTempoInBPM, float maxTempoInBPM,
                                                             const std::vector<int>& meters)
{
    // The first entry that fails decides the code, with the tempo checked before the meter.
    for (const KnownDownbeat& k : knownDownbeats)
    {
        if (!std::isfinite(k.tempoInBPM) || k.tempoInBPM < minTempoInBPM || k.tempoInBPM > maxTempoInBPM)
            return kInvalidTempo;
        if (std::find(meters.begin(), meters.end(), k.numBeatsPerBar) == meters.end())
            return kInvalidMeter;
    }
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::setKnownDownbeats(const std::vector<KnownDownbeat>& knownDownbeats)
{
    if (!m_Algorithm.beatProbabilitiesComputed())
        return kNotPreProcessed;
    const std::vector<int> meters = m_Algorithm.getMeters();
    const float minTempo = m_Algorithm.getMinTempoInBPM();
    const float maxTempo = m_Algorithm.getMaxTempoInBPM();
    const float length = m_Algorithm.getCurrentAudioLengthInS();
    // -1 lets the first downbeat pass both order checks.
    float previousTime = -1.f;
    float previousBarLength = -1.f;
    for (const KnownDownbeat& k : knownDownbeats)
    {
        // Written so that a time that is not a number fails too.
        if (k.timeInS < 0.f || !(length > k.timeInS))
            return kKnownDownbeatOutOfRange;
        // Each entry is checked alone against the algorithm's current tempo range and meters.
        if (const ErrorCode fit = checkKnownDownbeatsFit({k}, minTempo, maxTempo, meters))
            return fit;
        if (!std::isfinite(k.tempoToleranceInBPM) || k.tempoToleranceInBPM < 0.f)
            return kInvalidArgument;
        if (previousTime > k.timeInS)
            return kKnownDownbeatsNotAscending;
        // The next downbeat may not come before a whole bar of the previous one: at 10 s with 4
        // beats at 120 BPM the bar lasts 2 s, so 11.5 s fails and 12 s passes; equal times fail
        // here too.
        if (previousBarLength > k.timeInS - previousTime)
            return kKnownDownbeatsTooClose;
        previousBarLength = static_cast<float>(k.numBeatsPerBar) * 60.f / k.tempoInBPM;
        previousTime = k.timeInS;
    }
    // Reached only when every entry passed, so a rejected list changes neither the algorithm nor
    // m_KnownDownbeats.
    m_Algorithm.setKnownDownbeats(knownDownbeats);
    m_KnownDownbeats = knownDownbeats;
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::clearKnownDownbeats()
{
    m_Algorithm.clearKnownDownbeats();
    m_KnownDownbeats.clear();
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::setBeatTrackingParameters(float minTempoInBPM, float maxTempoInBPM,
                                                                const std::vector<int>& meters)
{
    // Accepts 50 <= min < max <= 250; NaN or infinity fails isfinite first.
    if (!std::isfinite(minTempoInBPM) || !std::isfinite(maxTempoInBPM) || minTempoInBPM < kLowestTempoInBPM ||
        minTempoInBPM >= maxTempoInBPM || maxTempoInBPM > kHighestTempoInBPM)
        return kInvalidTempo;
    // Without a meter the decoder has no states.
    if (meters.empty() || !std::all_of(meters.begin(), meters.end(), isMeter))
        return kInvalidMeter;
    // The known downbeats must still lie within the new tempo range and meters.
    if (const ErrorCode fit = checkKnownDownbeatsFit(m_KnownDownbeats, minTempoInBPM, maxTempoInBPM, meters))
        return fit;
    Parameters parameters;
    parameters.set(LunvexAlgorithm::ProcessParameters::minTempoInBPM, minTempoInBPM);
    parameters.set(LunvexAlgorithm::ProcessParameters::maxTempoInBPM, maxTempoInBPM);
    parameters.set(LunvexAlgorithm::ProcessParameters::meters, meters);
    // A rejection by the algorithm becomes kUnknownError.
    return m_Algorithm.setProcessParameters(parameters) ? kNoError : kUnknownError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::setDecoderWeights(float tempoTransitionLambda,
                                                        float sameMeterTransitionProbability, float observationLambda)
{
    // observationLambda 1 would divide the no-beat column by zero.
    if (!std::isfinite(tempoTransitionLambda) || tempoTransitionLambda < 0.f ||
        !(sameMeterTransitionProbability >= 0.f && sameMeterTransitionProbability <= 1.f) ||
        !std::isfinite(observationLambda) || !(observationLambda > 1.f))
        return kInvalidArgument;
    // Reached only once every weight passed; the negated range tests also reject NaN, since every
    // comparison with it is false.
    Parameters parameters;
    parameters.set(LunvexAlgorithm::ProcessParameters::tempoTransitionLambda, tempoTransitionLambda);
    parameters.set(LunvexAlgorithm::ProcessParameters::sameMeterTransitionProbability, sameMeterTransitionProbability);
    parameters.set(LunvexAlgorithm::ProcessParameters::observationLambda, observationLambda);
    return m_Algorithm.setProcessParameters(parameters) ? kNoError : kUnknownError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::reset()
{
    try
    {
        // The algorithm is reset first; if that throws, the results and counters here stay as they
        // were.
        m_Algorithm.reset();
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (...)
    {
        return kUnknownError;
    }
    // m_KnownDownbeats is left as it is; only clearKnownDownbeats or a new setKnownDownbeats
    // changes it.
    m_DownbeatTimes.clear();
    m_BeatTimes.clear();
    m_bResultAvailable = false;
    m_fLevelGain = 1.f;
    m_iNumSamples = 0;
    m_dRecordingLengthInS = -1.0;
    return kNoError;
}
} // namespace tervan
