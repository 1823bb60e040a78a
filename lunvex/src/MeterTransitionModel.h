#pragma once
// MeterTransitionModel: the bar-pointer model's transitions in sparse form. For every
// destination state, the states it can be reached from in one frame and the weight of each
// transition, stored destination by destination. The pointer advances one frame per frame; the
// tempo may change only on reaching a beat, the meter only on reaching a downbeat. Weights are
// linear and not normalised: the decoder takes the best weighted predecessor, not a sum.

#include "LunvexStateSpace.h"
#include "trvVector.h"

namespace tervan
{
class MeterTransitionModel
{
public:
    /// tempoTransitionLambda (usually 180) sharpens the penalty exp(-lambda * |ratio - 1|) of a
    /// tempo change; sameMeterTransitionProbability (usually 0.95) weighs keeping the meter at a
    /// downbeat, 1 minus it changing it. The space is not owned and must outlive the model.
    /// Allocation failure throws std::bad_alloc.
    MeterTransitionModel(LunvexStateSpace& stateSpace, float tempoTransitionLambda, float sameMeterTransitionProbability);

    MeterTransitionModel(const MeterTransitionModel&) = delete;
    MeterTransitionModel& operator=(const MeterTransitionModel&) = delete;

    /// Views of the predecessors of a state and of their weights, in the same order; valid while
    /// the model lives. The state must be an index of the space.
    Vector<int>::Section getTransitionsIntoState(int state);
    Vector<float>::Section getProbabilitiesIntoState(int state);

    /// Read-only access for the decoder: predecessors of state s occupy
    /// [offsets()[s], offsets()[s + 1]) of previousStates() and probabilities().
    const int* previousStates() const { return m_PreviousStates.data(); }
    const float* probabilities() const { return m_Probabilities.data(); }
    const int* offsets() const { return m_Offsets.data(); }
    int getNumPredecessors(int state) const { return m_Offsets[state + 1] - m_Offsets[state]; }
    int getNumTransitions() const { return m_Probabilities.size(); }

    int getNumStates() const { return m_StateSpace.numStates(); }
    LunvexStateSpace& stateSpace() { return m_StateSpace; }
    const LunvexStateSpace& stateSpace() const { return m_StateSpace; }
    float tempoTransitionLambda() const { return m_fTempoTransitionLambda; }
    float sameMeterTransitionProbability() const { return m_fSameMeterTransitionProbability; }

    /// exp(-lambda * |second / first - 1|), tempi as beat positions per frame.
    static float computeTempoTransitionProbability(float first, float second, float lambda);

private:
    void buildFromStateLists();
    void buildFromLayout();

    Vector<int> m_PreviousStates;
    Vector<int> m_Offsets;
    Vector<float> m_Probabilities;
    LunvexStateSpace& m_StateSpace;
    float m_fTempoTransitionLambda;
    float m_fSameMeterTransitionProbability;
};
} // namespace tervan
