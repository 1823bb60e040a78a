// Interval numbers and intervals.
#include "MusicTheory/Interval.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using Number = Interval::Number;

namespace
{
// Shared by Number and Interval: both mapping calls reject the none number with this message.
const char* const kMapNone = "mapToBaseOctave() is not allowed on Interval::Number::none";
}

TEST(MtIntervalNumber, PredefinedValues)
{
    // In this order each number's staff-position count equals its array index, with none at 0.
    const Number* numbers[] = {&Number::none,  &Number::unison, &Number::second,   &Number::third, &Number::fourth,
                               &Number::fifth, &Number::sixth,  &Number::seventh,  &Number::octave, &Number::ninth,
                               &Number::tenth, &Number::eleventh, &Number::twelfth, &Number::thirteenth};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(numbers[i]->getNumStaffPositions(), i);
    // A default-constructed Number equals none.
    EXPECT_EQ(Number().getNumStaffPositions(), 0);
}

TEST(MtIntervalNumber, DifferenceInStaffPositions)
{
    // The difference moves a nonzero number one step toward zero: 1 and −1 both give 0, −2 gives
    // −1, 8 gives 7, and none gives 0.
    EXPECT_EQ(Number(1).getDifferenceInStaffPositions(), 0);
    EXPECT_EQ(Number(-1).getDifferenceInStaffPositions(), 0);
    EXPECT_EQ(Number(-2).getDifferenceInStaffPositions(), -1);
    EXPECT_EQ(Number(0).getDifferenceInStaffPositions(), 0);
    EXPECT_EQ(Number(8).getDifferenceInStaffPositions(), 7);
    EXPECT_EQ(Number::fromDifferenceInStaffPositions(0), Number::unison);
    // fromDifferenceInStaffPositions inverts that mapping: 0 gives unison and −1 gives Number(−2).
    EXPECT_EQ(Number::fromDifferenceInStaffPositions(-1), Number(-2));
    EXPECT_EQ(Number::fromDifferenceInStaffPositions(4), Number::fifth);
}

TEST(MtIntervalNumber, Arithmetic)
{
    // Arithmetic works on differences: a third is 2, so third + third is 4, a fifth.
    EXPECT_EQ(Number::third + Number::third, Number::fifth);
    EXPECT_EQ(Number::fifth - Number::third, Number::third);
    // third − fifth is 2 − 4 = −2, which is Number(−3).
    EXPECT_EQ(Number::third - Number::fifth, Number(-3));
    // second + Number(−2) is 1 + (−1) = 0, the unison.
    EXPECT_EQ(Number::second + Number(-2), Number::unison);
    EXPECT_EQ(-Number::third, Number(-3));
    // Negating none keeps it none.
    EXPECT_EQ(-Number::none, Number::none);
    EXPECT_EQ(Number::third * 2, Number::fifth);
    // third × 3 is 2 × 3 = 6, a seventh.
    EXPECT_EQ(Number::third * 3, Number::seventh);
    // octave × −1 is −7, Number(−8); the next line shows that a factor of 0 gives unison, not
    // none.
    EXPECT_EQ(Number::octave * -1, Number(-8));
    EXPECT_EQ(Number::fifth * 0, Number::unison);
    EXPECT_EQ(Number::octave * 2, Number(15));
    // Number(−3) × 2 is −2 × 2 = −4, Number(−5).
    EXPECT_EQ(Number(-3) * 2, Number(-5));
    EXPECT_EQ(Number(-3) * -1, Number::third);
}

TEST(MtIntervalNumber, Ordering)
{
    EXPECT_LT(Number::second, Number::third);
    EXPECT_LE(Number::third, Number::third);
    EXPECT_GT(Number::fifth, Number(-8));
    // none sorts between Number(−1) and unison.
    EXPECT_GE(Number::none, Number(-1));
    EXPECT_NE(Number::third, Number::fourth);
}

TEST(MtIntervalNumber, MapToBaseOctave)
{
    EXPECT_EQ(Number::octave.mappedToBaseOctave(), Number::unison);
    // Mapping brings the difference into 0 to 6 modulo 7: ninth 8 → 1, a second; thirteenth 12 →
    // 5, a sixth.
    EXPECT_EQ(Number::ninth.mappedToBaseOctave(), Number::second);
    EXPECT_EQ(Number::thirteenth.mappedToBaseOctave(), Number::sixth);
    // Number(−2) has difference −1, which wraps to 6, a seventh.
    EXPECT_EQ(Number(-2).mappedToBaseOctave(), Number::seventh);
    EXPECT_EQ(Number(-8).mappedToBaseOctave(), Number::unison);
    EXPECT_EQ(Number::unison.mappedToBaseOctave(), Number::unison);
    Number n(15);
    // mapToBaseOctave changes the object in place, while mappedToBaseOctave returns a mapped copy;
    // Number(15) has difference 14 → 0, the unison.
    n.mapToBaseOctave();
    EXPECT_EQ(n, Number::unison);
    Number none;
    EXPECT_THROW_WHAT(none.mapToBaseOctave(), InvalidOperationException, kMapNone);
    // The failing call leaves the number unchanged.
    EXPECT_EQ(none, Number::none); // unchanged
    EXPECT_THROW_WHAT(Number::none.mappedToBaseOctave(), InvalidOperationException, kMapNone);
}

TEST(MtInterval, PredefinedTable)
{
    struct Row
    {
        const Interval* interval;
        int number;
        int semitones;
    };
    // Enharmonic pairs such as majorThird and diminishedFourth share a semitone count but differ
    // in number.
    const Row rows[] = {{&Interval::unison, 1, 0},           {&Interval::minorSecond, 2, 1},       {&Interval::majorSecond, 2, 2},
                        {&Interval::minorThird, 3, 3},       {&Interval::majorThird, 3, 4},        {&Interval::diminishedFourth, 4, 4},
                        {&Interval::perfectFourth, 4, 5},    {&Interval::augmentedFourth, 4, 6},   {&Interval::diminishedFifth, 5, 6},
                        {&Interval::perfectFifth, 5, 7},     {&Interval::augmentedFifth, 5, 8},    {&Interval::minorSixth, 6, 8},
                        {&Interval::majorSixth, 6, 9},       {&Interval::diminishedSeventh, 7, 9}, {&Interval::minorSeventh, 7, 10},
                        {&Interval::majorSeventh, 7, 11},    {&Interval::octave, 8, 12},           {&Interval::minorNinth, 9, 13},
                        {&Interval::majorNinth, 9, 14},      {&Interval::perfectEleventh, 11, 17}, {&Interval::augmentedEleventh, 11, 18},
                        {&Interval::minorThirteenth, 13, 20}, {&Interval::majorThirteenth, 13, 21}};
    EXPECT_EQ(sizeof(rows) / sizeof(rows[0]), 23u);
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.interval->getNumber().getNumStaffPositions(), r.number);
        EXPECT_EQ(r.interval->getNumSemitones(), r.semitones);
    }
    // A default Interval equals unison.
    EXPECT_EQ(Interval(), Interval::unison);
}

TEST(MtInterval, Arithmetic)
{
    // Numbers and semitones add separately: third + third makes a fifth and 3 + 4 makes 7, the
    // perfect fifth.
    EXPECT_EQ(Interval::minorThird + Interval::majorThird, Interval::perfectFifth);
    EXPECT_EQ(Interval::perfectFifth - Interval::majorThird, Interval::minorThird);
    EXPECT_EQ(-Interval::majorThird, Interval(Number(-3), -4));
    // octave × 2 has difference 14, Number(15), and 24 semitones.
    EXPECT_EQ(Interval::octave * 2, Interval(Number(15), 24));
    EXPECT_EQ(Interval::octave * -1, Interval(Number(-8), -12));
    EXPECT_EQ(Interval::majorSixth * 0, Interval(Number::unison, 0));
    // Two minor seconds make a third spanning only 2 semitones, which differs from majorSecond
    // although both span 2 semitones.
    const Interval twoMinorSeconds = Interval::minorSecond + Interval::minorSecond;
    EXPECT_EQ(twoMinorSeconds, Interval(Number::third, 2));
    EXPECT_NE(twoMinorSeconds, Interval::majorSecond);
}

TEST(MtInterval, EqualityUsesBothFieldsOrderingOnlySemitones)
{
    // Equality needs both number and semitones, but ordering compares semitones only, so these two
    // are neither less nor greater, both <= and >=, and still unequal.
    EXPECT_NE(Interval::majorThird, Interval::diminishedFourth);
    EXPECT_FALSE(Interval::majorThird < Interval::diminishedFourth);
    EXPECT_FALSE(Interval::majorThird > Interval::diminishedFourth);
    EXPECT_TRUE(Interval::majorThird <= Interval::diminishedFourth);
    EXPECT_TRUE(Interval::majorThird >= Interval::diminishedFourth);
    EXPECT_NE(Interval::augmentedFourth, Interval::diminishedFifth);
    EXPECT_FALSE(Interval::augmentedFourth < Interval::diminishedFifth);
    EXPECT_LT(Interval::minorThird, Interval::majorThird);
}

TEST(MtInterval, MapToBaseOctave)
{
    // The ninth maps to a second, and 14 − 12 = 2 semitones.
    EXPECT_EQ(Interval::majorNinth.mappedToBaseOctave(), Interval(Number::second, 2));
    EXPECT_EQ(Interval::octave.mappedToBaseOctave(), Interval::unison);
    EXPECT_EQ(Interval::unison.mappedToBaseOctave(), Interval::unison);
    // Number(−3) has difference −2, which wraps to 5, a sixth; −3 + 12 gives 9 semitones.
    EXPECT_EQ(Interval(Number(-3), -3).mappedToBaseOctave(), Interval(Number::sixth, 9));
    EXPECT_EQ(Interval::majorThirteenth.mappedToBaseOctave(), Interval::majorSixth);
    Interval i(Number::none, 5);
    EXPECT_THROW_WHAT(i.mapToBaseOctave(), InvalidOperationException, kMapNone);
    // The failed mapping leaves both fields intact.
    EXPECT_EQ(i, Interval(Number::none, 5)); // unchanged
}
