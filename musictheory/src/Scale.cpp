/*
 * Models scale content as numerals, each a scale degree plus a semitone count above the tonic, and
 * builds chords and scales from them. Numeral arithmetic with intervals wraps results back into
 * one octave. NumeralChord relies on that to turn a root and a ChordType's intervals into member
 * numerals. Scale validates and stores a strictly ascending numeral list. Mode requires one
 * numeral per degree and stacks thirds over it to look up registered chord types and tensions.
 */
#include "MusicTheory/Scale.h"

#include <algorithm>

namespace tervan
{
namespace MusicTheory
{
namespace
{
using Number = Interval::Number;

/** Numeral(Interval): the argument checks in order, then the refusal of 12 semitones or more. */
Numeral numeralOfInterval(const Interval& interval)
{
    // Built first, so a number outside the degree range throws before the interval and semitone
    // checks run.
    const ScaleDegree degree(interval.getNumber().getNumStaffPositions()); // "iDegree" outside 1..7
    if (interval < Interval::unison)
        throw OutOfRangeException("interval", "");
    if (interval.getNumSemitones() > 11)
        throw OutOfRangeException("iDegree", ""); // refused here rather than a numeral whose name throws later
    return Numeral(degree, interval.getNumSemitones());
}

/** Largest number of intervals of any registered chord type (5). */
int maxNumIntervalsOfAnyChordType()
{
    // Starting at 0 means an empty registry yields 0, and getChordTypeAt would then refuse every
    // positive note count.
    int iMax = 0;
    for (const ChordType* type : AllChordTypes::allInstances)
        iMax = std::max(iMax, type->getNumIntervals());
    return iMax;
}
} // namespace

// ---- Numeral --------------------------------------------------------------------------------

Numeral::Numeral(const Interval& interval) : Numeral(numeralOfInterval(interval)) {}

std::string Numeral::getName() const
{
    // Indexed by semitones only; the degree is not consulted, so IVSharp and VFlat, both 6
    // semitones, are both named "Vb".
    static const char* const kNames[12] = {"I", "IIb", "II", "IIIb", "III", "IV", "Vb", "V", "VIb", "VI", "VIIb", "VII"};
    if (m_iNumSemitones < 0 || m_iNumSemitones > 11)
        throw InternalErrorException("");
    return kNames[m_iNumSemitones];
}

// Subtracts this numeral's degree and semitones from other's, then folds the result into one
// octave so it reads upward; from II to IV of a major scale the differences are 2 degrees and 3
// semitones, a third of 3 semitones.
Interval Numeral::getIntervalToNumeralAbove(const Numeral& other) const
{
    return Interval(Number::numberOfDifference(static_cast<int>(other.m_degree) - static_cast<int>(m_degree)),
                    other.m_iNumSemitones - m_iNumSemitones)
        .mappedToBaseOctave();
}

// Unlike getIntervalToNumeralAbove, keeps the raw signed difference without folding, so the result
// can point downward.
Interval Numeral::operator-(const Numeral& other) const
{
    return Interval(Number::numberOfDifference(static_cast<int>(m_degree) - static_cast<int>(other.m_degree)),
                    m_iNumSemitones - other.m_iNumSemitones);
}

// Reads the numeral as the interval from the tonic: degree n becomes interval number n with the
// same semitone count.
Numeral::operator Interval() const { return Interval(Number(static_cast<int>(m_degree)), m_iNumSemitones); }

Numeral Numeral::operator+(const Interval& interval) const
{
    // Adds the interval's staff-position step to the degree, and its semitones reduced modulo 12
    // to the semitones, wrapping both into range; V plus a major third gives degree 7 and 11
    // semitones, which is VII.
    const int iDegree = wrap(interval.getNumber().getDifferenceInStaffPositions() + static_cast<int>(m_degree), 1,
                             ScaleDegree::iNumDegreesPerOctave);
    return Numeral(ScaleDegree(iDegree), wrap(m_iNumSemitones + interval.getNumSemitones() % 12, 0, 11));
}

Numeral Numeral::operator-(const Interval& interval) const
{
    // Subtraction is addition of the interval with both its number and its semitones negated, so
    // the same wrapping applies.
    return *this + Interval(-interval.getNumber(), -interval.getNumSemitones());
}

// ---- NumeralChord ---------------------------------------------------------------------------

NumeralChord::NumeralChord(const Numeral& root, const ChordType& chordType) : m_root(root), m_chordType(chordType) {}

std::string NumeralChord::getName() const { return m_root.getName() + ":" + m_chordType.getShorthand(); }

Numeral NumeralChord::getNumeral(int iIndex) const
{
    if (iIndex < 0 || iIndex >= getNumNumerals())
        throw OutOfRangeException("iIndex", "");
    // The chord tone is the root transposed by the chord type's interval at that index, so indices
    // follow the chord type's interval order.
    return m_root + m_chordType.getIntervals()[static_cast<size_t>(iIndex)];
}

std::vector<Numeral> NumeralChord::getNumerals() const
{
    std::vector<Numeral> numerals;
    numerals.reserve(m_chordType.getIntervals().size());
    for (const Interval& interval : m_chordType.getIntervals())
        numerals.push_back(m_root + interval);
    return numerals;
}

bool NumeralChord::contains(const Numeral& numeral) const
{
    // Chord tones are compared after operator+ has folded them into the octave, so a compound
    // interval such as a ninth matches a numeral inside the octave.
    for (const Interval& interval : m_chordType.getIntervals())
        if (m_root + interval == numeral)
            return true;
    return false;
}

// ---- Scale ----------------------------------------------------------------------------------

Scale::Scale(const std::string& shorthand, const std::vector<Numeral>& numerals) : m_shorthand(shorthand)
{
    // Each numeral is counted against the whole list, so a duplicate is reported by the first
    // check before the ordering check sees it; an empty list passes both checks.
    for (size_t i = 0; i < numerals.size(); ++i)
    {
        if (std::count(numerals.begin(), numerals.end(), numerals[i]) > 1)
            throw InvalidArgumentException("numerals", "'numerals' contains multiple instances of the same numeral");
        // Order is by semitones alone and must strictly increase, so two numerals with equal
        // semitones, such as IVSharp and VFlat, cannot share a scale.
        if (i > 0 && !(numerals[i].getNumSemitones() > numerals[i - 1].getNumSemitones()))
            throw InvalidArgumentException("numerals", "'numerals' must be sorted in ascending order");
    }
    // Stored only after every check has passed.
    m_numerals = numerals;
}

Scale::~Scale() = default;

Numeral Scale::getNumeralAtIndex(int iIndex) const
{
    if (iIndex < 0 || iIndex >= getNumNumerals())
        throw OutOfRangeException("iIndex", "");
    return m_numerals[static_cast<size_t>(iIndex)];
}

bool Scale::contains(const Numeral& numeral) const
{
    return std::find(m_numerals.begin(), m_numerals.end(), numeral) != m_numerals.end();
}

bool Scale::operator==(const Scale& other) const
{
    // Equality is by content: sizes must match and every numeral of other must be in this scale.
    // Because constructors reject duplicates, this amounts to set equality, and the shorthand is
    // not compared.
    if (m_numerals.size() != other.m_numerals.size())
        return false;
    for (const Numeral& numeral : other.m_numerals)
        if (!contains(numeral))
            return false;
    return true;
}

// ---- Mode -----------------------------------------------------------------------------------

Mode::Mode(const std::string& shorthand, const std::vector<Numeral>& numerals) : Scale(shorthand, numerals)
{
    // The base constructor has already checked uniqueness and order; a mode also needs exactly one
    // numeral per degree, with the i-th numeral on degree i+1.
    if (numerals.size() != static_cast<size_t>(ScaleDegree::iNumDegreesPerOctave))
        throw InvalidArgumentException();
    for (size_t i = 0; i < numerals.size(); ++i)
        if (static_cast<int>(numerals[i].getDegree()) != static_cast<int>(i) + 1)
            throw InvalidArgumentException();
}

ChordType Mode::getChordTypeAt(const ScaleDegree& degree, int iNumNotes) const
{
    // Team decision: refuse counts that no chord type can match before building anything.
    if (iNumNotes > maxNumIntervalsOfAnyChordType())
        throw InvalidArgumentException();
    // Stacks thirds from the given degree: note k sits 2k degrees higher, wrapped within the
    // octave, and each note is measured upward from the root. On degree II of ionian with 3 notes
    // this takes II, IV and VI, giving unison, a third of 3 semitones and a fifth of 7 semitones,
    // the intervals of ChordType::minor.
    const Numeral root = getNumeralAt(degree);
    std::vector<Interval> intervals;
    for (int k = 0; k < iNumNotes; ++k)
    {
        const Numeral n = getNumeralAt(ScaleDegree(wrap(static_cast<int>(degree) + 2 * k, 1, ScaleDegree::iNumDegreesPerOctave)));
        intervals.push_back(root.getIntervalToNumeralAbove(n));
    }
    // A null result from the registry lookup throws instead of yielding a chord.
    const ChordType* type = AllChordTypes::findChordType(intervals);
    if (type == nullptr)
        throw InvalidArgumentException();
    return *type;
}

// Triads and tetrads are the 3- and 4-note stacks from getChordTypeAt, rooted at the mode's
// numeral on that degree.
NumeralChord Mode::getTriadAt(const ScaleDegree& degree) const { return NumeralChord(getNumeralAt(degree), getChordTypeAt(degree, 3)); }

NumeralChord Mode::getTetradAt(const ScaleDegree& degree) const { return NumeralChord(getNumeralAt(degree), getChordTypeAt(degree, 4)); }

std::vector<Interval> Mode::getTensions(const ScaleDegree& degree) const
{
    const NumeralChord triad = getTriadAt(degree);
    const Numeral root = triad.getRoot();
    std::vector<Interval> tensions;
    for (int iTension : ScaleDegree::aiTensionNumbers)
    {
        const int iDegree = wrap(wrap(static_cast<int>(degree) + iTension, 1, 7) - 1, 1, 7); // N - 1 steps above
        const Numeral tension = getNumeralAt(ScaleDegree(iDegree));
        bool bAvoid = false;
        for (const Interval& interval : triad.getChordType().getIntervals())
        {
            const Numeral chordTone = root + interval;
            if (chordTone.getIntervalToNumeralAbove(tension) == Interval::minorSecond)
                bAvoid = true;
        }
        // A kept tension is returned as its folded interval from the root plus an octave, so a
        // tension on degree II comes out a second plus an octave above the root.
        if (!bAvoid)
            tensions.push_back(root.getIntervalToNumeralAbove(tension) + Interval::octave);
    }
    return tensions;
}

// ---- DiatonicScale, PentatonicScale, ChromaticScale -----------------------------------------

DiatonicScale::DiatonicScale(const std::string& shorthand, const std::vector<Numeral>& numerals) : Mode(shorthand, numerals) {}

// Only the presence of III (4 semitones) decides; among the registered diatonic scales only major
// contains it.
bool DiatonicScale::isMajor() const { return contains(Numeral::III); }

PentatonicScale::PentatonicScale(const std::string& shorthand, const std::vector<Numeral>& numerals) : Scale(shorthand, numerals)
{
    // On top of the base uniqueness and ordering checks, a pentatonic scale must list exactly the
    // degrees 1, 2, 3, 5 and 6 in this order.
    static const int kDegrees[5] = {1, 2, 3, 5, 6};
    if (numerals.size() != 5)
        throw InvalidArgumentException();
    for (size_t i = 0; i < numerals.size(); ++i)
        if (static_cast<int>(numerals[i].getDegree()) != kDegrees[i])
            throw InvalidArgumentException();
}

// Lists all 12 semitone values in ascending order. The 6-semitone step is IVSharp, because VFlat
// has the same semitones and would fail the ordering check.
ChromaticScale::ChromaticScale()
    : Scale("chromatic", std::vector<Numeral>{Numeral::I, Numeral::IIFlat, Numeral::II, Numeral::IIIFlat, Numeral::III, Numeral::IV,
                                              Numeral::IVSharp, Numeral::V, Numeral::VIFlat, Numeral::VI, Numeral::VIIFlat, Numeral::VII})
{
}

// ---- AllDiatonicScales ----------------------------------------------------------------------

int AllDiatonicScales::getNumInstances() { return static_cast<int>(allInstances.size()); }

// Returns a pointer into the constant registry, whose order is major, aeolic minor, harmonic
// minor, melodic minor.
const DiatonicScale* AllDiatonicScales::getInstance(int iIndex)
{
    if (iIndex < 0 || iIndex >= getNumInstances())
        throw OutOfRangeException("iIndex", "");
    return allInstances[static_cast<size_t>(iIndex)];
}

// Keeps registry order and returns non-owning pointers to the static scales.
std::vector<const DiatonicScale*> AllDiatonicScales::list(const Predicate& predicate)
{
    std::vector<const DiatonicScale*> result;
    for (const DiatonicScale* scale : allInstances)
        if (predicate(*scale))
            result.push_back(scale);
    return result;
}

bool AllDiatonicScales::selectMajorAndAeolicMinor(const DiatonicScale& scale)
{
    // Uses content equality, so a diatonic scale with the same numerals as major or aeolic minor
    // matches regardless of its shorthand.
    return scale == DiatonicScale::major || scale == DiatonicScale::aeolicMinor;
}

bool AllDiatonicScales::selectMajorMinor(const DiatonicScale& scale)
{
    return scale == DiatonicScale::major || scale == DiatonicScale::aeolicMinor || scale == DiatonicScale::harmonicMinor ||
           scale == DiatonicScale::melodicMinor;
}

bool AllDiatonicScales::selectAll(const DiatonicScale&) { return true; }

std::vector<const DiatonicScale*> AllDiatonicScales::initAllInstances()
{
    // Copies the fixed-size registry into a vector in the same order.
    return std::vector<const DiatonicScale*>(allInstances.begin(), allInstances.end());
}
} // namespace MusicTheory
} // namespace tervan
