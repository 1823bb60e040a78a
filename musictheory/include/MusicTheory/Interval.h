#pragma once
// Intervals: an interval number (counting staff positions: unison 1, second 2, ...;
// negative = downward; 0 = none) paired with a count of semitones.
//
// The predefined numbers and intervals are constant-initialised (constexpr constructors, see
// Statics.cpp), so they may be read from any static initialiser.

#include "MusicTheory/Exceptions.h"

namespace tervan
{
namespace MusicTheory
{
class Interval
{
public:
    /** An interval number. d(n): its difference in staff positions; e(s): the number of a difference. */
    class Number
    {
    public:
        /** The none number (0). */
        constexpr Number() noexcept : m_iNumber(0) {}
        /** The given number, not validated. */
        constexpr Number(int iNumber) noexcept : m_iNumber(iNumber) {}
        virtual ~Number() = default;
        Number(const Number&) = default;
        Number& operator=(const Number&) = default;

        /** The stored number itself. */
        int getNumStaffPositions() const { return m_iNumber; }
        /** d(n): n - 1 for n >= 1, n + 1 for n <= -1, 0 for n = 0. */
        int getDifferenceInStaffPositions() const { return differenceInStaffPositions(m_iNumber); }

        /** d(n): the number's semitone distance in the major scale. */
        static constexpr int differenceInStaffPositions(int iNumber)
        {
            return iNumber >= 1 ? iNumber - 1 : (iNumber <= -1 ? iNumber + 1 : 0);
        }
        /** e(s): s + 1 for s >= 0, s - 1 for s < 0. */
        static constexpr int numberOfDifference(int iDifferenceInStaffPositions)
        {
            return iDifferenceInStaffPositions >= 0 ? iDifferenceInStaffPositions + 1 : iDifferenceInStaffPositions - 1;
        }
        /** The number whose difference in staff positions is the argument (e(s)). */
        static Number fromDifferenceInStaffPositions(int iDifferenceInStaffPositions)
        {
            return Number(numberOfDifference(iDifferenceInStaffPositions));
        }

        /** In place: wrap(d(n), 0, 6) + 1; throws InvalidOperationException for none. */
        void mapToBaseOctave();
        /** A mapped copy; this number is unchanged. */
        Number mappedToBaseOctave() const;

        Number operator+(const Number& other) const;
        Number operator-(const Number& other) const;
        Number operator-() const;
        Number operator*(int k) const;

        bool operator==(const Number& other) const { return m_iNumber == other.m_iNumber; }
        bool operator!=(const Number& other) const { return m_iNumber != other.m_iNumber; }
        bool operator<(const Number& other) const { return m_iNumber < other.m_iNumber; }
        bool operator<=(const Number& other) const { return m_iNumber <= other.m_iNumber; }
        bool operator>(const Number& other) const { return m_iNumber > other.m_iNumber; }
        bool operator>=(const Number& other) const { return m_iNumber >= other.m_iNumber; }

        static const Number none;
        static const Number unison;
        static const Number second;
        static const Number third;
        static const Number fourth;
        static const Number fifth;
        static const Number sixth;
        static const Number seventh;
        static const Number octave;
        static const Number ninth;
        static const Number tenth;
        static const Number eleventh;
        static const Number twelfth;
        static const Number thirteenth;

    private:
        int m_iNumber;
    };

    /** The unison (number unison, 0 semitones). */
    constexpr Interval() noexcept : m_number(1), m_iNumSemitones(0) {}
    /** The given pair, not validated. */
    Interval(const Number& number, int iNumSemitones) : m_number(number), m_iNumSemitones(iNumSemitones) {}
    virtual ~Interval() = default;
    Interval(const Interval&) = default;
    Interval& operator=(const Interval&) = default;

    Number getNumber() const { return m_number; }
    int getNumSemitones() const { return m_iNumSemitones; }

    /** In place: number mapped as Number::mapToBaseOctave, semitones wrapped into 0..11. */
    void mapToBaseOctave();
    Interval mappedToBaseOctave() const;

    Interval operator+(const Interval& other) const;
    Interval operator-(const Interval& other) const;
    Interval operator-() const;
    Interval operator*(int k) const;

    /** Number and semitones both equal. */
    bool operator==(const Interval& other) const
    {
        return m_number == other.m_number && m_iNumSemitones == other.m_iNumSemitones;
    }
    bool operator!=(const Interval& other) const { return !(*this == other); }
    /** Ordering compares the semitones only (augmentedFourth and diminishedFifth are unordered). */
    bool operator<(const Interval& other) const { return m_iNumSemitones < other.m_iNumSemitones; }
    bool operator<=(const Interval& other) const { return m_iNumSemitones <= other.m_iNumSemitones; }
    bool operator>(const Interval& other) const { return m_iNumSemitones > other.m_iNumSemitones; }
    bool operator>=(const Interval& other) const { return m_iNumSemitones >= other.m_iNumSemitones; }

    static const Interval unison;
    static const Interval minorSecond;
    static const Interval majorSecond;
    static const Interval minorThird;
    static const Interval majorThird;
    static const Interval diminishedFourth;
    static const Interval perfectFourth;
    static const Interval augmentedFourth;
    static const Interval diminishedFifth;
    static const Interval perfectFifth;
    static const Interval augmentedFifth;
    static const Interval minorSixth;
    static const Interval majorSixth;
    static const Interval diminishedSeventh;
    static const Interval minorSeventh;
    static const Interval majorSeventh;
    static const Interval octave;
    static const Interval minorNinth;
    static const Interval majorNinth;
    static const Interval perfectEleventh;
    static const Interval augmentedEleventh;
    static const Interval minorThirteenth;
    static const Interval majorThirteenth;

private:
    struct ConstantTag
    {
    };
    /** Used for the constant-initialised predefined intervals (Statics.cpp). */
    constexpr Interval(int iNumber, int iNumSemitones, ConstantTag) noexcept : m_number(iNumber), m_iNumSemitones(iNumSemitones) {}

    Number m_number;
    int m_iNumSemitones;
};
} // namespace MusicTheory
} // namespace tervan
