#pragma once
// Binary treble templates (1.0 on every chord tone) with a root-emphasised bass; the templates
// the chord decoder uses.

#include "ChordTemplateGenerator.h"

namespace VeskaUtils
{
class BinaryChordTemplateGenerator : public ChordTemplateGenerator
{
public:
    void generateTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) override;
    void generateBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) override;
};
} // namespace VeskaUtils
