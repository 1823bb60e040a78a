#pragma once
// The chord library's interface records: the chord-sequence result, custom dictionary entries,
// the choice of vocabulary and the choice of data-chunk content.

#include <cstdint>
#include <vector>

#include "VeskaGlobals.h"

namespace tervan
{
class Veska
{
public:
    /// One alternative chord of a result element.
    struct ChordElement
    {
        VeskaGlobals::Chord chord;
        float probability = 0.f;
    };

    /// One chord of the result; it lasts until the next element's start.
    struct ChordSequenceElement
    {
        float startTimeInS = 0.f;      ///< seconds from the start of the recording
        VeskaGlobals::Chord chord;     ///< "N" where nothing sounds
        float probability = 0.f;       ///< geometric mean of the chord's scores over its span, >= 0
        std::vector<ChordElement> candidates;  ///< every other chord of the vocabulary, best first
    };

    /// One chord of a custom vocabulary.
    struct ChordDictionaryEntry
    {
        VeskaGlobals::Chord chord;
        float likelihood = 1.f;  ///< prior factor in [0, 1] applied to every score of the chord
    };

    /// The chord vocabulary; every built-in one holds its chord types on all twelve roots plus "N".
    enum ChordDictionaryType : int32_t
    {
        kChordDictionaryMajorMinor = 0,       ///< maj, min: 25 states
        kChordDictionaryTriadsSuspended = 1,  ///< maj, min, dim, aug, sus2, sus4: 73 states
        kChordDictionarySevenths = 2,         ///< 1 plus maj7, min7, 7, dim7, hdim7: 133 states
        kChordDictionarySixths = 3,           ///< 2 plus maj6, min6: 157 states (the default)
        kChordDictionaryCustom = 4            ///< set only through a custom dictionary
    };

    /// Content of a data chunk.
    enum DataChunkCheckpoint : int32_t
    {
        kDataChunkSpectrogram = 0,  ///< normalised spectrogram and tuning, after pre-processing
        kDataChunkChroma = 1        ///< chroma frames, after the first processing run
    };
};
} // namespace tervan
