#pragma once
// Viterbi: most likely state path of a hidden Markov model over a series of observation frames,
// computed with linear probabilities that are normalised frame by frame instead of logarithms.
// The caller supplies the model through two callbacks. The decoder keeps the back-pointers and,
// as asked, the raw emission scores (so that runs of the path can be scored afterwards without
// calling the model again) and every frame's state probabilities. A transition model that
// describes a frame's matrix as one value on the diagonal and one elsewhere is decoded in time
// linear in the number of states, with exactly the results of asking it pair by pair.

#include <vector>

#include "CTimeSeries.h"
#include "trvVector.h"

class Viterbi
{
public:
    /// Scores one observation frame against one state (0 or more; larger is likelier).
    class Obs2Emission
    {
    public:
        virtual float getProbability(int iState, int iFrame, const Vector<float>& observation) = 0;
        virtual ~Obs2Emission() = default;
        /// Every state's score for one frame: pScores[j] = getProbability(j, iFrame, observation)
        /// for j = 0 .. iNumOfStates - 1, which is what the default asks in that order. A model
        /// overrides it to share the work of a frame between its states; the values must not change.
        virtual void getProbabilities(int iFrame, const Vector<float>& observation, float* pScores, int iNumOfStates);
    };

    /// Probability of moving from one state to another on arriving at frame iFrame (>= 1). The
    /// decoder calls it for frames in increasing order, to-state in the outer and from-state in
    /// the inner loop, so a model may keep a cursor that only moves forward.
    class StateTransition
    {
    public:
        virtual float getProbability(int iFromState, int iToState, int iFrame) = 0;
        virtual ~StateTransition() = default;
        /// The whole matrix of frame iFrame at once, for a model whose matrix holds one value on
        /// the diagonal and one everywhere else: fills both and returns true, and the decoder then
        /// decodes the frame in time linear in the number of states without asking any pair. The
        /// values must be what getProbability would give. Asked once per frame, frames in
        /// increasing order, before any pair of the frame; the default answers false, so the
        /// frame is asked pair by pair.
        virtual bool getUniformTransition(int iFrame, float& fSame, float& fDifferent);
    };

    /// One run of equal states in the decoded path.
    struct StateSequenceElement
    {
        int iStartFrame;
        int iLengthInFrames;
        int iState;
    };

    /// Tables kept for every frame after process, besides the back-pointers and the last frame's
    /// state probabilities, which the path needs.
    enum KeptTables
    {
        kKeepEmissionScores = 1,      ///< raw scores, for getAverageEmissionProbability
        kKeepStateProbabilities = 2,  ///< every frame's state probabilities, for getStateProbabilities
        kKeepAll = kKeepEmissionScores | kKeepStateProbabilities
    };

    /// Room for numObservations frames of numStates states; observations hand the emission
    /// callback observationDimension values. With bNormalise every frame's emission scores are
    /// scaled to an absolute sum of one before use. keptTables (KeptTables flags) says what can be
    /// read back. Negative counts throw std::invalid_argument, allocation failure std::bad_alloc.
    Viterbi(int numStates, int numObservations, int observationDimension, bool bNormalise, int keptTables = kKeepAll);
    virtual ~Viterbi() = default;

    Viterbi(const Viterbi&) = delete;
    Viterbi& operator=(const Viterbi&) = delete;

    /// Copies the first getNumStates() values (1.0 each by default). Refused (false, nothing
    /// changed) when the vector is shorter or holds a value that is not finite.
    bool setStartProbabilities(const Vector<float>& startProbabilities);

    /// Scores and decodes frame after frame. The series is read for as many frames as it has, up
    /// to the constructor's count. Refused (false, no path) when the series has more columns than
    /// the observation dimension. Exceptions of the callbacks pass through, leaving no path.
    bool process(const CTimeSeries<float>& series, Obs2Emission& emission, StateTransition& transition);
    /// The scoring step of process on its own; refused as process, and when the emission scores
    /// are not kept. Invalidates an earlier path.
    bool computeEmissionProbs(const CTimeSeries<float>& series, Obs2Emission& emission);
    /// The decoding step of process on the stored scores (std::logic_error when they are not kept).
    void computeStateProbsAndBackTrack(StateTransition& transition);

    /// Decodes every frame pair by pair, even where the transition model describes it whole:
    /// the reference that the linear-time decoding reproduces exactly. Off by default.
    void setPairwiseTransitions(bool bPairwise) { m_bPairwise = bPairwise; }

    /// The decoded state of every frame; false (path untouched) before process. The path is
    /// re-allocated when its size differs; it is empty when there is no frame or no state.
    bool getPath(Vector<int>& path) const;
    /// The path as runs of equal states in time order; empty before process.
    std::vector<StateSequenceElement> getStateSequence() const;
    /// Geometric mean of the run state's raw emission scores over the run's frames (0 before
    /// process). A run outside the decoded frames or states throws std::invalid_argument, a
    /// decoder that keeps no emission scores std::logic_error.
    float getAverageEmissionProbability(const StateSequenceElement& run) const;
    /// The same for every state at once over the run's frames (the run's state takes no part):
    /// pAverages receives getNumStates() values, each exactly what getAverageEmissionProbability
    /// gives for that state.
    void getAverageEmissionProbabilities(const StateSequenceElement& run, float* pAverages) const;
    /// Copies the normalised best-path probabilities: rows must hold getObsSeqLenth() rows of
    /// getNumStates() floats each. Nothing before process; std::logic_error when they are not kept.
    void getStateProbabilities(float** rows) const;
    /// The same, computed again from the kept emission scores with the transition model of the
    /// decoding (a new one in its initial state), for a decoder that keeps no state probabilities.
    /// std::logic_error when the emission scores are not kept either.
    void getStateProbabilities(StateTransition& transition, float** rows) const;

    int getNumStates() const { return m_iNumOfStates; }
    int getObsSeqLenth() const { return m_iObsSeqLength; }

private:
    // Buffers of one frame's forward step.
    struct FrameBuffers
    {
        explicit FrameBuffers(int numStates);
        Vector<float> normalised;  // the frame's emission scores after normalisation
        Vector<float> candidates;  // one maximum search
        Vector<float> moved;       // probability of arriving from each state on a change
        Vector<int> backPointers;
        Vector<int> order;         // states by arrival probability, when the short list does not decide
        Vector<int> highest;       // highest state index among order[0 .. k]
        Vector<int> secondHighest; // the next highest, -1 for none
    };

    void allocateStateProbsMatrix(int numStates, int numObservations);
    void allocateBacktrackingMatrix(int numStates, int numObservations);
    void allocateEmissionProbsMatrix(int numStates, int numObservations);
    void freeStateProbsMatrix();
    void freeBacktrackingMatrix();
    void freeEmissionProbsMatrix();

    // Frame 0 from the scores, or frame t >= 1 from the previous frame's probabilities; the
    // back-pointers of the frame land in buffers.backPointers.
    void startFrame(const float* pScores, float* pDelta, FrameBuffers& buffers) const;
    void stepFrame(StateTransition& transition, int t, const float* pScores, const float* pPrev, float* pDelta,
                   FrameBuffers& buffers) const;
    void storeBackPointers(int t, const int* pBackPointers);
    int backPointer(int t, int iState) const;
    bool keeps(int table) const { return (m_iKeptTables & table) != 0; }

    float* emissionRow(int t) { return m_EmissionProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    const float* emissionRow(int t) const { return m_EmissionProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    // Without the full table two rows alternate.
    float* stateProbRow(int t) { return m_StateProbs.data() + static_cast<size_t>(keeps(kKeepStateProbabilities) ? t : t & 1) * m_iNumOfStates; }
    const float* stateProbRow(int t) const
    {
        return m_StateProbs.data() + static_cast<size_t>(keeps(kKeepStateProbabilities) ? t : t & 1) * m_iNumOfStates;
    }

    bool m_bProcessed = false;
    int m_iNumOfStates = 0;
    int m_iObsSeqLength = 0;     // frames of the last process (the constructor's count before)
    int m_iMaxObsSeqLength = 0;  // frames the matrices have room for
    int m_iObservationDimension = 0;
    bool m_bNormalise = false;
    int m_iKeptTables = kKeepAll;
    bool m_bPairwise = false;

    // T x n matrices, each one block of rows: the forward pass walks them row after row.
    Vector<float> m_EmissionProbs;   // empty unless kept
    Vector<float> m_StateProbs;      // T rows when kept, else 2
    // Back-pointers in the narrowest unsigned type that holds every state index: 1, 2 or 4 bytes.
    Vector<unsigned char> m_BackPointers;
    int m_iBackPointerBytes = 1;

    Vector<float> m_StartProbs;
    Vector<float> m_ObservationBuffer;
    Vector<float> m_FrameScores;      // the frame being decoded, when the scores are not kept
    FrameBuffers m_Buffers;
};