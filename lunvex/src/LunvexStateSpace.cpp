/*
 * Builds the bar-pointer state space. It checks the tempo range and meters, turns the range into a
 * log-spaced grid of whole frames per beat, and enumerates the states meter by meter, beat by
 * beat, tempo by tempo and step by step. checkRegularLayout confirms that enumeration, which lets
 * beatStateToIdx find a state by binary search instead of a linear scan. On request,
 * resortStateSpaceForEfficiency moves downbeats, beats and all other states into three blocks and
 * keeps maps in both directions, which stateIdxOf and the sorted-only getters use. Conversions
 * between BPM and frames per beat go through double.
 */
#include "LunvexStateSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

// ln 10 in single precision: the grid is spaced on a log10 axis but exponentiated with exp.
constexpr float kLn10 = 2.3025851f;
// Frame counts beyond this are refused before they reach an int (a near-zero tempo).
constexpr float kMaxFramesPerBeat = 1e6f;

// Frames per beat for a tempo, computed in double. With a 10 ms hop, 120 BPM gives 60 / 1.2 = 50.
// The same expression turns frames per beat back into BPM, which is how the grid uses it.
float framesPerBeatOf(double tempoInBPM, double hopInMs)
{
    return static_cast<float>(60 / (tempoInBPM * hopInMs * 0.001));
}

// Ceil here and floor below widen the range to whole frames. At 10 ms, 55 BPM is 109.09 frames,
// taken as 110 (54.5 BPM).
float slowestFramesPerBeat(float minTempoInBPM, int hopSizeInMs)
{
    return std::ceil(framesPerBeatOf(static_cast<double>(minTempoInBPM), static_cast<double>(hopSizeInMs)));
}

float fastestFramesPerBeat(float maxTempoInBPM, int hopSizeInMs)
{
    return std::floor(framesPerBeatOf(static_cast<double>(maxTempoInBPM), static_cast<double>(hopSizeInMs)));
}

// (sum of the meters) * (sum of the tempi), wide enough not to overflow.
int64_t numStatesOf(const std::vector<int>& meters, const std::vector<int>& tempi)
{
    int64_t iSumOfMeters = 0;
    for (int m : meters)
        iSumOfMeters += m;
    int64_t iSumOfTempi = 0;
    for (int T : tempi)
        iSumOfTempi += T;
    return iSumOfMeters * iSumOfTempi;
}

// Scratch floats from the vector library's allocator, released on every path.
class ScratchFloats
{
public:
    // A failed allocation throws before the object exists, so the destructor only ever frees a
    // real block.
    explicit ScratchFloats(int n) : m_p(trvfMalloc(n))
    {
        if (!m_p)
            throw std::bad_alloc();
        trvfSetZero(m_p, n);
    }
    ~ScratchFloats() { trvfFree(m_p); }
    ScratchFloats(const ScratchFloats&) = delete;
    ScratchFloats& operator=(const ScratchFloats&) = delete;
    float* get() { return m_p; }

private:
    float* m_p;
};
} // namespace

const char* LunvexStateSpace::StateSpaceNotSortedForEfficiencyException::what() const noexcept
{
    return "StateSpace is not sorted for efficiency, but methods assuming this have been called!";
}

LunvexStateSpace::LunvexStateSpace(int hopSizeInMs, float minTempoInBPM, float maxTempoInBPM, int numTempi,
                                   std::vector<int> meters, bool sortForEfficiency)
    : m_iHopSizeInMs(hopSizeInMs), m_fMinTempoInBPM(minTempoInBPM), m_fMaxTempoInBPM(maxTempoInBPM), m_iNumTempi(numTempi)
{
    if (hopSizeInMs < 1)
        throw std::invalid_argument("hopSizeInMs");
    // The checks are written as negations so that a NaN bound is refused too, because every
    // comparison with NaN is false.
    if (!(minTempoInBPM > 0.f) || !(minTempoInBPM < maxTempoInBPM) || !std::isfinite(maxTempoInBPM))
        throw std::invalid_argument("tempo range");
    // Refuses a slowest beat longer than kMaxFramesPerBeat frames, or a fastest beat shorter than
    // one frame. At 10 ms, any maximum above 6000 BPM floors to 0 frames.
    if (!(slowestFramesPerBeat(minTempoInBPM, hopSizeInMs) <= kMaxFramesPerBeat)
        || !(fastestFramesPerBeat(maxTempoInBPM, hopSizeInMs) >= 1.f))
        throw std::invalid_argument("tempo range");
    for (int m : meters)
        if (m < 1)
            throw std::invalid_argument("meters");

    // Each meter once: the transition model gives every meter its own block of predecessors.
    std::sort(meters.begin(), meters.end());
    // Sorted order also lets beatStateToIdx binary-search the meters.
    meters.erase(std::unique(meters.begin(), meters.end()), meters.end());
    m_Meters = std::move(meters);

    m_TempiInFramesPerBeat = computeLogSpacedUniqueTempiInFramesPerBeat();
    // From here on, m_iNumTempi counts the distinct tempi actually produced. This can be fewer
    // than were asked for, or two when fewer than two were asked for.
    m_iNumTempi = static_cast<int>(m_TempiInFramesPerBeat.size());

    // Checked in 64 bits, before computeNumStates narrows the count to int and before any state is
    // allocated.
    if (numStatesOf(m_Meters, m_TempiInFramesPerBeat) > std::numeric_limits<int>::max())
        throw std::invalid_argument("too many states");

    // m_TempoStarts and m_iSumOfTempi are stateIdxOf's offsets. With tempi {50, 40}, tempo 1
    // starts 50 states into a beat, and one beat spans 90 states.
    const int iNumStates = computeNumStates(m_TempiInFramesPerBeat);
    m_TempoStarts.reserve(m_TempiInFramesPerBeat.size());
    for (int T : m_TempiInFramesPerBeat)
    {
        m_TempoStarts.push_back(m_iSumOfTempi);
        m_iSumOfTempi += T;
    }
    m_States.reserve(static_cast<size_t>(iNumStates));
    // For meter 3 and tempi {50, 40}, the meter's run holds 3 x 90 = 270 states, at positions b +
    // k / T.
    for (int m : m_Meters)
    {
        m_MeterStarts.push_back(static_cast<int>(m_States.size()));
        for (int b = 0; b < m; ++b)
            for (int T : m_TempiInFramesPerBeat)
            {
                const float tempo = 1.0f / static_cast<float>(T);
                for (int k = 0; k < T; ++k)
                    m_States.emplace_back(m, tempo,
                                          static_cast<float>(k) / static_cast<float>(T) + static_cast<float>(b));
            }
    }
    // Checked on the enumeration order, before any resorting moves states.
    m_bRegularLayout = checkRegularLayout();

    if (sortForEfficiency)
        resortStateSpaceForEfficiency();
}

std::vector<int> LunvexStateSpace::computeLogSpacedUniqueTempiInFramesPerBeat() const
{
    const double h = static_cast<double>(m_iHopSizeInMs);
    const float fMaxFramesPerBeat = slowestFramesPerBeat(m_fMinTempoInBPM, m_iHopSizeInMs);
    float fMinFramesPerBeat = fastestFramesPerBeat(m_fMaxTempoInBPM, m_iHopSizeInMs);
    // A range narrower than one frame still gets two tempi.
    if (fMinFramesPerBeat >= fMaxFramesPerBeat)
        fMinFramesPerBeat = fMaxFramesPerBeat - 1.f;
    // The fallback grid: the longest and the shortest beat in whole frames.
    const std::vector<int> extremes{static_cast<int>(fMaxFramesPerBeat), static_cast<int>(fMinFramesPerBeat)};

    const int n = m_iNumTempi;
    if (n < 2)
        return extremes;

    // Both ends are converted back to BPM, so the grid is log-spaced in tempo. lo belongs to the
    // slower end.
    const float lo = std::log10(framesPerBeatOf(static_cast<double>(fMaxFramesPerBeat), h));
    const float hi = std::log10(framesPerBeatOf(static_cast<double>(fMinFramesPerBeat), h));
    ScratchFloats bpm(n);
    float* p = bpm.get();
    const float step = (hi - lo) / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<float>(i) * step + lo;
    // Multiplying by ln 10 before exp yields 10^x, using only the vector library's exponential.
    trvfRealMulC_I(p, kLn10, n);
    trvfRealExp_I(p, n);

    std::vector<int> tempi;
    int iLast = -1;
    for (int i = 0; i < n; ++i)
    {
        // Rounded back to whole frames. The values fall monotonically, so equal counts sit next to
        // each other, and only the first of each run is kept.
        const int T = static_cast<int>(std::round(framesPerBeatOf(static_cast<double>(p[i]), h)));
        if (T != iLast)
            tempi.push_back(T);
        iLast = T;
    }
    // When rounding leaves fewer than two distinct counts, the two extremes are used instead.
    return tempi.size() < 2 ? extremes : tempi;
}

int LunvexStateSpace::computeNumStates(const std::vector<int>& tempiInFramesPerBeat) const
{
    return static_cast<int>(numStatesOf(m_Meters, tempiInFramesPerBeat));
}

void LunvexStateSpace::resortStateSpaceForEfficiency()
{
    // Downbeats take one state per (meter, tempo), and beats take m - 1 per tempo for each meter.
    // Meters {3, 4} with 30 tempi give 60 downbeat and 150 beat states.
    m_iBeatsStartIdx = numMeters() * numTempi();
    m_iNonBeatsStartIdx = m_iBeatsStartIdx + numBeatStates();

    // A copy, because m_States is overwritten in place below.
    const std::vector<BeatState> enumerated = m_States;
    m_EnumeratedToIdx.resize(enumerated.size());
    m_EfficientToNormal.resize(enumerated.size());
    int iNextDownbeat = 0;
    int iNextBeat = m_iBeatsStartIdx;
    int iNextOther = m_iNonBeatsStartIdx;
    // Each class is filled in enumeration order, so states keep their relative order within their
    // block.
    for (size_t i = 0; i < enumerated.size(); ++i)
    {
        const BeatState& s = enumerated[i];
        int& iNext = s.isDownbeat() ? iNextDownbeat : (s.isBeat() ? iNextBeat : iNextOther);
        // A state of neither block size (never in a regular layout) would land outside the space.
        if (iNext < 0 || static_cast<size_t>(iNext) >= enumerated.size())
            throw std::invalid_argument("state classes");
        m_States[static_cast<size_t>(iNext)] = s;
        m_EnumeratedToIdx[i] = iNext;
        m_EfficientToNormal[static_cast<size_t>(iNext)] = static_cast<int>(i);
        ++iNext;
    }
    m_bSortedForEfficiency = true;
}

bool LunvexStateSpace::checkRegularLayout() const
{
    const std::vector<int>& tempi = m_TempiInFramesPerBeat;
    for (size_t t = 0; t < tempi.size(); ++t)
    {
        // A frame count below 1, or a grid whose counts do not fall strictly (with reciprocals
        // rising strictly in float), makes the layout irregular.
        if (tempi[t] < 1)
            return false;
        if (t > 0
            && !(tempi[t] < tempi[t - 1] && 1.0f / static_cast<float>(tempi[t - 1]) < 1.0f / static_cast<float>(tempi[t])))
            return false;
    }
    // States are still in enumeration order here.
    std::vector<float> last(tempi.size());
    size_t i = 0;
    for (int m : m_Meters)
        for (int b = 0; b < m; ++b)
            for (size_t t = 0; t < tempi.size(); ++t)
                for (int k = 0; k < tempi[t]; ++k, ++i)
                {
                    const BeatState& s = m_States[i];
                    const float p = s.relativeBeatPosition();
                    // Positions must rise strictly through the whole bar for each tempo, across
                    // beats as well. last holds one previous value per tempo because the tempi
                    // interleave within each beat.
                    if ((b > 0 || k > 0) && !(last[t] < p))
                        return false;
                    // Only step 0 of beat 0 may be a downbeat, and only step 0 of the other beats
                    // may be a beat.
                    if (s.isDownbeat() != (b == 0 && k == 0) || s.isBeat() != (b > 0 && k == 0))
                        return false;
                    last[t] = p;
                }
    return true;
}

int LunvexStateSpace::enumerationIdx(int index) const
{
    // Without resorting, indices already are enumeration indices.
    return m_EfficientToNormal.empty() ? index : m_EfficientToNormal[static_cast<size_t>(index)];
}

int LunvexStateSpace::numBeatStates() const
{
    int n = 0;
    // Each bar of m beats has m - 1 beats other than the downbeat per tempo. m_iNumTempi here
    // holds the grid's actual size.
    for (int m : m_Meters)
        n += (m - 1) * m_iNumTempi;
    return n;
}

void LunvexStateSpace::throwStateIndexOutOfRange()
{
    throw std::out_of_range("state index");
}

int LunvexStateSpace::beatStateToIdx(const BeatState& state) const
{
    // Of equal states (possible only outside the regular layout) the last enumerated one.
    if (!m_bRegularLayout)
    {
        int iFound = -1;
        int iFoundEnumerated = -1;
        // A linear scan over every state, so only irregular spaces pay this cost.
        for (int i = 0; i < numStates(); ++i)
            if (m_States[static_cast<size_t>(i)] == state && enumerationIdx(i) > iFoundEnumerated)
            {
                iFound = i;
                iFoundEnumerated = enumerationIdx(i);
            }
        if (iFound < 0)
            throw std::out_of_range("unordered_map::at: key not found");
        return iFound;
    }

    // The meters are sorted and unique, so lower_bound lands on the meter's index.
    const auto meter = std::lower_bound(m_Meters.begin(), m_Meters.end(), state.numBeatsPerBar());
    // Tempi are 1 / T for T descending: ascending.
    const auto tempo = std::lower_bound(
        m_TempiInFramesPerBeat.begin(), m_TempiInFramesPerBeat.end(), state.tempoInBeatPositionsPerTimeFrame(),
        [](int T, float tau) { return 1.0f / static_cast<float>(T) < tau; });
    // Meter and tempo must match exactly. The tempo is compared as the same float 1 / T the states
    // were built with.
    if (meter == m_Meters.end() || *meter != state.numBeatsPerBar() || tempo == m_TempiInFramesPerBeat.end()
        || !(1.0f / static_cast<float>(*tempo) == state.tempoInBeatPositionsPerTimeFrame()))
        throw std::out_of_range("unordered_map::at: key not found");
    const int mi = static_cast<int>(meter - m_Meters.begin());
    const int ti = static_cast<int>(tempo - m_TempiInFramesPerBeat.begin());
    const int T = *tempo;
    // The block's positions ascend with j = b T + k: the first above the position, then one back.
    const auto indexOf = [this, mi, ti, T](int j) { return stateIdxOf(mi, j / T, ti, j % T); };
    const float p = state.relativeBeatPosition();
    int lo = 0;
    // Binary search over the block's m x T positions. For meter 4 and T 50, j runs over [0, 200).
    int hi = *meter * T;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (p < m_States[static_cast<size_t>(indexOf(mid))].relativeBeatPosition())
            hi = mid;
        else
            lo = mid + 1;
    }
    // lo is one past the last position not above p. That position must equal p exactly, or the
    // state is absent.
    if (lo == 0 || !(m_States[static_cast<size_t>(indexOf(lo - 1))].relativeBeatPosition() == p))
        throw std::out_of_range("unordered_map::at: key not found");
    return indexOf(lo - 1);
}

std::vector<float> LunvexStateSpace::framesToSeconds(const Vector<int>& path, bool bDownbeatsOnly) const
{
    std::vector<float> times;
    for (int t = 0; t < path.size(); ++t)
    {
        // state() throws for an index outside the space, which ends the conversion.
        const BeatState& s = state(path[t]);
        if (s.isDownbeat() || (!bDownbeatsOnly && s.isBeat()))
            times.push_back(frameTimeInS(static_cast<size_t>(t)));
    }
    return times;
}

float LunvexStateSpace::frameTimeInS(size_t frame) const
{
    // t x 10 ms is exact in double and rounded once: the float hop (0.010000001) times t drifts
    // a millisecond past the true time within three hours.
    return static_cast<float>(static_cast<double>(frame) * static_cast<double>(m_iHopSizeInMs) / 1000.0);
}

std::vector<float> LunvexStateSpace::stateSequenceToBeatsInS(const Vector<int>& path) const
{
    return framesToSeconds(path, false);
}

std::vector<float> LunvexStateSpace::stateSequenceToDownbeatsInS(const Vector<int>& path) const
{
    return framesToSeconds(path, true);
}

std::vector<BeatState> LunvexStateSpace::getAllStatesInTempoRange(float minBPM, float maxBPM, int numBeatsPerBar) const
{
    std::vector<BeatState> found;
    for (const BeatState& s : m_States)
    {
        if (s.numBeatsPerBar() != numBeatsPerBar)
            continue;
        // The tempo is recovered from the state's frames per beat, and both bounds are inclusive.
        const float bpm = computeTempoInBPM(1.0f / s.tempoInBeatPositionsPerTimeFrame(), m_iHopSizeInMs);
        if (bpm >= minBPM && bpm <= maxBPM)
            found.push_back(s);
    }
    return found;
}

BeatState LunvexStateSpace::getClosestDownbeatState(float tempoInBPM, int numBeatsPerBar) const
{
    const float target = computeNumFramesPerBeat(tempoInBPM, m_iHopSizeInMs);
    const BeatState* pBest = nullptr;
    float fBestDistance = std::numeric_limits<float>::infinity();
    for (const BeatState& s : m_States)
    {
        if (s.numBeatsPerBar() != numBeatsPerBar || !s.isDownbeat())
            continue;
        // The distance is measured in frames per beat, not BPM. The strict comparison keeps the
        // first state on a tie.
        const float d = std::fabs(1.0f / s.tempoInBeatPositionsPerTimeFrame() - target);
        if (d < fBestDistance)
        {
            fBestDistance = d;
            pBest = &s;
        }
    }
    if (!pBest)
        throw std::out_of_range("unordered_map::at: key not found");
    // Fetched again through its index. In an irregular space this picks the last-enumerated equal
    // state.
    return m_States[static_cast<size_t>(beatStateToIdx(*pBest))];
}

int LunvexStateSpace::efficientToNormalStateIdx(int index) const
{
    if (!m_bSortedForEfficiency)
        throw StateSpaceNotSortedForEfficiencyException();
    return index < 0 || index >= numStates() ? 0 : m_EfficientToNormal[static_cast<size_t>(index)];
}

int LunvexStateSpace::getNonBeatsStartIdx() const
{
    if (!m_bSortedForEfficiency)
        throw StateSpaceNotSortedForEfficiencyException();
    return m_iNonBeatsStartIdx;
}

int LunvexStateSpace::getBeatsStartIdx() const
{
    if (!m_bSortedForEfficiency)
        throw StateSpaceNotSortedForEfficiencyException();
    return m_iBeatsStartIdx;
}

// 60 / (hop x value) is its own inverse: the same expression converts BPM to frames per beat here
// and frames per beat to BPM in computeTempoInBPM.
float LunvexStateSpace::computeNumFramesPerBeat(float tempoInBPM, int hopSizeInMs)
{
    return static_cast<float>(60 / (static_cast<double>(hopSizeInMs) * static_cast<double>(tempoInBPM) * 0.001));
}

float LunvexStateSpace::computeTempoInBPM(float framesPerBeat, int hopSizeInMs)
{
    return static_cast<float>(60 / (static_cast<double>(hopSizeInMs) * static_cast<double>(framesPerBeat) * 0.001));
}
} // namespace tervan
