/*
 * Builds one decoder chord's reference chroma. The generator fills both 12-bin templates for root
 * C, normalizeTemplates scales them by the treble template's norm, and rotateUp shifts them to the
 * chord's root, so the normalisation does not depend on the root.
 */
#include "VeskaUtilsChord.h"

#include <cmath>
#include <stdexcept>

#include "trvVecLib.h"

namespace MT = tervan::MusicTheory;

namespace VeskaUtils
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr int kNumOfBins = ChordTemplateGenerator::kNumOfChromaBins;

// Bin k moves to bin (k + iShift) mod 12.
void rotateUp(Vector<float>& chroma, int iShift)
{
    // A separate buffer is needed: rotating in place would overwrite bins not yet read. With
    // iShift 2, bin 11 lands in bin 1.
    float afRotated[kNumOfBins];
    for (int k = 0; k < kNumOfBins; ++k)
        afRotated[(k + iShift) % kNumOfBins] = chroma[k];
    for (int k = 0; k < kNumOfBins; ++k)
        chroma[k] = afRotated[k];
}
} // namespace

Chord::Chord(const MT::PitchClass& root, const MT::ChordType& type, ChordTemplateGenerator& generator, float likelihood)
    : MT::Chord(root, type), m_TrebleTemplate(kNumOfBins), m_BassTemplate(kNumOfBins), m_fLikelihood(likelihood)
{
    generator.generateTrebleChroma(type, m_TrebleTemplate);
    generator.generateBassChroma(type, m_BassTemplate);
    // The generator may resize the templates; anything other than 12 bins is refused before the
    // templates are indexed.
    if (m_TrebleTemplate.size() != kNumOfBins || m_BassTemplate.size() != kNumOfBins)
        throw std::invalid_argument("generator");
    normalizeTemplates();

    // Templates are built on C; a root without a pitch (none) has nothing to move to.
    const int iRoot = root.getChromaIndex();
    // Index 0 is C, which needs no move; an index outside 0..11 leaves the templates unrotated.
    if (type != MT::ChordType::none && iRoot > 0 && iRoot < kNumOfBins)
    {
        rotateUp(m_TrebleTemplate, iRoot);
        rotateUp(m_BassTemplate, iRoot);
    }
}

void Chord::normalizeTemplates()
{
    double dSumOfSquares = 0.0;
    for (int k = 0; k < kNumOfBins; ++k)
        dSumOfSquares += static_cast<double>(m_TrebleTemplate[k] * m_TrebleTemplate[k]);
    const float fNorm = static_cast<float>(std::sqrt(dSumOfSquares));
    // The negated test also returns on a NaN norm.
    if (!(fNorm > 0.f))
        return;
    const float fScale = 1.f / fNorm;
    trvfRealMulC_I(m_TrebleTemplate.data(), fScale, kNumOfBins);
    trvfRealMulC_I(m_BassTemplate.data(), fScale, kNumOfBins);
}
} // namespace VeskaUtils
