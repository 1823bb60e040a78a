#include "Viterbi.h"

#include <algorithm>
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

// Elements of a table of numObservations rows of numStates entries, each iUnits elements wide;
// a table beyond the int range of the vector library cannot be allocated.
int checkedTableSize(int numStates, int numObservations, int iUnits)
{
    const int64_t iSize = static_cast<int64_t>(numStates) * numObservations * iUnits;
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

constexpr float kLargest = std::numeric_limits<float>::max();
// Length of the short list of the likeliest arrivals that settles almost every to-state.
constexpr int kShortList = 4;

// To-state j of a frame whose matrix holds fSame on the diagonal and fDifferent elsewhere: the
// candidates and the maximum search of the pair-by-pair decoding, values in the same order.
void searchPairs(int j, float fSame, float fDifferent, int n, const float* x, const float* pPrev, float* w, float* pDelta,
                 int* pPsi)
{
    const float xj = x[j];
    for (int i = 0; i < n; ++i)
        w[i] = (i == j ? fSame : fDifferent) * pPrev[i] * xj;
    float fMax = 0.f;
    int iMax = 0;
    trvfRealFindMax(w, &fMax, &iMax, n);
    pDelta[j] = fMax;
    pPsi[j] = iMax;
}

// States sorted by arrival probability (highest first), and for every prefix of that order its
// highest and next highest state index: the ties of any to-state in O(log n).
struct ArrivalOrder
{
    void build(const float* u, int n, int* pOrder, int* pHighest, int* pSecond)
    {
        order = pOrder, highest = pHighest, second = pSecond;
        for (int i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order, order + n, [u](int a, int b) { return u[a] > u[b] || (u[a] == u[b] && a > b); });
        int iHighest = -1;
        int iSecond = -1;
        for (int k = 0; k < n; ++k)
        {
            const int i = order[k];
            if (i > iHighest)
                iSecond = iHighest, iHighest = i;
            else if (i > iSecond)
                iSecond = i;
            highest[k] = iHighest;
            second[k] = iSecond;
        }
    }

    // Highest state other than j whose arrival, times xj, rounds to the best such product.
    int highestTie(int j, float xj, const float* u, int n) const
    {
        const int k0 = order[0] == j ? 1 : 0;
        const float fBest = u[order[k0]] * xj;
        // The products never grow along the order: the first one below fBest ends the ties.
        int lo = k0 + 1;
        int hi = n;
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (u[order[mid]] * xj < fBest)
                hi = mid;
            else
                lo = mid + 1;
        }
        return highest[lo - 1] != j ? highest[lo - 1] : second[lo - 1];
    }

    int* order = nullptr;
    int* highest = nullptr;
    int* second = nullptr;
};

// One frame of a matrix with fSame on the diagonal and fDifferent elsewhere, in O(n) for nearly
// every frame. For to-state j each other state i offers fl(fl(fDifferent * prev_i) * xj) and j
// itself fl(fl(fSame * prev_j) * xj), exactly the pair-by-pair candidates. With non-negative
// finite factors a rounded product never decreases as a factor grows, so the best offer of the
// other states comes from the largest fDifferent * prev_i; the maximum search's tie rule (last of
// equal maxima) then wants the highest index among the states whose offer rounds to that same
// value, and the short list of the largest arrivals settles that unless more of them tie. Whatever
// the order argument cannot vouch for (negative, infinite or NaN values) is searched pair by pair.
void uniformFrame(float fSame, float fDifferent, int n, const float* x, const float* pPrev, float* pDelta, int* pPsi,
                  float* w, float* u, int* pOrder, int* pHighest, int* pSecond)
{
    bool bOrdered = fSame >= 0.f && fSame <= kLargest && fDifferent >= 0.f && fDifferent <= kLargest;
    float afTop[kShortList];
    int aiTop[kShortList];
    int iTop = 0;
    float fLowest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < n && bOrdered; ++i)
    {
        const float v = fDifferent * pPrev[i];
        // A NaN or infinite probability fails here too (0 x inf is NaN).
        bOrdered = pPrev[i] >= 0.f && v <= kLargest;
        u[i] = v;
        fLowest = v < fLowest ? v : fLowest;
        if (iTop < kShortList || v > afTop[iTop - 1])
        {
            int k = iTop < kShortList ? iTop++ : kShortList - 1;
            for (; k > 0 && afTop[k - 1] < v; --k)
                afTop[k] = afTop[k - 1], aiTop[k] = aiTop[k - 1];
            afTop[k] = v, aiTop[k] = i;
        }
    }
    if (!bOrdered)
    {
        for (int j = 0; j < n; ++j)
            searchPairs(j, fSame, fDifferent, n, x, pPrev, w, pDelta, pPsi);
        return;
    }

    const bool bAllEqual = n > 0 && afTop[0] == fLowest;
    ArrivalOrder order;
    bool bHaveOrder = false;
    for (int j = 0; j < n; ++j)
    {
        const float xj = x[j];
        const float fStay = fSame * pPrev[j];
        if (!(xj >= 0.f && xj <= kLargest && fStay <= kLargest))
        {
            searchPairs(j, fSame, fDifferent, n, x, pPrev, w, pDelta, pPsi);
            continue;
        }
        const float wj = fStay * xj;
        if (n == 1)
        {
            pDelta[j] = wj;
            pPsi[j] = j;
            continue;
        }

        // The highest other state whose offer equals the best offer of the other states.
        int iOther = -1;
        if (bAllEqual)
        {
            iOther = j == n - 1 ? n - 2 : n - 1;
        }
        else
        {
            float fBest = 0.f;
            bool bSettled = false;
            for (int k = 0; k < iTop; ++k)
            {
                const int i = aiTop[k];
                if (i == j)
                    continue;
                const float f = afTop[k] * xj;
                if (iOther < 0)
                    fBest = f, iOther = i;
                else if (f == fBest)
                    iOther = i > iOther ? i : iOther;
                else
                {
                    bSettled = true;
                    break;
                }
            }
            if (!bSettled && iTop < n)
            {
                if (fLowest * xj == fBest)
                {
                    // Every offer rounds to the same value.
                    iOther = j == n - 1 ? n - 2 : n - 1;
                }
                else
                {
                    if (!bHaveOrder)
                        order.build(u, n, pOrder, pHighest, pSecond), bHaveOrder = true;
                    iOther = order.highestTie(j, xj, u, n);
                }
            }
        }
        // The chosen state's own product: equal maxima may differ in the sign of zero.
        const float fOther = u[iOther] * xj;
        if (wj > fOther || (wj == fOther && j > iOther))
        {
            pDelta[j] = wj;
            pPsi[j] = j;
        }
        else
        {
            pDelta[j] = fOther;
            pPsi[j] = iOther;
        }
    }
}

} // namespace

void Viterbi::Obs2Emission::getProbabilities(int iFrame, const Vector<float>& observation, float* pScores, int iNumOfStates)
{
    for (int j = 0; j < iNumOfStates; ++j)
        pScores[j] = getProbability(j, iFrame, observation);
}

bool Viterbi::StateTransition::getUniformTransition(int, float&, float&)
{
    return false;
}

Viterbi::FrameBuffers::FrameBuffers(int numStates)
    : normalised(numStates), candidates(numStates), moved(numStates), backPointers(numStates), order(numStates),
      highest(numStates), secondHighest(numStates)
{
}

Viterbi::Viterbi(int numStates, int numObservations, int observationDimension, bool bNormalise, int keptTables)
    : m_Buffers(numStates)
{
    if (numStates < 0)
        throw std::invalid_argument("numStates");
    if (numObservations < 0)
        throw std::invalid_argument("numObservations");
    if (observationDimension < 0)
        throw std::invalid_argument("observationDimension");
    if ((keptTables & ~kKeepAll) != 0)
        throw std::invalid_argument("keptTables");

    m_iNumOfStates = numStates;
    m_iObsSeqLength = numObservations;
    m_iMaxObsSeqLength = numObservations;
    m_iObservationDimension = observationDimension;
    m_bNormalise = bNormalise;
    m_iKeptTables = keptTables;
    m_iBackPointerBytes = numStates <= 1 << 8 ? 1 : numStates <= 1 << 16 ? 2 : 4;

    allocateStateProbsMatrix(numStates, numObservations);
    allocateBacktrackingMatrix(numStates, numObservations);
    allocateEmissionProbsMatrix(numStates, numObservations);

    m_StartProbs.reallocate(numStates);
    for (int i = 0; i < numStates; ++i)
        m_StartProbs[i] = 1.f;
    m_ObservationBuffer.reallocate(observationDimension);
    if (!keeps(kKeepEmissionScores))
        m_FrameScores.reallocate(numStates);
}

void Viterbi::allocateStateProbsMatrix(int numStates, int numObservations)
{
    freeStateProbsMatrix();
    const int iNumOfRows = keeps(kKeepStateProbabilities) || numObservations < 2 ? numObservations : 2;
    m_StateProbs.reallocate(checkedTableSize(numStates, iNumOfRows, 1));
}

void Viterbi::allocateBacktrackingMatrix(int numStates, int numObservations)
{
    freeBacktrackingMatrix();
    m_BackPointers.reallocate(checkedTableSize(numStates, numObservations, m_iBackPointerBytes));
}

void Viterbi::allocateEmissionProbsMatrix(int numStates, int numObservations)
{
    freeEmissionProbsMatrix();
    if (keeps(kKeepEmissionScores))
        m_EmissionProbs.reallocate(checkedTableSize(numStates, numObservations, 1));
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
    m_bProcessed = false;
    const int iNumOfColumns = series.getNumColumns();
    if (iNumOfColumns > m_iObservationDimension)
        return false;

    // Frame by frame: a frame's scores are used while they are at hand.
    m_iObsSeqLength = series.getNumFrames() < m_iMaxObsSeqLength ? series.getNumFrames() : m_iMaxObsSeqLength;
    const int n = m_iNumOfStates;
    float* pObservation = m_ObservationBuffer.data();
    for (int t = 0; t < m_iObsSeqLength && n > 0; ++t)
    {
        if (iNumOfColumns > 0)
            std::memcpy(pObservation, series.getFrame(t), sizeof(float) * static_cast<size_t>(iNumOfColumns));
        float* pScores = keeps(kKeepEmissionScores) ? emissionRow(t) : m_FrameScores.data();
        emission.getProbabilities(t, m_ObservationBuffer, pScores, n);
        if (t == 0)
        {
            startFrame(pScores, stateProbRow(0), m_Buffers);
        }
        else
        {
            stepFrame(transition, t, pScores, stateProbRow(t - 1), stateProbRow(t), m_Buffers);
            storeBackPointers(t, m_Buffers.backPointers.data());
        }
    }
    m_bProcessed = true;
    return true;
}

bool Viterbi::computeEmissionProbs(const CTimeSeries<float>& series, Obs2Emission& emission)
{
    m_bProcessed = false;
    const int iNumOfColumns = series.getNumColumns();
    if (iNumOfColumns > m_iObservationDimension || !keeps(kKeepEmissionScores))
        return false;

    m_iObsSeqLength = series.getNumFrames() < m_iMaxObsSeqLength ? series.getNumFrames() : m_iMaxObsSeqLength;
    float* pObservation = m_ObservationBuffer.data();
    for (int t = 0; t < m_iObsSeqLength && m_iNumOfStates > 0; ++t)
    {
        if (iNumOfColumns > 0)
            std::memcpy(pObservation, series.getFrame(t), sizeof(float) * static_cast<size_t>(iNumOfColumns));
        emission.getProbabilities(t, m_ObservationBuffer, emissionRow(t), m_iNumOfStates);
    }
    return true;
}

void Viterbi::computeStateProbsAndBackTrack(StateTransition& transition)
{
    if (!keeps(kKeepEmissionScores))
        throw std::logic_error("emission scores not kept");
    const int T = m_iObsSeqLength;
    if (m_iNumOfStates == 0 || T == 0)
        return;
    startFrame(emissionRow(0), stateProbRow(0), m_Buffers);
    for (int t = 1; t < T; ++t)
    {
        stepFrame(transition, t, emissionRow(t), stateProbRow(t - 1), stateProbRow(t), m_Buffers);
        storeBackPointers(t, m_Buffers.backPointers.data());
    }
}

void Viterbi::startFrame(const float* pScores, float* pDelta, FrameBuffers& buffers) const
{
    const int n = m_iNumOfStates;
    const size_t iRowBytes = sizeof(float) * static_cast<size_t>(n);
    float* x = buffers.normalised.data();

    // A frame that leaves no usable probability (all zero) is skipped: without it every later
    // frame would keep that zero row and the whole path would degenerate.
    std::memcpy(x, pScores, iRowBytes);
    if (m_bNormalise && !normaliseAbsSum(x, n))
        trvfSetZero(x, n);
    std::memcpy(pDelta, x, iRowBytes);
    trvfRealMul_I(pDelta, const_cast<float*>(m_StartProbs.data()), n);
    if (!isUsableRow(pDelta, n))
        std::memcpy(pDelta, m_StartProbs.data(), iRowBytes);
}

void Viterbi::stepFrame(StateTransition& transition, int t, const float* pScores, const float* pPrev, float* pDelta,
                        FrameBuffers& buffers) const
{
    const int n = m_iNumOfStates;
    const size_t iRowBytes = sizeof(float) * static_cast<size_t>(n);
    float* x = buffers.normalised.data();
    float* w = buffers.candidates.data();
    int* pPsi = buffers.backPointers.data();

    std::memcpy(x, pScores, iRowBytes);
    // An emission row without a usable sum is skipped rather than divided by zero.
    if (m_bNormalise && !normaliseAbsSum(x, n))
        trvfSetZero(x, n);

    float fSame = 0.f;
    float fDifferent = 0.f;
    if (!m_bPairwise && transition.getUniformTransition(t, fSame, fDifferent))
    {
        uniformFrame(fSame, fDifferent, n, x, pPrev, pDelta, pPsi, w, buffers.moved.data(), buffers.order.data(),
                     buffers.highest.data(), buffers.secondHighest.data());
    }
    else
    {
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

void Viterbi::storeBackPointers(int t, const int* pBackPointers)
{
    const int n = m_iNumOfStates;
    unsigned char* pRow = m_BackPointers.data() + static_cast<size_t>(t) * static_cast<size_t>(n) * static_cast<size_t>(m_iBackPointerBytes);
    switch (m_iBackPointerBytes)
    {
    case 1:
        for (int j = 0; j < n; ++j)
            pRow[j] = static_cast<uint8_t>(pBackPointers[j]);
        break;
    case 2:
        for (int j = 0; j < n; ++j)
            reinterpret_cast<uint16_t*>(pRow)[j] = static_cast<uint16_t>(pBackPointers[j]);
        break;
    default:
        std::memcpy(pRow, pBackPointers, sizeof(int) * static_cast<size_t>(n));
        break;
    }
}

int Viterbi::backPointer(int t, int iState) const
{
    const size_t iIndex = static_cast<size_t>(t) * static_cast<size_t>(m_iNumOfStates) + static_cast<size_t>(iState);
    const unsigned char* pTable = m_BackPointers.data();
    switch (m_iBackPointerBytes)
    {
    case 1:
        return pTable[iIndex];
    case 2:
        return reinterpret_cast<const uint16_t*>(pTable)[iIndex];
    default:
        return reinterpret_cast<const int32_t*>(pTable)[iIndex];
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
        path[t] = backPointer(t + 1, path[t + 1]);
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
    if (!keeps(kKeepEmissionScores))
        throw std::logic_error("emission scores not kept");
    if (run.iLengthInFrames < 1 || run.iStartFrame < 0 || run.iState < 0 || run.iState >= m_iNumOfStates ||
        run.iStartFrame > m_iObsSeqLength - run.iLengthInFrames)
        throw std::invalid_argument("run");

    float fLogSum = 0.f;
    for (int t = run.iStartFrame; t < run.iStartFrame + run.iLengthInFrames; ++t)
        fLogSum += std::log(emissionRow(t)[run.iState]);
    return std::exp(fLogSum / static_cast<float>(run.iLengthInFrames));
}

void Viterbi::getAverageEmissionProbabilities(const StateSequenceElement& run, float* pAverages) const
{
    if (!keeps(kKeepEmissionScores))
        throw std::logic_error("emission scores not kept");
    if (run.iLengthInFrames < 1 || run.iStartFrame < 0 || run.iStartFrame > m_iObsSeqLength - run.iLengthInFrames)
        throw std::invalid_argument("run");

    // Row by row, each state's sum in frame order as getAverageEmissionProbability adds it.
    const int n = m_iNumOfStates;
    for (int k = 0; k < n; ++k)
        pAverages[k] = 0.f;
    for (int t = run.iStartFrame; t < run.iStartFrame + run.iLengthInFrames; ++t)
    {
        const float* pRow = emissionRow(t);
        for (int k = 0; k < n; ++k)
            pAverages[k] += std::log(pRow[k]);
    }
    const float fLength = static_cast<float>(run.iLengthInFrames);
    for (int k = 0; k < n; ++k)
        pAverages[k] = std::exp(pAverages[k] / fLength);
}

void Viterbi::getStateProbabilities(float** rows) const
{
    if (!keeps(kKeepStateProbabilities))
        throw std::logic_error("state probabilities not kept");
    if (!rows || m_iNumOfStates == 0)
        return;
    for (int t = 0; t < m_iObsSeqLength; ++t)
        std::memcpy(rows[t], stateProbRow(t), sizeof(float) * static_cast<size_t>(m_iNumOfStates));
}

void Viterbi::getStateProbabilities(StateTransition& transition, float** rows) const
{
    if (!keeps(kKeepEmissionScores))
        throw std::logic_error("emission scores not kept");
    if (!rows || m_iNumOfStates == 0 || !m_bProcessed || m_iObsSeqLength == 0)
        return;
    // The forward pass again, straight into the caller's rows.
    FrameBuffers buffers(m_iNumOfStates);
    startFrame(emissionRow(0), rows[0], buffers);
    for (int t = 1; t < m_iObsSeqLength; ++t)
        stepFrame(transition, t, emissionRow(t), rows[t - 1], rows[t], buffers);
}
