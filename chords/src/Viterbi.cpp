#include "Viterbi.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

int checkedMatrixSize(int numStates, int numObservations)
{
    const int64_t iSize = static_cast<int64_t>(numStates) * numObservations;
    if (iSize > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    return static_cast<int>(iSize);
}

// Scales v so that its absolute values sum to one (sum accumulated in double, then applied as a
// float reciprocal). Returns false and leaves v alone when that sum is 0 or not finite.
bool normaliseAbsSum(float* v, int n)
{
    double dSum = 0.0;
    for (int k = 0; k < n; ++k)
        dSum += std::fabs(static_cast<double>(v[k]));
    if (!(dSum > 0.0) || !std::isfinite(dSum))
        return false;
    if (dSum <= static_cast<double>(std::numeric_limits<float>::max()))
    {
        const float fScale = 1.f / static_cast<float>(dSum);
        if (std::isfinite(fScale))
        {
            trvfRealMulC_I(v, fScale, n);
            return true;
        }
    }
    // A sum beyond float range, or so small that its reciprocal overflows: divide instead,
    // which stays finite because no value exceeds the sum.
    for (int k = 0; k < n; ++k)
        v[k] = static_cast<float>(static_cast<double>(v[k]) / dSum);
    return true;
}

// Sum in float, index order: the test whether a row of best-path probabilities is usable.
bool isUsableRow(const float* v, int n)
{
    float fSum = 0.f;
    for (int k = 0; k < n; ++k)
        fSum += v[k];
    return fSum != 0.f && std::isfinite(fSum);
}
} // namespace

Viterbi::Viterbi(int numStates, int numObservations, int observationDimension, bool bNormalise)
{
    if (numStates < 0)
        throw std::invalid_argument("numStates");
    if (numObservations < 0)
        throw std::invalid_argument("numObservations");
    if (observationDimension < 0)
        throw std::invalid_argument("observationDimension");

    m_iNumOfStates = numStates;
    m_iObsSeqLength = numObservations;
    m_iMaxObsSeqLength = numObservations;
    m_iObservationDimension = observationDimension;
    m_bNormalise = bNormalise;

    allocateStateProbsMatrix(numStates, numObservations);
    allocateBacktrackingMatrix(numStates, numObservations);
    allocateEmissionProbsMatrix(numStates, numObservations);

    m_StartProbs.reallocate(numStates);
    for (int i = 0; i < numStates; ++i)
        m_StartProbs[i] = 1.f;
    m_ObservationBuffer.reallocate(observationDimension);
    m_Candidates.reallocate(numStates);
    m_FrameEmission.reallocate(numStates);
}

void Viterbi::allocateStateProbsMatrix(int numStates, int numObservations)
{
    freeStateProbsMatrix();
    m_StateProbs.reallocate(checkedMatrixSize(numStates, numObservations));
}

void Viterbi::allocateBacktrackingMatrix(int numStates, int numObservations)
{
    freeBacktrackingMatrix();
    m_BackPointers.reallocate(checkedMatrixSize(numStates, numObservations));
}

void Viterbi::allocateEmissionProbsMatrix(int numStates, int numObservations)
{
    freeEmissionProbsMatrix();
    m_EmissionProbs.reallocate(checkedMatrixSize(numStates, numObservations));
}

void Viterbi::freeStateProbsMatrix()
{
    m_StateProbs.reallocate(0);
}

void Viterbi::freeBacktrackingMatrix()
{
    m_BackPointers.reallocate(0);
}

void Viterbi::freeEmissionProbsMatrix()
{
    m_EmissionProbs.reallocate(0);
}

bool Viterbi::setStartProbabilities(const Vector<float>& startProbabilities)
{
    if (startProbabilities.size() < m_iNumOfStates)
        return false;
    for (int i = 0; i < m_iNumOfStates; ++i)
        if (!std::isfinite(startProbabilities[i]))
            return false;
    if (m_iNumOfStates > 0)
        std::memcpy(m_StartProbs.data(), startProbabilities.data(), sizeof(float) * static_cast<size_t>(m_iNumOfStates));
    return true;
}

bool Viterbi::process(const CTimeSeries<float>& series, Obs2Emission& emission, StateTransition& transition)
{
    if (!computeEmissionProbs(series, emission))
        return false;
    computeStateProbsAndBackTrack(transition);
    m_bProcessed = true;
    return true;
}

bool Viterbi::computeEmissionProbs(const CTimeSeries<float>& series, Obs2Emission& emission)
{
    m_bProcessed = false;
    const int iNumOfColumns = series.getNumColumns();
    if (iNumOfColumns > m_iObservationDimension)
        return false;

    m_iObsSeqLength = series.getNumFrames() < m_iMaxObsSeqLength ? series.getNumFrames() : m_iMaxObsSeqLength;
    float* pObservation = m_ObservationBuffer.data();
    for (int t = 0; t < m_iObsSeqLength; ++t)
    {
        if (iNumOfColumns > 0)
            std::memcpy(pObservation, series.getFrame(t), sizeof(float) * static_cast<size_t>(iNumOfColumns));
        float* pScores = emissionRow(t);
        for (int j = 0; j < m_iNumOfStates; ++j)
            pScores[j] = emission.getProbability(j, t, m_ObservationBuffer);
    }
    return true;
}

void Viterbi::computeStateProbsAndBackTrack(StateTransition& transition)
{
    const int n = m_iNumOfStates;
    const int T = m_iObsSeqLength;
    if (n == 0 || T == 0)
        return;

    float* x = m_FrameEmission.data();
    float* w = m_Candidates.data();
    const size_t iRowBytes = sizeof(float) * static_cast<size_t>(n);

    // Frame 0. A frame that leaves no usable probability (all zero) is skipped: without it every
    // later frame would keep that zero row and the whole path would degenerate.
    std::memcpy(x, emissionRow(0), iRowBytes);
    if (m_bNormalise && !normaliseAbsSum(x, n))
        trvfSetZero(x, n);
    float* pDelta = stateProbRow(0);
    std::memcpy(pDelta, x, iRowBytes);
    trvfRealMul_I(pDelta, m_StartProbs.data(), n);
    if (!isUsableRow(pDelta, n))
        std::memcpy(pDelta, m_StartProbs.data(), iRowBytes);

    for (int t = 1; t < T; ++t)
    {
        std::memcpy(x, emissionRow(t), iRowBytes);
        // An emission row without a usable sum is skipped rather than divided by zero.
        if (m_bNormalise && !normaliseAbsSum(x, n))
            trvfSetZero(x, n);

        const float* pPrev = stateProbRow(t - 1);
        pDelta = stateProbRow(t);
        int* pPsi = backPointerRow(t);
        for (int j = 0; j < n; ++j)
        {
            const float xj = x[j];
            // Every pair is asked even when xj is 0: transition models may track the frame.
            for (int i = 0; i < n; ++i)
                w[i] = transition.getProbability(i, j, t) * pPrev[i] * xj;
            float fMax = 0.f;
            int iMax = 0;
            trvfRealFindMax(w, &fMax, &iMax, n);
            pDelta[j] = fMax;
            pPsi[j] = iMax;
        }

        if (!isUsableRow(pDelta, n) || !normaliseAbsSum(pDelta, n))
        {
            // Nothing survived this frame: it is skipped, every state keeps its best path and
            // its predecessor is itself, so back-tracking passes straight through.
            std::memcpy(pDelta, pPrev, iRowBytes);
            for (int j = 0; j < n; ++j)
                pPsi[j] = j;
        }
    }
}

bool Viterbi::getPath(Vector<int>& path) const
{
    if (!m_bProcessed)
        return false;
    const int T = m_iNumOfStates > 0 ? m_iObsSeqLength : 0;
    if (path.size() != T)
        path.reallocate(T);
    if (T == 0)
        return true;

    float fMax = 0.f;
    int iState = 0;
    trvfRealFindMax(const_cast<float*>(stateProbRow(T - 1)), &fMax, &iState, m_iNumOfStates);
    path[T - 1] = iState;
    for (int t = T - 2; t >= 0; --t)
        path[t] = backPointerRow(t + 1)[path[t + 1]];
    return true;
}

std::vector<Viterbi::StateSequenceElement> Viterbi::getStateSequence() const
{
    std::vector<StateSequenceElement> runs;
    Vector<int> path;
    if (!getPath(path) || path.size() == 0)
        return runs;

    int iStart = 0;
    for (int t = 1; t <= path.size(); ++t)
    {
        if (t == path.size() || path[t] != path[iStart])
        {
            runs.push_back(StateSequenceElement{iStart, t - iStart, path[iStart]});
            iStart = t;
        }
    }
    return runs;
}

float Viterbi::getAverageEmissionProbability(const StateSequenceElement& run) const
{
    if (run.iLengthInFrames < 1 || run.iStartFrame < 0 || run.iState < 0 || run.iState >= m_iNumOfStates ||
        run.iStartFrame > m_iObsSeqLength - run.iLengthInFrames)
        throw std::invalid_argument("run");

    float fLogSum = 0.f;
    for (int t = run.iStartFrame; t < run.iStartFrame + run.iLengthInFrames; ++t)
        fLogSum += std::log(emissionRow(t)[run.iState]);
    return std::exp(fLogSum / static_cast<float>(run.iLengthInFrames));
}

void Viterbi::getStateProbabilities(float** rows) const
{
    if (!rows || m_iNumOfStates == 0)
        return;
    for (int t = 0; t < m_iObsSeqLength; ++t)
        std::memcpy(rows[t], stateProbRow(t), sizeof(float) * static_cast<size_t>(m_iNumOfStates));
}
