#pragma once
// Viterbi: most likely state path of a hidden Markov model over a series of observation frames,
// computed with linear probabilities that are normalised frame by frame instead of logarithms.
// The caller supplies the model through two callbacks; the decoder keeps the raw emission scores
// so that runs of the path can be scored afterwards without calling the model again.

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
    };

    /// Probability of moving from one state to another on arriving at frame iFrame (>= 1). The
    /// decoder calls it for frames in increasing order, to-state in the outer and from-state in
    /// the inner loop, so a model may keep a cursor that only moves forward.
    class StateTransition
    {
    public:
        virtual float getProbability(int iFromState, int iToState, int iFrame) = 0;
        virtual ~StateTransition() = default;
    };

    /// One run of equal states in the decoded path.
    struct StateSequenceElement
    {
        int iStartFrame;
        int iLengthInFrames;
        int iState;
    };

    /// Room for numObservations frames of numStates states; observations hand the emission
    /// callback observationDimension values. With bNormalise every frame's emission scores are
    /// scaled to an absolute sum of one before use. Negative counts throw std::invalid_argument,
    /// allocation failure std::bad_alloc.
    Viterbi(int numStates, int numObservations, int observationDimension, bool bNormalise);
    virtual ~Viterbi() = default;

    Viterbi(const Viterbi&) = delete;
    Viterbi& operator=(const Viterbi&) = delete;

    /// Copies the first getNumStates() values (1.0 each by default). Refused (false, nothing
    /// changed) when the vector is shorter or holds a value that is not finite.
    bool setStartProbabilities(const Vector<float>& startProbabilities);

    /// Scores every frame, then decodes. The series is read for as many frames as it has, up to
    /// the constructor's count. Refused (false, no path) when the series has more columns than
    /// the observation dimension. Exceptions of the callbacks pass through, leaving no path.
    bool process(const CTimeSeries<float>& series, Obs2Emission& emission, StateTransition& transition);
    /// The scoring step of process on its own; refused as process. Invalidates an earlier path.
    bool computeEmissionProbs(const CTimeSeries<float>& series, Obs2Emission& emission);
    /// The decoding step of process on the stored scores.
    void computeStateProbsAndBackTrack(StateTransition& transition);

    /// The decoded state of every frame; false (path untouched) before process. The path is
    /// re-allocated when its size differs; it is empty when there is no frame or no state.
    bool getPath(Vector<int>& path) const;
    /// The path as runs of equal states in time order; empty before process.
    std::vector<StateSequenceElement> getStateSequence() const;
    /// Geometric mean of the run state's raw emission scores over the run's frames (0 before
    /// process). A run outside the decoded frames or states throws std::invalid_argument.
    float getAverageEmissionProbability(const StateSequenceElement& run) const;
    /// Copies the normalised best-path probabilities: rows must hold getObsSeqLenth() rows of
    /// getNumStates() floats each.
    void getStateProbabilities(float** rows) const;

    int getNumStates() const { return m_iNumOfStates; }
    int getObsSeqLenth() const { return m_iObsSeqLength; }

private:
    void allocateStateProbsMatrix(int numStates, int numObservations);
    void allocateBacktrackingMatrix(int numStates, int numObservations);
    void allocateEmissionProbsMatrix(int numStates, int numObservations);
    void freeStateProbsMatrix();
    void freeBacktrackingMatrix();
    void freeEmissionProbsMatrix();

    float* emissionRow(int t) { return m_EmissionProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    const float* emissionRow(int t) const { return m_EmissionProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    float* stateProbRow(int t) { return m_StateProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    const float* stateProbRow(int t) const { return m_StateProbs.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    int* backPointerRow(int t) { return m_BackPointers.data() + static_cast<size_t>(t) * m_iNumOfStates; }
    const int* backPointerRow(int t) const { return m_BackPointers.data() + static_cast<size_t>(t) * m_iNumOfStates; }

    bool m_bProcessed = false;
    int m_iNumOfStates = 0;
    int m_iObsSeqLength = 0;     // frames of the last process (the constructor's count before)
    int m_iMaxObsSeqLength = 0;  // frames the matrices have room for
    int m_iObservationDimension = 0;
    bool m_bNormalise = false;

    // T x n matrices, each one block of rows: the forward pass walks them row after row.
    Vector<float> m_EmissionProbs;
    Vector<float> m_StateProbs;
    Vector<int> m_BackPointers;

    Vector<float> m_StartProbs;
    Vector<float> m_ObservationBuffer;
    Vector<float> m_Candidates;       // one maximum search
    Vector<float> m_FrameEmission;    // the (normalised) emission row of the frame being decoded
};
