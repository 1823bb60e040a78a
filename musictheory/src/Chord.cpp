/*
 * Defines chord types as validated, ascending lists of intervals above a root, the AllChordTypes
 * registry that searches and filters the static allInstances set, and Chord, which pairs a root
 * pitch class with a type. ChordType equality ignores interval order and shorthand, and
 * findChordType and isMajorMinor build on interval containment. The other group predicates
 * classify a type only by its interval count and which interval numbers it contains, and list()
 * combines them through bit flags or any caller predicate. Chord spells its notes by adding each
 * type interval to the root.
 */
#include "MusicTheory/Chord.h"

#include <algorithm>

namespace tervan
{
namespace MusicTheory
{
namespace
{
// Counts equal intervals with Interval's ==; both the duplicate check below and the ChordType
// constructor rely on it.
int countOf(const std::vector<Interval>& intervals, const Interval& interval)
{
    return static_cast<int>(std::count(intervals.begin(), intervals.end(), interval));
}

// Quadratic scan: each element is counted against the whole list, so an empty or one-element list
// returns false.
bool hasRepeatedInterval(const std::vector<Interval>& intervals)
{
    for (const Interval& interval : intervals)
        if (countOf(intervals, interval) > 1)
            return true;
    return false;
}

// True only when the type has exactly iNumIntervals intervals and contains at least one interval
// of every listed number; for example {1,3,5,7} with 4 rejects a five-interval type even though it
// holds those numbers.
bool hasNumbers(const ChordType& type, int iNumIntervals, std::initializer_list<int> numbers)
{
    if (type.getNumIntervals() != iNumIntervals)
        return false;
    for (int n : numbers)
        if (!type.containsIntervalNumber(Interval::Number(n)))
            return false;
    return true;
}
} // namespace

// ---- ChordType ------------------------------------------------------------------------------

ChordType::ChordType(const std::string& shorthand) : m_shorthand(shorthand) {}

// Validates before storing anything, so a throwing constructor leaves no partly filled type. The
// rules are at least two intervals, no duplicates, none below unison, and strictly rising semitone
// counts.
ChordType::ChordType(const std::string& shorthand, const std::vector<Interval>& intervals) : m_shorthand(shorthand)
{
    if (intervals.size() < 2)
        throw InvalidArgumentException("intervals", "intervals.size() < 2");
    for (size_t i = 0; i < intervals.size(); ++i)
    {
        const Interval& interval = intervals[i];
        if (countOf(intervals, interval) > 1)
            throw InvalidArgumentException("intervals", "'intervals' contains multiple instances of the same interval");
        if (interval < Interval::unison)
            throw InvalidArgumentException("intervals", "'intervals' contains one or more intervals smaller than Interval::unison");
        // Strictly greater: two intervals with the same semitone count but different numbers are
        // rejected as unsorted too.
        if (i > 0 && !(interval.getNumSemitones() > intervals[i - 1].getNumSemitones()))
            throw InvalidArgumentException("intervals", "'intervals' should be sorted in ascending order");
    }
    m_intervals = intervals;
}

// Throws for a bad index, unlike AllChordTypes::getChordType, which returns nullptr.
Interval ChordType::getInterval(int iIndex) const
{
    if (iIndex < 0 || iIndex >= getNumIntervals())
        throw OutOfRangeException("iIndex", "");
    return m_intervals[static_cast<size_t>(iIndex)];
}

bool ChordType::containsInterval(const Interval& interval) const
{
    return std::find(m_intervals.begin(), m_intervals.end(), interval) != m_intervals.end();
}

// Matches by interval number alone, so a third of any quality satisfies a test for number 3.
bool ChordType::containsIntervalNumber(const Interval::Number& number) const
{
    for (const Interval& interval : m_intervals)
        if (interval.getNumber() == number)
            return true;
    return false;
}

// Compares intervals as sets and ignores the shorthand, so types with the same intervals under
// different names are equal, and two types with no intervals are equal. Because the validating
// constructor forbids duplicates, equal sizes plus containment means the same set.
bool ChordType::operator==(const ChordType& other) const
{
    if (m_intervals.size() != other.m_intervals.size())
        return false;
    for (const Interval& interval : m_intervals)
        if (!other.containsInterval(interval))
            return false;
    return true;
}

// ---- AllChordTypes --------------------------------------------------------------------------

int AllChordTypes::getNumChordTypes() { return static_cast<int>(allInstances.size()); }

// Returns nullptr instead of throwing for an index outside 0..count-1.
const ChordType* AllChordTypes::getChordType(int iIndex)
{
    if (iIndex < 0 || iIndex >= getNumChordTypes())
        return nullptr;
    return allInstances[static_cast<size_t>(iIndex)];
}

const ChordType* AllChordTypes::findChordType(const std::vector<Interval>& intervals)
{
    // A list that repeats an interval matches nothing: otherwise {unison, unison,
    // fifth} would find a three-interval type that merely contains both distinct intervals.
    if (hasRepeatedInterval(intervals))
        return nullptr;
    // Returns the first type in allInstances order whose interval count equals the list length and
    // which contains every given interval; input order does not matter, so {fifth, unison, third}
    // finds the same type as its sorted form.
    for (const ChordType* type : allInstances)
    {
        if (type->getNumIntervals() != static_cast<int>(intervals.size()))
            continue;
        bool bAll = true;
        for (const Interval& interval : intervals)
            if (!type->containsInterval(interval))
            {
                bAll = false;
                break;
            }
        if (bAll)
            return type;
    }
    return nullptr;
}

std::vector<const ChordType*> AllChordTypes::list(TypeGroupFlags flags) { return list(static_cast<int>(flags)); }

// Each type is added at most once, in allInstances order, even when it belongs to several
// requested groups; flags of zero give an empty list.
std::vector<const ChordType*> AllChordTypes::list(int iFlags)
{
    std::vector<const ChordType*> result;
    for (const ChordType* type : allInstances)
    {
        // Groups evaluated in the order majorMinor, dyad, triad, suspended, sixth, seventh, ninth.
        const bool bSelected = ((iFlags & majorMinor) && isMajorMinor(*type)) || ((iFlags & dyad) && isDyad(*type)) ||
                               ((iFlags & triad) && isTriad(*type)) || ((iFlags & suspended) && isSuspended(*type)) ||
                               ((iFlags & sixth) && isSixth(*type)) || ((iFlags & seventh) && isSeventh(*type)) ||
                               ((iFlags & ninth) && isNinth(*type));
        if (bSelected)
            result.push_back(type);
    }
    return result;
}

// Keeps allInstances order and calls the predicate once per type.
std::vector<const ChordType*> AllChordTypes::list(const Predicate& predicate)
{
    std::vector<const ChordType*> result;
    for (const ChordType* type : allInstances)
        if (predicate(*type))
            result.push_back(type);
    return result;
}

// Uses ChordType::operator==, so a type counts as major or minor whenever its interval set
// matches, whatever its shorthand.
bool AllChordTypes::isMajorMinor(const ChordType& type) { return type == ChordType::major || type == ChordType::minor; }
bool AllChordTypes::isDyad(const ChordType& type) { return type.getNumIntervals() == 2; }
// Exactly three intervals numbered 1, 3 and 5, whatever their qualities.
bool AllChordTypes::isTriad(const ChordType& type) { return hasNumbers(type, 3, {1, 3, 5}); }

// Three intervals including a unison and a fifth but no third, so the remaining interval can be
// any other number, such as a second or a fourth.
bool AllChordTypes::isSuspended(const ChordType& type)
{
    return type.getNumIntervals() == 3 && type.containsIntervalNumber(Interval::Number::unison) &&
           !type.containsIntervalNumber(Interval::Number::third) && type.containsIntervalNumber(Interval::Number::fifth);
}

bool AllChordTypes::isSixth(const ChordType& type) { return hasNumbers(type, 4, {1, 3, 5, 6}); }
bool AllChordTypes::isSeventh(const ChordType& type) { return hasNumbers(type, 4, {1, 3, 5, 7}); }
// Either four intervals numbered 1, 3, 5, 9 or five numbered 1, 3, 5, 7, 9; a four-interval type
// with a seventh and no ninth falls to isSeventh instead.
bool AllChordTypes::isNinth(const ChordType& type) { return hasNumbers(type, 4, {1, 3, 5, 9}) || hasNumbers(type, 5, {1, 3, 5, 7, 9}); }

bool AllChordTypes::isTriadOrSeventh(const ChordType& type) { return isTriad(type) || isSeventh(type); }
bool AllChordTypes::isTriadSixthOrSeventh(const ChordType& type) { return isTriad(type) || isSixth(type) || isSeventh(type); }
bool AllChordTypes::isTriadsSeventhOrNinth(const ChordType& type) { return isTriad(type) || isSeventh(type) || isNinth(type); }
bool AllChordTypes::isDyadTriadSixthAndSevenths(const ChordType& type)
{
    return isDyad(type) || isTriad(type) || isSixth(type) || isSeventh(type);
}
// Accepts every type, so list(isAny) returns the whole registry.
bool AllChordTypes::isAny(const ChordType&) { return true; }

// Copies the pointers of allInstances into a new vector in the same order.
std::vector<const ChordType*> AllChordTypes::initAllInstances()
{
    return std::vector<const ChordType*>(allInstances.begin(), allInstances.end());
}

// ---- Chord ----------------------------------------------------------------------------------

Chord::Chord(const PitchClass& root, const ChordType& chordType) : m_root(root), m_chordType(chordType) {}
Chord::~Chord() = default;

// Spells the note by adding the type's interval at that index to the root, so indices follow the
// type's ascending interval order.
PitchClass Chord::getPitchClass(int iAtIndex) const
{
    if (iAtIndex < 0 || iAtIndex >= getNumPitchClasses())
        throw OutOfRangeException("iAtIndex", "");
    return m_root + m_chordType.getIntervals()[static_cast<size_t>(iAtIndex)];
}

// Uses PitchClass equality, not isEnharmonicEquivalentOf.
bool Chord::contains(const PitchClass& pitchClass) const
{
    for (const Interval& interval : m_chordType.getIntervals())
        if (m_root + interval == pitchClass)
            return true;
    return false;
}

// The roots only need to be enharmonically equivalent, while the types must match as interval
// sets.
bool Chord::isEnharmonicEquivalentOf(const Chord& other) const
{
    return m_root.isEnharmonicEquivalentOf(other.m_root) && m_chordType == other.m_chordType;
}

std::string Chord::getName() const
{
    // The none type prints its shorthand alone with no root; every other chord is named
    // root:shorthand.
    if (m_chordType == ChordType::none)
        return m_chordType.getShorthand();
    return m_root.getName() + ":" + m_chordType.getShorthand();
}
} // namespace MusicTheory
} // namespace tervan
