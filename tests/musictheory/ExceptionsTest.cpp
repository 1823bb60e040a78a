// Exception family, wrap, wrapToChromaIndex, floorTowardsZero.
#include <cmath>
#include <climits>
#include <limits>

#include "MusicTheory/Exceptions.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;

TEST(MtExceptions, MessageFormats)
{
    // what() returns the given text unchanged, the empty string included.
    EXPECT_STREQ(Exception("plain").what(), "plain");
    EXPECT_STREQ(Exception("").what(), "");
    EXPECT_STREQ(InternalErrorException("").what(), "");
    EXPECT_STREQ(InvalidOperationException("x y").what(), "x y");
    // Argument exceptions build "Argument 'name' was ... . detail"; the space after the period
    // stays even when the detail is empty.
    EXPECT_STREQ(OutOfRangeException("iIndex", "").what(), "Argument 'iIndex' was out of range. ");
    EXPECT_STREQ(OutOfRangeException("a", "b").what(), "Argument 'a' was out of range. b");
    // The default constructor has a fixed message naming no argument.
    EXPECT_STREQ(InvalidArgumentException().what(), "One or more argument was invalid.");
    EXPECT_STREQ(InvalidArgumentException("name", "").what(), "Argument 'name' was invalid. ");
    EXPECT_STREQ(InvalidArgumentException("n", "m").what(), "Argument 'n' was invalid. m");
}

TEST(MtExceptions, HierarchyCatchableAsBaseAndStd)
{
    // Every derived exception can be caught as Exception; only InternalErrorException is checked
    // against std::exception here.
    EXPECT_THROW(throw OutOfRangeException("a", ""), Exception);
    EXPECT_THROW(throw InvalidArgumentException(), Exception);
    EXPECT_THROW(throw InvalidOperationException(""), Exception);
    EXPECT_THROW(throw InternalErrorException(""), Exception);
    EXPECT_THROW(throw InternalErrorException(""), std::exception);
}

TEST(MtWrap, SpecExamples)
{
    // Both ends of the range are inclusive: −1 wraps to the top value 11, and 12 wraps to the
    // bottom value 0.
    EXPECT_EQ(wrap(-1, 0, 11), 11);
    EXPECT_EQ(wrap(12, 0, 11), 0);
    EXPECT_EQ(wrap(0, 1, 7), 7);
    // The width of 1 to 7 is 7, so 9 moves back by 7 to 2.
    EXPECT_EQ(wrap(9, 1, 7), 2);
    EXPECT_EQ(wrap(7, -5, 6), -5);
    EXPECT_EQ(wrap(-6, -5, 6), 6);
    EXPECT_EQ(wrap(-7, 0, 6), 0);
    EXPECT_EQ(wrap(-1, 0, 6), 6);
    // A one-value range maps every input onto that value.
    EXPECT_EQ(wrap(5, 5, 5), 5);
    EXPECT_EQ(wrap(-100, 0, 6), 5); // -100 = -15*7 + 5
}

TEST(MtWrap, ExtremeValuesDoNotOverflow)
{
    // The value must not overflow while it is shifted into range; for 0 to 11 the expected results
    // are 4 for INT_MIN and 7 for INT_MAX.
    EXPECT_EQ(wrap(INT_MIN, 0, 11), ((INT_MIN % 12) + 12) % 12);
    EXPECT_EQ(wrap(INT_MAX, 0, 11), INT_MAX % 12);
    // With low greater than high, the result is low.
    EXPECT_EQ(wrap(3, 5, 4), 5); // reversed range: implementer's choice, lowest
}

TEST(MtWrap, ToChromaIndex)
{
    // Results lie in 0 to 11; the loop compares each value against the double-modulo formula,
    // which stays non-negative for negative inputs.
    EXPECT_EQ(wrapToChromaIndex(-1), 11);
    EXPECT_EQ(wrapToChromaIndex(-12), 0);
    EXPECT_EQ(wrapToChromaIndex(-13), 11);
    EXPECT_EQ(wrapToChromaIndex(24), 0);
    EXPECT_EQ(wrapToChromaIndex(13), 1);
    EXPECT_EQ(wrapToChromaIndex(INT_MIN), ((INT_MIN % 12) + 12) % 12);
    for (int v = -50; v <= 50; ++v)
        EXPECT_EQ(wrapToChromaIndex(v), ((v % 12) + 12) % 12) << v;
}

TEST(MtFloorTowardsZero, SpecExamples)
{
    EXPECT_EQ(floorTowardsZero(2.7), 2);
    // Truncation toward zero, not the floor: −2.7 gives −2, and negative zero and −0.5f give 0.
    EXPECT_EQ(floorTowardsZero(-2.7), -2);
    EXPECT_EQ(floorTowardsZero(-0.0), 0);
    EXPECT_EQ(floorTowardsZero(-0.5f), 0);
    EXPECT_EQ(floorTowardsZero(3.0), 3);
    EXPECT_EQ(floorTowardsZero(-3.0), -3);
    EXPECT_EQ(floorTowardsZero(2.7f), 2);
    EXPECT_EQ(floorTowardsZero(-2.7f), -2);
}

// The reading chosen (see Exceptions.h): floor(|x| + epsilon), so a magnitude within one epsilon
// below a whole number counts as that number.
TEST(MtFloorTowardsZero, EpsilonIsAddedBeforeTheFloor)
{
    // The largest double below 1.0 is 1 − 2^-53, half an epsilon short, so adding the epsilon
    // lifts it to 1; the same holds for float and for the negated values.
    EXPECT_EQ(floorTowardsZero(std::nextafter(1.0, 0.0)), 1);
    EXPECT_EQ(floorTowardsZero(-std::nextafter(1.0, 0.0)), -1);
    EXPECT_EQ(floorTowardsZero(std::nextafter(1.0f, 0.0f)), 1);
    EXPECT_EQ(floorTowardsZero(-std::nextafter(1.0f, 0.0f)), -1);
    // More than one epsilon below: not rounded up.
    EXPECT_EQ(floorTowardsZero(1.0 - std::ldexp(1.0, -51)), 0);
    // 1 − 2^-51 is two double epsilons below 1, and 1 − 2^-22 is two float epsilons below, so both
    // stay 0.
    EXPECT_EQ(floorTowardsZero(1.0f - std::ldexp(1.0f, -22)), 0);
    // A quarter epsilon plus one epsilon is still far below 1, so tiny values stay 0.
    EXPECT_EQ(floorTowardsZero(std::numeric_limits<double>::epsilon() / 4), 0);
}

TEST(MtFloorTowardsZero, ImplementerChoices)
{
    // NaN gives 0, and magnitudes past the int range, infinity included, saturate at INT_MAX or
    // INT_MIN.
    EXPECT_EQ(floorTowardsZero(std::nan("")), 0);
    EXPECT_EQ(floorTowardsZero(1e30), INT_MAX);
    EXPECT_EQ(floorTowardsZero(-1e30), INT_MIN);
    EXPECT_EQ(floorTowardsZero(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(floorTowardsZero(2147483647.0), INT_MAX);
    // −2147483647.0 is exact and in range, so it gives −INT_MAX, not INT_MIN.
    EXPECT_EQ(floorTowardsZero(-2147483647.0), -INT_MAX);
}
