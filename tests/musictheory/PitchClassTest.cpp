// Letters, their registry and pitch classes.
#include "MusicTheory/PitchClass.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using TestSupport::kNoneOp;
using TestSupport::spelledPitchClasses;

namespace
{
// Message expected for a name of length zero or one that is not a letter. PitchClass parsing
// reports this same message for "none" and "X##", as asserted further down.
const char* const kLetterOneChar = "Argument 'name' was invalid. 'name' must be empty or one of C, D, E, F, G, A, B, c, d, e, f, g, a, b";
// Message expected when AlphabeticPitchClass is given two or more characters, such as "C#" or
// "none".
const char* const kLetterManyChars = "Argument 'name' was invalid. 'name' must be one of C, D, E, F, G, A, B, c, d, e, f, g, a, b";
// Message expected when PitchClass finds a valid letter followed by a suffix it cannot read.
const char* const kPitchClassName = "Argument 'name' was invalid. 'name' must be a string as returned by PitchClass::getName()";

} // namespace

// Staff position is the index minus one, so none sits at -1 and C..B sit at 0..6.
TEST(MtAlphabeticPitchClass, PredefinedLetters)
{
    const AlphabeticPitchClass* letters[] = {&AlphabeticPitchClass::none, &AlphabeticPitchClass::C, &AlphabeticPitchClass::D,
                                             &AlphabeticPitchClass::E,    &AlphabeticPitchClass::F, &AlphabeticPitchClass::G,
                                             &AlphabeticPitchClass::A,    &AlphabeticPitchClass::B};
    const char* names[] = {"none", "C", "D", "E", "F", "G", "A", "B"};
    // These are the semitones above C for each natural letter. none has -1, which is outside
    // 0..11.
    const int chroma[] = {-1, 0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(letters[i]->getNumStaffPositionsAboveC(), i - 1);
        EXPECT_EQ(letters[i]->getName(), names[i]);
        EXPECT_EQ(letters[i]->getChromaIndex(), chroma[i]);
    }
}

// The int constructor accepts staff positions -1..6 only. Values outside that range throw instead
// of wrapping.
TEST(MtAlphabeticPitchClass, ConstructionFromInt)
{
    EXPECT_EQ(AlphabeticPitchClass(6), AlphabeticPitchClass::B);
    EXPECT_EQ(AlphabeticPitchClass(-1), AlphabeticPitchClass::none);
    EXPECT_THROW_WHAT(AlphabeticPitchClass(7), OutOfRangeException, "Argument 'iStaffPosition' was out of range. ");
    EXPECT_THROW_WHAT(AlphabeticPitchClass(-2), OutOfRangeException, "Argument 'iStaffPosition' was out of range. ");
}

// Letters are matched case-insensitively, and the empty string means none. Any name longer than
// one character is rejected.
TEST(MtAlphabeticPitchClass, ConstructionFromName)
{
    EXPECT_EQ(AlphabeticPitchClass(""), AlphabeticPitchClass::none);
    EXPECT_EQ(AlphabeticPitchClass("A"), AlphabeticPitchClass::A);
    EXPECT_EQ(AlphabeticPitchClass("b"), AlphabeticPitchClass::B);
    EXPECT_EQ(AlphabeticPitchClass("c"), AlphabeticPitchClass::C);
    EXPECT_EQ(AlphabeticPitchClass("G"), AlphabeticPitchClass::G);
    EXPECT_EQ(AlphabeticPitchClass("A").getNumStaffPositionsAboveC(), 5);
    EXPECT_THROW_WHAT(AlphabeticPitchClass("H"), InvalidArgumentException, kLetterOneChar);
    EXPECT_THROW_WHAT(AlphabeticPitchClass("#"), InvalidArgumentException, kLetterOneChar);
    EXPECT_THROW_WHAT(AlphabeticPitchClass("C#"), InvalidArgumentException, kLetterManyChars);
    // "none" is the printed name of the none letter, yet it is refused as input.
    EXPECT_THROW_WHAT(AlphabeticPitchClass("none"), InvalidArgumentException, kLetterManyChars);
}

// Adding steps wraps around the seven letters. E is position 2, and 2 + 9 = 11, which mod 7 is 4,
// so the result is G. C + (-14) goes back two full cycles and lands on C.
TEST(MtAlphabeticPitchClass, Arithmetic)
{
    EXPECT_EQ(AlphabeticPitchClass::B + 1, AlphabeticPitchClass::C);
    EXPECT_EQ(AlphabeticPitchClass::C - 1, AlphabeticPitchClass::B);
    EXPECT_EQ(AlphabeticPitchClass::E + 9, AlphabeticPitchClass::G);
    EXPECT_EQ(AlphabeticPitchClass::C + (-14), AlphabeticPitchClass::C);
    // Arithmetic on none throws even when zero is added.
    EXPECT_THROW_WHAT(AlphabeticPitchClass::none + 1, InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(AlphabeticPitchClass::none - 1, InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(AlphabeticPitchClass::none + 0, InvalidOperationException, kNoneOp);
}

// The registry holds none first, then C..B. initAllInstances returns the same pointers as the
// stored allInstances table.
TEST(MtAllAlphabeticPitchClasses, Registry)
{
    EXPECT_EQ(AllAlphabeticPitchClasses::getNumAlphabeticPitchClasses(), 8);
    const auto all = AllAlphabeticPitchClasses::initAllInstances();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], &AlphabeticPitchClass::none);
    EXPECT_EQ(all[1], &AlphabeticPitchClass::C);
    EXPECT_EQ(all[7], &AlphabeticPitchClass::B);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(AllAlphabeticPitchClasses::allInstances[i], all[i]);
}

// Lookups return nullptr on a miss. findByName is case-sensitive, unlike the constructor, so "c"
// misses while "none" is found.
TEST(MtAllAlphabeticPitchClasses, LookUps)
{
    EXPECT_EQ(AllAlphabeticPitchClasses::findByName("C"), &AlphabeticPitchClass::C);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByName("c"), nullptr);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByName("none"), &AlphabeticPitchClass::none);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByName(""), nullptr);
    // Only the seven natural chromas match. Chroma 1 and values outside 0..11 miss, and 12 does
    // not wrap to C.
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(0), &AlphabeticPitchClass::C);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(11), &AlphabeticPitchClass::B);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(1), nullptr);
    // This misses even though none reports chroma -1, so none cannot be reached by chroma.
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(-1), nullptr);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(12), nullptr);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByChromaIndex(13), nullptr);
    // Only positions 0..6 match here. -1 misses even though none sits at -1.
    EXPECT_EQ(AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(0), &AlphabeticPitchClass::C);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(6), &AlphabeticPitchClass::B);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(7), nullptr);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(-1), nullptr);
    EXPECT_EQ(AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(8), nullptr);
}

// The 35 spellings are stored letter-major with five modifiers per letter. For example, index 17
// gives letter 17 / 5 = 3, which is F, and modifier 17 % 5 - 2 = 0, so the name is "F".
TEST(MtPitchClass, PredefinedValuesAndNames)
{
    const auto all = spelledPitchClasses();
    ASSERT_EQ(all.size(), 35u);
    const char* letters = "CDEFGAB";
    const char* suffix[] = {"bb", "b", "", "#", "##"};
    for (size_t i = 0; i < all.size(); ++i)
    {
        const int letter = static_cast<int>(i / 5);
        const int modifier = static_cast<int>(i % 5) - 2;
        EXPECT_EQ(all[i]->getAlphabeticPitchClass().getNumStaffPositionsAboveC(), letter);
        EXPECT_EQ(all[i]->getModifier(), modifier);
        EXPECT_EQ(all[i]->getName(), std::string(1, letters[letter]) + suffix[i % 5]);
    }
    // Modifiers beyond ±2 can be built directly and are spelled by repeating the accidental.
    EXPECT_EQ(PitchClass::none.getName(), "none");
    EXPECT_EQ(PitchClass(), PitchClass::none);
    EXPECT_EQ(PitchClass(AlphabeticPitchClass::F, -2).getName(), "Fbb");
    EXPECT_EQ(PitchClass(AlphabeticPitchClass::C, 7).getName(), "C#######");
}

// Each predefined spelling parses back from its own name to an equal value.
TEST(MtPitchClass, ParseNameRoundTripOverAll35)
{
    for (const PitchClass* pc : spelledPitchClasses())
    {
        const PitchClass parsed(pc->getName());
        EXPECT_EQ(parsed, *pc) << pc->getName();
        EXPECT_EQ(parsed.getName(), pc->getName());
    }
}

// A name is a letter in either case followed by only sharps or only flats, in any count.
TEST(MtPitchClass, Parsing)
{
    EXPECT_EQ(PitchClass("C#"), PitchClass::CSharp);
    EXPECT_EQ(PitchClass("eb"), PitchClass::EFlat);
    EXPECT_EQ(PitchClass("Bbb"), PitchClass::BDoubleFlat);
    EXPECT_EQ(PitchClass(""), PitchClass::none);
    EXPECT_EQ(PitchClass("c"), PitchClass::C);
    EXPECT_EQ(PitchClass("G#####").getModifier(), 5);
    // These three fail on the letter, so the letter is checked before the suffix is read.
    EXPECT_THROW_WHAT(PitchClass("none"), InvalidArgumentException, kLetterOneChar);
    EXPECT_THROW_WHAT(PitchClass("H"), InvalidArgumentException, kLetterOneChar);
    EXPECT_THROW_WHAT(PitchClass("X##"), InvalidArgumentException, kLetterOneChar);
    // Here the letter is valid but the suffix is not. The failing suffixes mix # and b, use an
    // uppercase B as a flat, contain a space, or put a sharp after flats.
    EXPECT_THROW_WHAT(PitchClass("C#b"), InvalidArgumentException, kPitchClassName);
    EXPECT_THROW_WHAT(PitchClass("CB"), InvalidArgumentException, kPitchClassName);
    EXPECT_THROW_WHAT(PitchClass("C x"), InvalidArgumentException, kPitchClassName);
    EXPECT_THROW_WHAT(PitchClass("Cbb#"), InvalidArgumentException, kPitchClassName);
}

// Chroma wraps into 0..11. B# wraps to 0, and Cb wraps to 11. For Cbb, 0 - 2 = -2, and adding 12
// gives 10.
TEST(MtPitchClass, ChromaAndEnharmonics)
{
    EXPECT_EQ(PitchClass::BSharp.getChromaIndex(), 0);
    EXPECT_EQ(PitchClass::CFlat.getChromaIndex(), 11);
    EXPECT_EQ(PitchClass::CDoubleFlat.getChromaIndex(), 10);
    EXPECT_EQ(PitchClass::BDoubleSharp.getChromaIndex(), 1);
    // none stays at -1 whatever its modifier.
    EXPECT_EQ(PitchClass::none.getChromaIndex(), -1); // never 11
    EXPECT_EQ(PitchClass(AlphabeticPitchClass::none, 3).getChromaIndex(), -1);
    // Equality compares spelling, so C# and Db differ, yet isEnharmonicEquivalentOf accepts them
    // as equivalent. The B case would catch a -1 chroma that had been wrapped to 11.
    EXPECT_NE(PitchClass::CSharp, PitchClass::DFlat);
    EXPECT_TRUE(PitchClass::CSharp.isEnharmonicEquivalentOf(PitchClass::DFlat));
    EXPECT_FALSE(PitchClass::C.isEnharmonicEquivalentOf(PitchClass::none));
    EXPECT_FALSE(PitchClass::B.isEnharmonicEquivalentOf(PitchClass::none));
    EXPECT_TRUE(PitchClass::none.isEnharmonicEquivalentOf(PitchClass::none));
    for (const PitchClass* pc : spelledPitchClasses())
    {
        // Adding 12 before the second % keeps the result non-negative, because C++ % takes the
        // sign of a negative left operand. For example, (-2) % 12 is -2, and (-2 + 12) % 12 is 10.
        const int expected = ((pc->getAlphabeticPitchClass().getChromaIndex() + pc->getModifier()) % 12 + 12) % 12;
        EXPECT_EQ(pc->getChromaIndex(), expected) << pc->getName();
    }
}

// The interval's number sets the target letter, and the modifier is chosen to match the interval's
// size. That is why F plus a diminished fifth spells Cb rather than B.
TEST(MtPitchClass, TranspositionTable)
{
    EXPECT_EQ(PitchClass::C + Interval::majorThird, PitchClass::E);
    EXPECT_EQ(PitchClass::D + Interval::majorThird, PitchClass::FSharp);
    EXPECT_EQ(PitchClass::F + Interval::diminishedFifth, PitchClass::CFlat);
    EXPECT_EQ(PitchClass::E + Interval::augmentedFourth, PitchClass::ASharp);
    EXPECT_EQ(PitchClass::B + Interval::minorSecond, PitchClass::C);
    EXPECT_EQ(PitchClass::C + Interval::minorThird, PitchClass::EFlat);
    EXPECT_EQ(PitchClass::E - Interval::majorThird, PitchClass::C);
    EXPECT_EQ(PitchClass::C - Interval::minorSecond, PitchClass::B);
    // G## has chroma 9, and adding 6 semitones gives 15, which is 3 mod 12. The letter moves from
    // G to C, which has chroma 0, so three sharps are needed.
    const PitchClass cTripleSharp = PitchClass::GDoubleSharp + Interval::augmentedFourth;
    EXPECT_EQ(cTripleSharp, PitchClass(AlphabeticPitchClass::C, 3));
    EXPECT_EQ(cTripleSharp.getName(), "C###");
    EXPECT_EQ((PitchClass::F + Interval::diminishedFifth).getName(), "Cb");
    // The modifier stays in -5..6.
    EXPECT_EQ(PitchClass(AlphabeticPitchClass::C, 7) + Interval::unison, PitchClass(AlphabeticPitchClass::C, -5));
    EXPECT_EQ(PitchClass(AlphabeticPitchClass::C, -6) + Interval::unison, PitchClass(AlphabeticPitchClass::C, 6));
    // Compound intervals.
    EXPECT_EQ(PitchClass::C + Interval::majorNinth, PitchClass::D);
    EXPECT_EQ(PitchClass::C + Interval::augmentedEleventh, PitchClass::FSharp);
    EXPECT_EQ(PitchClass::C + Interval::minorThirteenth, PitchClass::AFlat);
}

// Transposing none throws in both directions.
TEST(MtPitchClass, TransposingNoneThrows)
{
    EXPECT_THROW_WHAT(PitchClass::none + Interval::majorThird, InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(PitchClass::none - Interval::majorThird, InvalidOperationException, kNoneOp);
}

// The result is the interval from the right operand up to the left, within one octave. So C - E is
// a minor sixth, not a falling third.
TEST(MtPitchClass, Difference)
{
    EXPECT_EQ(PitchClass::E - PitchClass::C, Interval::majorThird);
    EXPECT_EQ(PitchClass::C - PitchClass::E, Interval::minorSixth);
    EXPECT_EQ(PitchClass::FSharp - PitchClass::C, Interval::augmentedFourth);
    EXPECT_EQ(PitchClass::GFlat - PitchClass::C, Interval::diminishedFifth);
    EXPECT_EQ(PitchClass::C - PitchClass::C, Interval::unison);
    // The letters match, but Cb is 11 semitones above C mod 12, so the result has number unison
    // with size 11.
    EXPECT_EQ(PitchClass::CFlat - PitchClass::C, Interval(Interval::Number::unison, 11));
    // Every transposition by a base-octave interval is undone by the difference.
    const Interval base[] = {Interval::unison,       Interval::minorSecond,   Interval::majorSecond,     Interval::minorThird,
                             Interval::majorThird,   Interval::perfectFourth, Interval::augmentedFourth, Interval::diminishedFifth,
                             Interval::perfectFifth, Interval::minorSixth,    Interval::majorSixth,      Interval::minorSeventh,
                             Interval::majorSeventh};
    // This covers 35 spellings times 13 intervals. It includes the augmented fourth and diminished
    // fifth, which share a size but differ in number.
    for (const PitchClass* pc : spelledPitchClasses())
        for (const Interval& i : base)
            EXPECT_EQ((*pc + i) - *pc, i) << pc->getName();
}

TEST(MtPitchClass, DifferenceWithNoneThrows)
{
    // Team decision: no interval is reported for a "none" side.
    EXPECT_THROW_WHAT(PitchClass::none - PitchClass::C, InvalidOperationException, kNoneOp);
    // none - none also throws, even though none is enharmonic to itself.
    EXPECT_THROW_WHAT(PitchClass::C - PitchClass::none, InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(PitchClass::none - PitchClass::none, InvalidOperationException, kNoneOp);
}
