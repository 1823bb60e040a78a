/*
 * Builds treble and bass chord templates; a chord type without intervals falls back to
 * uniformChroma, others get weightedTrebleChroma or rootEmphBassChroma.
 */
#include "WeightedChordTemplateGenerator.h"

namespace VeskaUtils
{
void WeightedChordTemplateGenerator::generateTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma)
{
    if (type.getNumIntervals() == 0)
        uniformChroma(chroma);
    else
        weightedTrebleChroma(type, chroma);
}

void WeightedChordTemplateGenerator::generateBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma)
{
    // Same interval test as the treble side, so both templates of one chord type take the same
    // fallback.
    if (type.getNumIntervals() == 0)
        uniformChroma(chroma);
    else
        rootEmphBassChroma(type, chroma);
}
} // namespace VeskaUtils
