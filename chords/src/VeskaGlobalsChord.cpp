/*
 * Converts between the public chord codes (pitch classes -1 to 11, chord types 0 to 13), text
 * names and the music theory model, and implements VeskaGlobals::Chord on top of Chord::Impl.
 * Converting a code to the model indexes one of two address tables. Converting the model back to a
 * code scans the same tables, and chord types are scanned in a fixed search order so that types
 * with equal intervals map to one code. Invalid codes, names and shorthands throw
 * std::invalid_argument carrying the parameter's name. Chord owns its Impl through a raw pointer,
 * copies it deeply and compares the model chords.
 */
#include <stdexcept>

#include "VeskaGlobalsChordImpl.h"

namespace MT = tervan::MusicTheory;

namespace VeskaGlobals
{
namespace
{
constexpr int kNumOfPitchClassCodes = 12;
constexpr int kNumOfChordTypeCodes = 14;

// Addresses only: the model's objects themselves are built during its own static initialisation.
const MT::PitchClass* const kPitchClassByCode[kNumOfPitchClassCodes] = {
    &MT::PitchClass::C, &MT::PitchClass::CSharp, &MT::PitchClass::D, &MT::PitchClass::DSharp,
    &MT::PitchClass::E, &MT::PitchClass::F,      &MT::PitchClass::FSharp, &MT::PitchClass::G,
    &MT::PitchClass::GSharp, &MT::PitchClass::A, &MT::PitchClass::ASharp, &MT::PitchClass::B};
// Same order as kPitchClassByCode, so code i and name i refer to the same pitch class.
const char* const kPitchClassNames[kNumOfPitchClassCodes] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The index is the public ChordType code, and code 0 is the model's no-chord type.
const MT::ChordType* const kChordTypeByCode[kNumOfChordTypeCodes] = {
    &MT::ChordType::none,         &MT::ChordType::major,        &MT::ChordType::minor,
    &MT::ChordType::sus2,         &MT::ChordType::sus4,         &MT::ChordType::diminished,
    &MT::ChordType::augmented,    &MT::ChordType::majorSeventh, &MT::ChordType::minorSeventh,
    &MT::ChordType::seventh,      &MT::ChordType::diminishedSeventh, &MT::ChordType::halfDiminishedSeventh,
    &MT::ChordType::majorSixth,   &MT::ChordType::minorSixth};

// Reverse look-up order: the triads and sevenths before the suspended chords, so that a chord
// type equal to several coded ones (same interval set) gets the first of this list.
const ChordType kChordTypeSearchOrder[kNumOfChordTypeCodes] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 4};

// Used both as the whole name of the no-chord and as the shorthand of the none type.
const char* const kNoChordName = "N";

// The pitch class is converted (and refused) before the chord type.
MT::Chord makeChord(PitchClass root, ChordType chordType)
{
    // Kept in a separate statement because the evaluation order of constructor arguments within
    // one expression is unspecified.
    const MT::PitchClass modelRoot = Chord::Impl::getMusicTheoryPitchClass(root);
    return MT::Chord(modelRoot, Chord::Impl::getMusicTheoryChordType(chordType));
}
} // namespace

// ---- Chord::Impl

Chord::Impl::Impl(PitchClass root, ChordType chordType) : m_chord(makeChord(root, chordType))
{
}

// Only the given chord's root and chord type are carried over.
Chord::Impl::Impl(const MT::Chord& chord) : m_chord(chord.getRoot(), chord.getChordType())
{
}

PitchClass Chord::Impl::GetRootPitch() const
{
    // Throws for a root that the code table does not hold, such as a flat spelling.
    return getVeskaGlobalsPitchClass(m_chord.getRoot());
}

ChordType Chord::Impl::GetChordType() const
{
    return getVeskaGlobalsChordType(m_chord.getChordType());
}

std::vector<PitchClass> Chord::Impl::GetPitches() const
{
    std::vector<PitchClass> pitches;
    // Each tone's chroma index is returned directly as its code, without going through the table.
    const int iNumOfTones = m_chord.getNumPitchClasses();
    pitches.reserve(static_cast<size_t>(iNumOfTones));
    for (int i = 0; i < iNumOfTones; ++i)
        pitches.push_back(m_chord.getPitchClass(i).getChromaIndex());
    return pitches;
}

std::string Chord::Impl::GetName() const
{
    return m_chord.getName();
}

MT::PitchClass Chord::Impl::getMusicTheoryPitchClass(PitchClass pitchClass)
{
    // -1 is the only negative code accepted, and it means no root.
    if (pitchClass == -1)
        return MT::PitchClass::none;
    if (pitchClass < 0 || pitchClass >= kNumOfPitchClassCodes)
        throw std::invalid_argument("pitchClass");
    // Copies the model's static object that the table points to.
    return *kPitchClassByCode[pitchClass];
}

MT::ChordType Chord::Impl::getMusicTheoryChordType(ChordType chordType)
{
    if (chordType < 0 || chordType >= kNumOfChordTypeCodes)
        throw std::invalid_argument("chordType");
    return *kChordTypeByCode[chordType];
}

PitchClass Chord::Impl::getVeskaGlobalsPitchClass(const MT::PitchClass& pitchClass)
{
    // none is tested first because the table has no entry for it.
    if (pitchClass == MT::PitchClass::none)
        return -1;
    // Uses the model's equality, so any pitch class equal to one in the table gets that table
    // entry's code.
    for (int code = 0; code < kNumOfPitchClassCodes; ++code)
        if (pitchClass == *kPitchClassByCode[code])
            return code;
    throw std::invalid_argument("pitchClass");
}

ChordType Chord::Impl::getVeskaGlobalsChordType(const MT::ChordType& chordType)
{
    // Scans in kChordTypeSearchOrder rather than code order, so a type equal to both code 1 and
    // code 3 yields 1. The suspended codes 3 and 4 are returned only when no other code matches.
    for (ChordType code : kChordTypeSearchOrder)
        if (chordType == *kChordTypeByCode[code])
            return code;
    throw std::invalid_argument("chordType");
}

MT::PitchClass Chord::Impl::getMusicTheoryPitchClass(const std::string& name)
{
    // An empty root name means no root, as in ":maj".
    if (name.empty())
        return MT::PitchClass::none;
    // The match is exact and case-sensitive, so "c" or "Db" throws.
    for (int code = 0; code < kNumOfPitchClassCodes; ++code)
        if (name == kPitchClassNames[code])
            return *kPitchClassByCode[code];
    throw std::invalid_argument("name");
}

MT::ChordType Chord::Impl::getMusicTheoryChordType(std::string shorthand)
{
    // "N" is handled before the registry scan, which only looks at shorthands.
    if (shorthand == kNoChordName)
        return MT::ChordType::none;
    // Scans every registered type, not only the 14 coded ones. A parsed chord can therefore have a
    // type that getVeskaGlobalsChordType later refuses; null registry entries are skipped.
    for (int i = 0; i < MT::AllChordTypes::getNumChordTypes(); ++i)
    {
        const MT::ChordType* pType = MT::AllChordTypes::getChordType(i);
        if (pType && pType->getShorthand() == shorthand)
            return *pType;
    }
    throw std::invalid_argument("shorthand");
}

MT::Chord Chord::Impl::parseNameString(const std::string& name)
{
    // Only the bare string "N" is the no-chord here; "C:N" instead gives root C with the none type
    // through the shorthand lookup.
    if (name == kNoChordName)
        return MT::Chord(MT::PitchClass::none, MT::ChordType::none);
    // Splits at the first colon, so "G#:min7" gives root "G#" and shorthand "min7".
    const std::string::size_type iColon = name.find(':');
    if (iColon == std::string::npos)
        throw std::invalid_argument("name");
    // The root is parsed in its own statement first, so a bad root is reported before a bad
    // shorthand.
    const MT::PitchClass root = getMusicTheoryPitchClass(name.substr(0, iColon));
    return MT::Chord(root, getMusicTheoryChordType(name.substr(iColon + 1)));
}

// ---- Chord

Chord::Chord() : m_pImpl(new Impl(-1, 0))
{
}

// Default construction, in the unnumbered constructor above, uses root -1 and type 0, which is the
// no-chord. This constructor throws for invalid codes before anything is owned.
Chord::Chord(PitchClass root, ChordType chordType) : m_pImpl(new Impl(root, chordType))
{
}

// Takes ownership of pImpl and refuses null; when it throws, the member holds only that null, so
// nothing is owned.
Chord::Chord(Impl* pImpl) : m_pImpl(pImpl)
{
    if (!pImpl)
        throw std::invalid_argument("impl");
}

// Deep copy, so each Chord owns a separate Impl.
Chord::Chord(const Chord& other) : m_pImpl(new Impl(*other.m_pImpl))
{
}

Chord& Chord::operator=(const Chord& other)
{
    if (this != &other)
    {
        // Copy first: if the copy fails, this chord keeps its old implementation.
        Impl* pCopy = new Impl(*other.m_pImpl);
        delete m_pImpl;
        m_pImpl = pCopy;
    }
    return *this;
}

Chord::~Chord()
{
    delete m_pImpl;
}

bool Chord::operator==(const Chord& other) const
{
    // Compares the model chords, not the Impl addresses.
    return *m_pImpl == *other.m_pImpl;
}

bool Chord::operator!=(const Chord& other) const
{
    return *m_pImpl != *other.m_pImpl;
}

PitchClass Chord::GetRootPitch() const
{
    return m_pImpl->GetRootPitch();
}

ChordType Chord::GetChordType() const
{
    return m_pImpl->GetChordType();
}

std::vector<PitchClass> Chord::GetPitches() const
{
    return m_pImpl->GetPitches();
}

std::string Chord::GetName() const
{
    return m_pImpl->GetName();
}
} // namespace VeskaGlobals
