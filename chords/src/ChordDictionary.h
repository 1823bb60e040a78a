#pragma once
// ChordDictionary: the ordered chord states of one vocabulary, "N" included. A chord's position
// in the dictionary is its state index in the decoder. The dictionary owns its chords.

#include <cstdint>
#include <memory>
#include <vector>

#include "ChordTemplateGenerator.h"
#include "MusicTheory/Chord.h"
#include "Veska.h"
#include "VeskaUtilsChord.h"

namespace VeskaUtils
{
class ChordDictionary
{
public:
    /// Built-in vocabularies: the chord types selected, each on the twelve roots, then "N".
    enum DictionaryType : int32_t
    {
        kMajorMinor = 0,                      ///< maj, min: 25 states
        kTriadsSuspended = 1,                 ///< maj, min, dim, aug, sus2, sus4: 73 states
        kTriadsSuspendedSevenths = 2,         ///< 1 plus maj7, min7, 7, dim7, hdim7: 133 states
        kTriadsSuspendedSixthsSevenths = 3,   ///< 2 plus maj6, min6: 157 states
        kTriadsSuspendedSeventhsNinths = 4,   ///< 2 plus 9, maj9, min9: 169 states
        kAllGroups = 5                        ///< every chord type but "N": 205 states
    };

    /// Template kind.
    enum ChromaType : int32_t
    {
        kBinary = 0,   ///< BinaryChordTemplateGenerator
        kWeighted = 1  ///< WeightedChordTemplateGenerator
    };

    ChordDictionary() = default;
    ~ChordDictionary() = default;

    ChordDictionary(const ChordDictionary&) = delete;
    ChordDictionary& operator=(const ChordDictionary&) = delete;

    /// Appends a built-in vocabulary. A chroma type other than 0 and 1 throws
    /// std::invalid_argument ("chromaType"); an unknown dictionary type appends only "N".
    void init(DictionaryType type, ChromaType chromaType);
    /// Appends every chord type on the roots C ... B (in that order), then "N" (likelihood 1.0
    /// each). A null entry throws std::invalid_argument ("chordTypes").
    void init(const std::vector<const tervan::MusicTheory::ChordType*>& chordTypes, ChordTemplateGenerator& generator);
    /// Appends one chord per entry, with the entry's likelihood; the empty chord is the last
    /// entry equal to "N" (-1 for none). The entries are expected to be validated by the caller.
    void init(const std::vector<tervan::Veska::ChordDictionaryEntry>& entries, ChromaType chromaType);

    /// Chord types of a built-in vocabulary in state order; empty for an unknown type.
    static std::vector<const tervan::MusicTheory::ChordType*> getSelectedChordTypes(DictionaryType type);
    /// A new generator owned by the caller; null for a chroma type other than 0 and 1.
    static std::unique_ptr<ChordTemplateGenerator> getTemplateGenerator(ChromaType chromaType);

    int getNumChords() const { return static_cast<int>(m_Chords.size()); }
    /// State index of "N"; -1 before a dictionary with "N" is built.
    int getIndexOfEmptyChord() const { return m_iIndexOfEmptyChord; }
    /// The chord state at iIndex (0 <= iIndex < getNumChords(), else std::out_of_range).
    const Chord& getChord(int iIndex) const;
    const tervan::MusicTheory::Chord& operator[](int iIndex) const { return getChord(iIndex); }
    /// True when some state equals the chord (same root spelling, same interval set).
    bool contains(const tervan::MusicTheory::Chord& chord) const;

private:
    int m_iIndexOfEmptyChord = -1;
    std::vector<std::unique_ptr<Chord>> m_Chords;
};
} // namespace VeskaUtils
