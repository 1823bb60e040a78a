#include "MeterTransitionModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

namespace tervan
{
namespace
{
// Meter -> tempo (beat positions per frame, ascending: slowest first) -> state indices of that
// meter and tempo, ordered by position within the bar.
using StatesDict = std::map<int, std::map<float, std::vector<int>>>;

StatesDict assembleStatesDict(const LunvexStateSpace& space)
{
    StatesDict dict;
    for (int i = 0; i < space.numStates(); ++i)
    {
        const BeatState& s = space.state(i);
        dict[s.numBeatsPerBar()][s.tempoInBeatPositionsPerTimeFrame()].push_back(i);
    }
    for (auto& meter : dict)
        for (auto& tempo : meter.second)
            std::stable_sort(tempo.second.begin(), tempo.second.end(), [&space](int a, int b) {
                return space.state(a).relativeBeatPosition() < space.state(b).relativeBeatPosition();
            });
    return dict;
}

int checkedTransitionCount(const LunvexStateSpace& space)
{
    const int64_t n = static_cast<int64_t>(space.numBeatStates()) * space.numTempi()
                      + static_cast<int64_t>(space.numDownbeatStates()) * space.numMeters() * space.numTempi()
                      + space.numNonBeatStates();
    if (n > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    return static_cast<int>(n);
}

// static_cast<int>(std::round(x)) without the library call: below 2^23 the fraction x - trunc(x)
// is exact, and halves round away from zero.
int roundedToInt(float x)
{
    if (!(std::fabs(x) < 8388608.f))
        return static_cast<int>(std::round(x));
    const int i = static_cast<int>(x);
    const float fraction = x - static_cast<float>(i);
    return fraction >= 0.5f ? i + 1 : (fraction <= -0.5f ? i - 1 : i);
}

// Index of the state at list position roundf(position / tempo) - 1: the frame before position.
int stateBefore(const std::vector<int>& list, float position, float tempo)
{
    const int k = static_cast<int>(std::round(position / tempo)) - 1;
    return list.at(static_cast<size_t>(k));
}
} // namespace

MeterTransitionModel::MeterTransitionModel(LunvexStateSpace& stateSpace, float tempoTransitionLambda,
                                           float sameMeterTransitionProbability)
    : m_StateSpace(stateSpace),
      m_fTempoTransitionLambda(tempoTransitionLambda),
      m_fSameMeterTransitionProbability(sameMeterTransitionProbability)
{
    const int iNumTransitions = checkedTransitionCount(stateSpace);
    const int iNumStates = stateSpace.numStates();
    m_PreviousStates.reallocate(iNumTransitions);
    m_Probabilities.reallocate(iNumTransitions);
    m_Offsets.reallocate(iNumStates + 1);

    if (stateSpace.hasRegularLayout() && stateSpace.isSortedForEfficiency())
        buildFromLayout();
    else
        buildFromStateLists();
}

// Any enumeration: the states of every meter and tempo, gathered and sorted by position.
void MeterTransitionModel::buildFromStateLists()
{
    const LunvexStateSpace& stateSpace = m_StateSpace;
    const int iNumStates = stateSpace.numStates();
    const StatesDict dict = assembleStatesDict(stateSpace);
    const int iNumTempi = stateSpace.numTempi();
    const float p = m_fSameMeterTransitionProbability;
    const float lambda = m_fTempoTransitionLambda;

    for (int s = 0; s < iNumStates; ++s)
    {
        const BeatState& d = stateSpace.state(s);
        const float tau = d.tempoInBeatPositionsPerTimeFrame();
        const auto& tempiOfMeter = dict.at(d.numBeatsPerBar());
        const int o = m_Offsets[s];
        if (d.isDownbeat())
        {
            int j = 0;
            for (const auto& meter : dict)
            {
                const float q = meter.first == d.numBeatsPerBar() ? p : 1.0f - p;
                int k = 0;
                for (const auto& tempo : meter.second)
                {
                    const int at = o + k + iNumTempi * j;
                    m_PreviousStates[at] = tempo.second.back();
                    m_Probabilities[at] = computeTempoTransitionProbability(tau, tempo.first, lambda) * q;
                    ++k;
                }
                ++j;
            }
            m_Offsets[s + 1] = o + static_cast<int>(dict.size()) * iNumTempi;
        }
        else if (d.isBeat())
        {
            int k = 0;
            for (const auto& tempo : tempiOfMeter)
            {
                m_PreviousStates[o + k] = stateBefore(tempo.second, d.relativeBeatPosition(), tempo.first);
                m_Probabilities[o + k] = computeTempoTransitionProbability(tau, tempo.first, lambda);
                ++k;
            }
            m_Offsets[s + 1] = o + iNumTempi;
        }
        else
        {
            m_PreviousStates[o] = stateBefore(tempiOfMeter.at(tau), d.relativeBeatPosition(), tau);
            m_Probabilities[o] = 1.0f;
            m_Offsets[s + 1] = o + 1;
        }
    }
}

// The regular, re-ordered layout: downbeats by meter and tempo, beats by meter, beat and tempo,
// then the other positions in enumeration order; the states of a meter and tempo ascend with b T +
// k, so that the list the general construction sorts is that enumeration. The same predecessors
// and the same weights, each tempo change's weight computed once.
void MeterTransitionModel::buildFromLayout()
{
    const LunvexStateSpace& space = m_StateSpace;
    const std::vector<int> tempi = space.logSpacedUniqueTempiInFramesPerBeat();
    const std::vector<int> meters = space.meters();
    const int iNumTempi = static_cast<int>(tempi.size());
    const int iNumMeters = static_cast<int>(meters.size());
    const float p = m_fSameMeterTransitionProbability;
    const float lambda = m_fTempoTransitionLambda;

    std::vector<float> taus;
    for (int T : tempi)
        taus.push_back(1.0f / static_cast<float>(T));
    // weights[to * iNumTempi + from]: the tempo change's weight into tempo `to`.
    std::vector<float> weights;
    weights.reserve(static_cast<size_t>(iNumTempi) * static_cast<size_t>(iNumTempi));
    for (float to : taus)
        for (float from : taus)
            weights.push_back(computeTempoTransitionProbability(to, from, lambda));

    // List position round(position / tempo) - 1 of a meter and tempo (as the general construction's
    // range-checked look-up), as a state index.
    const auto stateBeforeIn = [&space, &tempi](int mi, int ti, int numBeats, float position, float tempo) {
        const int T = tempi[static_cast<size_t>(ti)];
        const int j = roundedToInt(position / tempo) - 1;
        if (j < 0 || j >= numBeats * T)
            throw std::out_of_range("vector::_M_range_check");
        return space.stateIdxOf(mi, j / T, ti, j % T);
    };

    int* previous = m_PreviousStates.data();
    float* probabilities = m_Probabilities.data();
    int* offsets = m_Offsets.data();
    int s = 0;
    int o = 0;
    // Downbeats: from the last position of every meter and tempo, the same states for all.
    std::vector<int> lastStates;
    lastStates.reserve(static_cast<size_t>(iNumMeters) * static_cast<size_t>(iNumTempi));
    for (int mj = 0; mj < iNumMeters; ++mj)
        for (int tk = 0; tk < iNumTempi; ++tk)
        {
            const int iLastBeat = meters[static_cast<size_t>(mj)] - 1;
            lastStates.push_back(space.stateIdxOf(mj, iLastBeat, tk, tempi[static_cast<size_t>(tk)] - 1));
        }
    for (int mi = 0; mi < iNumMeters; ++mi)
        for (int ti = 0; ti < iNumTempi; ++ti, ++s)
        {
            const float* w = weights.data() + static_cast<size_t>(ti) * static_cast<size_t>(iNumTempi);
            std::copy(lastStates.begin(), lastStates.end(), previous + o);
            for (int mj = 0; mj < iNumMeters; ++mj)
            {
                const float q = mj == mi ? p : 1.0f - p;
                for (int tk = 0; tk < iNumTempi; ++tk, ++o)
                    probabilities[o] = w[tk] * q;
            }
            offsets[s + 1] = o;
        }
    // Beats: from the frame before the same beat at every tempo of the meter; the position (the
    // beat number) is the same at every tempo, and so are the predecessors.
    std::vector<int> beforeBeat(static_cast<size_t>(iNumTempi));
    for (int mi = 0; mi < iNumMeters; ++mi)
    {
        const int m = meters[static_cast<size_t>(mi)];
        for (int b = 1; b < m; ++b)
        {
            float fListedPosition = std::numeric_limits<float>::quiet_NaN();
            for (int ti = 0; ti < iNumTempi; ++ti, ++s)
            {
                const float position = space.state(s).relativeBeatPosition();
                if (!(position == fListedPosition))
                {
                    for (int tk = 0; tk < iNumTempi; ++tk)
                    {
                        const size_t k = static_cast<size_t>(tk);
                        beforeBeat[k] = stateBeforeIn(mi, tk, m, position, taus[k]);
                    }
                    fListedPosition = position;
                }
                const float* w = weights.data() + static_cast<size_t>(ti) * static_cast<size_t>(iNumTempi);
                std::copy(beforeBeat.begin(), beforeBeat.end(), previous + o);
                std::copy(w, w + iNumTempi, probabilities + o);
                o += iNumTempi;
                offsets[s + 1] = o;
            }
        }
    }
    // The others: from the frame before, at the same tempo.
    for (int mi = 0; mi < iNumMeters; ++mi)
    {
        const int m = meters[static_cast<size_t>(mi)];
        for (int b = 0; b < m; ++b)
            for (int ti = 0; ti < iNumTempi; ++ti)
            {
                const float tau = taus[static_cast<size_t>(ti)];
                for (int k = 1; k < tempi[static_cast<size_t>(ti)]; ++k, ++s, ++o)
                {
                    previous[o] = stateBeforeIn(mi, ti, m, space.state(s).relativeBeatPosition(), tau);
                    probabilities[o] = 1.0f;
                    offsets[s + 1] = o + 1;
                }
            }
    }
}

Vector<int>::Section MeterTransitionModel::getTransitionsIntoState(int state)
{
    return Vector<int>::Section(m_PreviousStates, m_Offsets[state], getNumPredecessors(state));
}

Vector<float>::Section MeterTransitionModel::getProbabilitiesIntoState(int state)
{
    return Vector<float>::Section(m_Probabilities, m_Offsets[state], getNumPredecessors(state));
}

float MeterTransitionModel::computeTempoTransitionProbability(float first, float second, float lambda)
{
    return std::exp(-lambda * std::fabs(second / first - 1.0f));
}
} // namespace tervan
