/*
 * Scores every chord state against one chroma frame for the decoder. The constructor copies each
 * chord's templates twice: state by state (m_Templates), which getProbability reads through score
 * and dotInOrder, and bin by bin in padded rows (m_TemplatesByBin), which getProbabilities reads
 * through templateDots to get all states' dots in one pass. Both paths share getNorm's silence
 * test and finish in scoreOfDots, so they return the same scores. Key weights are fixed once at
 * construction from the key and keyWeight.
 */
#include "Chromagram2ChordSequenceMapperObs2Emission.h"

#include <cmath>
#include <stdexcept>

#include "MusicTheory/ScaleDegree.h"
#include "VeskaGlobalsKeyImpl.h"

namespace MT = tervan::MusicTheory;

namespace tervan
{
namespace
{
constexpr int kNumOfBins = VeskaUtils::ChordTemplateGenerator::kNumOfChromaBins;
constexpr int kTemplateSize = 2 * kNumOfBins;  // treble, then bass
// The only non-zero score of a silent frame goes to "N", so a silent frame's row is never all
// zero.
constexpr float kSilenceNoChordScore = 1.f;

// Float of the square root of the double sum of the float squares, in index order.
float euclideanNorm(const float* v)
{
    // Each square is still a float product; only the running sum is kept in double.
    double dSumOfSquares = 0.0;
    for (int k = 0; k < kNumOfBins; ++k)
        dSumOfSquares += static_cast<double>(v[k] * v[k]);
    return static_cast<float>(std::sqrt(dSumOfSquares));
}

// The sum of the products in bin order, as templateDots sums each chord's.
float dotInOrder(const float* a, const float* b)
{
    // Summed in float in bin order, as each lane of templateDots is, so getProbability and
    // getProbabilities give bit-identical dots.
    float fSum = 0.f;
    for (int k = 0; k < kNumOfBins; ++k)
        fSum += a[k] * b[k];
    return fSum;
}

bool isAllZero(const float* v, int n)
{
    for (int k = 0; k < n; ++k)
        if (v[k] != 0.f)
            return false;
    return true;
}
} // namespace

Chromagram2ChordSequenceMapper::Obs2Emission::Obs2Emission(const VeskaUtils::ChordDictionary* pDictionary, int trebleOffset,
                                                           int bassOffset, float trebleWeight, const VeskaGlobals::Key& key,
                                                           float keyWeight, float noChordWeight)
    : m_pDictionary(pDictionary), m_iTrebleOffset(trebleOffset), m_iBassOffset(bassOffset), m_fTrebleWeight(trebleWeight),
      m_Key(key), m_fKeyWeight(keyWeight), m_fNoChordWeight(noChordWeight)
{
    if (!pDictionary)
        throw std::invalid_argument("pDictionary");
    if (trebleOffset < 0)
        throw std::invalid_argument("trebleOffset");
    if (bassOffset < 0)
        throw std::invalid_argument("bassOffset");
    if (!(trebleWeight >= 0.f && trebleWeight <= 1.f))
        throw std::invalid_argument("trebleWeight");
    if (!(keyWeight >= 0.f && keyWeight <= 1.f))
        throw std::invalid_argument("keyWeight");
    if (!(noChordWeight >= 0.f) || !std::isfinite(noChordWeight))
        throw std::invalid_argument("noChordWeight");

    m_iNumOfStates = pDictionary->getNumChords();
    m_iNoChordState = pDictionary->getIndexOfEmptyChord();
    // Values an observation needs from index 0, e.g. trebleOffset 0 and bassOffset 12 give 24, the
    // same as kObservationDimension.
    m_iMinObservationSize = (trebleOffset > bassOffset ? trebleOffset : bassOffset) + kNumOfBins;

    // The templates side by side, so that scoring a frame walks one small block.
    m_Templates.reallocate(m_iNumOfStates * kTemplateSize);
    m_Likelihoods.reallocate(m_iNumOfStates);
    for (int c = 0; c < m_iNumOfStates; ++c)
    {
        const VeskaUtils::Chord& chord = pDictionary->getChord(c);
        float* pTemplate = m_Templates.data() + c * kTemplateSize;
        for (int k = 0; k < kNumOfBins; ++k)
        {
            pTemplate[k] = chord.getTrebleTemplate()[k];
            pTemplate[kNumOfBins + k] = chord.getBassTemplate()[k];
        }
        m_Likelihoods[c] = chord.getLikelihood();
    }
    // Rounds the state count up to whole blocks, e.g. 25 states give a stride of 32, because
    // templateDots reads and writes whole blocks of kChordsPerBlock lanes.
    m_iStride = (m_iNumOfStates + kChordsPerBlock - 1) / kChordsPerBlock * kChordsPerBlock;
    m_TemplatesByBin.reallocate(kTemplateSize * m_iStride);
    for (int c = 0; c < m_iNumOfStates; ++c)
        for (int k = 0; k < kTemplateSize; ++k)
            m_TemplatesByBin[k * m_iStride + c] = m_Templates[c * kTemplateSize + k];
    // Scratch space for one frame: treble dots in the first stride, bass dots in the second.
    m_Dots.reallocate(2 * m_iStride);
    computeKeyWeights();
}

void Chromagram2ChordSequenceMapper::Obs2Emission::templateDots(const float* pChroma, const float* pByBin, int iStride, float* pDots)
{
    // A block of chords' sums stays in registers over the bins; no lane depends on another.
    for (int c0 = 0; c0 < iStride; c0 += kChordsPerBlock)
    {
        // One accumulator per lane of the block, summed bin by bin.
        float fSum[kChordsPerBlock] = {};
        for (int k = 0; k < kNumOfBins; ++k)
        {
            const float x = pChroma[k];
            const float* __restrict pRow = pByBin + k * iStride + c0;
            for (int j = 0; j < kChordsPerBlock; ++j)
                fSum[j] += x * pRow[j];
        }
        for (int j = 0; j < kChordsPerBlock; ++j)
            pDots[c0 + j] = fSum[j];
    }
}

bool Chromagram2ChordSequenceMapper::Obs2Emission::isInKey(const MT::Chord& chord, const MT::Key& key)
{
    // A chord without pitch classes never counts as in key.
    const int m = chord.getNumPitchClasses();
    if (m == 0)
        return false;
    for (int iDegree = 1; iDegree <= MT::ScaleDegree::iNumDegreesPerOctave; ++iDegree)
    {
        const MT::Chord tetrad = key.getTetradAt(MT::ScaleDegree(iDegree));
        // A chord with more pitch classes than the tetrad cannot match it; a shorter one is
        // compared against the tetrad's first pitch classes only.
        if (m > tetrad.getNumPitchClasses())
            continue;
        bool bEqual = true;
        // By chroma index: the key's spelling (B flat in F major) must not tell the chord's
        // sharp spelling (A sharp) apart.
        for (int i = 0; i < m && bEqual; ++i)
            bEqual = chord.getPitchClass(i).getChromaIndex() == tetrad.getPitchClass(i).getChromaIndex();
        if (bEqual)
            return true;
    }
    return false;
}

void Chromagram2ChordSequenceMapper::Obs2Emission::computeKeyWeights()
{
    m_KeyWeights.reallocate(m_iNumOfStates);
    for (int c = 0; c < m_iNumOfStates; ++c)
        m_KeyWeights[c] = 1.f;
    // Without the key prior every weight stays 1, and scoreOfDots skips the multiplication as
    // well.
    if (!(m_fKeyWeight > kKeyWeightThreshold))
        return;

    const MT::Key& key = m_Key.getImpl().getMusicTheoryKey();
    // For example keyWeight 0.3 scales every out-of-key chord, and "N", by 0.7.
    const float fOutOfKeyWeight = 1.f - m_fKeyWeight;
    for (int c = 0; c < m_iNumOfStates; ++c)
    {
        // "N" is always treated as out of key, whatever the key.
        if (c == m_iNoChordState)
            m_KeyWeights[c] = fOutOfKeyWeight;
        else if (!isInKey((*m_pDictionary)[c], key))
            m_KeyWeights[c] = fOutOfKeyWeight;
    }
}

float Chromagram2ChordSequenceMapper::Obs2Emission::getNorm(const Vector<float>& observation) const
{
    // Silence decodes as "N" whatever the weights, so that its row is never all zero.
    const float* o = observation.data();
    // The whole observation is tested before the size check, so an all-zero observation of any
    // length, even empty, counts as silence rather than an error.
    if (isAllZero(o, observation.size()))
        return 0.f;
    if (observation.size() < m_iMinObservationSize)
        throw std::invalid_argument("observation");

    const float fNorm = euclideanNorm(o + m_iTrebleOffset);
    // Bass only: any positive norm keeps the order of the scores; the bass's own keeps them bounded.
    return fNorm != 0.f ? fNorm : euclideanNorm(o + m_iBassOffset);
}

float Chromagram2ChordSequenceMapper::Obs2Emission::score(int iState, const float* o, float fNorm) const
{
    if (fNorm == 0.f)
        return iState == m_iNoChordState ? kSilenceNoChordScore : 0.f;

    const float* pTreble = o + m_iTrebleOffset;
    const float* pBass = o + m_iBassOffset;
    const float* pTemplate = m_Templates.data() + iState * kTemplateSize;
    return scoreOfDots(iState, dotInOrder(pTreble, pTemplate), dotInOrder(pBass, pTemplate + kNumOfBins), fNorm);
}

float Chromagram2ChordSequenceMapper::Obs2Emission::scoreOfDots(int iState, float fTrebleDot, float fBassDot, float fNorm) const
{
    // Each term is divided by the norm separately. Example: trebleWeight 0.5, treble dot 2, bass
    // dot 1, norm 2 and likelihood 1 give 0.25 + 0.5 = 0.75 before the "N" and key factors.
    float fScore = ((fBassDot * (1.f - m_fTrebleWeight)) / fNorm + (fTrebleDot * m_fTrebleWeight) / fNorm) * m_Likelihoods[iState];
    if (iState == m_iNoChordState)
        fScore *= m_fNoChordWeight;
    if (m_fKeyWeight > kKeyWeightThreshold)
        fScore *= m_KeyWeights[iState];
    return fScore;
}

float Chromagram2ChordSequenceMapper::Obs2Emission::getProbability(int iState, int /*iFrame*/, const Vector<float>& observation)
{
    // Only this path checks the state index; getProbabilities checks only the count.
    if (iState < 0 || iState >= m_iNumOfStates)
        throw std::out_of_range("iState");
    return score(iState, observation.data(), getNorm(observation));
}

void Chromagram2ChordSequenceMapper::Obs2Emission::getProbabilities(int /*iFrame*/, const Vector<float>& observation, float* pScores,
                                                                     int iNumOfStates)
{
    // A smaller count fills only the first iNumOfStates scores; a count of zero or less writes
    // nothing.
    if (iNumOfStates > m_iNumOfStates)
        throw std::out_of_range("iNumOfStates");
    const float fNorm = getNorm(observation);
    // Silence needs no dot products: score returns the fixed silent values without reading the
    // observation.
    if (fNorm == 0.f)
    {
        for (int c = 0; c < iNumOfStates; ++c)
            pScores[c] = score(c, observation.data(), fNorm);
        return;
    }
    // Every chord's dots in one pass, then score's own arithmetic on them.
    const float* o = observation.data();
    float* pTrebleDots = m_Dots.data();
    float* pBassDots = m_Dots.data() + m_iStride;
    // The bass rows begin after the 12 treble rows, at kNumOfBins * m_iStride.
    templateDots(o + m_iTrebleOffset, m_TemplatesByBin.data(), m_iStride, pTrebleDots);
    templateDots(o + m_iBassOffset, m_TemplatesByBin.data() + kNumOfBins * m_iStride, m_iStride, pBassDots);
    // Padding lanes beyond the last state are computed by templateDots but never read here.
    for (int c = 0; c < iNumOfStates; ++c)
        pScores[c] = scoreOfDots(c, pTrebleDots[c], pBassDots[c], fNorm);
}
} // namespace tervan
