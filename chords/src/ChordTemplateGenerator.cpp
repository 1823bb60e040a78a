/*
 * Static helpers that fill a 12-bin chroma template of a chord type from its intervals relative to
 * C. Each helper checks the size, zeroes the vector, then writes a weight into the bin of each
 * chosen interval.
 */
#include "ChordTemplateGenerator.h"

#include <stdexcept>

namespace MT = tervan::MusicTheory;

namespace VeskaUtils
{
namespace
{
constexpr float kChordToneWeight = 1.f;
// Colour tones (second, fourth, sixth, seventh, ninth) set a chord type apart from its triad.
constexpr float kColourToneWeight = 1.5f;
// Chord tones other than the root still sound in the bass, but less often than the root.
constexpr float kBassOtherToneWeight = 0.5f;

// Every helper starts here, so a vector of the wrong size throws before anything is written.
void clear(Vector<float>& chroma)
{
    if (chroma.size() != ChordTemplateGenerator::kNumOfChromaBins)
        throw std::invalid_argument("chroma");
    for (float& v : chroma)
        v = 0.f;
}

int binOf(const MT::Interval& interval)
{
    const int iBins = ChordTemplateGenerator::kNumOfChromaBins;
    // Folds any semitone count into 0..11, negative ones included: 14 gives 2 and -1 gives 11.
    return ((interval.getNumSemitones() % iBins) + iBins) % iBins;
}

bool isUnison(const MT::Interval& interval)
{
    return interval.getNumber() == MT::Interval::Number::unison;
}
} // namespace

void ChordTemplateGenerator::uniformChroma(Vector<float>& chroma)
{
    clear(chroma);
    // clear is called only for its size check; every bin is overwritten next.
    for (float& v : chroma)
        v = 1.f;
}

void ChordTemplateGenerator::binaryTrebleChroma(const MT::ChordType& type, Vector<float>& chroma)
{
    clear(chroma);
    for (const MT::Interval& interval : type.getIntervals())
        chroma[binOf(interval)] = kChordToneWeight;
}

void ChordTemplateGenerator::weightedTrebleChroma(const MT::ChordType& type, Vector<float>& chroma)
{
    clear(chroma);
    for (const MT::Interval& interval : type.getIntervals())
    {
        const MT::Interval::Number number = interval.getNumber();
        const bool bCoreTone = number == MT::Interval::Number::unison || number == MT::Interval::Number::third || number == MT::Interval::Number::fifth;
        // When two intervals fall on the same bin, the later one's weight stays.
        chroma[binOf(interval)] = bCoreTone ? kChordToneWeight : kColourToneWeight;
    }
}

void ChordTemplateGenerator::rootEmphBassChroma(const MT::ChordType& type, Vector<float>& chroma)
{
    clear(chroma);
    for (const MT::Interval& interval : type.getIntervals())
        chroma[binOf(interval)] = isUnison(interval) ? kChordToneWeight : kBassOtherToneWeight;
}

void ChordTemplateGenerator::rootOnlyBassChroma(const MT::ChordType& type, Vector<float>& chroma)
{
    clear(chroma);
    for (const MT::Interval& interval : type.getIntervals())
        if (isUnison(interval))
            chroma[binOf(interval)] = kChordToneWeight;
}
} // namespace VeskaUtils
