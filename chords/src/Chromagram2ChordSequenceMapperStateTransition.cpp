/*
 * Builds an n x n transition matrix whose diagonal holds the same-chord probability and every
 * other entry the different-chord probability, so each column sums to 1. With a beat grid, a
 * cursor over the beat frames decides for each frame whether the matrix applies or every path
 * keeps its chord. getProbability, getUniformTransition and isBeat all move this one cursor
 * forward, and isDownBeat reads the beat it last reached.
 */
#include "Chromagram2ChordSequenceMapperStateTransition.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;
}

float Chromagram2ChordSequenceMapper::StateTransition::computeSameStateTransitionProbability(float fRatio, int iNumOfStates)
{
    // Example with ratio 2.4 and 25 states: same = 2.4 / 26.4 ≈ 0.0909, different = 1 / 26.4 ≈
    // 0.0379, and 0.0909 + 24 x 0.0379 = 1.
    return fRatio / (static_cast<float>(iNumOfStates - 1) + fRatio);
}

float Chromagram2ChordSequenceMapper::StateTransition::computeDifferentStateTransitionProbability(float fRatio, int iNumOfStates)
{
    return 1.f / (static_cast<float>(iNumOfStates - 1) + fRatio);
}

Chromagram2ChordSequenceMapper::StateTransition::StateTransition(const VeskaUtils::ChordDictionary& dictionary,
                                                                 const Vector<int>& beatToFrame, std::vector<VeskaGlobals::Beat> beats,
                                                                 bool bFrequentChordChanges)
    : m_iNumOfStates(dictionary.getNumChords()), m_pBeatToFrame(&beatToFrame), m_Beats(std::move(beats)),
      m_bFrequentChordChanges(bFrequentChordChanges)
{
    const int n = m_iNumOfStates;
    // Checks that n x n fits in an int before the matrix is sized, throwing std::bad_alloc instead
    // of wrapping.
    if (n > 0 && n > std::numeric_limits<int>::max() / n)
        throw std::bad_alloc();
    m_Matrix.reallocate(n * n);

    const float fRatio = m_bFrequentChordChanges ? kFrequentChangesRatio : m_fSameVsDifferentStateTransitionProbRatio;
    m_fSame = computeSameStateTransitionProbability(fRatio, n);
    m_fDifferent = computeDifferentStateTransitionProbability(fRatio, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m_Matrix[j * n + i] = i == j ? m_fSame : m_fDifferent;

    // Without beats the cursor stays at frame 0, and the matrix always applies.
    if (m_pBeatToFrame->size() > 0)
        m_iCursorFrame = (*m_pBeatToFrame)[0];
}

void Chromagram2ChordSequenceMapper::StateTransition::moveCursorTo(int iFrame)
{
    // All the way to the first beat at or after the frame: beats that share a frame, or lie
    // before the first decoded frame, must not leave the cursor behind.
    const int iLastBeat = m_pBeatToFrame->size() - 1;
    // The cursor stops at the last beat, so for frames after it the cursor frame stays below the
    // frame and chords stay frozen.
    while (m_iCursorFrame < iFrame && m_iCursorBeat < iLastBeat)
    {
        ++m_iCursorBeat;
        m_iCursorFrame = (*m_pBeatToFrame)[m_iCursorBeat];
    }
}

float Chromagram2ChordSequenceMapper::StateTransition::getProbability(int iFromState, int iToState, int iFrame)
{
    // Called n x n times per frame: one unsigned compare per state, the cursor moved only when behind.
    const unsigned uNumOfStates = static_cast<unsigned>(m_iNumOfStates);
    // The unsigned cast makes negative states fail the same compare.
    if (static_cast<unsigned>(iFromState) >= uNumOfStates || static_cast<unsigned>(iToState) >= uNumOfStates)
        throw std::out_of_range("state");
    if (m_pBeatToFrame->size() > 0)
    {
        if (m_iCursorFrame < iFrame)
            moveCursorTo(iFrame);
        // With beats at frames 10 and 20, frame 15 moves the cursor to 20, so 20 != 15 and each
        // chord is kept.
        if (m_iCursorFrame != iFrame)
            return iFromState == iToState ? 1.f : 0.f;
    }
    return m_Matrix[iToState * m_iNumOfStates + iFromState];
}

bool Chromagram2ChordSequenceMapper::StateTransition::getUniformTransition(int iFrame, float& fSame, float& fDifferent)
{
    if (m_pBeatToFrame->size() > 0)
    {
        if (m_iCursorFrame < iFrame)
            moveCursorTo(iFrame);
        if (m_iCursorFrame != iFrame)
        {
            fSame = 1.f;
            fDifferent = 0.f;
            return true;
        }
    }
    fSame = m_fSame;
    fDifferent = m_fDifferent;
    return true;
}

bool Chromagram2ChordSequenceMapper::StateTransition::isBeat(int iFrame)
{
    if (m_pBeatToFrame->size() == 0)
        return false;
    moveCursorTo(iFrame);
    return m_iCursorFrame == iFrame;
}

bool Chromagram2ChordSequenceMapper::StateTransition::isDownBeat() const
{
    // m_Beats may hold fewer entries than the beat mapping, and beyond its end no beat counts as a
    // downbeat.
    if (m_iCursorBeat >= static_cast<int>(m_Beats.size()))
        return false;
    return m_Beats[static_cast<size_t>(m_iCursorBeat)].numberInBar == 1;
}
} // namespace tervan
