// Scale degrees, numerals, numeral chords, scales, modes and the diatonic registry.
#include "MusicTheory/Scale.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using Number = Interval::Number;

namespace
{
// Expected what() texts of the exceptions below. EXPECT_THROW_WHAT compares them whole, so each
// must match the thrown message exactly, including the trailing space of the out-of-range ones.
const char* const kDegree = "Argument 'iDegree' was out of range. ";
const char* const kIndex = "Argument 'iIndex' was out of range. ";
const char* const kInvalid = "One or more argument was invalid.";
const char* const kNumeralsDuplicate = "Argument 'numerals' was invalid. 'numerals' contains multiple instances of the same numeral";
const char* const kNumeralsSorted = "Argument 'numerals' was invalid. 'numerals' must be sorted in ascending order";

// Renders each interval as staff positions, a slash and semitones, separated by spaces, so two
// lists compare as text and a mismatch prints readably. A major ninth and a major thirteenth give
// "9/14 13/21".
std::string names(const std::vector<Interval>& intervals)
{
    std::string s;
    for (const Interval& i : intervals)
        s += (s.empty() ? "" : " ") + std::to_string(i.getNumber().getNumStaffPositions()) + "/" + std::to_string(i.getNumSemitones());
    return s;
}

/** Shorthands of the triads (or tetrads) at I..VII, "!" where the Part expects an exception. */
std::string chordShorthands(const Mode& mode, int iNumNotes)
{
    std::string s;
    for (int d = 1; d <= 7; ++d)
    {
        std::string one;
        try
        {
            // Any count other than 3 asks for the tetrad, so only 3 and 4 are meaningful arguments
            // here.
            const NumeralChord chord = iNumNotes == 3 ? mode.getTriadAt(ScaleDegree(d)) : mode.getTetradAt(ScaleDegree(d));
            // Each chord must be rooted on the mode's own numeral at that degree; for lydian, IV
            // roots on IVSharp.
            EXPECT_EQ(chord.getRoot(), mode.getNumeralAt(ScaleDegree(d)));
            one = chord.getChordType().getShorthand();
        }
        catch (const InvalidArgumentException& e)
        {
            // Only InvalidArgumentException carrying the generic message becomes "!"; any other
            // exception escapes and fails the test.
            EXPECT_STREQ(e.what(), kInvalid);
            one = "!";
        }
        s += (s.empty() ? "" : " ") + one;
    }
    return s;
}
} // namespace

TEST(MtScaleDegree, ValuesNamesArithmetic)
{
    const ScaleDegree* degrees[] = {&ScaleDegree::I, &ScaleDegree::II, &ScaleDegree::III, &ScaleDegree::IV,
                                    &ScaleDegree::V, &ScaleDegree::VI, &ScaleDegree::VII};
    const char* names[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (int i = 0; i < 7; ++i)
    {
        // A ScaleDegree converts to its 1-based ordinal.
        EXPECT_EQ(static_cast<int>(*degrees[i]), i + 1);
        EXPECT_EQ(degrees[i]->getName(), names[i]);
    }
    EXPECT_EQ(ScaleDegree::iNumDegreesPerOctave, 7);
    EXPECT_EQ(ScaleDegree::aiTensionNumbers[0], 9);
    EXPECT_EQ(ScaleDegree::aiTensionNumbers[1], 11);
    EXPECT_EQ(ScaleDegree::aiTensionNumbers[2], 13);
    // Adding and subtracting wrap within 1..7: VII + 1 is 8, which folds back to I.
    EXPECT_EQ(ScaleDegree::VII + 1, ScaleDegree::I);
    EXPECT_EQ(ScaleDegree::I - 1, ScaleDegree::VII);
    // 3 + 16 = 19, and (19 − 1) mod 7 = 4; adding 1 gives 5, which is V.
    EXPECT_EQ(ScaleDegree::III + 16, ScaleDegree::V);
    // 3 − 16 = −13, and (−13 − 1) mod 7 = 0 with a non-negative remainder; adding 1 gives I.
    EXPECT_EQ(ScaleDegree::III - 16, ScaleDegree::I);
    // Comparison with a plain int works with the int on either side.
    EXPECT_TRUE(ScaleDegree::IV == 4);
    EXPECT_TRUE(4 == ScaleDegree::IV);
    EXPECT_NE(ScaleDegree::IV, ScaleDegree::V);
    // Only 1..7 construct; 0 and 8 are the first values outside on each side.
    EXPECT_THROW_WHAT(ScaleDegree(0), OutOfRangeException, kDegree);
    EXPECT_THROW_WHAT(ScaleDegree(8), OutOfRangeException, kDegree);
}

TEST(MtScaleDegree, FromIntervalNumber)
{
    // Compound numbers fold into the octave: a ninth (9 staff positions) is degree II and an
    // octave (8) is I.
    EXPECT_EQ(ScaleDegree(Number::ninth), ScaleDegree::II);
    EXPECT_EQ(ScaleDegree(Number::octave), ScaleDegree::I);
    // A negative number is expected to count down from I, so a descending second gives VII.
    EXPECT_EQ(ScaleDegree(Number(-2)), ScaleDegree::VII);
    EXPECT_EQ(ScaleDegree(Number::fifth), ScaleDegree::V);
    // Number::none has no degree and is refused with an invalid-argument exception, not an
    // out-of-range one.
    EXPECT_THROW_WHAT(ScaleDegree(Number::none), InvalidArgumentException,
                      "Argument 'number' was invalid. number must not be Interval::Number::none");
}

TEST(MtNumeral, PredefinedTable)
{
    struct Row
    {
        const Numeral* numeral;
        int degree;
        int semitones;
        const char* name;
    };
    const Row rows[] = {{&Numeral::I, 1, 0, "I"},        {&Numeral::IIFlat, 2, 1, "IIb"},   {&Numeral::II, 2, 2, "II"},
                        {&Numeral::IIIFlat, 3, 3, "IIIb"}, {&Numeral::III, 3, 4, "III"},    {&Numeral::IV, 4, 5, "IV"},
                        {&Numeral::IVSharp, 4, 6, "Vb"},   {&Numeral::VFlat, 5, 6, "Vb"},   {&Numeral::V, 5, 7, "V"},
                        {&Numeral::VIFlat, 6, 8, "VIb"},   {&Numeral::VI, 6, 9, "VI"},      {&Numeral::VIIFlat, 7, 10, "VIIb"},
                        {&Numeral::VII, 7, 11, "VII"}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(static_cast<int>(r.numeral->getDegree()), r.degree) << r.name;
        EXPECT_EQ(r.numeral->getNumSemitones(), r.semitones) << r.name;
        EXPECT_EQ(r.numeral->getName(), r.name);
    }
    // IVSharp and VFlat both lie 6 semitones above I. They compare unequal, yet neither is less
    // than the other and <= holds, so the ordering follows semitones while equality also looks at
    // the degree.
    EXPECT_NE(Numeral::IVSharp, Numeral::VFlat);
    EXPECT_FALSE(Numeral::IVSharp < Numeral::VFlat);
    EXPECT_FALSE(Numeral::VFlat < Numeral::IVSharp);
    EXPECT_TRUE(Numeral::IVSharp <= Numeral::VFlat);
    EXPECT_LT(Numeral::IV, Numeral::V);
    EXPECT_GT(Numeral::VII, Numeral::VIIFlat);
    EXPECT_GE(Numeral::VII, Numeral::VII);
}

TEST(MtNumeral, Construction)
{
    // A numeral is a degree plus 0..11 semitones above I; 12 and −1 are the first values outside
    // that range.
    EXPECT_EQ(Numeral(ScaleDegree::II, 1), Numeral::IIFlat);
    EXPECT_THROW_WHAT(Numeral(ScaleDegree::II, 12), OutOfRangeException, "Argument 'iNumSemitones' was out of range. ");
    EXPECT_THROW_WHAT(Numeral(ScaleDegree::II, -1), OutOfRangeException, "Argument 'iNumSemitones' was out of range. ");
    // Built from an interval, the interval's number gives the degree and its semitones carry over,
    // so an augmented fourth and a diminished fifth stay distinct numerals.
    EXPECT_EQ(Numeral(Interval::majorSixth), Numeral::VI);
    EXPECT_EQ(Numeral(Interval::augmentedFourth), Numeral::IVSharp);
    EXPECT_EQ(Numeral(Interval::diminishedFifth), Numeral::VFlat);
    // Numbers outside unison..seventh, such as the octave, none or a negative number, fail the
    // degree check.
    EXPECT_THROW_WHAT(Numeral(Interval::octave), OutOfRangeException, kDegree);
    EXPECT_THROW_WHAT(Numeral(Interval(Number::none, 0)), OutOfRangeException, kDegree);
    EXPECT_THROW_WHAT(Numeral(Interval(Number(-3), -3)), OutOfRangeException, kDegree);
    // The degree is checked first, then the semitones.
    EXPECT_THROW_WHAT(Numeral(Interval(Number(9), -1)), OutOfRangeException, kDegree);
    // A third with −1 semitones passes the degree check but is refused with a message that names
    // 'interval'.
    EXPECT_THROW_WHAT(Numeral(Interval(Number::third, -1)), OutOfRangeException, "Argument 'interval' was out of range. ");
    // Team decision: 12 or more semitones are refused at construction.
    EXPECT_THROW_WHAT(Numeral(Interval(Number::seventh, 12)), OutOfRangeException, kDegree);
    EXPECT_THROW_WHAT(Numeral(Interval(Number::second, 14)), OutOfRangeException, kDegree);
}

TEST(MtNumeral, Arithmetic)
{
    // Adding an interval moves by its semitones and wraps past the octave: VII (11) plus one
    // semitone is 12, which folds to I.
    EXPECT_EQ(Numeral::VII + Interval::minorSecond, Numeral::I);
    EXPECT_EQ(Numeral::I + Interval::perfectFifth, Numeral::V);
    // V (7) plus a major ninth (14) is 21, which folds by 12 to 9, the semitones of VI.
    EXPECT_EQ(Numeral::V + Interval::majorNinth, Numeral::VI);
    EXPECT_EQ(Numeral::I - Interval::minorSecond, Numeral::VII);
    EXPECT_EQ(Numeral::IV - Interval::augmentedFourth, Numeral(ScaleDegree::I, 11));
    EXPECT_EQ(Numeral::I.getIntervalToNumeralAbove(Numeral::VIIFlat), Interval::minorSeventh);
    EXPECT_EQ(Numeral::VIIFlat.getIntervalToNumeralAbove(Numeral::I), Interval::majorSecond);
    // Numeral minus numeral is signed: the reverse order gives a descending fifth, with number −5
    // and −7 semitones.
    EXPECT_EQ(Numeral::V - Numeral::I, Interval::perfectFifth);
    EXPECT_EQ(Numeral::I - Numeral::V, Interval(Number(-5), -7));
    EXPECT_EQ(static_cast<Interval>(Numeral::V), Interval(Number::fifth, 7));
    EXPECT_EQ(static_cast<Interval>(Numeral::IVSharp), Interval::augmentedFourth);
}

TEST(MtNumeralChord, Basics)
{
    const NumeralChord ivMajor(Numeral::IV, ChordType::major);
    EXPECT_EQ(ivMajor.getName(), "IV:maj");
    EXPECT_EQ(NumeralChord(Numeral::IVSharp, ChordType::diminished).getName(), "Vb:dim");
    EXPECT_EQ(ivMajor.getRoot(), Numeral::IV);
    EXPECT_EQ(ivMajor.getChordType(), ChordType::major);
    // A triad has three numerals, root first, each being the root plus a chord interval folded
    // into the octave: IV, then VI, then I, since 5 + 7 = 12 folds to 0.
    EXPECT_EQ(ivMajor.getNumNumerals(), 3);
    EXPECT_EQ(ivMajor.getNumeral(0), Numeral::IV);
    EXPECT_EQ(ivMajor.getNumeral(1), Numeral::VI);
    EXPECT_EQ(ivMajor.getNumeral(2), Numeral::I);
    // Valid indices run from 0 to getNumNumerals() − 1.
    EXPECT_THROW_WHAT(ivMajor.getNumeral(3), OutOfRangeException, kIndex);
    EXPECT_THROW_WHAT(ivMajor.getNumeral(-1), OutOfRangeException, kIndex);
    const std::vector<Numeral> numerals = NumeralChord(Numeral::V, ChordType::seventh).getNumerals();
    ASSERT_EQ(numerals.size(), 4u);
    // The seventh chord on V adds a minor seventh: 7 + 10 = 17, which folds to 5, the semitones of
    // IV.
    EXPECT_EQ(numerals[3], Numeral::IV);
    EXPECT_TRUE(ivMajor.contains(Numeral::VI));
    EXPECT_FALSE(ivMajor.contains(Numeral::VIFlat));
    // A chord type built under the name "M" from the major intervals is expected to count as equal
    // to ChordType::major.
    EXPECT_EQ(ivMajor, NumeralChord(Numeral::IV, ChordType("M", {Interval::unison, Interval::majorThird, Interval::perfectFifth})));
    EXPECT_NE(ivMajor, NumeralChord(Numeral::IV, ChordType::minor));
    // Roots on IVSharp and VFlat keep the chords distinct, just as the numerals themselves are
    // distinct.
    EXPECT_NE(NumeralChord(Numeral::IVSharp, ChordType::major), NumeralChord(Numeral::VFlat, ChordType::major));
}

TEST(MtScale, ValidationAndAccess)
{
    // Scale itself accepts an empty numeral list.
    EXPECT_NO_THROW(Scale("empty", {}));
    // III before IIIFlat is out of order. The next rows show that IVSharp followed by VFlat, which
    // are unequal but neither less than the other, also gets the sorting message and not the
    // duplicate one.
    EXPECT_THROW_WHAT(Scale("x", {Numeral::I, Numeral::III, Numeral::IIIFlat}), InvalidArgumentException, kNumeralsSorted);
    EXPECT_THROW_WHAT(Scale("x", {Numeral::I, Numeral::I}), InvalidArgumentException, kNumeralsDuplicate);
    EXPECT_THROW_WHAT(Scale("x", {Numeral::I, Numeral::IVSharp, Numeral::VFlat}), InvalidArgumentException, kNumeralsSorted);
    // When a list is both out of order and repeats a numeral, these rows pin which of the two
    // messages is expected for each arrangement.
    EXPECT_THROW_WHAT(Scale("x", {Numeral::V, Numeral::I, Numeral::V}), InvalidArgumentException, kNumeralsDuplicate);
    EXPECT_THROW_WHAT(Scale("x", {Numeral::I, Numeral::V, Numeral::I}), InvalidArgumentException, kNumeralsDuplicate);
    EXPECT_THROW_WHAT(Scale("x", {Numeral::II, Numeral::I, Numeral::V, Numeral::V}), InvalidArgumentException, kNumeralsSorted);
    const Scale& s = Mode::dorian;
    EXPECT_EQ(s.getShorthand(), "dorian");
    EXPECT_EQ(s.getNumNumerals(), 7);
    // Indices are 0-based, so index 2 is the third numeral, dorian's IIIFlat.
    EXPECT_EQ(s.getNumeralAtIndex(2), Numeral::IIIFlat);
    EXPECT_THROW_WHAT(s.getNumeralAtIndex(7), OutOfRangeException, kIndex);
    EXPECT_THROW_WHAT(s.getNumeralAtIndex(-1), OutOfRangeException, kIndex);
    EXPECT_TRUE(s.contains(Numeral::VIIFlat));
    EXPECT_FALSE(s.contains(Numeral::VII));
    // Equality ignores shorthands.
    EXPECT_EQ(static_cast<const Scale&>(Mode::ionian), static_cast<const Scale&>(DiatonicScale::major));
    EXPECT_EQ(static_cast<const Scale&>(Mode::aeolian), static_cast<const Scale&>(DiatonicScale::aeolicMinor));
    EXPECT_NE(static_cast<const Scale&>(Mode::ionian), static_cast<const Scale&>(Mode::lydian));
    // The major pentatonic, a five-numeral subset of ionian, does not equal it.
    EXPECT_NE(static_cast<const Scale&>(PentatonicScale::major), static_cast<const Scale&>(Mode::ionian));
}

TEST(MtScale, PredefinedTable)
{
    struct Row
    {
        const Scale* scale;
        const char* shorthand;
        std::vector<Numeral> numerals;
    };
    using N = Numeral;
    // Expected shorthand and numerals of each predefined scale. The diatonic major and aeolic
    // minor share their numerals with ionian and aeolian, and chromatic lists all twelve semitones
    // once, taking IVSharp rather than VFlat.
    const Row rows[] = {
        {&Mode::ionian, "ionian", {N::I, N::II, N::III, N::IV, N::V, N::VI, N::VII}},
        {&Mode::dorian, "dorian", {N::I, N::II, N::IIIFlat, N::IV, N::V, N::VI, N::VIIFlat}},
        {&Mode::phrygian, "phrygian", {N::I, N::IIFlat, N::IIIFlat, N::IV, N::V, N::VIFlat, N::VIIFlat}},
        {&Mode::lydian, "lydian", {N::I, N::II, N::III, N::IVSharp, N::V, N::VI, N::VII}},
        {&Mode::mixolydian, "mixolydian", {N::I, N::II, N::III, N::IV, N::V, N::VI, N::VIIFlat}},
        {&Mode::aeolian, "aeolian", {N::I, N::II, N::IIIFlat, N::IV, N::V, N::VIFlat, N::VIIFlat}},
        {&Mode::locrian, "locrian", {N::I, N::IIFlat, N::IIIFlat, N::IV, N::VFlat, N::VIFlat, N::VIIFlat}},
        {&DiatonicScale::major, "maj", {N::I, N::II, N::III, N::IV, N::V, N::VI, N::VII}},
        {&DiatonicScale::aeolicMinor, "min", {N::I, N::II, N::IIIFlat, N::IV, N::V, N::VIFlat, N::VIIFlat}},
        {&DiatonicScale::harmonicMinor, "harmmin", {N::I, N::II, N::IIIFlat, N::IV, N::V, N::VIFlat, N::VII}},
        {&DiatonicScale::melodicMinor, "melomin", {N::I, N::II, N::IIIFlat, N::IV, N::V, N::VI, N::VII}},
        {&PentatonicScale::major, "pentMaj", {N::I, N::II, N::III, N::V, N::VI}},
        {&PentatonicScale::minor, "pentMin", {N::I, N::II, N::IIIFlat, N::V, N::VIFlat}},
        {&ChromaticScale::chromatic, "chromatic", {N::I, N::IIFlat, N::II, N::IIIFlat, N::III, N::IV, N::IVSharp, N::V, N::VIFlat, N::VI, N::VIIFlat, N::VII}},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.scale->getShorthand(), r.shorthand);
        // ASSERT ends this test when the counts differ, before the loop indexes past the end of
        // the scale.
        ASSERT_EQ(r.scale->getNumNumerals(), static_cast<int>(r.numerals.size())) << r.shorthand;
        for (size_t i = 0; i < r.numerals.size(); ++i)
            EXPECT_EQ(r.scale->getNumeralAtIndex(static_cast<int>(i)), r.numerals[i]) << r.shorthand << " " << i;
    }
    // A default-constructed ChromaticScale equals the predefined one and gets the same shorthand.
    EXPECT_EQ(static_cast<const Scale&>(ChromaticScale()), static_cast<const Scale&>(ChromaticScale::chromatic));
    EXPECT_EQ(ChromaticScale().getShorthand(), "chromatic");
}

TEST(MtMode, ConstructionChecks)
{
    using N = Numeral;
    // A mode needs seven numerals; a list of six fails with the generic message.
    EXPECT_THROW_WHAT(Mode("x", {N::I, N::II, N::III, N::IV, N::V, N::VI}), InvalidArgumentException, kInvalid);
    // Seven sorted numerals still fail when two of them share degree IV and none has degree V.
    EXPECT_THROW_WHAT(Mode("x", {N::I, N::II, N::III, N::IV, N::IVSharp, N::VI, N::VII}), InvalidArgumentException, kInvalid);
    // Scale's sorting check runs first, so the pair IVSharp, VFlat, which is neither ascending nor
    // duplicate, gets the sorting message rather than the generic one.
    EXPECT_THROW_WHAT(Mode("x", {N::I, N::II, N::III, N::IVSharp, N::VFlat, N::VI, N::VII}), InvalidArgumentException, kNumeralsSorted);
    EXPECT_THROW_WHAT(DiatonicScale("x", {N::I, N::II, N::III, N::IV, N::V, N::VI}), InvalidArgumentException, kInvalid);
    // The accepted all-flat list below has the same degrees I, II, III, V, VI as the major
    // pentatonic. Putting IV in place of V, or giving only four numerals, fails.
    EXPECT_THROW_WHAT(PentatonicScale("x", {N::I, N::II, N::III, N::IV, N::VI}), InvalidArgumentException, kInvalid);
    EXPECT_THROW_WHAT(PentatonicScale("x", {N::I, N::II, N::III, N::V}), InvalidArgumentException, kInvalid);
    EXPECT_THROW_WHAT(PentatonicScale("x", {N::I, N::II, N::III, N::IIIFlat, N::VI}), InvalidArgumentException, kNumeralsSorted);
    EXPECT_NO_THROW(PentatonicScale("x", {N::I, N::IIFlat, N::IIIFlat, N::VFlat, N::VIFlat}));
    // getNumeralAt looks a numeral up by degree, so lydian's IV is IVSharp.
    EXPECT_EQ(Mode::lydian.getRoot(), N::I);
    EXPECT_EQ(Mode::lydian.getNumeralAt(ScaleDegree::IV), N::IVSharp);
}

TEST(MtMode, ChordTypesAtDegrees)
{
    EXPECT_EQ(Mode::ionian.getTetradAt(ScaleDegree::V), NumeralChord(Numeral::V, ChordType::seventh));
    EXPECT_EQ(Mode::ionian.getTetradAt(ScaleDegree::V).getChordType().getShorthand(), "7");
    // getChordTypeAt gives chords for 3 and 4 notes and none for zero or a negative count; 2, 5
    // and larger counts throw.
    EXPECT_THROW_WHAT(Mode::ionian.getChordTypeAt(ScaleDegree::I, 2), InvalidArgumentException, kInvalid);
    EXPECT_EQ(Mode::ionian.getChordTypeAt(ScaleDegree::I, 0), ChordType::none);
    EXPECT_EQ(Mode::ionian.getChordTypeAt(ScaleDegree::I, -3), ChordType::none);
    // ChordType::none prints as "N".
    EXPECT_EQ(Mode::ionian.getChordTypeAt(ScaleDegree::I, 0).getShorthand(), "N");
    EXPECT_THROW_WHAT(Mode::ionian.getChordTypeAt(ScaleDegree::I, 5), InvalidArgumentException, kInvalid);
    // Team decision: absurd counts are refused before anything is built.
    EXPECT_THROW_WHAT(Mode::ionian.getChordTypeAt(ScaleDegree::I, 6), InvalidArgumentException, kInvalid);
    EXPECT_THROW_WHAT(Mode::ionian.getChordTypeAt(ScaleDegree::I, 2000000000), InvalidArgumentException, kInvalid);
}

// Golden tables: triads and tetrads at I..VII ("!" = InvalidArgumentException()).
TEST(MtMode, GoldenTriadsAndTetrads)
{
    // Each mode is checked both as a Mode and as its DiatonicScale twin; the cast gives the braced
    // list a single pointer type.
    for (const Mode* m : {&Mode::ionian, static_cast<const Mode*>(&DiatonicScale::major)})
    {
        EXPECT_EQ(chordShorthands(*m, 3), "maj min min maj maj min dim");
        EXPECT_EQ(chordShorthands(*m, 4), "maj7 min7 min7 maj7 7 min7 hdim7");
    }
    for (const Mode* m : {&Mode::aeolian, static_cast<const Mode*>(&DiatonicScale::aeolicMinor)})
    {
        EXPECT_EQ(chordShorthands(*m, 3), "min dim maj min min maj maj");
        EXPECT_EQ(chordShorthands(*m, 4), "min7 hdim7 maj7 min7 min7 maj7 7");
    }
    EXPECT_EQ(chordShorthands(DiatonicScale::harmonicMinor, 3), "min dim aug min maj maj dim");
    EXPECT_EQ(chordShorthands(DiatonicScale::harmonicMinor, 4), "! hdim7 ! min7 7 maj7 dim7");
    EXPECT_EQ(chordShorthands(DiatonicScale::melodicMinor, 3), "min min aug maj maj dim dim");
    EXPECT_EQ(chordShorthands(DiatonicScale::melodicMinor, 4), "! min7 ! 7 7 hdim7 hdim7");
    // The other modes are rotations of the ionian.
    EXPECT_EQ(chordShorthands(Mode::dorian, 4), "min7 min7 maj7 7 min7 hdim7 maj7");
    EXPECT_EQ(chordShorthands(Mode::phrygian, 4), "min7 maj7 7 min7 hdim7 maj7 min7");
    EXPECT_EQ(chordShorthands(Mode::lydian, 4), "maj7 7 min7 hdim7 maj7 min7 min7");
    EXPECT_EQ(chordShorthands(Mode::mixolydian, 4), "7 min7 hdim7 maj7 min7 min7 maj7");
    EXPECT_EQ(chordShorthands(Mode::locrian, 4), "hdim7 maj7 min7 min7 maj7 7 min7");
    // The locrian triads are ionian's triads read starting from VII.
    EXPECT_EQ(chordShorthands(Mode::locrian, 3), "dim maj min min maj maj min");
}

TEST(MtMode, IonianTensions)
{
    const Interval minorThirteenth = Interval::minorThirteenth;
    // Tensions are compared through names(), so both staff positions and semitones must match, and
    // so must their order.
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::I)), names({Interval::majorNinth, Interval::majorThirteenth}));
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::II)),
              names({Interval::majorNinth, Interval::perfectEleventh, Interval::majorThirteenth}));
    // On III the expected list holds only the eleventh, with no ninth or thirteenth.
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::III)), names({Interval::perfectEleventh}));
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::IV)),
              names({Interval::majorNinth, Interval::augmentedEleventh, Interval::majorThirteenth}));
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::V)), names({Interval::majorNinth, Interval::majorThirteenth}));
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::VI)), names({Interval::majorNinth, Interval::perfectEleventh}));
    // Entries follow the order 9, 11, 13 of aiTensionNumbers, leaving out the numbers that have no
    // tension.
    EXPECT_EQ(names(Mode::ionian.getTensions(ScaleDegree::VII)), names({Interval::perfectEleventh, minorThirteenth}));
    // Exact equality (number and semitones), not just the printed form.
    const std::vector<Interval> iv = Mode::ionian.getTensions(ScaleDegree::IV);
    ASSERT_EQ(iv.size(), 3u);
    // The middle entry must be exactly the augmented eleventh: 11 staff positions and 18
    // semitones.
    EXPECT_EQ(iv[1], Interval::augmentedEleventh);
}

TEST(MtDiatonicScale, IsMajorAndRegistry)
{
    // Of the four predefined diatonic scales, only the major one reports isMajor.
    EXPECT_TRUE(DiatonicScale::major.isMajor());
    EXPECT_FALSE(DiatonicScale::aeolicMinor.isMajor());
    EXPECT_FALSE(DiatonicScale::harmonicMinor.isMajor());
    EXPECT_FALSE(DiatonicScale::melodicMinor.isMajor());
    // The registry holds the four diatonic scales in a fixed order: major, aeolic minor, harmonic
    // minor, melodic minor.
    EXPECT_EQ(AllDiatonicScales::getNumInstances(), 4);
    EXPECT_EQ(AllDiatonicScales::getInstance(0), &DiatonicScale::major);
    EXPECT_EQ(AllDiatonicScales::getInstance(1), &DiatonicScale::aeolicMinor);
    EXPECT_EQ(AllDiatonicScales::getInstance(2), &DiatonicScale::harmonicMinor);
    EXPECT_EQ(AllDiatonicScales::getInstance(3), &DiatonicScale::melodicMinor);
    // Team decision: the index is checked.
    EXPECT_THROW_WHAT(AllDiatonicScales::getInstance(4), OutOfRangeException, kIndex);
    EXPECT_THROW_WHAT(AllDiatonicScales::getInstance(-1), OutOfRangeException, kIndex);
    // initAllInstances returns the same four addresses in the same order.
    const auto all = AllDiatonicScales::initAllInstances();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], &DiatonicScale::harmonicMinor);
    EXPECT_EQ(AllDiatonicScales::list(AllDiatonicScales::selectAll).size(), 4u);
    // selectMajorMinor keeps all four predefined scales.
    EXPECT_EQ(AllDiatonicScales::list(AllDiatonicScales::selectMajorMinor).size(), 4u);
    // list keeps the registry order when it filters.
    const auto mm = AllDiatonicScales::list(AllDiatonicScales::selectMajorAndAeolicMinor);
    ASSERT_EQ(mm.size(), 2u);
    EXPECT_EQ(mm[0], &DiatonicScale::major);
    EXPECT_EQ(mm[1], &DiatonicScale::aeolicMinor);
    // The predicates take any DiatonicScale. A new object under another name but with ionian's
    // numerals passes, so the predicates match on numerals, not on address or shorthand.
    EXPECT_TRUE(AllDiatonicScales::selectMajorAndAeolicMinor(DiatonicScale("ionian copy", Mode::ionian.getNumerals())));
    EXPECT_FALSE(AllDiatonicScales::selectMajorMinor(DiatonicScale("dorian copy", Mode::dorian.getNumerals())));
    // list also accepts a lambda of its own as the filter.
    const auto majors = AllDiatonicScales::list([](const DiatonicScale& s) { return s.isMajor(); });
    ASSERT_EQ(majors.size(), 1u);
    EXPECT_EQ(majors[0], &DiatonicScale::major);
}
