#pragma once
// LunvexStateSpace: every state of the bar-pointer model for one configuration (hop size, tempo
// range, number of tempi, meters), numbered. Tempi are whole frames per beat on a logarithmic
// grid, slowest first. Re-ordered for efficiency, the downbeat states take the indices
// [0, getBeatsStartIdx()), the beat states [getBeatsStartIdx(), getNonBeatsStartIdx()) and all
// other positions the rest, which lets the decoder treat the three kinds as blocks.
// Immutable after construction; the transition and observation models, the decoder and the
// known-downbeat constraints hold it by reference.

#include <cstddef>
#include <exception>
#include <vector>

#include "BeatState.h"
#include "trvVector.h"

namespace tervan
{
class LunvexStateSpace
{
public:
    class StateSpaceNotSortedForEfficiencyException : public std::exception
    {
    public:
        const char* what() const noexcept override;
    };

    /// hopSizeInMs: milliseconds per frame (>= 1). The tempo range in BPM must satisfy
    /// 0 < minTempoInBPM < maxTempoInBPM; numTempi is the number of log-spaced tempi asked for
    /// (below 2: the two extreme frame counts). Meters are beats per bar (>= 1), sorted, each kept
    /// once; an empty list gives a space without states. Refused arguments throw
    /// std::invalid_argument, allocation failure std::bad_alloc.
    LunvexStateSpace(int hopSizeInMs, float minTempoInBPM, float maxTempoInBPM, int numTempi, std::vector<int> meters,
                     bool sortForEfficiency);

    LunvexStateSpace(const LunvexStateSpace&) = delete;
    LunvexStateSpace& operator=(const LunvexStateSpace&) = delete;

    int numStates() const { return static_cast<int>(m_States.size()); }
    int numMeters() const { return static_cast<int>(m_Meters.size()); }
    /// Distinct tempi of the grid.
    int numTempi() const { return m_iNumTempi; }
    int numDownbeatStates() const { return numMeters() * numTempi(); }
    int numBeatStates() const;
    int numNonBeatStates() const { return numStates() - numDownbeatStates() - numBeatStates(); }

    /// Copies: the meters ascending, every state by index, the tempo grid in frames per beat.
    std::vector<int> meters() const { return m_Meters; }
    std::vector<BeatState> states() const { return m_States; }
    std::vector<int> logSpacedUniqueTempiInFramesPerBeat() const { return m_TempiInFramesPerBeat; }
    /// The state with that index; throws std::out_of_range for an index outside [0, numStates()).
    const BeatState& state(int index) const
    {
        if (index < 0 || index >= numStates())
            throwStateIndexOutOfRange();
        return m_States[static_cast<size_t>(index)];
    }

    /// True when the enumeration has its usual layout: tempi strictly descending in frames per
    /// beat, every (meter, tempo) block's positions strictly ascending, the downbeat at step 0 of
    /// beat 0 and the beats at step 0 of the others. Then stateIdxOf names every state.
    bool hasRegularLayout() const { return m_bRegularLayout; }
    /// Index of the state of meter m_Meters[meterIdx], beat b, tempo grid[tempoIdx] and step k
    /// (position b + k / T). No range check.
    int stateIdxOf(int meterIdx, int beat, int tempoIdx, int step) const
    {
        const int e = m_MeterStarts[static_cast<size_t>(meterIdx)] + beat * m_iSumOfTempi
                      + m_TempoStarts[static_cast<size_t>(tempoIdx)] + step;
        return m_EnumeratedToIdx.empty() ? e : m_EnumeratedToIdx[static_cast<size_t>(e)];
    }

    /// Index of a state; throws std::out_of_range when the space does not hold it.
    int beatStateToIdx(const BeatState& state) const;

    int hopSizeInMs() const { return m_iHopSizeInMs; }
    float hopSizeInS() const { return static_cast<float>(m_iHopSizeInMs) * 0.001f; }
    /// The time of a frame, frame x hop, as the float nearest to it.
    float frameTimeInS(size_t frame) const;
    float minTempoInBPM() const { return m_fMinTempoInBPM; }
    float maxTempoInBPM() const { return m_fMaxTempoInBPM; }
    bool isSortedForEfficiency() const { return m_bSortedForEfficiency; }

    /// Seconds of the frames whose state is a beat or a downbeat (frame t at t * hop), and of the
    /// frames whose state is a downbeat. The path holds one state index per frame; an index
    /// outside the space throws std::out_of_range.
    std::vector<float> stateSequenceToBeatsInS(const Vector<int>& path) const;
    std::vector<float> stateSequenceToDownbeatsInS(const Vector<int>& path) const;

    /// Every state (any position in the bar) of that meter whose tempo lies in [minBPM, maxBPM].
    std::vector<BeatState> getAllStatesInTempoRange(float minBPM, float maxBPM, int numBeatsPerBar) const;
    /// The downbeat state of that meter whose frames per beat lie nearest to the tempo's (the
    /// first in index order on a tie); throws std::out_of_range when the meter is not in the space.
    BeatState getClosestDownbeatState(float tempoInBPM, int numBeatsPerBar) const;

    /// Only for a re-ordered space (else StateSpaceNotSortedForEfficiencyException): the
    /// enumeration index of a state index (0 for an index that is no state), and the first
    /// indices of the non-beat and the beat blocks.
    int efficientToNormalStateIdx(int index) const;
    int getNonBeatsStartIdx() const;
    int getBeatsStartIdx() const;

    /// Frames per beat of a tempo in BPM, and the reverse.
    static float computeNumFramesPerBeat(float tempoInBPM, int hopSizeInMs);
    static float computeTempoInBPM(float framesPerBeat, int hopSizeInMs);

    /// (sum of the meters) * (sum of the given tempi in frames per beat).
    int computeNumStates(const std::vector<int>& tempiInFramesPerBeat) const;
    /// The tempo grid: whole frames per beat from the slowest to the fastest tempo, each once.
    std::vector<int> computeLogSpacedUniqueTempiInFramesPerBeat() const;

private:
    std::vector<float> framesToSeconds(const Vector<int>& path, bool bDownbeatsOnly) const;
    void resortStateSpaceForEfficiency();
    bool checkRegularLayout() const;
    int enumerationIdx(int index) const;
    [[noreturn]] static void throwStateIndexOutOfRange();

    int m_iHopSizeInMs;
    float m_fMinTempoInBPM;
    float m_fMaxTempoInBPM;
    int m_iNumTempi;
    bool m_bSortedForEfficiency = false;
    int m_iNonBeatsStartIdx = 0;
    int m_iBeatsStartIdx = 0;
    bool m_bRegularLayout = false;
    std::vector<int> m_Meters;
    std::vector<int> m_TempiInFramesPerBeat;
    std::vector<BeatState> m_States;
    // Enumeration index (meter, beat, tempo, step) of a state: the first of each meter, of each
    // tempo within a beat, and the states of one beat of one meter.
    std::vector<int> m_MeterStarts;
    std::vector<int> m_TempoStarts;
    int m_iSumOfTempi = 0;
    // Re-ordered only: the index of every enumerated state and back.
    std::vector<int> m_EnumeratedToIdx;
    std::vector<int> m_EfficientToNormal;
};
} // namespace tervan
