#pragma once
// StructuredTransitions: the frame update of the bar-pointer decoder laid out for a re-ordered
// state space. Every non-beat state has a single predecessor, almost always the previous index,
// so their update is one shifted product plus a short list of exceptions (the first position
// after each beat). The beat and downbeat states gather many predecessors; consecutive ones
// share the same predecessor list (all downbeats; the beats of one meter and beat number), so
// each such group gathers once and takes the weighted maxima over dense weight blocks, stored
// predecessor-major so that the inner loop runs over destinations. Tempo changes far apart weigh
// below the float's normal range, and tempi far from the music's keep no score: while the decoder
// reads subnormals as 0 and the scores keep clear signs, each block of destinations visits only
// the predecessors with a score where one of its weights is normal.
//
// Back-pointers are kept for the beat and downbeat states only: per frame, the winner's index
// among each such state's predecessors, a byte per state (each group's row padded as its block
// of lanes, so that the kernel stores whole registers of them). Every other state's predecessor
// is implied. In the tracker's space that is 552 bytes per frame, which the decoder keeps as
// their changes from frame to frame (BackPointerLog).

#include <cstddef>
#include <cstdint>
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

    /// Instruction sets of the frame update, each giving the same bits.
    enum class Level
    {
        kBaseline,
        kAvx2,
        kAvx512  ///< sixteen lanes where a block holds them
    };
    /// The widest level this CPU (and its OS) runs.
    static Level best();

    /// True when the model's space is re-ordered, every beat and downbeat state has at least two
    /// predecessors (at most 256, so that 8 bits tell them apart) and every other state exactly
    /// one.
    static bool appliesTo(const MeterTransitionModel& transitions);

    /// The model must satisfy appliesTo (else std::invalid_argument) and outlive this object.
    explicit StructuredTransitions(const MeterTransitionModel& transitions);

    StructuredTransitions(const StructuredTransitions&) = delete;
    StructuredTransitions& operator=(const StructuredTransitions&) = delete;

    /// Bytes of one frame's back-pointers.
    int pointerBytesPerFrame() const { return m_iPointerBytes; }

    /// One frame, with p = prev * scale (the previous frame's scores, normalised as they are
    /// read): for a beat or downbeat state j, cur[j] = (best weighted p over its predecessors) *
    /// obs[classes[j]] and the winner's index among them (ties by rule) goes to pointers; for any
    /// other state cur[j] = p[its predecessor] * obs[classes[j]]. prev and cur hold one value per
    /// state. With pSum, *pSum receives the sum of |cur| in the order of the decoder's
    /// normalisation, taken while the values are still in cache. bFiniteNonNegative: the caller
    /// knows every value of prev and obs finite with its sign bit clear (isFiniteNonNegative):
    /// then the sum needs no sign mask, and, while subnormals read as 0, the products that are
    /// +0 for certain (a weight or a score that reads as 0) are not formed. level: at most best().
    void advance(const float* prev, float scale, float* cur, const float* obs, const int* classes, uint8_t* pointers,
                 TieRule rule, double* pSum, bool bFiniteNonNegative, Level level = best());
    /// Whether every value is finite with its sign bit clear (-0 is not).
    static bool isFiniteNonNegative(const float* v, size_t n);
    /// The predecessor of a state at a frame, from that frame's pointers.
    int previousState(int state, const uint8_t* pointers) const;

private:
    /// advance built for AVX2 (picked when the CPU has it) and for any x86-64: the same products
    /// and comparisons, in wider registers.
    __attribute__((target("avx2"))) void advanceAvx2(const float* prev, float scale, float* cur, const float* obs,
                                                     const int* classes, uint8_t* pointers, TieRule rule, double* pSum,
                                                     bool bClearSigns, bool bNormalWeightsOnly);
    /// The same with AVX-512: blocks of 16 and 32 destinations in registers of 16 lanes.
    __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) void advanceAvx512(
        const float* prev, float scale, float* cur, const float* obs, const int* classes, uint8_t* pointers,
        TieRule rule, double* pSum, bool bClearSigns, bool bNormalWeightsOnly);
    void advancePortable(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                         uint8_t* pointers, TieRule rule, double* pSum, bool bClearSigns, bool bNormalWeightsOnly);
    /// m_Gathered = prev of every group's predecessors, times scale.
    __attribute__((always_inline)) void gather(const float* prev, float scale);
    /// With widest 16, blocks of 16 lanes or more are taken 16 at a time, else 8.
    template <int widest>
    __attribute__((always_inline)) void advanceBody(const float* prev, float scale, float* cur, const float* obs,
                                                    const int* classes, uint8_t* pointers, TieRule rule, double* pSum,
                                                    bool bClearSigns, bool bNormalWeightsOnly);

    struct Group
    {
        int firstState;
        int numStates;
        int paddedStates;       // numStates rounded up to the kernel's block
        int numPredecessors;
        int predecessorOffset;  // into m_GroupPredecessors and m_Gathered
        int weightOffset;       // into m_Weights: numPredecessors rows of each block's lanes, by block
        int pointerByteOffset;  // of the group's first state in a row of pointers
        int firstBlock;         // into m_Blocks
        int numBlocks;
        int markedOffset;       // into m_Marked
    };
    // A run of predecessors [begin, end) of a group.
    struct Run
    {
        int begin;
        int end;
    };
    // Destinations [offset, offset + numChains * 8) of a group, and the runs of predecessors
    // where one of their weights is normal.
    struct Block
    {
        int offset;
        int numChains;
        int firstRun;  // into m_Runs
        int numRuns;
    };

    const MeterTransitionModel& m_Transitions;
    int m_iNumStates;
    int m_iNonBeatsStart;
    int m_iPointerBytes = 0;
    std::vector<Group> m_Groups;
    std::vector<Block> m_Blocks;
    std::vector<Run> m_Runs;
    bool m_bWeightsFiniteNonNegative = false;
    Vector<int> m_GroupOf;  // group of each beat and downbeat state
    int m_iNumGathered = 0;
    Vector<int> m_GroupPredecessors;
    Vector<float> m_Weights;
    // Non-beat states whose predecessor is not the previous index, and those predecessors.
    Vector<int> m_ExceptionStates;
    Vector<int> m_ExceptionPredecessors;
    struct ExceptionRun
    {
        int firstException;
        int numExceptions;
        int firstPredecessor;  // the others follow it
    };
    std::vector<ExceptionRun> m_ExceptionRuns;
    Vector<float> m_ExceptionValues;  // one frame's values of those states
    Vector<int> m_ExceptionsBefore;   // exceptions below the end of each chunk of the sum
    Vector<float> m_Gathered;  // one frame's p of every group's predecessors
    Vector<float> m_Best;      // scores of one group (maxima times observation)
    Vector<uint64_t> m_Marked;  // one frame's predecessors with a score, a bit each, by group
};
} // namespace tervan
