/*
 * Interval arithmetic works on two parallel parts: the number is combined through its
 * staff-position difference and the semitone count as a plain integer, so an interval keeps both
 * its spelling and its size. Mapping to the base octave folds the number into 1..7 and the
 * semitones into 0..11.
 */
#include "MusicTheory/Interval.h"

#include <cstdlib>

namespace tervan
{
namespace MusicTheory
{
namespace
{
const char* const kMapNoneMessage = "mapToBaseOctave() is not allowed on Interval::Number::none";
}

// The result is the staff-position difference wrapped into 0..6 plus one, so it always lies in
// 1..7; a difference of 8 wraps to 1 and gives number 2. Zero is the none number and throws.
void Interval::Number::mapToBaseOctave()
{
    if (m_iNumber == 0)
        throw InvalidOperationException(kMapNoneMessage);
    m_iNumber = wrap(getDifferenceInStaffPositions(), 0, 6) + 1;
}

Interval::Number Interval::Number::mappedToBaseOctave() const
{
    Number copy(*this);
    copy.mapToBaseOctave();
    return copy;
}

Interval::Number Interval::Number::operator+(const Number& other) const
{
    return Number(numberOfDifference(getDifferenceInStaffPositions() + other.getDifferenceInStaffPositions()));
}

Interval::Number Interval::Number::operator-(const Number& other) const
{
    return Number(numberOfDifference(getDifferenceInStaffPositions() - other.getDifferenceInStaffPositions()));
}

Interval::Number Interval::Number::operator-() const { return Number(-m_iNumber); }

// A factor of zero gives number 1; a negative factor scales by its magnitude and then negates the
// resulting number.
Interval::Number Interval::Number::operator*(int k) const
{
    if (k == 0)
        return Number(1);
    const int magnitude = std::abs(k);
    const int n = numberOfDifference(magnitude * getDifferenceInStaffPositions());
    return Number(k < 0 ? -n : n);
}

// Maps the number on a copy first so that a throw for none leaves this interval unchanged; 14
// semitones then become 2.
void Interval::mapToBaseOctave()
{
    Number mapped = m_number.mappedToBaseOctave(); // throws before anything changes
    m_number = mapped;
    m_iNumSemitones = wrap(m_iNumSemitones, 0, 11);
}

Interval Interval::mappedToBaseOctave() const
{
    Interval copy(*this);
    copy.mapToBaseOctave();
    return copy;
}

Interval Interval::operator+(const Interval& other) const
{
    return Interval(m_number + other.m_number, m_iNumSemitones + other.m_iNumSemitones);
}

Interval Interval::operator-(const Interval& other) const
{
    return Interval(m_number - other.m_number, m_iNumSemitones - other.m_iNumSemitones);
}

Interval Interval::operator-() const { return Interval(-m_number, -m_iNumSemitones); }

Interval Interval::operator*(int k) const { return Interval(m_number * k, m_iNumSemitones * k); }
} // namespace MusicTheory
} // namespace tervan
