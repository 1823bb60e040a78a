#pragma once
// Weighted treble templates (colour tones 1.5, unison, third and fifth 1.0) with a
// root-emphasised bass.

#include "ChordTemplateGenerator.h"

namespace VeskaUtils
{
class WeightedChordTemplateGenerator : public ChordTemplateGenerator
{
public:
    void generateTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) override;
    void generateBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) override;
};
} // namespace VeskaUtils
