#pragma once
// Numerals, numeral chords, scales and modes: music relative to a tonic. A numeral is
// a scale degree with its exact distance in semitones above the tonic (IIIFlat = degree III,
// 3 semitones); a scale is a strictly ascending list of numerals; a mode has seven numerals on the
// degrees I..VII and can stack thirds into triads and tetrads and list its tensions.
//
// Predefined numerals are constant-initialised; the predefined scales and modes hold strings and
// vectors and are dynamically initialised in Statics.cpp (do not read them from another
// translation unit's static initialiser). AllDiatonicScales::allInstances is a constant array.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "MusicTheory/Chord.h"
#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/ScaleDegree.h"

namespace tervan
{
namespace MusicTheory
{
class Numeral
{
public:
    /** Semitones in 0..11, else OutOfRangeException("iNumSemitones"). */
    constexpr Numeral(const ScaleDegree& degree, int iNumSemitones) : m_degree(degree), m_iNumSemitones(iNumSemitones)
    {
        if (iNumSemitones < 0 || iNumSemitones > 11)
            throw OutOfRangeException("iNumSemitones", "");
    }
    /**
     * Degree = ScaleDegree(int) of the interval's number (1..7, else OutOfRangeException("iDegree"));
     * semitones = the interval's semitones: negative gives OutOfRangeException("interval"), 12 or
     * more gives OutOfRangeException("iDegree") (refused here rather than producing
     * a numeral whose name throws later).
     */
    explicit Numeral(const Interval& interval);
    virtual ~Numeral() = default;
    Numeral(const Numeral&) = default;
    Numeral& operator=(const Numeral&) = default;

    /** By semitones alone: "I", "IIb", "II", "IIIb", "III", "IV", "Vb", "V", "VIb", "VI", "VIIb", "VII". */
    std::string getName() const;
    ScaleDegree getDegree() const { return m_degree; }
    int getNumSemitones() const { return m_iNumSemitones; }

    /** Interval(e(other.degree - degree), other.semitones - semitones) mapped into the base octave. */
    Interval getIntervalToNumeralAbove(const Numeral& other) const;
    /** Interval(e(degree - other.degree), semitones - other.semitones), not mapped. */
    Interval operator-(const Numeral& other) const;
    /** (Number(degree), semitones): Numeral::V becomes (fifth, 7). */
    operator Interval() const;
    /** Numeral(wrap(d(number) + degree, 1, 7), wrap(semitones + interval semitones, 0, 11)). */
    Numeral operator+(const Interval& interval) const;
    /** The same with the interval's number and semitones negated. */
    Numeral operator-(const Interval& interval) const;

    bool operator==(const Numeral& other) const { return m_degree == other.m_degree && m_iNumSemitones == other.m_iNumSemitones; }
    bool operator!=(const Numeral& other) const { return !(*this == other); }
    /** Ordering compares the semitones only (IVSharp and VFlat are unordered yet different). */
    bool operator<(const Numeral& other) const { return m_iNumSemitones < other.m_iNumSemitones; }
    bool operator<=(const Numeral& other) const { return m_iNumSemitones <= other.m_iNumSemitones; }
    bool operator>(const Numeral& other) const { return m_iNumSemitones > other.m_iNumSemitones; }
    bool operator>=(const Numeral& other) const { return m_iNumSemitones >= other.m_iNumSemitones; }

    static const Numeral I;
    static const Numeral IIFlat;
    static const Numeral II;
    static const Numeral IIIFlat;
    static const Numeral III;
    static const Numeral IV;
    static const Numeral IVSharp;
    static const Numeral VFlat;
    static const Numeral V;
    static const Numeral VIFlat;
    static const Numeral VI;
    static const Numeral VIIFlat;
    static const Numeral VII;

private:
    ScaleDegree m_degree;
    int m_iNumSemitones;
};

/** A chord type on a numeral, e.g. IV:maj. */
class NumeralChord
{
public:
    NumeralChord(const Numeral& root, const ChordType& chordType);

    Numeral getRoot() const { return m_root; }
    const ChordType& getChordType() const { return m_chordType; }
    /** Root numeral name, ":" and the shorthand ("IV:maj", "Vb:dim"). */
    std::string getName() const;
    int getNumNumerals() const { return m_chordType.getNumIntervals(); }
    /** root + interval i (numeral addition); OutOfRangeException("iIndex") outside 0..count-1. */
    Numeral getNumeral(int iIndex) const;
    std::vector<Numeral> getNumerals() const;
    bool contains(const Numeral& numeral) const;

    bool operator==(const NumeralChord& other) const { return m_root == other.m_root && m_chordType == other.m_chordType; }
    bool operator!=(const NumeralChord& other) const { return !(*this == other); }

private:
    Numeral m_root;
    ChordType m_chordType;
};

/** A shorthand with a strictly ascending list of numerals. */
class Scale
{
public:
    /** Validates (InvalidArgumentException "numerals"): per numeral, no duplicate, then ascending semitones. */
    Scale(const std::string& shorthand, const std::vector<Numeral>& numerals);
    virtual ~Scale();
    Scale(const Scale&) = default;
    Scale& operator=(const Scale&) = default;

    const std::string& getShorthand() const { return m_shorthand; }
    int getNumNumerals() const { return static_cast<int>(m_numerals.size()); }
    /** 0..count-1, else OutOfRangeException("iIndex"). */
    Numeral getNumeralAtIndex(int iIndex) const;
    const std::vector<Numeral>& getNumerals() const { return m_numerals; }
    bool contains(const Numeral& numeral) const;

    /** Same count and every numeral of the other scale contained in this one (shorthands ignored). */
    bool operator==(const Scale& other) const;
    bool operator!=(const Scale& other) const { return !(*this == other); }

private:
    std::string m_shorthand;
    std::vector<Numeral> m_numerals;
};

/** Seven numerals on the degrees I..VII in order. */
class Mode : public Scale
{
public:
    /** Scale checks first, then the degree check (InvalidArgumentException()). */
    Mode(const std::string& shorthand, const std::vector<Numeral>& numerals);

    Numeral getRoot() const { return getNumeralAtIndex(0); }
    Numeral getNumeralAt(const ScaleDegree& degree) const { return getNumeralAtIndex(static_cast<int>(degree) - 1); }
    /**
     * The chord type of numNotes stacked thirds from the degree (findChordType of their intervals
     * above the root). numNotes < 1 gives ChordType::none; no match, or more notes than any
     * registered chord type has (checked before anything is built), gives InvalidArgumentException().
     */
    ChordType getChordTypeAt(const ScaleDegree& degree, int iNumNotes) const;
    NumeralChord getTriadAt(const ScaleDegree& degree) const;
    NumeralChord getTetradAt(const ScaleDegree& degree) const;
    /** Available tensions (9, 11, 13, avoid notes skipped) as compound intervals above the degree's numeral. */
    std::vector<Interval> getTensions(const ScaleDegree& degree) const;

    static const Mode ionian;
    static const Mode dorian;
    static const Mode phrygian;
    static const Mode lydian;
    static const Mode mixolydian;
    static const Mode aeolian;
    static const Mode locrian;
};

class DiatonicScale : public Mode
{
public:
    DiatonicScale(const std::string& shorthand, const std::vector<Numeral>& numerals);
    /** Contains Numeral::III. */
    bool isMajor() const;

    static const DiatonicScale major;
    static const DiatonicScale aeolicMinor;
    static const DiatonicScale harmonicMinor;
    static const DiatonicScale melodicMinor;
};

/** Five numerals on the degrees I, II, III, V, VI in order. */
class PentatonicScale : public Scale
{
public:
    PentatonicScale(const std::string& shorthand, const std::vector<Numeral>& numerals);

    static const PentatonicScale major;
    static const PentatonicScale minor;
};

/** The twelve numerals I, IIFlat, II, IIIFlat, III, IV, IVSharp, V, VIFlat, VI, VIIFlat, VII. */
class ChromaticScale : public Scale
{
public:
    ChromaticScale();

    static const ChromaticScale chromatic;
};

/** Registry of the four predefined diatonic scales: major, aeolicMinor, harmonicMinor, melodicMinor. */
class AllDiatonicScales
{
public:
    static constexpr int kNumInstances = 4;
    using Predicate = std::function<bool(const DiatonicScale&)>;

    static int getNumInstances();
    /** The registered scale at 0..3; OutOfRangeException("iIndex") otherwise. */
    static const DiatonicScale* getInstance(int iIndex);
    /** Registered scales, in order, for which the predicate is true. */
    static std::vector<const DiatonicScale*> list(const Predicate& predicate);
    /** Equal (as scales) to DiatonicScale::major or DiatonicScale::aeolicMinor. */
    static bool selectMajorAndAeolicMinor(const DiatonicScale& scale);
    /** Equal to any of the four. */
    static bool selectMajorMinor(const DiatonicScale& scale);
    static bool selectAll(const DiatonicScale& scale);
    /** The four addresses in order. */
    static std::vector<const DiatonicScale*> initAllInstances();

    /** The registry: addresses of the predefined diatonic scales (constant-initialised). */
    static const std::array<const DiatonicScale*, kNumInstances> allInstances;
};
} // namespace MusicTheory
} // namespace tervan
