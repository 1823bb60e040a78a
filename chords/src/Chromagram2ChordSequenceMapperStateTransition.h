#pragma once
// The chord decoder's transition model: staying on a chord is a fixed ratio more likely than
// moving to any one other chord. With a beat grid, chords may change only on frames that carry a
// beat; between beats every path keeps its chord. The model reads the beat-to-frame mapping
// (not owned), which must outlive it, and keeps a cursor that follows the decoder's frames.

#include "Chromagram2ChordSequenceMapper.h"

namespace tervan
{
class Chromagram2ChordSequenceMapper::StateTransition : public Viterbi::StateTransition
{
public:
    /// Same-versus-different ratio: how much likelier it is to stay on a chord than to move to
    /// one particular other chord.
    static constexpr float m_fSameVsDifferentStateTransitionProbRatio = 2.4f;
    /// The ratio with bFrequentChordChanges: chords change almost as readily as they stay.
    static constexpr float kFrequentChangesRatio = 1.05f;

    /// The beat mapping holds one frame per beat (beats in ascending order), empty without beats.
    StateTransition(const VeskaUtils::ChordDictionary& dictionary, const Vector<int>& beatToFrame,
                    std::vector<VeskaGlobals::Beat> beats, bool bFrequentChordChanges);
    ~StateTransition() override = default;

    StateTransition(const StateTransition&) = delete;
    StateTransition& operator=(const StateTransition&) = delete;

    /// The matrix entry without beats or on a beat frame; else 1 for staying, 0 for moving.
    /// Frames are expected in non-decreasing order (the cursor only moves forward); states
    /// outside the dictionary throw std::out_of_range.
    float getProbability(int iFromState, int iToState, int iFrame) override;
    /// The frame's matrix as a whole: the matrix's two values without beats or on a beat frame,
    /// else 1 for staying and 0 for moving. Moves the cursor as getProbability does.
    bool getUniformTransition(int iFrame, float& fSame, float& fDifferent) override;

    /// Moves the cursor up to iFrame and tells whether a beat falls on it.
    bool isBeat(int iFrame);
    /// The cursor's beat is the first of its bar.
    bool isDownBeat() const;

    static float computeSameStateTransitionProbability(float fRatio, int iNumOfStates);
    static float computeDifferentStateTransitionProbability(float fRatio, int iNumOfStates);

private:
    void moveCursorTo(int iFrame);

    int m_iNumOfStates;
    float m_fSame = 0.f;       // the matrix's diagonal
    float m_fDifferent = 0.f;  // and every other entry
    Vector<float> m_Matrix;   // row = to-state, so that the decoder's inner loop over from-states runs along a row
    const Vector<int>* m_pBeatToFrame;
    std::vector<VeskaGlobals::Beat> m_Beats;
    int m_iCursorBeat = 0;
    int m_iCursorFrame = 0;
    bool m_bFrequentChordChanges;
};
} // namespace tervan
