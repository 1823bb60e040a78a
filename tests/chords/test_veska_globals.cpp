/*
 * Tests the VeskaGlobals Chord and Key wrappers around the MusicTheory types. It checks the
 * integer codes (root -1..11, chord type 0..13, key type 0..1) against names and pitch lists, the
 * chord-name parser, and the std::invalid_argument whose text names the bad argument. It also
 * covers equality and copy semantics. Chords and keys built from MusicTheory values without an
 * integer code, such as flat roots or fifth and ninth chords, keep their names but throw when
 * asked for the missing code.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "MusicTheory/Chord.h"
#include "MusicTheory/Exceptions.h"
#include "MusicTheory/PitchClass.h"
#include "VeskaGlobals.h"
#include "MusicTheory/Key.h"
#include "VeskaGlobalsChordImpl.h"
#include "VeskaGlobalsKeyImpl.h"

using VeskaGlobals::Chord;
namespace MT = tervan::MusicTheory;

namespace
{
// Runs f and returns the what() text of a std::invalid_argument it throws, which here is the name
// of the bad argument. Any other exception type escapes to the test.
template <typename F>
std::string thrownText(F f)
{
    try
    {
        f();
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

// One row of the code table: root and type codes, the expected name, and the pitch classes, root
// first and then the other tones mod 12.
struct ChordCase
{
    int root;
    int type;
    const char* name;
    std::vector<int> pitches;
};

class ChordCodes : public ::testing::TestWithParam<ChordCase>
{
};
} // namespace

TEST_P(ChordCodes, NameAndPitches)
{
    const ChordCase& c = GetParam();
    const Chord chord(c.root, c.type);
    EXPECT_EQ(chord.GetName(), c.name);
    EXPECT_EQ(chord.GetPitches(), c.pitches);
    EXPECT_EQ(chord.GetRootPitch(), c.root);
    EXPECT_EQ(chord.GetChordType(), c.type);
}

// Types 1..13 are maj, min, sus2, sus4, dim, aug, maj7, min7, 7, dim7, hdim7, maj6 and min6, and
// (-1, 0) is the no-chord N. B:dim7 shows the wrap: 11 + 3 = 14 → 2.
INSTANTIATE_TEST_SUITE_P(Table, ChordCodes,
                         ::testing::Values(ChordCase{0, 13, "C:min6", {0, 3, 7, 9}}, ChordCase{11, 10, "B:dim7", {11, 2, 5, 8}},
                                           ChordCase{0, 8, "C:min7", {0, 3, 7, 10}}, ChordCase{7, 1, "G:maj", {7, 11, 2}},
                                           ChordCase{6, 8, "F#:min7", {6, 9, 1, 4}}, ChordCase{10, 11, "A#:hdim7", {10, 1, 4, 8}},
                                           ChordCase{2, 3, "D:sus2", {2, 4, 9}}, ChordCase{4, 4, "E:sus4", {4, 9, 11}},
                                           ChordCase{8, 5, "G#:dim", {8, 11, 2}}, ChordCase{9, 6, "A:aug", {9, 1, 5}},
                                           ChordCase{5, 7, "F:maj7", {5, 9, 0, 4}}, ChordCase{1, 9, "C#:7", {1, 5, 8, 11}},
                                           ChordCase{3, 12, "D#:maj6", {3, 7, 10, 0}}, ChordCase{9, 2, "A:min", {9, 0, 4}},
                                           ChordCase{-1, 0, "N", {}}));

// Every coded chord survives codes -> name -> parse -> codes.
TEST(VeskaGlobalsChord, EveryCodePairRoundTripsThroughItsName)
{
    for (int root = 0; root < 12; ++root)
    {
        // Roots 0..11 with types 1..13 cover all 156 coded chords that have a root; type 0, the
        // no-chord code, is tested separately.
        for (int type = 1; type < 14; ++type)
        {
            const Chord chord(root, type);
            // Parsing the name must give back an equal chord with the same codes, so names and
            // codes correspond one to one for these pairs.
            const Chord parsed(new Chord::Impl(Chord::Impl::parseNameString(chord.GetName())));
            EXPECT_EQ(parsed, chord) << chord.GetName();
            EXPECT_EQ(parsed.GetRootPitch(), root);
            EXPECT_EQ(parsed.GetChordType(), type);
            EXPECT_EQ(chord.GetPitches().front(), root);
        }
    }
}

TEST(VeskaGlobalsChord, InvalidCodesNameTheArgument)
{
    EXPECT_EQ(thrownText([] { Chord(12, 1); }), "pitchClass");
    EXPECT_EQ(thrownText([] { Chord(-2, 1); }), "pitchClass");
    EXPECT_EQ(thrownText([] { Chord(0, 14); }), "chordType");
    EXPECT_EQ(thrownText([] { Chord(0, -1); }), "chordType");
    EXPECT_EQ(thrownText([] { Chord(12, 14); }), "pitchClass");  // the pitch class is converted first
    EXPECT_EQ(thrownText([] { Chord(static_cast<Chord::Impl*>(nullptr)); }), "impl");
}

TEST(VeskaGlobalsChord, NoChordAndNoneRoot)
{
    EXPECT_EQ(Chord(), Chord(-1, 0));
    EXPECT_EQ(Chord().GetName(), "N");
    EXPECT_EQ(Chord().GetRootPitch(), -1);
    EXPECT_EQ(Chord().GetChordType(), 0);
    EXPECT_TRUE(Chord().GetPitches().empty());

    // Root -1 with a real chord type is allowed and named none:maj. It differs from N and has no
    // pitches to list, so GetPitches throws.
    const Chord noneMajor(-1, 1);
    EXPECT_EQ(noneMajor.GetName(), "none:maj");
    EXPECT_NE(noneMajor, Chord());
    EXPECT_THROW(noneMajor.GetPitches(), MT::InvalidOperationException);
}

struct ParseCase
{
    const char* name;
    const char* expected;  // the parsed chord's name, or the exception text
    bool accepted;
};

class ChordNameParsing : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ChordNameParsing, AcceptsOrNamesTheArgument)
{
    const ParseCase& c = GetParam();
    if (c.accepted)
        EXPECT_EQ(Chord::Impl::parseNameString(c.name).getName(), c.expected);
    else
        EXPECT_EQ(thrownText([&] { Chord::Impl::parseNameString(c.name); }), c.expected);
}

// Roots must be upper-case naturals or sharps, so Db, c and H fail with "name", as do an empty
// string and a spelled-out none. An empty root gives none:maj, and any root with N gives N. A
// missing, miscapitalised or doubled shorthand fails with "shorthand".
INSTANTIATE_TEST_SUITE_P(Table, ChordNameParsing,
                         ::testing::Values(ParseCase{"N", "N", true}, ParseCase{"G#:min7", "G#:min7", true},
                                           ParseCase{"A:maj9", "A:maj9", true}, ParseCase{":maj", "none:maj", true},
                                           ParseCase{"C:5", "C:5", true}, ParseCase{"B:hdim7", "B:hdim7", true},
                                           ParseCase{"C:N", "N", true}, ParseCase{"C", "name", false},
                                           ParseCase{"Db:maj", "name", false}, ParseCase{"c:maj", "name", false},
                                           ParseCase{"H:maj", "name", false}, ParseCase{"none:maj", "name", false},
                                           ParseCase{"C:", "shorthand", false}, ParseCase{"C:Maj", "shorthand", false},
                                           ParseCase{"C:maj:7", "shorthand", false}, ParseCase{"", "name", false}));

TEST(VeskaGlobalsChord, ModelValuesWithoutCodeAreRejected)
{
    // C:5 parses, but the fifth has no integer type code, so only GetChordType throws; the root
    // and pitches {0, 7} remain available.
    const Chord fifth(new Chord::Impl(Chord::Impl::parseNameString("C:5")));
    EXPECT_EQ(fifth.GetName(), "C:5");
    EXPECT_EQ(fifth.GetRootPitch(), 0);
    EXPECT_EQ(thrownText([&] { fifth.GetChordType(); }), "chordType");
    EXPECT_EQ(fifth.GetPitches(), (std::vector<int>{0, 7}));

    // A flat root prints as Db but maps to no integer root. Equality does not treat it as the same
    // chord as C#:maj.
    const Chord flat(new Chord::Impl(MT::Chord(MT::PitchClass::DFlat, MT::ChordType::major)));
    EXPECT_EQ(flat.GetName(), "Db:maj");
    EXPECT_EQ(thrownText([&] { flat.GetRootPitch(); }), "pitchClass");
    EXPECT_NE(flat, Chord(1, 1));  // enharmonic, not equal

    // Spellings with no sharp-or-natural code are refused by the conversion itself, as are chord
    // types without a code.
    for (const MT::PitchClass* p : {&MT::PitchClass::ESharp, &MT::PitchClass::CFlat, &MT::PitchClass::FDoubleSharp})
        EXPECT_EQ(thrownText([&] { Chord::Impl::getVeskaGlobalsPitchClass(*p); }), "pitchClass");
    for (const MT::ChordType* t : {&MT::ChordType::fifth, &MT::ChordType::ninth, &MT::ChordType::majorNinth, &MT::ChordType::minorNinth})
        EXPECT_EQ(thrownText([&] { Chord::Impl::getVeskaGlobalsChordType(*t); }), "chordType");
}

TEST(VeskaGlobalsChord, EqualityComparesIntervalSetsNotShorthands)
{
    // An alias type with the major intervals under another shorthand. Equality and GetChordType
    // follow the interval set, while GetName keeps the alias's shorthand.
    const MT::ChordType alias("M", MT::ChordType::major.getIntervals());
    const Chord aliased(new Chord::Impl(MT::Chord(MT::PitchClass::C, alias)));
    EXPECT_EQ(aliased, Chord(0, 1));
    EXPECT_EQ(aliased.GetChordType(), 1);
    EXPECT_EQ(aliased.GetName(), "C:M");
    EXPECT_TRUE(Chord(0, 1).getImpl() == MT::Chord(MT::PitchClass::C, MT::ChordType::major));
    EXPECT_NE(Chord(0, 1), Chord(0, 2));
    EXPECT_NE(Chord(0, 1), Chord(2, 1));
}

TEST(VeskaGlobalsChord, CopiesAreIndependent)
{
    Chord a(4, 2);
    Chord b(a);
    EXPECT_EQ(b.GetName(), "E:min");
    // Assigning a new value to the copy leaves the original untouched.
    b = Chord(7, 9);
    EXPECT_EQ(a.GetName(), "E:min");
    EXPECT_EQ(b.GetName(), "G:7");
    const Chord& self = b;
    // Self-assignment through a reference must keep the value intact.
    b = self;
    EXPECT_EQ(b.GetName(), "G:7");
}

using VeskaGlobals::Key;

TEST(VeskaGlobalsKey, NamesCodesAndErrors)
{
    // A default Key is none:maj with codes -1 and 0, unlike a default Chord, which is N.
    EXPECT_EQ(Key().GetName(), "none:maj");
    EXPECT_EQ(Key().GetRootPitch(), -1);
    EXPECT_EQ(Key().GetKeyType(), 0);
    EXPECT_EQ(Key(9, 1).GetName(), "A:min");
    EXPECT_EQ(Key(9, 1).GetKeyType(), 1);
    EXPECT_EQ(Key(6, 0).GetName(), "F#:maj");
    EXPECT_EQ(Key(6, 0).GetRootPitch(), 6);

    // Only type codes 0 (maj) and 1 (min) are accepted. With both codes bad, the pitch class is
    // the one reported, as for Chord.
    EXPECT_EQ(thrownText([] { Key(0, 2); }), "keyType");
    EXPECT_EQ(thrownText([] { Key(0, -1); }), "keyType");
    EXPECT_EQ(thrownText([] { Key(12, 0); }), "pitchClass");
    EXPECT_EQ(thrownText([] { Key(-2, 7); }), "pitchClass");

    // Eb keeps its flat name but has no integer root.
    const Key flat(new Key::Impl(MT::Key(MT::PitchClass::EFlat, MT::KeyType::major)));
    EXPECT_EQ(flat.GetName(), "Eb:maj");
    EXPECT_EQ(thrownText([&] { flat.GetRootPitch(); }), "pitchClass");
}

TEST(VeskaGlobalsKey, EqualityAndCopies)
{
    EXPECT_EQ(Key(), Key(-1, 0));
    EXPECT_NE(Key(9, 1), Key(9, 0));
    EXPECT_NE(Key(9, 1), Key(0, 1));
    // The wrapped key compares equal to the MusicTheory key built directly.
    EXPECT_TRUE(Key(9, 1).getImpl() == MT::Key(MT::PitchClass::A, MT::KeyType::minor));

    Key a(2, 1);
    Key b(a);
    b = Key(4, 0);
    EXPECT_EQ(a.GetName(), "D:min");
    EXPECT_EQ(b.GetName(), "E:maj");
    EXPECT_EQ(Key(a), a);
}
