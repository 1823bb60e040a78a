#pragma once
// Keys: a root pitch class with a key type (major, or natural minor); turns the
// tonic-relative numerals and numeral chords of Scale.h into pitch classes and chords.
//
// KeyType::major and KeyType::minor hold strings and vectors and are dynamically initialised in
// Statics.cpp: do not read them from another translation unit's static initialiser.

#include <string>

#include "MusicTheory/Chord.h"
#include "MusicTheory/PitchClass.h"
#include "MusicTheory/Scale.h"
#include "MusicTheory/ScaleDegree.h"

namespace tervan
{
namespace MusicTheory
{
class KeyType
{
public:
    KeyType(const std::string& shorthand, const DiatonicScale& scale);

    const std::string& getShorthand() const { return m_shorthand; }
    const DiatonicScale& getScale() const { return m_scale; }

    /** Shorthands equal and scales equal (Scale equality). */
    bool operator==(const KeyType& other) const { return m_shorthand == other.m_shorthand && m_scale == other.m_scale; }
    bool operator!=(const KeyType& other) const { return !(*this == other); }

    /** "maj", DiatonicScale::major. */
    static const KeyType major;
    /** "min", DiatonicScale::aeolicMinor (the natural minor). */
    static const KeyType minor;

private:
    std::string m_shorthand;
    DiatonicScale m_scale;
};

class Key
{
public:
    Key(const PitchClass& root, const KeyType& keyType);
    virtual ~Key();
    Key(const Key&) = default;
    Key& operator=(const Key&) = default;

    PitchClass getRoot() const { return m_root; }
    const KeyType& getKeyType() const { return m_keyType; }
    /** Number of numerals of the key type's scale (7). */
    int getNumPitches() const { return m_keyType.getScale().getNumNumerals(); }
    /** Root name, ":" and the key type's shorthand: "A:min", "Eb:maj", "none:maj". */
    std::string getName() const;

    /** The root transposed up by the scale's numeral at the degree. */
    PitchClass getPitchClassAt(const ScaleDegree& degree) const;
    /** Degree of the letter distance from the root (in C major F, F# and Fb all give IV). */
    ScaleDegree getScaleDegreeFor(const PitchClass& pitchClass) const;
    /** Numeral of the interval from the root (in C major F# gives IVSharp, Gb gives VFlat). */
    Numeral getNumeral(const PitchClass& pitchClass) const;

    Chord getTriadAt(const ScaleDegree& degree) const;
    Chord getTetradAt(const ScaleDegree& degree) const;
    /** Root transposed by the numeral chord's root, with its chord type. */
    Chord getChord(const NumeralChord& numeralChord) const;

    /** Major: root down a minor third, minor key type; otherwise root up a minor third, major. */
    Key getRelativeKey() const;
    /** The same root with the other key type. */
    Key getParallelKey() const;

    bool operator==(const Key& other) const { return m_root == other.m_root && m_keyType == other.m_keyType; }
    bool operator!=(const Key& other) const { return !(*this == other); }

private:
    PitchClass m_root;
    KeyType m_keyType;
};
} // namespace MusicTheory
} // namespace tervan
