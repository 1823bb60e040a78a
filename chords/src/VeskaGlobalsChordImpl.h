#pragma once
// The implementation object behind VeskaGlobals::Chord: one music-theory chord, and the
// conversions between the public integer codes, names and the music theory model.

#include <string>
#include <vector>

#include "MusicTheory/Chord.h"
#include "MusicTheory/PitchClass.h"
#include "VeskaGlobals.h"

namespace VeskaGlobals
{
class Chord::Impl
{
public:
    /// Converts both codes (the pitch class first); std::invalid_argument for an invalid code.
    Impl(PitchClass root, ChordType chordType);
    explicit Impl(const tervan::MusicTheory::Chord& chord);
    Impl(const Impl& other) = default;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl() = default;

    PitchClass GetRootPitch() const;
    ChordType GetChordType() const;
    std::vector<PitchClass> GetPitches() const;
    std::string GetName() const;
    tervan::MusicTheory::PitchClass GetMusicTheoryRootPitch() const { return m_chord.getRoot(); }
    tervan::MusicTheory::ChordType GetMusicTheoryChordType() const { return m_chord.getChordType(); }
    const tervan::MusicTheory::Chord& getMusicTheoryChord() const { return m_chord; }

    bool operator==(const Impl& other) const { return m_chord == other.m_chord; }
    bool operator!=(const Impl& other) const { return m_chord != other.m_chord; }
    bool operator==(const tervan::MusicTheory::Chord& chord) const { return m_chord == chord; }
    bool operator!=(const tervan::MusicTheory::Chord& chord) const { return m_chord != chord; }

    /// Code -1..11 to the model's none, C ... B; else "pitchClass".
    static tervan::MusicTheory::PitchClass getMusicTheoryPitchClass(PitchClass pitchClass);
    /// Code 0..13 to the model's chord type; else "chordType".
    static tervan::MusicTheory::ChordType getMusicTheoryChordType(ChordType chordType);
    /// The code of none or C ... B (sharps only); any other spelling throws "pitchClass".
    static PitchClass getVeskaGlobalsPitchClass(const tervan::MusicTheory::PitchClass& pitchClass);
    /// The code of a chord type with the same intervals as a coded one; else "chordType".
    static ChordType getVeskaGlobalsChordType(const tervan::MusicTheory::ChordType& chordType);
    /// "" (none) or exactly one of "C", "C#", ... "B"; anything else throws "name".
    static tervan::MusicTheory::PitchClass getMusicTheoryPitchClass(const std::string& name);
    /// "N" or any registered shorthand ("maj", "5", "min9", ...); anything else throws "shorthand".
    static tervan::MusicTheory::ChordType getMusicTheoryChordType(std::string shorthand);
    /// "N", or a pitch-class name, a colon and a shorthand ("G#:min7", ":maj"); a name without
    /// colon throws "name".
    static tervan::MusicTheory::Chord parseNameString(const std::string& name);

private:
    tervan::MusicTheory::Chord m_chord;
};
} // namespace VeskaGlobals
