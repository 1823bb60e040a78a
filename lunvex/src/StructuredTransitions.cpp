#include "StructuredTransitions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "CpuFeatures.h"
#include "MagnitudeSum.h"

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
typedef int IndexLanes __attribute__((vector_size(kLanes * sizeof(int))));

// A state tells its predecessors apart by a byte.
constexpr int kMostPredecessors = 256;

// m = max(m, g w[0 .. kLanes)) lane by lane, and winner = k where g w[k] takes the lead: on a
// strictly larger value for the first of equal maxima, on a larger or equal one for the last
// (the vectors stay in the caller: no vector crosses a call, whatever the instruction set).
template <bool bFirstOfEqual>
__attribute__((always_inline)) inline void takeLarger(Lanes& m, IndexLanes& winner, IndexLanes k, float g, const float* w)
{
    Lanes v;
    std::memcpy(&v, w, sizeof(v));
    v = g * v;
    const IndexLanes bLeads = bFirstOfEqual ? v > m : v >= m;
    winner = bLeads ? k : winner;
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

// best[j] = max(start, max over k of gathered[k] * weights[k][j]) for j < paddedStates, and
// winners[j] the k that gave it (0 while nothing beats the start). The maximum's value does
// not depend on the tie rule, only the winner does.
template <bool bFirstOfEqual>
__attribute__((always_inline)) inline void weightedMaxima(const float* gathered, const float* weights, int numPredecessors,
                                                          int paddedStates, float start, float* best, int* winners)
{
    for (int j = 0; j < paddedStates; j += kBlock)
    {
        Lanes m0 = Lanes{} + start, m1 = m0, m2 = m0, m3 = m0;
        IndexLanes i0 = {}, i1 = {}, i2 = {}, i3 = {};
        const float* w = weights + j;
        for (int k = 0; k < numPredecessors; ++k, w += paddedStates)
        {
            const float g = gathered[k];
            const IndexLanes kk = IndexLanes{} + k;
            takeLarger<bFirstOfEqual>(m0, i0, kk, g, w);
            takeLarger<bFirstOfEqual>(m1, i1, kk, g, w + kLanes);
            takeLarger<bFirstOfEqual>(m2, i2, kk, g, w + 2 * kLanes);
            takeLarger<bFirstOfEqual>(m3, i3, kk, g, w + 3 * kLanes);
        }
        std::memcpy(best + j, &m0, sizeof(m0));
        std::memcpy(best + j + kLanes, &m1, sizeof(m1));
        std::memcpy(best + j + 2 * kLanes, &m2, sizeof(m2));
        std::memcpy(best + j + 3 * kLanes, &m3, sizeof(m3));
        std::memcpy(winners + j, &i0, sizeof(i0));
        std::memcpy(winners + j + kLanes, &i1, sizeof(i1));
        std::memcpy(winners + j + 2 * kLanes, &i2, sizeof(i2));
        std::memcpy(winners + j + 3 * kLanes, &i3, sizeof(i3));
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
        if (j < iNonBeatsStart ? n < 2 || n > kMostPredecessors : n != 1)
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
    int iTotalBits = 0;
    int iLargestGroup = 0;
    for (int j = 0; j < m_iNonBeatsStart;)
    {
        int end = j + 1;
        while (end < m_iNonBeatsStart && samePredecessors(transitions, j, end))
            ++end;
        const int iPadded = (end - j + kBlock - 1) / kBlock * kBlock;
        const int n = offsets[j + 1] - offsets[j];
        int iBits = 1;
        while ((1 << iBits) < n)
            ++iBits;
        const Group g{j, end - j, iPadded, n, iTotalPredecessors, iTotalWeights, iBits, iTotalBits};
        for (int s = j; s < end; ++s)
            m_GroupOf[s] = static_cast<int>(m_Groups.size());
        m_Groups.push_back(g);
        iTotalPredecessors += g.numPredecessors;
        iTotalWeights += g.numPredecessors * g.paddedStates;
        iTotalBits += g.numStates * g.pointerBits;
        iLargestGroup = std::max(iLargestGroup, g.paddedStates);
        j = end;
    }

    m_iPointerBytes = (iTotalBits + 7) / 8;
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

    m_Gathered.reallocate(iTotalPredecessors);
    m_Best.reallocate(iLargestGroup);
    m_Winners.reallocate(iLargestGroup);
}

void StructuredTransitions::advance(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                    uint8_t* pointers, TieRule rule, double* pSum)
{
    if (cpuHasAvx2())
        advanceAvx2(prev, scale, cur, obs, classes, pointers, rule, pSum);
    else
        advancePortable(prev, scale, cur, obs, classes, pointers, rule, pSum);
}

void StructuredTransitions::advanceAvx2(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                        uint8_t* pointers, TieRule rule, double* pSum)
{
    advanceBody(prev, scale, cur, obs, classes, pointers, rule, pSum);
}

void StructuredTransitions::advancePortable(const float* prev, float scale, float* cur, const float* obs,
                                            const int* classes, uint8_t* pointers, TieRule rule, double* pSum)
{
    advanceBody(prev, scale, cur, obs, classes, pointers, rule, pSum);
}

inline void StructuredTransitions::advanceBody(const float* prev, float scale, float* cur, const float* obs,
                                               const int* classes, uint8_t* pointers, TieRule rule, double* pSum)
{
    const int* predecessors = m_GroupPredecessors.data();
    float* gathered = m_Gathered.data();
    for (int i = 0; i < m_GroupPredecessors.size(); ++i)
        gathered[i] = prev[predecessors[i]] * scale;
    const float start = startOf(rule);
    float* best = m_Best.data();
    int* winners = m_Winners.data();
    // The winners go into the row bit by bit, in state order, flushed a byte at a time.
    uint64_t bits = 0;
    int iNumBits = 0;
    for (const Group& g : m_Groups)
    {
        const float* weights = m_Weights.data() + g.weightOffset;
        if (rule == TieRule::kFirstOfEqual)
            weightedMaxima<true>(gathered + g.predecessorOffset, weights, g.numPredecessors, g.paddedStates, start, best,
                                 winners);
        else
            weightedMaxima<false>(gathered + g.predecessorOffset, weights, g.numPredecessors, g.paddedStates, start, best,
                                  winners);
        for (int j = 0; j < g.numStates; ++j)
        {
            const int s = g.firstState + j;
            cur[s] = best[j] * obs[classes[s]];
            bits |= static_cast<uint64_t>(winners[j]) << iNumBits;
            iNumBits += g.pointerBits;
            for (; iNumBits >= 8; iNumBits -= 8, bits >>= 8)
                *pointers++ = static_cast<uint8_t>(bits);
        }
    }
    if (iNumBits > 0)
        *pointers = static_cast<uint8_t>(bits);

    // The non-beat states chunk by chunk, each summed while it is still in cache.
    const int* exceptionStates = m_ExceptionStates.data();
    const int* exceptionPredecessors = m_ExceptionPredecessors.data();
    const int iNumExceptions = m_ExceptionStates.size();
    // Every non-beat state reads the same class.
    const float o = m_iNonBeatsStart < m_iNumStates ? obs[classes[m_iNonBeatsStart]] : 0.f;
    int e = 0;
    auto fill = [&](int begin, int end) {
        begin = std::max(begin, m_iNonBeatsStart);
        if (begin >= end)
            return;
        shiftedProduct(prev, scale, cur, o, begin, end);
        for (; e < iNumExceptions && exceptionStates[e] < end; ++e)
            cur[exceptionStates[e]] = (prev[exceptionPredecessors[e]] * scale) * o;
    };
    if (!pSum)
    {
        fill(0, m_iNumStates);
        return;
    }
    magnitudes::WideLanes total = {};
    int i = 0;
    for (; i + magnitudes::kChunk <= m_iNumStates; i += magnitudes::kChunk)
    {
        fill(i, i + magnitudes::kChunk);
        magnitudes::addChunk(total, cur + i);
    }
    fill(i, m_iNumStates);
    *pSum = magnitudes::finish(total, cur + i, m_iNumStates - i);
}

int StructuredTransitions::previousState(int state, const uint8_t* pointers) const
{
    if (state >= m_iNonBeatsStart)
        return m_Transitions.previousStates()[m_Transitions.offsets()[state]];
    const Group& g = m_Groups[static_cast<size_t>(m_GroupOf[state])];
    const int iBit = g.pointerBitOffset + (state - g.firstState) * g.pointerBits;
    const unsigned twoBytes = pointers[iBit / 8] | static_cast<unsigned>(pointers[iBit / 8 + 1]) << 8;
    const int k = static_cast<int>(twoBytes >> (iBit % 8)) & ((1 << g.pointerBits) - 1);
    return m_GroupPredecessors[g.predecessorOffset + k];
}
} // namespace tervan
