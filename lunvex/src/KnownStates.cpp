#include "KnownStates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "trvVecLib.h"

namespace tervan
{
namespace
{
constexpr size_t kNoBeatColumn = 2;
// Beyond this many frames a time or beat period cannot be meant; it would not fit an int.
constexpr float kMaxFrames = 1e9f;

// Weight of a window element offset frames from the centre of a window of the given length:
// sigma is a quarter of the length.
float gaussianWeight(float offset, int length)
{
    const float sigma = 0.25f * static_cast<float>(length);
    const float x = offset / sigma;
    return std::exp(-0.5f * (x * x));
}

void checkKnownDownbeat(const Lunvex::KnownDownbeat& d)
{
    if (!std::isfinite(d.timeInS))
        throw std::invalid_argument("timeInS");
    if (!(d.tempoInBPM > 0.f) || !std::isfinite(d.tempoInBPM) || !(60000.0f / d.tempoInBPM <= kMaxFrames))
        throw std::invalid_argument("tempoInBPM");
    if (!(d.tempoToleranceInBPM >= 0.f) || !std::isfinite(d.tempoToleranceInBPM))
        throw std::invalid_argument("tempoToleranceInBPM");
}
} // namespace

KnownStates::KnownStates(const std::vector<Lunvex::KnownDownbeat>& knownDownbeats, LunvexStateSpace& stateSpace,
                         const nn::Tensor& networkOutput)
    : m_iHopSizeInMs(stateSpace.hopSizeInMs())
{
    m_AllStates.reserve(static_cast<size_t>(stateSpace.numStates()));
    for (int i = 0; i < stateSpace.numStates(); ++i)
        m_AllStates.push_back(stateSpace.beatStateToIdx(stateSpace.state(i)));

    for (const Lunvex::KnownDownbeat& d : knownDownbeats)
    {
        checkKnownDownbeat(d);
        const int frame = quantizeToFrame(d, networkOutput);
        const BeatState required = stateSpace.getClosestDownbeatState(d.tempoInBPM, d.numBeatsPerBar);
        m_KnownStates.emplace(frame, stateSpace.beatStateToIdx(required));
        if (m_AllowedStates.count(frame))
            continue;

        const float lo = std::max(stateSpace.minTempoInBPM(), d.tempoInBPM - d.tempoToleranceInBPM);
        const float hi = std::min(stateSpace.maxTempoInBPM(), d.tempoInBPM + d.tempoToleranceInBPM);
        std::vector<int>& allowed = m_AllowedStates[frame];
        for (const BeatState& s : stateSpace.getAllStatesInTempoRange(lo, hi, d.numBeatsPerBar))
            allowed.push_back(stateSpace.beatStateToIdx(s));
        // No tempo of the grid within the tolerance: keep the required state's tempo, so that the
        // decoder never runs on an empty set.
        if (allowed.empty())
            for (int i = 0; i < stateSpace.numStates(); ++i)
            {
                const BeatState& s = stateSpace.state(i);
                if (s.numBeatsPerBar() == required.numBeatsPerBar()
                    && s.tempoInBeatPositionsPerTimeFrame() == required.tempoInBeatPositionsPerTimeFrame())
                    allowed.push_back(i);
            }
    }
}

int KnownStates::quantizeToFrame(const Lunvex::KnownDownbeat& knownDownbeat, const nn::Tensor& networkOutput) const
{
    checkKnownDownbeat(knownDownbeat);
    const nn::Shape& shape = networkOutput.shape();
    if (shape.rank() != 2 || shape[1] <= kNoBeatColumn)
        throw std::invalid_argument("networkOutput");

    const float h = static_cast<float>(m_iHopSizeInMs);
    const int iBeatPeriodInMs = static_cast<int>(std::round(60000.0f / knownDownbeat.tempoInBPM));
    const float fNominal = std::round(knownDownbeat.timeInS * 1000.0f / h);
    if (!(std::fabs(fNominal) <= kMaxFrames))
        throw std::invalid_argument("timeInS");
    const int f0 = static_cast<int>(fNominal);
    const int w = static_cast<int>(std::round(0.25f * static_cast<float>(iBeatPeriodInMs) / h));

    // The window covers frames f0 - w .. f0 + w and stays centred on the requested frame; frames
    // outside the output neither count nor win.
    const int64_t iNumFrames = static_cast<int64_t>(shape[0]);
    const int first = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(f0) - w));
    const int last = static_cast<int>(std::min<int64_t>(iNumFrames - 1, static_cast<int64_t>(f0) + w));
    if (first > last)
        throw std::invalid_argument("timeInS");

    // Beat activation (1 - no beat) times the Gaussian weight, for the frames that exist.
    Vector<float> weighted(last - first + 1);
    const float* out = networkOutput.data();
    for (int f = first; f <= last; ++f)
    {
        const float activation = static_cast<float>(1.0 - out[static_cast<size_t>(f) * shape[1] + kNoBeatColumn]);
        weighted[f - first] = activation * gaussianWeight(static_cast<float>(f - f0), 2 * w + 1);
    }
    float fMax = 0.f;
    int k = 0;
    trvfRealFindMax(weighted.data(), &fMax, &k, weighted.size());
    return first + k;
}

int KnownStates::getKnownStateIdxForKnownFrame(int frame) const
{
    const auto it = m_KnownStates.find(frame);
    if (it == m_KnownStates.end())
        throw std::out_of_range("map::at:  key not found");
    return it->second;
}

const std::vector<int>& KnownStates::getNonExcludedStateIdxs(int frame) const
{
    auto it = m_AllowedStates.upper_bound(frame);
    if (it == m_AllowedStates.begin())
        return m_AllStates;
    return std::prev(it)->second;
}

void KnownStates::multiplyWithGaussianWindow(Vector<float>& values) const
{
    Vector<float> window(values.size());
    generateGaussianWindow(window);
    trvfRealMul_I(values.data(), window.data(), values.size());
}

void KnownStates::generateGaussianWindow(Vector<float>& window) const
{
    // Offsets from the centre, -w .. w for an odd length 2w + 1.
    const int n = window.size();
    const int m = n / 2 + 1;
    for (int i = 0; i < n; ++i)
        window[i] = 1.0f;
    for (int i = 0; i < m && i < n; ++i)
    {
        window[i] = -static_cast<float>(m - 1 - i);
        window[n - 1 - i] = static_cast<float>(m - 1 - i);
    }
    for (int i = 0; i < n; ++i)
        window[i] = gaussianWeight(window[i], n);
}
} // namespace tervan
