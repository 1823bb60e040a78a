/*
 * Builds a per-state class table once from the state space. Each run then copies the network's
 * three columns into a per-frame table, scaling the no-beat column, so a state's probability at a
 * frame is one lookup through its class. The per-frame table must be computed before
 * getProbability or getFrameProbabilities are used.
 */
#include "DownbeatObservationModel.h"

#include <limits>
#include <stdexcept>

namespace tervan
{
namespace
{
// Columns of the beat network's output.
constexpr size_t kBeatColumn = 0;
constexpr size_t kDownbeatColumn = 1;
constexpr size_t kNoBeatColumn = 2;
constexpr size_t kNumColumns = 3;
} // namespace

DownbeatObservationModel::DownbeatObservationModel(LunvexStateSpace& stateSpace, float observationLambda)
    : m_StateSpace(stateSpace)
{
    // At 1 or below the no-beat share would be infinite or negative.
    if (!(observationLambda > 1.0f))
        throw std::invalid_argument("observationLambda");
    // For example, lambda 40 gives 1/39, so a no-beat probability of 0.78 is kept as 0.02.
    m_fInverseFactor = 1.0f / (observationLambda - 1.0f);

    m_StateClasses.reallocate(stateSpace.numStates());
    for (int i = 0; i < stateSpace.numStates(); ++i)
    {
        const BeatState& s = stateSpace.state(i);
        // Downbeat states (position 0) are never beats, so each state falls into exactly one
        // class.
        m_StateClasses[i] = s.isDownbeat() ? kDownbeat : (s.isBeat() ? kBeat : kNoBeat);
    }
}

void DownbeatObservationModel::computeObservationProbabilities(const nn::Tensor& networkOutput)
{
    const nn::Shape& shape = networkOutput.shape();
    if (shape.rank() != 2 || shape[1] != kNumColumns)
        throw std::invalid_argument("networkOutput");
    // Caps frames at INT_MAX / 3 so the int index t * kNumClasses cannot overflow.
    if (shape[0] > static_cast<size_t>(std::numeric_limits<int>::max() / kNumClasses))
        throw std::invalid_argument("networkOutput");

    // The computed flag stays false until every frame has been written.
    freeObservationProbabilities();
    const int iNumFrames = static_cast<int>(shape[0]);
    m_FrameProbabilities.reallocate(iNumFrames * kNumClasses);
    const float* out = networkOutput.data();
    float* dst = m_FrameProbabilities.data();
    for (int t = 0; t < iNumFrames; ++t)
    {
        const float* row = out + static_cast<size_t>(t) * kNumColumns;
        dst[t * kNumClasses + kBeat] = row[kBeatColumn];
        dst[t * kNumClasses + kDownbeat] = row[kDownbeatColumn];
        dst[t * kNumClasses + kNoBeat] = row[kNoBeatColumn] * m_fInverseFactor;
    }
    m_iNumFrames = iNumFrames;
    m_bComputed = true;
}

void DownbeatObservationModel::addToObservationProbabilities(double offset)
{
    float* p = m_FrameProbabilities.data();
    for (int i = 0; i < m_FrameProbabilities.size(); ++i)
        p[i] = static_cast<float>(static_cast<double>(p[i]) + offset);
}

void DownbeatObservationModel::freeObservationProbabilities()
{
    m_FrameProbabilities.reallocate(0);
    m_iNumFrames = 0;
    m_bComputed = false;
}
} // namespace tervan
