/*
 * Converts interval numbers to scale degrees, names each degree by its Roman numeral, and steps
 * degrees up or down while keeping them within 1..7.
 */
#include "MusicTheory/ScaleDegree.h"

namespace tervan
{
namespace MusicTheory
{
namespace
{
int degreeOfNumber(const Interval::Number& number)
{
    // Number 0 is rejected explicitly; other numbers are folded into the base octave before their
    // staff positions become the degree.
    if (number == Interval::Number(0))
        throw InvalidArgumentException("number", "number must not be Interval::Number::none");
    return number.mappedToBaseOctave().getNumStaffPositions();
}
} // namespace

ScaleDegree::ScaleDegree(const Interval::Number& number) : ScaleDegree(degreeOfNumber(number)) {}

std::string ScaleDegree::getName() const
{
    static const char* const kNames[iNumDegreesPerOctave] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    if (m_iDegree < 1 || m_iDegree > iNumDegreesPerOctave)
        throw InternalErrorException("");
    return kNames[m_iDegree - 1];
}

// Stepping wraps around the octave, so VII + 1 gives I.
ScaleDegree ScaleDegree::operator+(int k) const { return ScaleDegree(wrap(m_iDegree + k, 1, iNumDegreesPerOctave)); }
ScaleDegree ScaleDegree::operator-(int k) const { return ScaleDegree(wrap(m_iDegree - k, 1, iNumDegreesPerOctave)); }
} // namespace MusicTheory
} // namespace tervan
