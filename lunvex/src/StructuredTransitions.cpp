#include "StructuredTransitions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "CpuFeatures.h"

namespace tervan
{
namespace
{
// Destinations per kernel block: four independent chains of eight lanes (one AVX register, two
// SSE ones), enough to hide the latency of the running maximum.
constexpr int kLanes = 8;
constexpr int kChains = 4;
constexpr int kBlock = kLanes * kChains;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

// m = max(m, g w[0 .. kLanes)) lane by lane (the vectors stay in the caller: no vector crosses
// a call, whatever the instruction set).
__attribute__((always_inline)) inline void takeLarger(Lanes& m, float g, const float* w)
{
    Lanes v;
    std::memcpy(&v, w, sizeof(v));
    v = g * v;
    m = v > m ? v : m;
}

// The vector library's maximum search starts below every score it can meet; the strict rule
// starts from 0 (nothing below it replaces it).
constexpr float kLastOfEqualStart = -1e37f;
constexpr float kFirstOfEqualStart = 0.f;

float startOf(StructuredTransitions::TieRule rule)
{
    return rule == StructuredTransitions::TieRule::kFirstOfEqual ? kFirstOfEqualStart : kLastOfEqualStart;
}

bool samePredecessors(const MeterTransitionModel& transitions, int a, int b)
{
    const int* offsets = transitions.offsets();
    const int n = offsets[a + 1] - offsets[a];
    if (offsets[b + 1] - offsets[b] != n)
        return false;
    const int* p = transitions.previousStates();
    return std::equal(p + offsets[a], p + offsets[a] + n, p + offsets[b]);
}

// best[j] = max(start, max over k of gathered[k] * weights[k][j]) for j < paddedStates.
// The maximum's value does not depend on the tie rule, so no winner is tracked here.
__attribute__((always_inline)) inline void weightedMaxima(const float* gathered, const float* weights, int numPredecessors,
                                                          int paddedStates, float start, float* best)
{
    for (int j = 0; j < paddedStates; j += kBlock)
    {
        Lanes m0 = Lanes{} + start, m1 = m0, m2 = m0, m3 = m0;
        const float* w = weights + j;
        for (int k = 0; k < numPredecessors; ++k, w += paddedStates)
        {
            const float g = gathered[k];
            takeLarger(m0, g, w);
            takeLarger(m1, g, w + kLanes);
            takeLarger(m2, g, w + 2 * kLanes);
            takeLarger(m3, g, w + 3 * kLanes);
        }
        std::memcpy(best + j, &m0, sizeof(m0));
        std::memcpy(best + j + kLanes, &m1, sizeof(m1));
        std::memcpy(best + j + 2 * kLanes, &m2, sizeof(m2));
        std::memcpy(best + j + 3 * kLanes, &m3, sizeof(m3));
    }
}

// The scale normalises prev as it is read: (prev * scale) rounds exactly as a separate
// normalising pass would, and the pass is saved.
__attribute__((always_inline)) inline void shiftedProduct(const float* prev, float scale, float* cur, float o, int begin,
                                                          int end)
{
    for (int j = begin; j < end; ++j)
        cur[j] = (prev[j - 1] * scale) * o;
}
} // namespace

bool StructuredTransitions::appliesTo(const MeterTransitionModel& transitions)
{
    const LunvexStateSpace& space = transitions.stateSpace();
    if (!space.isSortedForEfficiency())
        return false;
    const int iNonBeatsStart = space.getNonBeatsStartIdx();
    // The shifted product reads the state before the first non-beat state.
    if (iNonBeatsStart == 0 && space.numStates() > 0)
        return false;
    for (int j = 0; j < space.numStates(); ++j)
    {
        const int n = transitions.getNumPredecessors(j);
        if (j < iNonBeatsStart ? n < 2 : n != 1)
            return false;
    }
    return true;
}

StructuredTransitions::StructuredTransitions(const MeterTransitionModel& transitions)
    : m_Transitions(transitions), m_iNumStates(transitions.getNumStates()), m_iNonBeatsStart(0)
{
    if (!appliesTo(transitions))
        throw std::invalid_argument("state space without the block structure");
    m_iNonBeatsStart = transitions.stateSpace().getNonBeatsStartIdx();

    const int* offsets = transitions.offsets();
    const int* previous = transitions.previousStates();
    const float* probabilities = transitions.probabilities();

    // Runs of consecutive gather states with equal predecessor lists.
    m_GroupOf.reallocate(m_iNonBeatsStart);
    int iTotalPredecessors = 0;
    int iTotalWeights = 0;
    int iLargestGroup = 0;
    for (int j = 0; j < m_iNonBeatsStart;)
    {
        int end = j + 1;
        while (end < m_iNonBeatsStart && samePredecessors(transitions, j, end))
            ++end;
        const int iPadded = (end - j + kBlock - 1) / kBlock * kBlock;
        const Group g{j, end - j, iPadded, offsets[j + 1] - offsets[j], iTotalPredecessors, iTotalWeights};
        for (int s = j; s < end; ++s)
            m_GroupOf[s] = static_cast<int>(m_Groups.size());
        m_Groups.push_back(g);
        iTotalPredecessors += g.numPredecessors;
        iTotalWeights += g.numPredecessors * g.paddedStates;
        iLargestGroup = std::max(iLargestGroup, g.paddedStates);
        j = end;
    }

    m_GroupPredecessors.reallocate(iTotalPredecessors);
    m_Weights.reallocate(iTotalWeights);  // padding stays 0
    for (const Group& g : m_Groups)
    {
        std::copy(previous + offsets[g.firstState], previous + offsets[g.firstState] + g.numPredecessors,
                  m_GroupPredecessors.data() + g.predecessorOffset);
        float* w = m_Weights.data() + g.weightOffset;
        for (int k = 0; k < g.numPredecessors; ++k)
            for (int j = 0; j < g.numStates; ++j)
                w[k * g.paddedStates + j] = probabilities[offsets[g.firstState + j] + k];
    }

    int iNumExceptions = 0;
    for (int j = m_iNonBeatsStart; j < m_iNumStates; ++j)
        if (previous[offsets[j]] != j - 1)
            ++iNumExceptions;
    m_ExceptionStates.reallocate(iNumExceptions);
    m_ExceptionPredecessors.reallocate(iNumExceptions);
    for (int j = m_iNonBeatsStart, e = 0; j < m_iNumStates; ++j)
        if (previous[offsets[j]] != j - 1)
        {
            m_ExceptionStates[e] = j;
            m_ExceptionPredecessors[e] = previous[offsets[j]];
            ++e;
        }

    m_Best.reallocate(iLargestGroup);
}

void StructuredTransitions::advance(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                    float* record, TieRule rule)
{
    if (cpuHasAvx2())
        advanceAvx2(prev, scale, cur, obs, classes, record, rule);
    else
        advancePortable(prev, scale, cur, obs, classes, record, rule);
}

void StructuredTransitions::advanceAvx2(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                        float* record, TieRule rule)
{
    advanceBody(prev, scale, cur, obs, classes, record, rule);
}

void StructuredTransitions::advancePortable(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                            float* record, TieRule rule)
{
    advanceBody(prev, scale, cur, obs, classes, record, rule);
}

inline void StructuredTransitions::advanceBody(const float* prev, float scale, float* cur, const float* obs,
                                               const int* classes, float* record, TieRule rule)
{
    const int* predecessors = m_GroupPredecessors.data();
    for (int i = 0; i < m_GroupPredecessors.size(); ++i)
        record[i] = prev[predecessors[i]] * scale;
    const float start = startOf(rule);
    float* best = m_Best.data();
    for (const Group& g : m_Groups)
    {
        weightedMaxima(record + g.predecessorOffset, m_Weights.data() + g.weightOffset, g.numPredecessors,
                       g.paddedStates, start, best);
        for (int j = 0; j < g.numStates; ++j)
        {
            const int s = g.firstState + j;
            cur[s] = best[j] * obs[classes[s]];
        }
    }

    if (m_iNonBeatsStart < m_iNumStates)
    {
        // Every non-beat state reads the same class.
        const float o = obs[classes[m_iNonBeatsStart]];
        shiftedProduct(prev, scale, cur, o, m_iNonBeatsStart, m_iNumStates);
        for (int e = 0; e < m_ExceptionStates.size(); ++e)
            cur[m_ExceptionStates[e]] = (prev[m_ExceptionPredecessors[e]] * scale) * o;
    }
}

int StructuredTransitions::previousState(int state, const float* record, TieRule rule) const
{
    if (state >= m_iNonBeatsStart)
        return m_Transitions.previousStates()[m_Transitions.offsets()[state]];

    // The same products as the forward pass, so the winner is the one that gave its maximum.
    const Group& g = m_Groups[static_cast<size_t>(m_GroupOf[state])];
    const float* gathered = record + g.predecessorOffset;
    const float* w = m_Weights.data() + g.weightOffset + (state - g.firstState);
    float best = startOf(rule);
    int winner = 0;
    for (int k = 0; k < g.numPredecessors; ++k)
    {
        const float v = gathered[k] * w[static_cast<size_t>(k) * static_cast<size_t>(g.paddedStates)];
        if (rule == TieRule::kFirstOfEqual ? v > best : v >= best)
        {
            best = v;
            winner = k;
        }
    }
    return m_GroupPredecessors[g.predecessorOffset + winner];
}
} // namespace tervan
