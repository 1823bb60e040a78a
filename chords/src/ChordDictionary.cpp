/*
 * Builds the ordered list of chord states in one of three ways: from a built-in vocabulary, from
 * an explicit list of chord types with a template generator, or from caller entries that carry
 * likelihoods. The built-in path maps the vocabulary to chord-type group flags, takes those types
 * in order, places each on the twelve roots and then appends "N". Every Chord is built against a
 * generator that is needed only while init runs. Each init appends to the chords already present
 * and then sets the index of the empty chord.
 */
#include "ChordDictionary.h"

#include <stdexcept>

#include "BinaryChordTemplateGenerator.h"
#include "VeskaGlobalsChordImpl.h"
#include "WeightedChordTemplateGenerator.h"

namespace MT = tervan::MusicTheory;

namespace VeskaUtils
{
namespace
{
// Likelihood given to every chord of a built-in or type-list vocabulary.
constexpr float kBuiltInLikelihood = 1.f;

// Root order used for every chord type: type t of the list on root r lands at state 12 t + r,
// offset by any chords already present.
const MT::PitchClass* const kRoots[] = {
    &MT::PitchClass::C, &MT::PitchClass::CSharp, &MT::PitchClass::D, &MT::PitchClass::DSharp,
    &MT::PitchClass::E, &MT::PitchClass::F,      &MT::PitchClass::FSharp, &MT::PitchClass::G,
    &MT::PitchClass::GSharp, &MT::PitchClass::A, &MT::PitchClass::ASharp, &MT::PitchClass::B};

// The flags are passed to AllChordTypes::list. A result of 0 stands for an unknown type and gives
// an empty list.
int groupFlagsOf(ChordDictionary::DictionaryType type)
{
    switch (type)
    {
    case ChordDictionary::kMajorMinor:
        return MT::AllChordTypes::majorMinor;
    case ChordDictionary::kTriadsSuspended:
        return MT::AllChordTypes::triad | MT::AllChordTypes::suspended;
    case ChordDictionary::kTriadsSuspendedSevenths:
        return MT::AllChordTypes::triad | MT::AllChordTypes::suspended | MT::AllChordTypes::seventh;
    case ChordDictionary::kTriadsSuspendedSixthsSevenths:
        return MT::AllChordTypes::triad | MT::AllChordTypes::suspended | MT::AllChordTypes::sixth | MT::AllChordTypes::seventh;
    case ChordDictionary::kTriadsSuspendedSeventhsNinths:
        return MT::AllChordTypes::triad | MT::AllChordTypes::suspended | MT::AllChordTypes::seventh | MT::AllChordTypes::ninth;
    case ChordDictionary::kAllGroups:
        return MT::AllChordTypes::majorMinor | MT::AllChordTypes::dyad | MT::AllChordTypes::triad | MT::AllChordTypes::suspended |
               MT::AllChordTypes::sixth | MT::AllChordTypes::seventh | MT::AllChordTypes::ninth;
    }
    // Reached for a value outside the enumerators, which the switch does not cover.
    return 0;
}
} // namespace

std::vector<const MT::ChordType*> ChordDictionary::getSelectedChordTypes(DictionaryType type)
{
    const int iFlags = groupFlagsOf(type);
    if (iFlags == 0)
        return {};
    return MT::AllChordTypes::list(iFlags);
}

std::unique_ptr<ChordTemplateGenerator> ChordDictionary::getTemplateGenerator(ChromaType chromaType)
{
    switch (chromaType)
    {
    case kBinary:
        return std::make_unique<BinaryChordTemplateGenerator>();
    case kWeighted:
        return std::make_unique<WeightedChordTemplateGenerator>();
    }
    return nullptr;
}

void ChordDictionary::init(DictionaryType type, ChromaType chromaType)
{
    const std::unique_ptr<ChordTemplateGenerator> pGenerator = getTemplateGenerator(chromaType);
    // The generator lives only for this call and is destroyed when init returns.
    if (!pGenerator)
        throw std::invalid_argument("chromaType");
    init(getSelectedChordTypes(type), *pGenerator);
}

void ChordDictionary::init(const std::vector<const MT::ChordType*>& chordTypes, ChordTemplateGenerator& generator)
{
    // Every entry is checked before any is appended, so a null pointer leaves the dictionary as it
    // was.
    for (const MT::ChordType* pType : chordTypes)
        if (!pType)
            throw std::invalid_argument("chordTypes");

    // Example: two chord types give 2 x 12 + 1 = 25 new states, with "N" last at index 24 when the
    // dictionary starts empty.
    m_Chords.reserve(m_Chords.size() + chordTypes.size() * (sizeof(kRoots) / sizeof(kRoots[0])) + 1);
    for (const MT::ChordType* pType : chordTypes)
        for (const MT::PitchClass* pRoot : kRoots)
            m_Chords.push_back(std::make_unique<Chord>(*pRoot, *pType, generator, kBuiltInLikelihood));
    m_Chords.push_back(std::make_unique<Chord>(MT::PitchClass::none, MT::ChordType::none, generator, kBuiltInLikelihood));
    // Points at the "N" just appended, even when chords came before it.
    m_iIndexOfEmptyChord = getNumChords() - 1;
}

void ChordDictionary::init(const std::vector<tervan::Veska::ChordDictionaryEntry>& entries, ChromaType chromaType)
{
    const std::unique_ptr<ChordTemplateGenerator> pGenerator = getTemplateGenerator(chromaType);
    if (!pGenerator)
        throw std::invalid_argument("chromaType");

    const VeskaGlobals::Chord noChord;
    m_Chords.reserve(m_Chords.size() + entries.size());
    int iIndexOfEmptyChord = -1;
    for (const tervan::Veska::ChordDictionaryEntry& entry : entries)
    {
        const VeskaGlobals::Chord::Impl& chord = entry.chord.getImpl();
        m_Chords.push_back(std::make_unique<Chord>(chord.GetMusicTheoryRootPitch(), chord.GetMusicTheoryChordType(), *pGenerator, entry.likelihood));
        // A later match replaces an earlier one. With no match the index becomes -1, even if an
        // earlier init had set it.
        if (entry.chord == noChord)
            iIndexOfEmptyChord = getNumChords() - 1;
    }
    m_iIndexOfEmptyChord = iIndexOfEmptyChord;
}

const Chord& ChordDictionary::getChord(int iIndex) const
{
    if (iIndex < 0 || iIndex >= getNumChords())
        throw std::out_of_range("iIndex");
    return *m_Chords[static_cast<size_t>(iIndex)];
}

// A linear scan that compares each state as a plain music-theory chord.
bool ChordDictionary::contains(const MT::Chord& chord) const
{
    for (const std::unique_ptr<Chord>& pChord : m_Chords)
        if (static_cast<const MT::Chord&>(*pChord) == chord)
            return true;
    return false;
}
} // namespace VeskaUtils
