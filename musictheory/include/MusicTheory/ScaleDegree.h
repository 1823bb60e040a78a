#pragma once
// Scale degrees I to VII. Here rather than in Scale.h because the pitch classes of
// PitchClass.h already need ScaleDegree::iNumDegreesPerOctave.

#include <array>
#include <string>

#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"

namespace tervan
{
namespace MusicTheory
{
class ScaleDegree
{
public:
    /** Letters (staff positions) per octave. */
    static constexpr int iNumDegreesPerOctave = 7;
    /** The tension numbers that Mode::getTensions walks, in this order. */
    static constexpr std::array<int, 3> aiTensionNumbers = {{9, 11, 13}};

    /** 1..7, else OutOfRangeException("iDegree"). */
    constexpr ScaleDegree(int iDegree) : m_iDegree(iDegree)
    {
        if (iDegree < 1 || iDegree > iNumDegreesPerOctave)
            throw OutOfRangeException("iDegree", "");
    }
    /** The number mapped into the base octave; the none number raises InvalidArgumentException("number"). */
    explicit ScaleDegree(const Interval::Number& number);

    /** "I" .. "VII"; InternalErrorException for a stored value outside 1..7. */
    std::string getName() const;

    constexpr operator int() const { return m_iDegree; }
    /** wrap(degree + k, 1, 7). */
    ScaleDegree operator+(int k) const;
    /** wrap(degree - k, 1, 7). */
    ScaleDegree operator-(int k) const;
    bool operator==(const ScaleDegree& other) const { return m_iDegree == other.m_iDegree; }
    bool operator!=(const ScaleDegree& other) const { return m_iDegree != other.m_iDegree; }
    // Comparisons with plain ints (otherwise ambiguous between the int conversion and the int constructor).
    bool operator==(int iDegree) const { return m_iDegree == iDegree; }
    bool operator!=(int iDegree) const { return m_iDegree != iDegree; }
    friend bool operator==(int iDegree, const ScaleDegree& degree) { return degree.m_iDegree == iDegree; }
    friend bool operator!=(int iDegree, const ScaleDegree& degree) { return degree.m_iDegree != iDegree; }

    static const ScaleDegree I;
    static const ScaleDegree II;
    static const ScaleDegree III;
    static const ScaleDegree IV;
    static const ScaleDegree V;
    static const ScaleDegree VI;
    static const ScaleDegree VII;

private:
    int m_iDegree;
};
} // namespace MusicTheory
} // namespace tervan
