#pragma once
// HiddenMarkovModel: the most likely bar-pointer state for every frame of the beat network's
// output. A Viterbi search in the probability domain, scores normalised to sum 1 every frame and
// flushed to zero below the float's normal range (SubnormalMode.h), back-pointers kept only for
// the states with several predecessors. Three variants: the general recursion (the reference),
// the structured one for a re-ordered space (the frame update as block operations), and one
// constrained by known downbeats.

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "DownbeatObservationModel.h"
#include "KnownStates.h"
#include "MeterTransitionModel.h"
#include "StructuredTransitions.h"
#include "tervan/nn/Tensor.h"
#include "trvVector.h"

namespace tervan
{
class HiddenMarkovModel
{
public:
    /// Back-pointers of one decoding run: the chosen predecessor per frame for every state with
    /// several predecessors; the others follow from the transition model.
    class SparseBackTrack
    {
    public:
        /// The model must outlive the store.
        explicit SparseBackTrack(const MeterTransitionModel& transitions);

        SparseBackTrack(const SparseBackTrack&) = delete;
        SparseBackTrack& operator=(const SparseBackTrack&) = delete;

        /// Room for numFrames frames, all zero, no frame flagged; releases the previous run's.
        /// Without pointers only the frame flags are kept (a run that keeps its pointers
        /// elsewhere).
        void allocateBackTrackingMat(int numFrames, bool bPointers = true);
        void freeBackTrackingMat();

        /// Records the predecessor of a state with several predecessors at a frame.
        void setPreviousStateForNonDeterminedState(int state, int frame, int previous);
        /// Flags a frame: there every state comes from previous (the first value recorded for
        /// the frame counts), except the known state of setPreviousStateForKnownState.
        void setPreviousStateForAllStates(int frame, int previous);
        /// At a flagged frame, the one state that comes from a predecessor of its own.
        void setPreviousStateForKnownState(int frame, int state, int previous);
        bool isFrameFlagged(int frame) const { return m_FrameFlags[frame]; }
        /// The predecessor of a state at a frame (frame within the allocated run).
        int getPreviousState(int state, int frame) const;

        int getNumNonDeterminedStates() const { return m_iNumNonDetermined; }
        /// Column of a state in a frame's row, -1 for a state with a single predecessor. Columns
        /// follow the state index.
        int getColumn(int state) const { return m_Columns[state]; }
        /// The pointers of one frame, one per non-determined state in column order.
        int* getRow(int frame) { return m_Matrix.data() + static_cast<size_t>(frame) * m_iNumNonDetermined; }

    private:
        struct FlaggedFrame
        {
            int previous;
            int knownState = -1;
            int knownPrevious = 0;
        };

        const MeterTransitionModel& m_Transitions;
        int m_iNumNonDetermined = 0;
        Vector<int> m_Columns;
        Vector<int> m_Matrix;  // frames x non-determined states, one block
        Vector<bool> m_FrameFlags;
        std::map<int, FlaggedFrame> m_FlaggedFrames;
    };

    /// Every state starts with weight 1. The models are not owned and must outlive this object;
    /// a space without states is refused (std::invalid_argument).
    HiddenMarkovModel(MeterTransitionModel& transitionModel, DownbeatObservationModel& observationModel);
    /// With the given initial weights, one per state (else std::invalid_argument).
    HiddenMarkovModel(MeterTransitionModel& transitionModel, DownbeatObservationModel& observationModel,
                      const Vector<float>& initialProbabilities);

    HiddenMarkovModel(const HiddenMarkovModel&) = delete;
    HiddenMarkovModel& operator=(const HiddenMarkovModel&) = delete;

    /// Decodes the network output (frames x (beat, downbeat, no beat)) into one state index per
    /// frame; path is re-created with one entry per frame (empty for no frame). Uses the
    /// structured recursion when the space is re-ordered and no logging was asked for. A frame
    /// whose scores all vanish (or are not finite) throws std::runtime_error; a wrong output shape
    /// std::invalid_argument.
    void viterbi(const nn::Tensor& networkOutput, Vector<int>& path);
    /// The same under known downbeats: at a known frame the required state takes all the
    /// weight (coming from the best of its own predecessors; every other state gets a trace and
    /// comes from the previous frame's best state), and later frames keep to the allowed states
    /// of the latest known frame. The constraints must come from this model's state space.
    void viterbi(const nn::Tensor& networkOutput, Vector<int>& path, KnownStates& knownStates);
    /// The structured recursion (the same scores and path as the general one, far faster); the
    /// space must be re-ordered (LunvexStateSpace::StateSpaceNotSortedForEfficiencyException
    /// otherwise). It logs too when asked.
    void viterbiExploitingStructuredStateSpace(const nn::Tensor& networkOutput, Vector<int>& path);

    /// The next decoding keeps every frame's normalised scores (numFrames x numStates floats, some
    /// 7.4 MB per second of audio in the default space); viterbi then runs the general recursion.
    /// Known frames keep a row of zeros.
    void activateEmissionProbabilityLoggingForNextViterbiCall() { m_bLogging = true; }
    /// Replaces the log by numFrames zeroed rows of numStates.
    void allocateEmissionProbabilities(int numFrames);
    /// The log of the last decoding that asked for it; it stays until freed or replaced.
    const std::vector<Vector<float>>& getEmissionProbabilitiesFromLastViterbiCall() const { return m_EmissionLog; }
    void freeEmissionProbabilities() { m_EmissionLog.clear(); }

    /// Decoding treats values below the float's normal range (scores, weights, observations) as
    /// zero; a frame where that leaves no score is computed again with them kept. The number of
    /// such frames in the last decoding.
    int getNumFramesWithSubnormalsFromLastViterbiCall() const { return m_iFramesWithSubnormals; }

    /// Every state's initial weight becomes 1.
    void allocateInitialProbabilitiesUniformly();

    void assertInitialSetUp() const {}

private:
    enum class Recursion
    {
        kGeneral,
        kStructured
    };
    void decode(const nn::Tensor& networkOutput, Vector<int>& path, const KnownStates* pKnownStates, Recursion recursion);
    void generalFrame(const float* prev, float* cur, const float* obs, int* row, const std::vector<int>* pAllowed,
                      bool bFirstOfEqual);
    /// Scales a frame's scores (their sum of magnitudes: sum) to sum 1, or with bDeferred returns
    /// the factor for the next frame to apply as it reads them (1 when already applied).
    float normaliseFrame(float* cur, int numStates, int frame, bool bDeferred, double sum) const;
    /// At a known frame: back-pointers, then the known state alone (others a trace) in prev.
    void takeKnownState(int frame, int known, float* prev);
    int bestPredecessor(int state, const float* prev) const;
    void checkStateIdxs(const std::vector<int>& stateIdxs) const;

    MeterTransitionModel& m_TransitionModel;
    DownbeatObservationModel& m_ObservationModel;
    Vector<float> m_InitialProbabilities;
    SparseBackTrack m_BackTrack;
    std::vector<Vector<float>> m_EmissionLog;
    bool m_bLogging = false;
    int m_iFramesWithSubnormals = 0;
    std::unique_ptr<StructuredTransitions> m_pStructured;  // when the space has the block layout
    Vector<float> m_Gather;                                // one state's weighted predecessors
};
} // namespace tervan
