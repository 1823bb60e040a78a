#pragma once
// VeskaUtils::Chord: one state of the chord decoder, a music-theory chord with its reference
// chroma (treble and bass template, 12 bins each, pitch class k in bin k) and a prior likelihood.

#include "ChordTemplateGenerator.h"
#include "MusicTheory/Chord.h"
#include "MusicTheory/PitchClass.h"
#include "trvVector.h"

namespace VeskaUtils
{
class Chord : public tervan::MusicTheory::Chord
{
public:
    /// Builds the templates for root C with the generator, scales both so that the treble
    /// template has Euclidean norm 1, then moves them to the root. The no-chord type stays
    /// unmoved. Allocation failure throws std::bad_alloc.
    Chord(const tervan::MusicTheory::PitchClass& root, const tervan::MusicTheory::ChordType& type, ChordTemplateGenerator& generator, float likelihood);
    ~Chord() override = default;

    // The templates are owned buffers.
    Chord(const Chord&) = delete;
    Chord& operator=(const Chord&) = delete;

    const Vector<float>& getTrebleTemplate() const { return m_TrebleTemplate; }
    const Vector<float>& getBassTemplate() const { return m_BassTemplate; }
    float getLikelihood() const { return m_fLikelihood; }

    /// Scales both templates by the reciprocal of the treble template's Euclidean norm (the bass
    /// template is not normalised on its own); a zero treble template leaves both as they are.
    void normalizeTemplates();

private:
    Vector<float> m_TrebleTemplate;
    Vector<float> m_BassTemplate;
    float m_fLikelihood;
};
} // namespace VeskaUtils
