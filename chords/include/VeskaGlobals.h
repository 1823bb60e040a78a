#pragma once
// The chord library's public value types: chords, keys and beats as plain integer codes.
// Pitch classes: -1 none, 0 C ... 11 B (sharps only). Chord types: 0 none ("N"), 1 maj, 2 min,
// 3 sus2, 4 sus4, 5 dim, 6 aug, 7 maj7, 8 min7, 9 7, 10 dim7, 11 hdim7, 12 maj6, 13 min6.
// Key types: 0 major, 1 minor. A code outside these ranges throws std::invalid_argument whose
// what() names the argument ("pitchClass", "chordType", "keyType").

#include <cstdint>
#include <string>
#include <vector>

namespace VeskaGlobals
{
typedef int32_t PitchClass;
typedef int32_t ChordType;
typedef int32_t KeyType;

/// A chord: root pitch class and chord type. Each chord owns its implementation object.
class Chord
{
public:
    class Impl;

    /// The no-chord "N": root -1, chord type 0.
    Chord();
    Chord(PitchClass root, ChordType chordType);
    /// Takes ownership of pImpl, which must be non-null and owned by nobody else
    /// (std::invalid_argument "impl" for null).
    explicit Chord(Impl* pImpl);
    Chord(const Chord& other);
    Chord& operator=(const Chord& other);
    ~Chord();

    /// Same root (letter and accidental) and chord types with the same intervals.
    bool operator==(const Chord& other) const;
    bool operator!=(const Chord& other) const;

    /// Root code; throws "pitchClass" for a root without code.
    PitchClass GetRootPitch() const;
    /// Chord-type code; throws "chordType" for a chord type without code (e.g. "5", "9").
    ChordType GetChordType() const;
    /// One pitch-class code per chord tone, root first; empty for "N".
    std::vector<PitchClass> GetPitches() const;
    /// "N", or root name, colon and shorthand: "G:maj", "F#:min7", "A#:hdim7".
    std::string GetName() const;

    /// The implementation object (library use).
    const Impl& getImpl() const { return *m_pImpl; }

private:
    Impl* m_pImpl;
};

/// A key: root pitch class and key type. Each key owns its implementation object.
class Key
{
public:
    class Impl;

    /// No root, major (named "none:maj").
    Key();
    Key(PitchClass root, KeyType keyType);
    /// Takes ownership of pImpl, which must be non-null and owned by nobody else.
    explicit Key(Impl* pImpl);
    Key(const Key& other);
    Key& operator=(const Key& other);
    ~Key();

    bool operator==(const Key& other) const;
    bool operator!=(const Key& other) const;

    /// Root code; throws "pitchClass" for a root without code.
    PitchClass GetRootPitch() const;
    /// "A:min", "F#:maj".
    std::string GetName() const;
    KeyType GetKeyType() const;

    /// The implementation object (library use).
    const Impl& getImpl() const { return *m_pImpl; }

private:
    Impl* m_pImpl;
};

/// One beat as the chord library takes it.
struct Beat
{
    float timeInS = 0.f;      ///< seconds from the start of the recording
    int32_t numberInBar = 1;  ///< 1 for the downbeat, up to beatsInBar
    int32_t beatsInBar = 1;   ///< beats of the bar this beat belongs to
};
} // namespace VeskaGlobals
