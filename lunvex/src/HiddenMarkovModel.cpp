#include "HiddenMarkovModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "BackPointerLog.h"
#include "MagnitudeSum.h"
#include "SubnormalMode.h"
#include "TargetClones.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

// Weight of the states other than the required one at a known frame: tiny, but not zero, so
// that the decoding can still leave a known downbeat that fits nothing after it.
constexpr float kExcludedAtKnownFrame = 1e-16f;
// Added to every observation under constraints, so that no allowed state starves.
constexpr double kConstrainedObservationFloor = 1e-6;


// The first float of v on a 64-byte boundary (a cache line), for a v with kLineFloats - 1 spare
// floats: the frame update's whole-register stores then never straddle two lines.
constexpr int kLineFloats = 16;
float* lineAligned(Vector<float>& v)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(v.data());
    return v.data() + (-address / sizeof(float)) % kLineFloats;
}

// n * m elements for one block of a Vector; beyond an int's range it cannot be allocated.
int checkedProduct(int n, int m)
{
    const int64_t iSize = static_cast<int64_t>(std::max(n, 0)) * std::max(m, 0);
    if (iSize > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    return static_cast<int>(iSize);
}

// Sum of |v| in the order of MagnitudeSum.h, built for AVX2 as well (the same sums), picked by
// the CPU at load time.
TERVAN_CLONES_FOR_AVX2 double sumOfMagnitudes(const float* v, int n)
{
    magnitudes::WideLanes total = {};
    int i = 0;
    for (; i + magnitudes::kChunk <= n; i += magnitudes::kChunk)
        magnitudes::addChunk(total, v + i);
    return magnitudes::finish(total, v + i, n - i);
}

// The factor that scales a frame's scores to sum 1. A frame where every score vanished (or
// overflowed) has no best state: it is an error rather than a row of NaN. Returns 0 when the
// float reciprocal is out of range; the caller then divides in double instead.
float normalisingFactor(int frame, double sum)
{
    if (!(sum > 0.0) || !std::isfinite(sum))
        throw std::runtime_error("beat decoding: no state keeps a score at frame " + std::to_string(frame));
    const float fSum = static_cast<float>(sum);
    const float fScale = 1.0f / fSum;
    return fSum > 0.f && std::isfinite(fSum) && std::isfinite(fScale) ? fScale : 0.f;
}

void divideInDouble(float* v, int n, double sum)
{
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(static_cast<double>(v[i]) / sum);
}
} // namespace

HiddenMarkovModel::SparseBackTrack::SparseBackTrack(const MeterTransitionModel& transitions) : m_Transitions(transitions)
{
    const int iNumStates = transitions.getNumStates();
    m_Columns.reallocate(iNumStates);
    for (int s = 0; s < iNumStates; ++s)
        m_Columns[s] = transitions.getNumPredecessors(s) == 1 ? -1 : m_iNumNonDetermined++;
}

void HiddenMarkovModel::SparseBackTrack::allocateBackTrackingMat(int numFrames, bool bPointers)
{
    freeBackTrackingMat();
    if (bPointers)
        m_Matrix.reallocate(checkedProduct(numFrames, m_iNumNonDetermined));
    m_FrameFlags.reallocate(numFrames);
}

void HiddenMarkovModel::SparseBackTrack::freeBackTrackingMat()
{
    m_Matrix.reallocate(0);
    m_FrameFlags.reallocate(0);
    m_FlaggedFrames.clear();
}

void HiddenMarkovModel::SparseBackTrack::setPreviousStateForNonDeterminedState(int state, int frame, int previous)
{
    getRow(frame)[m_Columns[state]] = previous;
}

void HiddenMarkovModel::SparseBackTrack::setPreviousStateForAllStates(int frame, int previous)
{
    m_FrameFlags[frame] = true;
    m_FlaggedFrames.emplace(frame, FlaggedFrame{previous});
}

void HiddenMarkovModel::SparseBackTrack::setPreviousStateForKnownState(int frame, int state, int previous)
{
    FlaggedFrame& flagged = m_FlaggedFrames.at(frame);
    flagged.knownState = state;
    flagged.knownPrevious = previous;
}

int HiddenMarkovModel::SparseBackTrack::getPreviousState(int state, int frame) const
{
    if (m_FrameFlags[frame])
    {
        const FlaggedFrame& flagged = m_FlaggedFrames.at(frame);
        return state == flagged.knownState ? flagged.knownPrevious : flagged.previous;
    }
    const int column = m_Columns[state];
    if (column < 0)
        return m_Transitions.previousStates()[m_Transitions.offsets()[state]];
    return m_Matrix[static_cast<int>(static_cast<int64_t>(frame) * m_iNumNonDetermined + column)];
}

HiddenMarkovModel::HiddenMarkovModel(MeterTransitionModel& transitionModel, DownbeatObservationModel& observationModel)
    : m_TransitionModel(transitionModel), m_ObservationModel(observationModel), m_BackTrack(transitionModel)
{
    const int iNumStates = transitionModel.getNumStates();
    // Nothing to decode in a space without states (no meter).
    if (iNumStates == 0)
        throw std::invalid_argument("state space without states");
    if (observationModel.getNumStates() != iNumStates)
        throw std::invalid_argument("observation model of another state space");
    if (StructuredTransitions::appliesTo(transitionModel))
        m_pStructured = std::make_unique<StructuredTransitions>(transitionModel);
    int iMostPredecessors = 0;
    for (int s = 0; s < iNumStates; ++s)
        iMostPredecessors = std::max(iMostPredecessors, transitionModel.getNumPredecessors(s));
    m_Gather.reallocate(iMostPredecessors);
    allocateInitialProbabilitiesUniformly();
}

HiddenMarkovModel::HiddenMarkovModel(MeterTransitionModel& transitionModel, DownbeatObservationModel& observationModel,
                                     const Vector<float>& initialProbabilities)
    : HiddenMarkovModel(transitionModel, observationModel)
{
    if (initialProbabilities.size() != m_InitialProbabilities.size())
        throw std::invalid_argument("initialProbabilities");
    std::memcpy(m_InitialProbabilities.data(), initialProbabilities.data(),
                sizeof(float) * static_cast<size_t>(initialProbabilities.size()));
}

void HiddenMarkovModel::allocateInitialProbabilitiesUniformly()
{
    const int iNumStates = m_TransitionModel.getNumStates();
    m_InitialProbabilities.reallocate(iNumStates);
    trvfRealAddC_I(m_InitialProbabilities.data(), 1.0f, iNumStates);
}

void HiddenMarkovModel::allocateEmissionProbabilities(int numFrames)
{
    m_EmissionLog.clear();
    m_EmissionLog.reserve(static_cast<size_t>(std::max(numFrames, 0)));
    for (int t = 0; t < numFrames; ++t)
        m_EmissionLog.emplace_back(m_TransitionModel.getNumStates());
}

void HiddenMarkovModel::viterbi(const nn::Tensor& networkOutput, Vector<int>& path)
{
    const bool bStructured = m_pStructured && !m_bLogging;
    decode(networkOutput, path, nullptr, bStructured ? Recursion::kStructured : Recursion::kGeneral);
}

void HiddenMarkovModel::viterbi(const nn::Tensor& networkOutput, Vector<int>& path, KnownStates& knownStates)
{
    const bool bStructured = m_pStructured && !m_bLogging;
    decode(networkOutput, path, &knownStates, bStructured ? Recursion::kStructured : Recursion::kGeneral);
}

void HiddenMarkovModel::viterbiExploitingStructuredStateSpace(const nn::Tensor& networkOutput, Vector<int>& path)
{
    decode(networkOutput, path, nullptr, Recursion::kStructured);
}

void HiddenMarkovModel::decode(const nn::Tensor& networkOutput, Vector<int>& path, const KnownStates* pKnownStates,
                               Recursion recursion)
{
    const bool bStructured = recursion == Recursion::kStructured;
    if (bStructured && !m_pStructured)
    {
        m_TransitionModel.stateSpace().getNonBeatsStartIdx();  // throws for a space not re-ordered
        throw std::invalid_argument("state space without the block structure");
    }

    const bool bLogging = m_bLogging;
    m_bLogging = false;
    path.reallocate(0);
    m_iFramesWithSubnormals = 0;
    // The structured recursion's back-pointers: a packed row per frame, kept as their changes.
    std::unique_ptr<BackPointerLog> pointers;
    try
    {
        {
            // The observations keep their subnormals whatever the caller's mode: a frame computed
            // again without flushing reads them.
            const SubnormalMode keep(false);
            m_ObservationModel.computeObservationProbabilities(networkOutput);
            if (pKnownStates)
                m_ObservationModel.addToObservationProbabilities(kConstrainedObservationFloor);
        }
        const int iNumFrames = m_ObservationModel.getNumFrames();
        const int iNumStates = m_TransitionModel.getNumStates();
        path.reallocate(iNumFrames);
        if (iNumFrames > 0)
        {
            // Both recursions run in this mode, so that they keep the same scores to the bit.
            const SubnormalMode flush(true);
            if (bStructured)
                pointers = std::make_unique<BackPointerLog>(static_cast<size_t>(m_pStructured->pointerBytesPerFrame()));
            m_BackTrack.allocateBackTrackingMat(iNumFrames, !bStructured);
            if (bLogging)
                allocateEmissionProbabilities(iNumFrames);

            Vector<float> scoresA(iNumStates + kLineFloats - 1);
            Vector<float> scoresB(iNumStates + kLineFloats - 1);
            float* prev = lineAligned(scoresA);
            float* cur = lineAligned(scoresB);
            std::memcpy(prev, m_InitialProbabilities.data(), sizeof(float) * static_cast<size_t>(iNumStates));

            const int* classes = m_ObservationModel.stateClasses();
            // Scores stay finite and of clear sign when these are: the frame update may then
            // leave out the predecessors that cannot matter.
            const bool bFiniteNonNegative =
                StructuredTransitions::isFiniteNonNegative(m_InitialProbabilities.data(),
                                                           static_cast<size_t>(iNumStates))
                && StructuredTransitions::isFiniteNonNegative(m_ObservationModel.getFrameProbabilities(0),
                                                              static_cast<size_t>(iNumFrames)
                                                                  * DownbeatObservationModel::kNumClasses);
            const auto rule = pKnownStates ? StructuredTransitions::TieRule::kFirstOfEqual
                                           : StructuredTransitions::TieRule::kLastOfEqual;
            // The structured recursion leaves each frame's scores unnormalised and applies the
            // factor as the next frame reads them: the same values, one pass fewer.
            float prevScale = 1.0f;
            const std::vector<int>* pChecked = nullptr;
            Vector<float> mask;
            const std::vector<int>* pMaskedFor = nullptr;

            for (int t = 0; t < iNumFrames; ++t)
            {
                if (pKnownStates && pKnownStates->frameStateIsKnown(t))
                {
                    if (prevScale != 1.0f)
                    {
                        trvfRealMulC_I(prev, prevScale, iNumStates);
                        prevScale = 1.0f;
                    }
                    takeKnownState(t, pKnownStates->getKnownStateIdxForKnownFrame(t), prev);
                    // A row all the same (not read: the frame is flagged), to keep one per frame.
                    if (bStructured)
                        pointers->commit();
                    continue;
                }

                const std::vector<int>* pAllowed = pKnownStates ? &pKnownStates->getNonExcludedStateIdxs(t) : nullptr;
                if (pAllowed && pKnownStates->allowsAllStates(*pAllowed))
                    pAllowed = nullptr;
                if (pAllowed && pAllowed != pChecked)
                {
                    checkStateIdxs(*pAllowed);
                    pChecked = pAllowed;
                }

                const float* obs = m_ObservationModel.getFrameProbabilities(t);
                // The frame's scores in cur, and their sum of magnitudes.
                const auto computeFrame = [&]() -> double {
                    if (!bStructured)
                    {
                        generalFrame(prev, cur, obs, m_BackTrack.getRow(t), pAllowed, pKnownStates != nullptr);
                        return sumOfMagnitudes(cur, iNumStates);
                    }
                    // The frame update sums the scores as it goes, unless a mask changes them after.
                    double sum = 0.0;
                    m_pStructured->advance(prev, prevScale, cur, obs, classes, pointers->row(), rule,
                                           pAllowed ? nullptr : &sum, bFiniteNonNegative);
                    if (!pAllowed)
                        return sum;
                    // Outside the allowed states nothing survives; their maxima are not needed.
                    if (pAllowed != pMaskedFor)
                    {
                        mask.reallocate(iNumStates);
                        for (int s : *pAllowed)
                            mask[s] = 1.0f;
                        pMaskedFor = pAllowed;
                    }
                    trvfRealMul_I(cur, mask.data(), iNumStates);
                    return sumOfMagnitudes(cur, iNumStates);
                };

                const double sum = computeFrame();
                if (sum == 0.0 && SubnormalMode::kControlsMode)
                {
                    // Every score sank below the normal range: the frame once more with subnormals
                    // kept (prev and obs are intact), and normalised in place under that mode by
                    // either recursion. Rare: only inputs far off the network's range get here.
                    // The previous frame is normalised first, still flushing, as the general
                    // recursion did: both then read the same values.
                    if (prevScale != 1.0f)
                    {
                        trvfRealMulC_I(prev, prevScale, iNumStates);
                        prevScale = 1.0f;
                    }
                    const SubnormalMode keep(false);
                    const double keptSum = computeFrame();
                    prevScale = normaliseFrame(cur, iNumStates, t, false, keptSum);
                    ++m_iFramesWithSubnormals;
                }
                else
                {
                    prevScale = normaliseFrame(cur, iNumStates, t, bStructured, sum);
                }
                if (bStructured)
                    pointers->commit();
                if (bLogging)
                {
                    float* logged = m_EmissionLog[static_cast<size_t>(t)].data();
                    std::memcpy(logged, cur, sizeof(float) * static_cast<size_t>(iNumStates));
                    if (prevScale != 1.0f)
                        trvfRealMulC_I(logged, prevScale, iNumStates);
                }
                std::swap(prev, cur);
            }
            if (prevScale != 1.0f)
                trvfRealMulC_I(prev, prevScale, iNumStates);

            // The last frame's best state, then each frame's predecessor of the next one's.
            float fMax = 0.f;
            int state = 0;
            trvfRealFindMax(prev, &fMax, &state, iNumStates);
            path[iNumFrames - 1] = state;
            if (bStructured)
                pointers->startReading();
            for (int t = iNumFrames - 1; t > 0; --t)
            {
                const bool bFromPointers = bStructured && !m_BackTrack.isFrameFlagged(t);
                path[t - 1] = bFromPointers ? m_pStructured->previousState(path[t], pointers->current())
                                            : m_BackTrack.getPreviousState(path[t], t);
                if (bStructured)
                    pointers->stepBack();
            }
        }
    }
    catch (...)
    {
        path.reallocate(0);
        if (bLogging)
            freeEmissionProbabilities();
        m_ObservationModel.freeObservationProbabilities();
        m_BackTrack.freeBackTrackingMat();
        throw;
    }
    m_ObservationModel.freeObservationProbabilities();
    m_BackTrack.freeBackTrackingMat();
}

void HiddenMarkovModel::generalFrame(const float* prev, float* cur, const float* obs, int* row,
                                     const std::vector<int>* pAllowed, bool bFirstOfEqual)
{
    const int* offsets = m_TransitionModel.offsets();
    const int* previous = m_TransitionModel.previousStates();
    const float* weights = m_TransitionModel.probabilities();
    const int* classes = m_ObservationModel.stateClasses();
    float* gather = m_Gather.data();

    auto step = [&](int j) {
        const int begin = offsets[j];
        const int n = offsets[j + 1] - begin;
        const float o = obs[classes[j]];
        if (n == 1)
        {
            cur[j] = prev[previous[begin]] * o;
            return;
        }
        float fMax = 0.f;
        int k = 0;
        if (bFirstOfEqual)
        {
            for (int i = 0; i < n; ++i)
            {
                const float v = weights[begin + i] * prev[previous[begin + i]];
                if (v > fMax)
                {
                    fMax = v;
                    k = i;
                }
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                gather[i] = prev[previous[begin + i]] * weights[begin + i];
            trvfRealFindMax(gather, &fMax, &k, n);
        }
        row[m_BackTrack.getColumn(j)] = previous[begin + k];
        cur[j] = fMax * o;
    };

    const int iNumStates = m_TransitionModel.getNumStates();
    if (pAllowed)
    {
        trvfSetZero(cur, iNumStates);
        for (int j : *pAllowed)
            step(j);
    }
    else
    {
        for (int j = 0; j < iNumStates; ++j)
            step(j);
    }
}

float HiddenMarkovModel::normaliseFrame(float* cur, int numStates, int frame, bool bDeferred, double sum) const
{
    const float fScale = normalisingFactor(frame, sum);
    if (fScale == 0.f)
    {
        divideInDouble(cur, numStates, sum);
        return 1.0f;
    }
    if (bDeferred)
        return fScale;
    trvfRealMulC_I(cur, fScale, numStates);
    return 1.0f;
}

void HiddenMarkovModel::takeKnownState(int frame, int known, float* prev)
{
    const int iNumStates = m_TransitionModel.getNumStates();
    if (known < 0 || known >= iNumStates)
        throw std::out_of_range("known state");
    // The known state comes from the best of its own predecessors; every other state, left with a
    // trace of weight, from the best state of the frame before.
    float fBest = 0.f;
    int best = 0;
    trvfRealFindMax(prev, &fBest, &best, iNumStates);
    m_BackTrack.setPreviousStateForAllStates(frame, best);
    m_BackTrack.setPreviousStateForKnownState(frame, known, bestPredecessor(known, prev));
    trvfSetZero(prev, iNumStates);
    trvfRealAddC_I(prev, kExcludedAtKnownFrame, iNumStates);
    prev[known] = 1.0f;
}

int HiddenMarkovModel::bestPredecessor(int state, const float* prev) const
{
    // The constrained rule: strictly larger from 0, so the first of equal maxima wins.
    const int* previous = m_TransitionModel.previousStates();
    const float* weights = m_TransitionModel.probabilities();
    const int begin = m_TransitionModel.offsets()[state];
    const int end = m_TransitionModel.offsets()[state + 1];
    float fMax = 0.f;
    int best = begin;
    for (int i = begin; i < end; ++i)
    {
        const float v = weights[i] * prev[previous[i]];
        if (v > fMax)
        {
            fMax = v;
            best = i;
        }
    }
    return previous[best];
}

void HiddenMarkovModel::checkStateIdxs(const std::vector<int>& stateIdxs) const
{
    const int iNumStates = m_TransitionModel.getNumStates();
    for (int s : stateIdxs)
        if (s < 0 || s >= iNumStates)
            throw std::out_of_range("allowed state");
}
} // namespace tervan
