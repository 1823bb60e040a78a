// Chord types, the chord-type registry and chords.
#include "MusicTheory/Chord.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using TestSupport::kNoneOp;
using TestSupport::spelledPitchClasses;

namespace
{
// Each message follows the "Argument 'n' was invalid. m" pattern that ExceptionsTest checks, with
// 'intervals' as the argument name, so EXPECT_THROW_WHAT must match the what() text character for
// character.
const char* const kSize = "Argument 'intervals' was invalid. intervals.size() < 2";
const char* const kDuplicate = "Argument 'intervals' was invalid. 'intervals' contains multiple instances of the same interval";
const char* const kBelowUnison = "Argument 'intervals' was invalid. 'intervals' contains one or more intervals smaller than Interval::unison";
const char* const kSorted = "Argument 'intervals' was invalid. 'intervals' should be sorted in ascending order";

// Joins the shorthands with single spaces in the order the list holds them, so an empty list gives
// an empty string and the order of a list() result is part of every comparison; each pointer is
// dereferenced unchecked, so entries must not be null.
std::string shorthands(const std::vector<const ChordType*>& types)
{
    std::string s;
    for (const ChordType* t : types)
        s += (s.empty() ? "" : " ") + t->getShorthand();
    return s;
}
} // namespace

// Pins the registry: index i must be the very object rows[i] names, with this shorthand and these
// intervals in this order; adding or reordering a predefined type means changing this table, the
// count of 18 and the list() expectations below, which all follow registry order.
TEST(MtChordType, PredefinedTableInRegistryOrder)
{
    using I = Interval;
    // One expected registry entry: the object's address, its shorthand and its ordered interval
    // list; none has an empty list.
    struct Row
    {
        const ChordType* type;
        const char* shorthand;
        std::vector<Interval> intervals;
    };
    const Row rows[] = {
        {&ChordType::none, "N", {}},
        {&ChordType::fifth, "5", {I::unison, I::perfectFifth}},
        {&ChordType::major, "maj", {I::unison, I::majorThird, I::perfectFifth}},
        {&ChordType::minor, "min", {I::unison, I::minorThird, I::perfectFifth}},
        {&ChordType::diminished, "dim", {I::unison, I::minorThird, I::diminishedFifth}},
        {&ChordType::augmented, "aug", {I::unison, I::majorThird, I::augmentedFifth}},
        {&ChordType::sus2, "sus2", {I::unison, I::majorSecond, I::perfectFifth}},
        {&ChordType::sus4, "sus4", {I::unison, I::perfectFourth, I::perfectFifth}},
        {&ChordType::majorSeventh, "maj7", {I::unison, I::majorThird, I::perfectFifth, I::majorSeventh}},
        {&ChordType::minorSeventh, "min7", {I::unison, I::minorThird, I::perfectFifth, I::minorSeventh}},
        {&ChordType::seventh, "7", {I::unison, I::majorThird, I::perfectFifth, I::minorSeventh}},
        {&ChordType::diminishedSeventh, "dim7", {I::unison, I::minorThird, I::diminishedFifth, I::diminishedSeventh}},
        {&ChordType::halfDiminishedSeventh, "hdim7", {I::unison, I::minorThird, I::diminishedFifth, I::minorSeventh}},
        {&ChordType::majorSixth, "maj6", {I::unison, I::majorThird, I::perfectFifth, I::majorSixth}},
        {&ChordType::minorSixth, "min6", {I::unison, I::minorThird, I::perfectFifth, I::majorSixth}},
        {&ChordType::ninth, "9", {I::unison, I::majorThird, I::perfectFifth, I::minorSeventh, I::majorNinth}},
        {&ChordType::majorNinth, "maj9", {I::unison, I::majorThird, I::perfectFifth, I::majorSeventh, I::majorNinth}},
        {&ChordType::minorNinth, "min9", {I::unison, I::minorThird, I::perfectFifth, I::minorSeventh, I::majorNinth}},
    };
    // ASSERT stops the test when the count differs, so the fixed-bound loop below never compares
    // against a registry of another size.
    ASSERT_EQ(AllChordTypes::getNumChordTypes(), 18);
    for (int i = 0; i < 18; ++i)
    {
        const Row& r = rows[i];
        // A pointer comparison: the registry hands out the addresses of the static ChordType
        // objects, not copies.
        EXPECT_EQ(AllChordTypes::getChordType(i), r.type) << i;
        EXPECT_EQ(r.type->getShorthand(), r.shorthand);
        // Size is asserted first so the element loop can index getIntervals() up to
        // r.intervals.size() without reading past its end.
        ASSERT_EQ(r.type->getIntervals().size(), r.intervals.size()) << r.shorthand;
        for (size_t k = 0; k < r.intervals.size(); ++k) // element by element, in order
            EXPECT_EQ(r.type->getIntervals()[k], r.intervals[k]) << r.shorthand << " " << k;
        EXPECT_EQ(r.type->getNumIntervals(), static_cast<int>(r.intervals.size()));
    }
    // Indices outside 0 to 17 on either side give nullptr rather than throwing.
    EXPECT_EQ(AllChordTypes::getChordType(18), nullptr);
    EXPECT_EQ(AllChordTypes::getChordType(-1), nullptr);
    // initAllInstances returns the same 18 pointers in registry order; the loop checks each slot
    // against getChordType.
    const auto all = AllChordTypes::initAllInstances();
    ASSERT_EQ(all.size(), 18u);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(all[static_cast<size_t>(i)], AllChordTypes::getChordType(i));
}

// getInterval takes a 0-based index into the ordered intervals, so index 3 of the seventh chord
// {unison, M3, P5, m7} is the minor seventh.
TEST(MtChordType, Accessors)
{
    EXPECT_EQ(ChordType::seventh.getInterval(3), Interval::minorSeventh);
    EXPECT_TRUE(ChordType::seventh.containsInterval(Interval::minorSeventh));
    EXPECT_FALSE(ChordType::seventh.containsInterval(Interval::majorSeventh));
    // Interval(sixth, 10) has the minor seventh's ten semitones but a sixth's number;
    // containsInterval compares whole intervals, so the spelling mismatch makes it absent.
    EXPECT_FALSE(ChordType::seventh.containsInterval(Interval(Interval::Number::sixth, 10)));
    EXPECT_TRUE(ChordType::seventh.containsIntervalNumber(Interval::Number::seventh));
    EXPECT_FALSE(ChordType::seventh.containsIntervalNumber(Interval::Number::sixth));
    // Team decision: getInterval checks its index.
    EXPECT_THROW_WHAT(ChordType::seventh.getInterval(4), OutOfRangeException, "Argument 'iIndex' was out of range. ");
    // Negative indices fail with the same message; its detail part is empty, which leaves the
    // trailing space after the period.
    EXPECT_THROW_WHAT(ChordType::seventh.getInterval(-1), OutOfRangeException, "Argument 'iIndex' was out of range. ");
    // none has no intervals, so even index 0 is out of range.
    EXPECT_THROW_WHAT(ChordType::none.getInterval(0), OutOfRangeException, "Argument 'iIndex' was out of range. ");
}

TEST(MtChordType, Equality)
{
    // Equality ignores the shorthand: "power" and "5" compare equal because their interval lists
    // match.
    EXPECT_EQ(ChordType("power", {Interval::unison, Interval::perfectFifth}), ChordType::fifth);
    // The one-argument constructor builds a type with no intervals and, unlike ChordType("x", {})
    // below, does not throw kSize, so it equals none.
    EXPECT_EQ(ChordType("other"), ChordType::none);
    EXPECT_NE(ChordType::major, ChordType::minor);
    EXPECT_NE(ChordType::major, ChordType::majorSeventh);
    EXPECT_NE(ChordType::seventh, ChordType::minorSeventh);
    EXPECT_EQ(ChordType::major, ChordType::major);
}

// Validation order of chord types.
TEST(MtChordType, ValidationOrder)
{
    using I = Interval;
    // Size is checked before anything else: empty and one-interval lists both report kSize.
    EXPECT_THROW_WHAT(ChordType("x", {}), InvalidArgumentException, kSize);
    EXPECT_THROW_WHAT(ChordType("x", {I::unison}), InvalidArgumentException, kSize);
    EXPECT_THROW_WHAT(ChordType("x", {I::unison, I::unison}), InvalidArgumentException, kDuplicate);
    // The first element lies below unison and fails on that before any ordering is looked at.
    EXPECT_THROW_WHAT(ChordType("x", {-I::majorThird, I::unison}), InvalidArgumentException, kBelowUnison);
    // Every interval is distinct and not below unison, so only the descending order fails; the
    // ascending check goes by Interval ordering, which compares semitones only, so two intervals
    // with equal semitones also fail it.
    EXPECT_THROW_WHAT(ChordType("x", {I::perfectFifth, I::unison}), InvalidArgumentException, kSorted);
    // Same semitones, different numbers: not duplicates, so the sorting message.
    EXPECT_THROW_WHAT(ChordType("x", {I::unison, I::augmentedFourth, I::diminishedFifth}), InvalidArgumentException, kSorted);
    // Per interval in list order: the first failing interval decides, whatever fails later...
    EXPECT_THROW_WHAT(ChordType("x", {I::unison, I::majorThird, I::perfectFifth, I::unison}), InvalidArgumentException, kDuplicate);
    // The unison at index 1 is smaller than the major third before it and fails the sorting check
    // before the repeated fifth at the end is reached.
    EXPECT_THROW_WHAT(ChordType("x", {I::majorThird, I::unison, I::perfectFifth, I::perfectFifth}), InvalidArgumentException, kSorted);
    // ...and the duplicate check of an element comes before its own below-unison check.
    EXPECT_THROW_WHAT(ChordType("x", {-I::minorSecond, -I::minorSecond}), InvalidArgumentException, kDuplicate);
    // The minor second below unison is also out of order, yet the below-unison message wins, so
    // for one element that check comes before the sorting check.
    EXPECT_THROW_WHAT(ChordType("x", {I::unison, -I::minorSecond}), InvalidArgumentException, kBelowUnison);
    // Intervals past the octave are accepted; only size, distinctness, a lower bound of unison and
    // ascending order are checked.
    EXPECT_NO_THROW(ChordType("x", {I::unison, I::majorNinth}));
}

// The numeric arguments are flag masks passed as plain integers; in every case shown the result
// keeps registry order whatever the mask, a mask of 0 selects nothing, and the returned pointers
// are the registry's own, so callers can compare them by address.
TEST(MtAllChordTypes, ListByFlagsUsedByTheChordLibrary)
{
    EXPECT_EQ(shorthands(AllChordTypes::list(1)), "maj min");
    EXPECT_EQ(shorthands(AllChordTypes::list(12)), "maj min dim aug sus2 sus4");
    EXPECT_EQ(shorthands(AllChordTypes::list(44)), "maj min dim aug sus2 sus4 maj7 min7 7 dim7 hdim7");
    EXPECT_EQ(shorthands(AllChordTypes::list(60)), "maj min dim aug sus2 sus4 maj7 min7 7 dim7 hdim7 maj6 min6");
    EXPECT_EQ(shorthands(AllChordTypes::list(108)), "maj min dim aug sus2 sus4 maj7 min7 7 dim7 hdim7 9 maj9 min9");
    // none ("N") is missing even from this widest list; only the predicate overload with isAny
    // returns it.
    EXPECT_EQ(shorthands(AllChordTypes::list(127)), "5 maj min dim aug sus2 sus4 maj7 min7 7 dim7 hdim7 maj6 min6 9 maj9 min9");
    EXPECT_EQ(shorthands(AllChordTypes::list(0)), "");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::dyad)), "5");
    // Named flags combined with | give the union of their groups, still in registry order.
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::triad | AllChordTypes::suspended)), "maj min dim aug sus2 sus4");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::sixth)), "maj6 min6");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::ninth)), "9 maj9 min9");
    // The pointers are the registry's.
    EXPECT_EQ(AllChordTypes::list(1)[0], &ChordType::major);
}

TEST(MtAllChordTypes, ListByPredicate)
{
    // isAny keeps none and fifth at the front, as the first four characters "N 5 " show, and
    // selects all 18 types.
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::isAny)).substr(0, 4), "N 5 ");
    EXPECT_EQ(AllChordTypes::list(AllChordTypes::isAny).size(), 18u);
    // Suspended, sixth and ninth types are left out; sevenths follow the triads because that is
    // their registry order.
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::isTriadOrSeventh)), "maj min dim aug maj7 min7 7 dim7 hdim7");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::isTriadSixthOrSeventh)), "maj min dim aug maj7 min7 7 dim7 hdim7 maj6 min6");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::isTriadsSeventhOrNinth)), "maj min dim aug maj7 min7 7 dim7 hdim7 9 maj9 min9");
    EXPECT_EQ(shorthands(AllChordTypes::list(AllChordTypes::isDyadTriadSixthAndSevenths)),
              "5 maj min dim aug maj7 min7 7 dim7 hdim7 maj6 min6");
    // Any callable taking const ChordType& works; five intervals picks exactly the three ninth
    // chords.
    EXPECT_EQ(shorthands(AllChordTypes::list([](const ChordType& t) { return t.getNumIntervals() == 5; })), "9 maj9 min9");
}

TEST(MtAllChordTypes, GroupTests)
{
    // A type built on the spot with shorthand "M" still counts as major or minor, so the group
    // tests look at intervals, not at object identity.
    EXPECT_TRUE(AllChordTypes::isMajorMinor(ChordType("M", {Interval::unison, Interval::majorThird, Interval::perfectFifth})));
    EXPECT_FALSE(AllChordTypes::isMajorMinor(ChordType::diminished));
    EXPECT_TRUE(AllChordTypes::isDyad(ChordType::fifth));
    EXPECT_TRUE(AllChordTypes::isTriad(ChordType::augmented));
    // sus2 has three intervals but is not a triad: the triad group leaves out suspended chords.
    EXPECT_FALSE(AllChordTypes::isTriad(ChordType::sus2));
    EXPECT_TRUE(AllChordTypes::isSuspended(ChordType::sus4));
    EXPECT_FALSE(AllChordTypes::isSuspended(ChordType::major));
    EXPECT_TRUE(AllChordTypes::isSixth(ChordType::minorSixth));
    EXPECT_TRUE(AllChordTypes::isSeventh(ChordType::diminishedSeventh));
    EXPECT_FALSE(AllChordTypes::isSeventh(ChordType::minorSixth));
    EXPECT_TRUE(AllChordTypes::isNinth(ChordType::minorNinth));
    // A four-note "add9" chord counts as a ninth.
    EXPECT_TRUE(AllChordTypes::isNinth(ChordType("add9", {Interval::unison, Interval::majorThird, Interval::perfectFifth, Interval::majorNinth})));
    EXPECT_FALSE(AllChordTypes::isNinth(ChordType::seventh));
    // none has no intervals and belongs to neither the dyad nor the triad group.
    for (const ChordType* t : {&ChordType::none})
    {
        EXPECT_FALSE(AllChordTypes::isDyad(*t));
        EXPECT_FALSE(AllChordTypes::isTriad(*t));
    }
}

TEST(MtAllChordTypes, FindChordType)
{
    using I = Interval;
    // Input order does not matter: fifth and unison given in reverse still match the fifth chord.
    EXPECT_EQ(AllChordTypes::findChordType({I::perfectFifth, I::unison}), &ChordType::fifth);
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::minorThird, I::perfectFifth, I::minorSeventh}), &ChordType::minorSeventh);
    // A minor triad with a major seventh is not registered, so the result is nullptr, not none.
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::minorThird, I::perfectFifth, I::majorSeventh}), nullptr);
    // An empty list matches none, whose interval list is empty.
    EXPECT_EQ(AllChordTypes::findChordType({}), &ChordType::none);
    EXPECT_EQ(AllChordTypes::findChordType({I::majorNinth, I::perfectFifth, I::unison, I::minorSeventh, I::majorThird}), &ChordType::ninth);
    // diminishedFourth has the major third's four semitones, but matching compares spelled
    // intervals, so no major triad is found.
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::diminishedFourth, I::perfectFifth}), nullptr); // spelling counts
    // Team decision: a list with a repeated interval matches nothing.
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::unison, I::perfectFifth}), nullptr);
    // With its repeat removed, the list above would be {unison, P5}, the fifth chord's own list,
    // so the repeat alone stops that match; these two repeated lists also give nullptr.
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::majorThird, I::majorThird}), nullptr);
    EXPECT_EQ(AllChordTypes::findChordType({I::unison, I::unison}), nullptr);
}

TEST(MtChord, NamesAndAccessors)
{
    // A name is the root's name, a colon and the type's shorthand.
    EXPECT_EQ(Chord(PitchClass::C, ChordType::major).getName(), "C:maj");
    EXPECT_EQ(Chord(PitchClass::FSharp, ChordType::minorSeventh).getName(), "F#:min7");
    EXPECT_EQ(Chord(PitchClass::BFlat, ChordType::halfDiminishedSeventh).getName(), "Bb:hdim7");
    EXPECT_EQ(Chord(PitchClass::E, ChordType::fifth).getName(), "E:5");
    // A type with no intervals is named by its shorthand alone and the root is dropped, whether it
    // is none or G.
    EXPECT_EQ(Chord(PitchClass::none, ChordType::none).getName(), "N");
    EXPECT_EQ(Chord(PitchClass::G, ChordType::none).getName(), "N");
    // ChordType("X") equals none by interval comparison, yet the name reads "X", so the name takes
    // the type's own shorthand rather than checking equality with none.
    EXPECT_EQ(Chord(PitchClass::G, ChordType("X")).getName(), "X");
    // A none root with a real type is written "none:" plus the shorthand, without throwing, unlike
    // contains and getPitchClass below.
    EXPECT_EQ(Chord(PitchClass::none, ChordType::major).getName(), "none:maj");
    const Chord c(PitchClass::D, ChordType::seventh);
    EXPECT_EQ(c.getRoot(), PitchClass::D);
    EXPECT_EQ(c.getChordType(), ChordType::seventh);
    EXPECT_EQ(c.getChordType().getShorthand(), "7");
    // One pitch class per interval, the root first: D7 gives D, F#, A, C at indices 0 to 3.
    EXPECT_EQ(c.getNumPitchClasses(), 4);
    EXPECT_EQ(c.getPitchClass(0), PitchClass::D);
    EXPECT_EQ(c.getPitchClass(1), PitchClass::FSharp);
    EXPECT_EQ(c.getPitchClass(2), PitchClass::A);
    EXPECT_EQ(c.getPitchClass(3), PitchClass::C);
    // Chord names its index argument 'iAtIndex', and both ends of the range are checked.
    EXPECT_THROW_WHAT(c.getPitchClass(4), OutOfRangeException, "Argument 'iAtIndex' was out of range. ");
    EXPECT_THROW_WHAT(c.getPitchClass(-1), OutOfRangeException, "Argument 'iAtIndex' was out of range. ");
    // Spelling follows the interval number: a diminished fifth above F lands on the letter C, six
    // semitones up, so it is C-flat, not B.
    EXPECT_EQ(Chord(PitchClass::F, ChordType::diminished).getPitchClass(2), PitchClass::CFlat);
}

TEST(MtChord, ContainsAndComparisons)
{
    const Chord dMajor(PitchClass::D, ChordType::major);
    EXPECT_TRUE(dMajor.contains(PitchClass::FSharp));
    // contains compares spelled pitch classes, so G-flat is not in D major although it sounds like
    // F#.
    EXPECT_FALSE(dMajor.contains(PitchClass::GFlat)); // exact spelling
    // The none type has no pitch classes to search, so even with a none root the result is false
    // without throwing.
    EXPECT_FALSE(Chord(PitchClass::none, ChordType::none).contains(PitchClass::none));
    // A none root with a type that has intervals makes contains and getPitchClass throw kNoneOp.
    EXPECT_THROW_WHAT(Chord(PitchClass::none, ChordType::major).contains(PitchClass::C), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(Chord(PitchClass::none, ChordType::major).getPitchClass(0), InvalidOperationException, kNoneOp);
    // Chord equality compares root and chord type, and the type comparison ignores the shorthand
    // "M".
    EXPECT_EQ(dMajor, Chord(PitchClass::D, ChordType("M", {Interval::unison, Interval::majorThird, Interval::perfectFifth})));
    EXPECT_NE(dMajor, Chord(PitchClass::D, ChordType::minor));
    // Roots compare by spelling, so C# major and Db major differ; isEnharmonicEquivalentOf
    // compares them by sound and still needs matching chord types.
    EXPECT_NE(Chord(PitchClass::CSharp, ChordType::major), Chord(PitchClass::DFlat, ChordType::major));
    EXPECT_TRUE(Chord(PitchClass::CSharp, ChordType::major).isEnharmonicEquivalentOf(Chord(PitchClass::DFlat, ChordType::major)));
    EXPECT_FALSE(Chord(PitchClass::CSharp, ChordType::major).isEnharmonicEquivalentOf(Chord(PitchClass::DFlat, ChordType::minor)));
}

namespace
{
/** A derived chord, as the chord library builds its dictionary chords. */
struct DerivedChord : Chord
{
    // Builds an A minor chord and keeps a counter that the destructor increments, so a test can
    // see whether the derived destructor ran.
    DerivedChord(int* pDestroyed) : Chord(PitchClass::A, ChordType::minor), m_pDestroyed(pDestroyed) {}
    // override on a destructor compiles only if Chord's destructor is virtual, so this class also
    // requires that of Chord.
    ~DerivedChord() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};
} // namespace

TEST(MtChord, PolymorphicDestruction)
{
    int destroyed = 0;
    Chord* p = new DerivedChord(&destroyed);
    EXPECT_EQ(p->getName(), "A:min");
    // Deleting through a Chord* must reach ~DerivedChord; the counter going from 0 to 1 shows it
    // ran exactly once.
    delete p;
    EXPECT_EQ(destroyed, 1);
}
