#pragma once
// Chord types and chords. A chord type is a shorthand with an ascending list of
// intervals above the root; a chord is a root pitch class with a chord type, named "F#:min7", or
// "N" for the no-chord. AllChordTypes is the registry of the 18 predefined chord types.
//
// The predefined chord types hold strings and vectors and are therefore built by dynamic
// initialisation in Statics.cpp: do not read them from another translation unit's static
// initialiser. The registry array (addresses only) is constant-initialised.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/PitchClass.h"

namespace tervan
{
namespace MusicTheory
{
class ChordType
{
public:
    /** The shorthand with an empty interval list (how ChordType::none exists). */
    explicit ChordType(const std::string& shorthand);
    /**
     * Validates the list (InvalidArgumentException for "intervals"): at least two intervals; then per
     * interval in list order: no duplicate, not below the unison, semitones strictly ascending.
     */
    ChordType(const std::string& shorthand, const std::vector<Interval>& intervals);

    const std::string& getShorthand() const { return m_shorthand; }
    int getNumIntervals() const { return static_cast<int>(m_intervals.size()); }
    /** The interval at 0..count-1; otherwise OutOfRangeException("iIndex"). */
    Interval getInterval(int iIndex) const;
    const std::vector<Interval>& getIntervals() const { return m_intervals; }

    /** An interval of the list equals the argument (number and semitones). */
    bool containsInterval(const Interval& interval) const;
    /** An interval of the list has that number. */
    bool containsIntervalNumber(const Interval::Number& number) const;

    /** Same length and every interval of this list occurs in the other (shorthands and order ignored). */
    bool operator==(const ChordType& other) const;
    bool operator!=(const ChordType& other) const { return !(*this == other); }

    static const ChordType none;
    static const ChordType fifth;
    static const ChordType major;
    static const ChordType minor;
    static const ChordType diminished;
    static const ChordType augmented;
    static const ChordType sus2;
    static const ChordType sus4;
    static const ChordType majorSeventh;
    static const ChordType minorSeventh;
    static const ChordType seventh;
    static const ChordType diminishedSeventh;
    static const ChordType halfDiminishedSeventh;
    static const ChordType majorSixth;
    static const ChordType minorSixth;
    static const ChordType ninth;
    static const ChordType majorNinth;
    static const ChordType minorNinth;

private:
    std::string m_shorthand;
    std::vector<Interval> m_intervals;
};

/** Registry of the 18 predefined chord types, in registry order. Look-ups return null. */
class AllChordTypes
{
public:
    static constexpr int kNumInstances = 18;

    /** Group flags; any combination may be passed to list(). */
    enum TypeGroupFlags
    {
        majorMinor = 1,
        dyad = 2,
        triad = 4,
        suspended = 8,
        sixth = 16,
        seventh = 32,
        ninth = 64
    };
    using Predicate = std::function<bool(const ChordType&)>;

    static int getNumChordTypes();
    /** The registered chord type at the index, null when the index is negative or >= 18. */
    static const ChordType* getChordType(int iIndex);
    /**
     * The first registered chord type with as many intervals as the list that contains every interval
     * of it (order ignored); null when there is none, or when the list repeats an interval.
     * An empty list finds ChordType::none.
     */
    static const ChordType* findChordType(const std::vector<Interval>& intervals);
    /** Registered chord types (registry order) that belong to at least one selected group. */
    static std::vector<const ChordType*> list(TypeGroupFlags flags);
    static std::vector<const ChordType*> list(int iFlags);
    /** Registered chord types (registry order) for which the predicate is true. */
    static std::vector<const ChordType*> list(const Predicate& predicate);

    // Group tests (by interval number).
    static bool isMajorMinor(const ChordType& type);
    static bool isDyad(const ChordType& type);
    static bool isTriad(const ChordType& type);
    static bool isSuspended(const ChordType& type);
    static bool isSixth(const ChordType& type);
    static bool isSeventh(const ChordType& type);
    static bool isNinth(const ChordType& type);

    // Selectors for list(predicate).
    static bool isTriadOrSeventh(const ChordType& type);
    static bool isTriadSixthOrSeventh(const ChordType& type);
    static bool isTriadsSeventhOrNinth(const ChordType& type);
    static bool isDyadTriadSixthAndSevenths(const ChordType& type);
    static bool isAny(const ChordType& type);

    /** The 18 addresses in registry order. */
    static std::vector<const ChordType*> initAllInstances();

    /** The registry: addresses of the predefined chord types (constant-initialised). */
    static const std::array<const ChordType*, kNumInstances> allInstances;
};

inline AllChordTypes::TypeGroupFlags operator|(AllChordTypes::TypeGroupFlags a, AllChordTypes::TypeGroupFlags b)
{
    return static_cast<AllChordTypes::TypeGroupFlags>(static_cast<int>(a) | static_cast<int>(b));
}

/** A root pitch class with a chord type. Polymorphic (the chord library derives from it). */
class Chord
{
public:
    Chord(const PitchClass& root, const ChordType& chordType);
    virtual ~Chord();
    Chord(const Chord&) = default;
    Chord& operator=(const Chord&) = default;

    PitchClass getRoot() const { return m_root; }
    const ChordType& getChordType() const { return m_chordType; }
    int getNumPitchClasses() const { return m_chordType.getNumIntervals(); }
    /** The root transposed up by interval i; OutOfRangeException("iAtIndex") outside 0..count-1. */
    PitchClass getPitchClass(int iAtIndex) const;
    /** Some chord tone equals the argument exactly (letter and modifier). */
    bool contains(const PitchClass& pitchClass) const;
    /** Roots enharmonically equivalent and chord types equal. */
    bool isEnharmonicEquivalentOf(const Chord& other) const;

    /** Roots equal (letter and modifier) and chord types equal. */
    bool operator==(const Chord& other) const { return m_root == other.m_root && m_chordType == other.m_chordType; }
    bool operator!=(const Chord& other) const { return !(*this == other); }

    /** "N" (the type's shorthand) for a type without intervals, else root name + ":" + shorthand. */
    std::string getName() const;

private:
    PitchClass m_root;
    ChordType m_chordType;
};
} // namespace MusicTheory
} // namespace tervan
