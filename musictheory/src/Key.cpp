/*
 * Key pairs a root pitch class with a KeyType whose diatonic scale supplies a numeral, triad or
 * tetrad per scale degree. Each query turns the scale's numeral into an interval and adds it to
 * the root.
 */
#include "MusicTheory/Key.h"

namespace tervan
{
namespace MusicTheory
{
KeyType::KeyType(const std::string& shorthand, const DiatonicScale& scale) : m_shorthand(shorthand), m_scale(scale) {}

Key::Key(const PitchClass& root, const KeyType& keyType) : m_root(root), m_keyType(keyType) {}
Key::~Key() = default;

std::string Key::getName() const { return m_root.getName() + ":" + m_keyType.getShorthand(); }

PitchClass Key::getPitchClassAt(const ScaleDegree& degree) const
{
    return m_root + static_cast<Interval>(m_keyType.getScale().getNumeralAt(degree));
}

// The pitch-class difference is already mapped to the base octave, and ScaleDegree's constructor
// maps its number again, giving 1..7.
ScaleDegree Key::getScaleDegreeFor(const PitchClass& pitchClass) const { return ScaleDegree((pitchClass - m_root).getNumber()); }

Numeral Key::getNumeral(const PitchClass& pitchClass) const { return Numeral(pitchClass - m_root); }

Chord Key::getTriadAt(const ScaleDegree& degree) const { return getChord(m_keyType.getScale().getTriadAt(degree)); }

Chord Key::getTetradAt(const ScaleDegree& degree) const { return getChord(m_keyType.getScale().getTetradAt(degree)); }

Chord Key::getChord(const NumeralChord& numeralChord) const
{
    return Chord(m_root + static_cast<Interval>(numeralChord.getRoot()), numeralChord.getChordType());
}

// Any type other than major is treated as minor and gets the major key a minor third up; major
// goes a minor third down.
Key Key::getRelativeKey() const
{
    if (m_keyType == KeyType::major)
        return Key(m_root - Interval::minorThird, KeyType::minor);
    return Key(m_root + Interval::minorThird, KeyType::major);
}

Key Key::getParallelKey() const { return Key(m_root, m_keyType == KeyType::major ? KeyType::minor : KeyType::major); }
} // namespace MusicTheory
} // namespace tervan
