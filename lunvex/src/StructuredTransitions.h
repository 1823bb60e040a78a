#pragma once
// StructuredTransitions: the frame update of the bar-pointer decoder laid out for a re-ordered
// state space. Every non-beat state has a single predecessor, almost always the previous index,
// so their update is one shifted product plus a short list of exceptions (the first position
// after each beat). The beat and downbeat states gather many predecessors; consecutive ones
// share the same predecessor list (all downbeats; the beats of one meter and beat number), so
// each such group gathers once and takes the weighted maxima over a dense weight block, stored
// predecessor-major so that the inner loop runs over destinations.
//
// The forward pass only takes maxima. Instead of back-pointers it keeps, per frame, the gathered
// predecessor scores (a record of recordSize() floats, as many as there are gather states' back-
// pointers would need); the winning predecessor is recomputed from them during back-tracking,
// for the states on the path only.

#include <vector>

#include "MeterTransitionModel.h"
#include "trvVector.h"

namespace tervan
{
class StructuredTransitions
{
public:
    /// Which predecessor wins a tie of weighted scores.
    enum class TieRule
    {
        kLastOfEqual,   ///< as the vector library's maximum search
        kFirstOfEqual   ///< strict comparison from 0, first predecessor kept
    };

    /// True when the model's space is re-ordered and every beat and downbeat state has at least
    /// two predecessors while every other state has exactly one.
    static bool appliesTo(const MeterTransitionModel& transitions);

    /// The model must satisfy appliesTo (else std::invalid_argument) and outlive this object.
    explicit StructuredTransitions(const MeterTransitionModel& transitions);

    StructuredTransitions(const StructuredTransitions&) = delete;
    StructuredTransitions& operator=(const StructuredTransitions&) = delete;

    /// Floats of one frame's back-tracking record.
    int recordSize() const { return m_GroupPredecessors.size(); }

    /// One frame, with p = prev * scale (the previous frame's scores, normalised as they are
    /// read): for a beat or downbeat state j, cur[j] = (best weighted p over its predecessors) *
    /// obs[classes[j]]; for any other state cur[j] = p[its predecessor] * obs[classes[j]]. prev
    /// and cur hold one value per state; record receives the frame's record.
    void advance(const float* prev, float scale, float* cur, const float* obs, const int* classes, float* record,
                 TieRule rule);
    /// The predecessor of a state at a frame, from that frame's record and the run's tie rule.
    int previousState(int state, const float* record, TieRule rule) const;

private:
    /// advance built for AVX2 (picked when the CPU has it) and for any x86-64: the same products
    /// and comparisons, in wider registers.
    __attribute__((target("avx2"))) void advanceAvx2(const float* prev, float scale, float* cur, const float* obs,
                                                     const int* classes, float* record, TieRule rule);
    void advancePortable(const float* prev, float scale, float* cur, const float* obs, const int* classes, float* record,
                         TieRule rule);
    __attribute__((always_inline)) void advanceBody(const float* prev, float scale, float* cur, const float* obs,
                                                    const int* classes, float* record, TieRule rule);

    struct Group
    {
        int firstState;
        int numStates;
        int paddedStates;       // numStates rounded up to the kernel's block
        int numPredecessors;
        int predecessorOffset;  // into m_GroupPredecessors and the record
        int weightOffset;       // into m_Weights: numPredecessors rows of paddedStates
    };

    const MeterTransitionModel& m_Transitions;
    int m_iNumStates;
    int m_iNonBeatsStart;
    std::vector<Group> m_Groups;
    Vector<int> m_GroupOf;  // group of each beat and downbeat state
    Vector<int> m_GroupPredecessors;
    Vector<float> m_Weights;
    // Non-beat states whose predecessor is not the previous index, and those predecessors.
    Vector<int> m_ExceptionStates;
    Vector<int> m_ExceptionPredecessors;
    Vector<float> m_Best;  // maxima of one group
};
} // namespace tervan
