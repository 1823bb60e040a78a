#pragma once
// Reference chroma of a chord type, built for the root C: a 12-bin treble template (the chord
// tones) and a 12-bin bass template (the root emphasised). Bin k belongs to pitch class k.

#include "MusicTheory/Chord.h"
#include "trvVector.h"

namespace VeskaUtils
{
class ChordTemplateGenerator
{
public:
    /// Bins per template: one per pitch class.
    static constexpr int kNumOfChromaBins = 12;

    virtual ~ChordTemplateGenerator() = default;
    /// Fill a template of kNumOfChromaBins values (std::invalid_argument "chroma" otherwise).
    virtual void generateTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) = 0;
    virtual void generateBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma) = 0;

    /// Every bin 1.0.
    static void uniformChroma(Vector<float>& chroma);
    /// 1.0 on the bin of every interval.
    static void binaryTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma);
    /// 1.0 on unison, third and fifth; 1.5 on every other interval (second, fourth, sixth, ...).
    static void weightedTrebleChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma);
    /// 1.0 on the unison, 0.5 on every other interval.
    static void rootEmphBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma);
    /// 1.0 on the unison only.
    static void rootOnlyBassChroma(const tervan::MusicTheory::ChordType& type, Vector<float>& chroma);
};
} // namespace VeskaUtils
