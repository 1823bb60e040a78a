#pragma once
// DownbeatObservationModel: the probability of every state of the bar-pointer model at every
// frame, read from the beat network's output (per frame: beat, downbeat, no beat). Downbeat
// states read the downbeat column, beat states the beat column, and the many positions between
// beats share the no-beat column divided by observationLambda - 1.

#include "LunvexStateSpace.h"
#include "tervan/nn/Tensor.h"
#include "trvVector.h"

namespace tervan
{
class DownbeatObservationModel
{
public:
    /// Per-state class: the column of the per-frame probabilities the state reads.
    enum StateClass
    {
        kBeat = 0,
        kDownbeat = 1,
        kNoBeat = 2
    };
    static constexpr int kNumClasses = 3;

    /// observationLambda (usually 40) must be above 1, else std::invalid_argument. The space is
    /// not owned and must outlive the model; the classes follow its current numbering.
    DownbeatObservationModel(LunvexStateSpace& stateSpace, float observationLambda);

    DownbeatObservationModel(const DownbeatObservationModel&) = delete;
    DownbeatObservationModel& operator=(const DownbeatObservationModel&) = delete;

    int getNumStates() const { return m_StateSpace.numStates(); }
    const LunvexStateSpace& stateSpace() const { return m_StateSpace; }
    /// Class (0 beat, 1 downbeat, 2 other) of every state, by index.
    const int* stateClasses() const { return m_StateClasses.data(); }

    /// Takes the network output, numFrames rows of (beat, downbeat, no beat), and keeps per frame
    /// (beat, downbeat, no beat / (observationLambda - 1)). Any other shape than (frames, 3)
    /// throws std::invalid_argument. Replaces earlier probabilities.
    void computeObservationProbabilities(const nn::Tensor& networkOutput);
    /// Adds offset (in double precision) to every kept value.
    void addToObservationProbabilities(double offset);
    /// Releases the per-frame probabilities; harmless when there are none.
    void freeObservationProbabilities();

    bool observationProbabilitiesComputed() const { return m_bComputed; }
    int getNumFrames() const { return m_iNumFrames; }
    /// Probability of a state at a frame. No range check; valid while computed.
    float getProbability(int state, int frame) const
    {
        return m_FrameProbabilities[frame * kNumClasses + m_StateClasses[state]];
    }
    /// The kNumClasses values of a frame, indexed by class. Valid while computed.
    const float* getFrameProbabilities(int frame) const { return m_FrameProbabilities.data() + frame * kNumClasses; }

private:
    Vector<int> m_StateClasses;
    Vector<float> m_FrameProbabilities;  // kNumClasses values per frame, one block
    int m_iNumFrames = 0;
    LunvexStateSpace& m_StateSpace;
    float m_fInverseFactor;
    bool m_bComputed = false;
};
} // namespace tervan
