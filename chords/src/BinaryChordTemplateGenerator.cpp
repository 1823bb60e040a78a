/*
 * Fills a chord type's chroma template: a type with no intervals (the no-chord) gets a uniform
 * chroma for both treble and bass, while any other type gets a binary treble and a root-emphasised
 * bass.
 */
#include "BinaryChordTemplateGenerator.h"

namespace VeskaUtils
{
void BinaryChordTemplateGenerator::generateTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma)
{
    if (type.getNumIntervals() == 0)
        uniformChroma(chroma);
    else
        binaryTrebleChroma(type, chroma);
}

void BinaryChordTemplateGenerator::generateBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma)
{
    if (type.getNumIntervals() == 0)
        uniformChroma(chroma);
    else
        rootEmphBassChroma(type, chroma);
}
} // namespace VeskaUtils
