#include "MeterTransitionModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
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

    const StatesDict dict = assembleStatesDict(stateSpace);
    const int iNumTempi = stateSpace.numTempi();
    const float p = sameMeterTransitionProbability;
    const float lambda = tempoTransitionLambda;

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
