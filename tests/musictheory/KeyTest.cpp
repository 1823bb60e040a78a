// Key types and keys.
#include <sstream>

#include "MusicTheory/Key.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using TestSupport::kNoneOp;
using TestSupport::spelledPitchClasses;

namespace
{


std::string tetradNames(const Key& key)
{
    std::string s;
    for (int d = 1; d <= 7; ++d)
        s += (s.empty() ? "" : " ") + key.getTetradAt(ScaleDegree(d)).getName();
    return s;
}

// Same as tetradNames, but for getTriadAt.
std::string triadNames(const Key& key)
{
    std::string s;
    for (int d = 1; d <= 7; ++d)
        s += (s.empty() ? "" : " ") + key.getTriadAt(ScaleDegree(d)).getName();
    return s;
}

/**
 * Golden tetrads of every spelled root in both key types. Written independently of the model (a
 * short script: letters stepped through the scale, each modifier = target chroma - letter chroma).
 */
const std::pair<const char*, const char*> kGoldenTetrads[] = {
    {"Cbb:maj", "Cbb:maj7 Dbb:min7 Ebb:min7 Fbb:maj7 Gbb:7 Abb:min7 Bbb:hdim7"},
    {"Cb:maj", "Cb:maj7 Db:min7 Eb:min7 Fb:maj7 Gb:7 Ab:min7 Bb:hdim7"},
    {"C:maj", "C:maj7 D:min7 E:min7 F:maj7 G:7 A:min7 B:hdim7"},
    {"C#:maj", "C#:maj7 D#:min7 E#:min7 F#:maj7 G#:7 A#:min7 B#:hdim7"},
    {"C##:maj", "C##:maj7 D##:min7 E##:min7 F##:maj7 G##:7 A##:min7 B##:hdim7"},
    {"Dbb:maj", "Dbb:maj7 Ebb:min7 Fb:min7 Gbb:maj7 Abb:7 Bbb:min7 Cb:hdim7"},
    {"Db:maj", "Db:maj7 Eb:min7 F:min7 Gb:maj7 Ab:7 Bb:min7 C:hdim7"},
    {"D:maj", "D:maj7 E:min7 F#:min7 G:maj7 A:7 B:min7 C#:hdim7"},
    {"D#:maj", "D#:maj7 E#:min7 F##:min7 G#:maj7 A#:7 B#:min7 C##:hdim7"},
    {"D##:maj", "D##:maj7 E##:min7 F###:min7 G##:maj7 A##:7 B##:min7 C###:hdim7"},
    {"Ebb:maj", "Ebb:maj7 Fb:min7 Gb:min7 Abb:maj7 Bbb:7 Cb:min7 Db:hdim7"},
    {"Eb:maj", "Eb:maj7 F:min7 G:min7 Ab:maj7 Bb:7 C:min7 D:hdim7"},
    {"E:maj", "E:maj7 F#:min7 G#:min7 A:maj7 B:7 C#:min7 D#:hdim7"},
    {"E#:maj", "E#:maj7 F##:min7 G##:min7 A#:maj7 B#:7 C##:min7 D##:hdim7"},
    {"E##:maj", "E##:maj7 F###:min7 G###:min7 A##:maj7 B##:7 C###:min7 D###:hdim7"},
    {"Fbb:maj", "Fbb:maj7 Gbb:min7 Abb:min7 Bbbb:maj7 Cbb:7 Dbb:min7 Ebb:hdim7"},
    {"Fb:maj", "Fb:maj7 Gb:min7 Ab:min7 Bbb:maj7 Cb:7 Db:min7 Eb:hdim7"},
    {"F:maj", "F:maj7 G:min7 A:min7 Bb:maj7 C:7 D:min7 E:hdim7"},
    {"F#:maj", "F#:maj7 G#:min7 A#:min7 B:maj7 C#:7 D#:min7 E#:hdim7"},
    {"F##:maj", "F##:maj7 G##:min7 A##:min7 B#:maj7 C##:7 D##:min7 E##:hdim7"},
    {"Gbb:maj", "Gbb:maj7 Abb:min7 Bbb:min7 Cbb:maj7 Dbb:7 Ebb:min7 Fb:hdim7"},
    {"Gb:maj", "Gb:maj7 Ab:min7 Bb:min7 Cb:maj7 Db:7 Eb:min7 F:hdim7"},
    {"G:maj", "G:maj7 A:min7 B:min7 C:maj7 D:7 E:min7 F#:hdim7"},
    {"G#:maj", "G#:maj7 A#:min7 B#:min7 C#:maj7 D#:7 E#:min7 F##:hdim7"},
    {"G##:maj", "G##:maj7 A##:min7 B##:min7 C##:maj7 D##:7 E##:min7 F###:hdim7"},
    {"Abb:maj", "Abb:maj7 Bbb:min7 Cb:min7 Dbb:maj7 Ebb:7 Fb:min7 Gb:hdim7"},
    {"Ab:maj", "Ab:maj7 Bb:min7 C:min7 Db:maj7 Eb:7 F:min7 G:hdim7"},
    {"A:maj", "A:maj7 B:min7 C#:min7 D:maj7 E:7 F#:min7 G#:hdim7"},
    {"A#:maj", "A#:maj7 B#:min7 C##:min7 D#:maj7 E#:7 F##:min7 G##:hdim7"},
    {"A##:maj", "A##:maj7 B##:min7 C###:min7 D##:maj7 E##:7 F###:min7 G###:hdim7"},
    {"Bbb:maj", "Bbb:maj7 Cb:min7 Db:min7 Ebb:maj7 Fb:7 Gb:min7 Ab:hdim7"},
    {"Bb:maj", "Bb:maj7 C:min7 D:min7 Eb:maj7 F:7 G:min7 A:hdim7"},
    {"B:maj", "B:maj7 C#:min7 D#:min7 E:maj7 F#:7 G#:min7 A#:hdim7"},
    {"B#:maj", "B#:maj7 C##:min7 D##:min7 E#:maj7 F##:7 G##:min7 A##:hdim7"},
    {"B##:maj", "B##:maj7 C###:min7 D###:min7 E##:maj7 F###:7 G###:min7 A###:hdim7"},
    {"Cbb:min", "Cbb:min7 Dbb:hdim7 Ebbb:maj7 Fbb:min7 Gbb:min7 Abbb:maj7 Bbbb:7"},
    {"Cb:min", "Cb:min7 Db:hdim7 Ebb:maj7 Fb:min7 Gb:min7 Abb:maj7 Bbb:7"},
    {"C:min", "C:min7 D:hdim7 Eb:maj7 F:min7 G:min7 Ab:maj7 Bb:7"},
    {"C#:min", "C#:min7 D#:hdim7 E:maj7 F#:min7 G#:min7 A:maj7 B:7"},
    {"C##:min", "C##:min7 D##:hdim7 E#:maj7 F##:min7 G##:min7 A#:maj7 B#:7"},
    {"Dbb:min", "Dbb:min7 Ebb:hdim7 Fbb:maj7 Gbb:min7 Abb:min7 Bbbb:maj7 Cbb:7"},
    {"Db:min", "Db:min7 Eb:hdim7 Fb:maj7 Gb:min7 Ab:min7 Bbb:maj7 Cb:7"},
    {"D:min", "D:min7 E:hdim7 F:maj7 G:min7 A:min7 Bb:maj7 C:7"},
    {"D#:min", "D#:min7 E#:hdim7 F#:maj7 G#:min7 A#:min7 B:maj7 C#:7"},
    {"D##:min", "D##:min7 E##:hdim7 F##:maj7 G##:min7 A##:min7 B#:maj7 C##:7"},
    {"Ebb:min", "Ebb:min7 Fb:hdim7 Gbb:maj7 Abb:min7 Bbb:min7 Cbb:maj7 Dbb:7"},
    {"Eb:min", "Eb:min7 F:hdim7 Gb:maj7 Ab:min7 Bb:min7 Cb:maj7 Db:7"},
    {"E:min", "E:min7 F#:hdim7 G:maj7 A:min7 B:min7 C:maj7 D:7"},
    {"E#:min", "E#:min7 F##:hdim7 G#:maj7 A#:min7 B#:min7 C#:maj7 D#:7"},
    {"E##:min", "E##:min7 F###:hdim7 G##:maj7 A##:min7 B##:min7 C##:maj7 D##:7"},
    {"Fbb:min", "Fbb:min7 Gbb:hdim7 Abbb:maj7 Bbbb:min7 Cbb:min7 Dbbb:maj7 Ebbb:7"},
    {"Fb:min", "Fb:min7 Gb:hdim7 Abb:maj7 Bbb:min7 Cb:min7 Dbb:maj7 Ebb:7"},
    {"F:min", "F:min7 G:hdim7 Ab:maj7 Bb:min7 C:min7 Db:maj7 Eb:7"},
    {"F#:min", "F#:min7 G#:hdim7 A:maj7 B:min7 C#:min7 D:maj7 E:7"},
    {"F##:min", "F##:min7 G##:hdim7 A#:maj7 B#:min7 C##:min7 D#:maj7 E#:7"},
    {"Gbb:min", "Gbb:min7 Abb:hdim7 Bbbb:maj7 Cbb:min7 Dbb:min7 Ebbb:maj7 Fbb:7"},
    {"Gb:min", "Gb:min7 Ab:hdim7 Bbb:maj7 Cb:min7 Db:min7 Ebb:maj7 Fb:7"},
    {"G:min", "G:min7 A:hdim7 Bb:maj7 C:min7 D:min7 Eb:maj7 F:7"},
    {"G#:min", "G#:min7 A#:hdim7 B:maj7 C#:min7 D#:min7 E:maj7 F#:7"},
    {"G##:min", "G##:min7 A##:hdim7 B#:maj7 C##:min7 D##:min7 E#:maj7 F##:7"},
    {"Abb:min", "Abb:min7 Bbb:hdim7 Cbb:maj7 Dbb:min7 Ebb:min7 Fbb:maj7 Gbb:7"},
    {"Ab:min", "Ab:min7 Bb:hdim7 Cb:maj7 Db:min7 Eb:min7 Fb:maj7 Gb:7"},
    {"A:min", "A:min7 B:hdim7 C:maj7 D:min7 E:min7 F:maj7 G:7"},
    {"A#:min", "A#:min7 B#:hdim7 C#:maj7 D#:min7 E#:min7 F#:maj7 G#:7"},
    {"A##:min", "A##:min7 B##:hdim7 C##:maj7 D##:min7 E##:min7 F##:maj7 G##:7"},
    {"Bbb:min", "Bbb:min7 Cb:hdim7 Dbb:maj7 Ebb:min7 Fb:min7 Gbb:maj7 Abb:7"},
    {"Bb:min", "Bb:min7 C:hdim7 Db:maj7 Eb:min7 F:min7 Gb:maj7 Ab:7"},
    {"B:min", "B:min7 C#:hdim7 D:maj7 E:min7 F#:min7 G:maj7 A:7"},
    {"B#:min", "B#:min7 C##:hdim7 D#:maj7 E#:min7 F##:min7 G#:maj7 A#:7"},
    {"B##:min", "B##:min7 C###:hdim7 D##:maj7 E##:min7 F###:min7 G##:maj7 A##:7"},
};
} // namespace

TEST(MtKeyType, PredefinedAndEquality)
{
    // A key type pairs a shorthand with a diatonic scale; minor uses the aeolic minor scale, whose
    // own shorthand is also "min".
    EXPECT_EQ(KeyType::major.getShorthand(), "maj");
    EXPECT_EQ(KeyType::minor.getShorthand(), "min");
    // Casting both sides to const Scale& makes the comparison use Scale's equality.
    EXPECT_EQ(static_cast<const Scale&>(KeyType::major.getScale()), static_cast<const Scale&>(DiatonicScale::major));
    EXPECT_EQ(static_cast<const Scale&>(KeyType::minor.getScale()), static_cast<const Scale&>(DiatonicScale::aeolicMinor));
    EXPECT_EQ(KeyType::minor.getScale().getShorthand(), "min");
    EXPECT_NE(KeyType::major, KeyType::minor);
    // KeyType equality needs both shorthand and scale: the same shorthand with harmonic minor
    // differs, as does "major" with the major scale.
    EXPECT_EQ(KeyType("maj", DiatonicScale::major), KeyType::major);
    EXPECT_NE(KeyType("maj", DiatonicScale::harmonicMinor), KeyType::major);
    EXPECT_NE(KeyType("major", DiatonicScale::major), KeyType::major);
}

TEST(MtKey, NamesAndBasics)
{
    // Names are root, colon and key-type shorthand; a none root is written "none" without
    // throwing.
    EXPECT_EQ(Key(PitchClass::A, KeyType::minor).getName(), "A:min");
    EXPECT_EQ(Key(PitchClass::EFlat, KeyType::major).getName(), "Eb:maj");
    EXPECT_EQ(Key(PitchClass::none, KeyType::major).getName(), "none:maj");
    EXPECT_EQ(Key(PitchClass::none, KeyType::minor).getName(), "none:min");
    const Key c(PitchClass::C, KeyType::major);
    EXPECT_EQ(c.getRoot(), PitchClass::C);
    EXPECT_EQ(c.getKeyType(), KeyType::major);
    // Both key types have seven pitches.
    EXPECT_EQ(c.getNumPitches(), 7);
    EXPECT_EQ(Key(PitchClass::C, KeyType::minor).getNumPitches(), 7);
    EXPECT_EQ(c, Key(PitchClass::C, KeyType::major));
    EXPECT_NE(c, Key(PitchClass::C, KeyType::minor));
    // Keys compare the spelled root, so C# major and Db major differ; the next check shows that
    // the key type's scale counts as well.
    EXPECT_NE(Key(PitchClass::CSharp, KeyType::major), Key(PitchClass::DFlat, KeyType::major));
    // Same root, key types of equal shorthand but different scales: not equal.
    EXPECT_NE(Key(PitchClass::A, KeyType::minor), Key(PitchClass::A, KeyType("min", DiatonicScale::harmonicMinor)));
}

TEST(MtKey, PitchClassesDegreesNumerals)
{
    const Key c(PitchClass::C, KeyType::major);
    const Key eMajor(PitchClass::E, KeyType::major);
    const Key cMinor(PitchClass::C, KeyType::minor);
    // Degree pitches are spelled: VII of F# major is E#, not F.
    EXPECT_EQ(c.getPitchClassAt(ScaleDegree::IV), PitchClass::F);
    EXPECT_EQ(eMajor.getPitchClassAt(ScaleDegree::VII), PitchClass::DSharp);
    EXPECT_EQ(cMinor.getPitchClassAt(ScaleDegree::III), PitchClass::EFlat);
    EXPECT_EQ(Key(PitchClass::FSharp, KeyType::major).getPitchClassAt(ScaleDegree::VII), PitchClass::ESharp);
    // getScaleDegreeFor matches by letter only: F, F# and Fb are all IV in C major, and in E major
    // the letter C is VI although the scale has C#.
    EXPECT_EQ(c.getScaleDegreeFor(PitchClass::F), ScaleDegree::IV);
    EXPECT_EQ(c.getScaleDegreeFor(PitchClass::FSharp), ScaleDegree::IV);
    EXPECT_EQ(c.getScaleDegreeFor(PitchClass::FFlat), ScaleDegree::IV);
    EXPECT_EQ(c.getScaleDegreeFor(PitchClass::B), ScaleDegree::VII);
    EXPECT_EQ(eMajor.getScaleDegreeFor(PitchClass::C), ScaleDegree::VI);
    // getNumeral adds the alteration against the key's own note: F# is IV raised in C, Gb is V
    // lowered, and D in E major is VII lowered because the scale has D#.
    EXPECT_EQ(c.getNumeral(PitchClass::FSharp), Numeral::IVSharp);
    EXPECT_EQ(c.getNumeral(PitchClass::GFlat), Numeral::VFlat);
    EXPECT_EQ(c.getNumeral(PitchClass::G), Numeral::V);
    EXPECT_EQ(eMajor.getNumeral(PitchClass::D), Numeral::VIIFlat);
    EXPECT_EQ(c.getNumeral(PitchClass::CFlat), Numeral(ScaleDegree::I, 11));
    // Every degree's pitch class maps back to its degree and numeral.
    for (const PitchClass* root : spelledPitchClasses())
        for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        {
            // For every spelled root and both key types, each degree's pitch class maps back to
            // that degree and to the numeral the scale gives that degree.
            const Key key(*root, *type);
            for (int d = 1; d <= 7; ++d)
            {
                const PitchClass pc = key.getPitchClassAt(ScaleDegree(d));
                EXPECT_EQ(key.getScaleDegreeFor(pc), ScaleDegree(d)) << key.getName() << " " << d;
                EXPECT_EQ(key.getNumeral(pc), type->getScale().getNumeralAt(ScaleDegree(d))) << key.getName() << " " << d;
            }
        }
}

TEST(MtKey, TriadsAndTetradsExamples)
{
    EXPECT_EQ(Key(PitchClass::A, KeyType::minor).getTriadAt(ScaleDegree::III).getName(), "C:maj");
    EXPECT_EQ(Key(PitchClass::E, KeyType::major).getTriadAt(ScaleDegree::VII).getName(), "D#:dim");
    // Degree V of a major key gives the dominant seventh, shorthand "7".
    EXPECT_EQ(Key(PitchClass::C, KeyType::major).getTetradAt(ScaleDegree::V).getName(), "G:7");
    EXPECT_EQ(Key(PitchClass::A, KeyType::minor).getTetradAt(ScaleDegree::II).getName(), "B:hdim7");
    EXPECT_EQ(tetradNames(Key(PitchClass::C, KeyType::major)), "C:maj7 D:min7 E:min7 F:maj7 G:7 A:min7 B:hdim7");
    EXPECT_EQ(tetradNames(Key(PitchClass::A, KeyType::minor)), "A:min7 B:hdim7 C:maj7 D:min7 E:min7 F:maj7 G:7");
    EXPECT_EQ(triadNames(Key(PitchClass::C, KeyType::major)), "C:maj D:min E:min F:maj G:maj A:min B:dim");
    EXPECT_EQ(triadNames(Key(PitchClass::A, KeyType::minor)), "A:min B:dim C:maj D:min E:min F:maj G:maj");
    // getChord places the numeral against the key root: IV of D is G, a raised IV is G#, and a
    // lowered V is Ab, each with the chord type given.
    EXPECT_EQ(Key(PitchClass::D, KeyType::major).getChord(NumeralChord(Numeral::IV, ChordType::major)).getName(), "G:maj");
    EXPECT_EQ(Key(PitchClass::D, KeyType::major).getChord(NumeralChord(Numeral::IVSharp, ChordType::diminished)).getName(), "G#:dim");
    EXPECT_EQ(Key(PitchClass::D, KeyType::major).getChord(NumeralChord(Numeral::VFlat, ChordType::diminished)).getName(), "Ab:dim");
    // Harmonic-minor key types have no tetrad at I.
    EXPECT_THROW_WHAT(Key(PitchClass::A, KeyType("harm", DiatonicScale::harmonicMinor)).getTetradAt(ScaleDegree::I),
                      InvalidArgumentException, "One or more argument was invalid.");
}

TEST(MtKey, GoldenTetradsOfAll35RootsInBothKeyTypes)
{
    // One row per spelled root for each key type, 35 of each, majors first.
    ASSERT_EQ(sizeof(kGoldenTetrads) / sizeof(kGoldenTetrads[0]), 70u);
    size_t i = 0;
    // Key type is the outer loop and root the inner, so the table rows must follow the order
    // spelledPitchClasses yields, which the name check on each row enforces. Example from the
    // table: IV of Fbb major is Bbbb, since Fbb is 5 − 2 = 3 semitones above C, a perfect fourth
    // adds 5 to give 8, and the letter B sits at 11, three flats higher.
    for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        for (const PitchClass* root : spelledPitchClasses())
        {
            const Key key(*root, *type);
            EXPECT_EQ(key.getName(), kGoldenTetrads[i].first);
            EXPECT_EQ(tetradNames(key), kGoldenTetrads[i].second) << key.getName();
            ++i;
        }
}

TEST(MtKey, RelativeAndParallel)
{
    // The relative of a major key is the minor a minor third below (C to A, Eb to C); the relative
    // of a minor key is the major a minor third above (F# to A).
    EXPECT_EQ(Key(PitchClass::C, KeyType::major).getRelativeKey(), Key(PitchClass::A, KeyType::minor));
    EXPECT_EQ(Key(PitchClass::EFlat, KeyType::major).getRelativeKey(), Key(PitchClass::C, KeyType::minor));
    EXPECT_EQ(Key(PitchClass::A, KeyType::minor).getRelativeKey(), Key(PitchClass::C, KeyType::major));
    EXPECT_EQ(Key(PitchClass::FSharp, KeyType::minor).getRelativeKey(), Key(PitchClass::A, KeyType::major));
    // getParallelKey keeps the root and swaps the key type.
    EXPECT_EQ(Key(PitchClass::C, KeyType::minor).getParallelKey(), Key(PitchClass::C, KeyType::major));
    EXPECT_EQ(Key(PitchClass::C, KeyType::major).getParallelKey(), Key(PitchClass::C, KeyType::minor));
    // A key type other than KeyType::major counts as minor.
    EXPECT_EQ(Key(PitchClass::A, KeyType("harm", DiatonicScale::harmonicMinor)).getRelativeKey(), Key(PitchClass::C, KeyType::major));
    // For every root and both types, relative and parallel undo themselves when applied twice, the
    // relative has the other key type, and it holds the same seven spelled pitch classes.
    for (const PitchClass* root : spelledPitchClasses())
        for (const KeyType* type : {&KeyType::major, &KeyType::minor})
        {
            const Key key(*root, *type);
            EXPECT_EQ(key.getRelativeKey().getRelativeKey(), key) << key.getName();
            EXPECT_EQ(key.getParallelKey().getParallelKey(), key) << key.getName();
            EXPECT_NE(key.getRelativeKey().getKeyType(), key.getKeyType());
            // The relative key has the same pitch classes.
            const Key rel = key.getRelativeKey();
            for (int d = 1; d <= 7; ++d)
            {
                bool bFound = false;
                // Searches all seven degrees of the relative key, because its degrees start from
                // another root and come in a different order.
                for (int e = 1; e <= 7; ++e)
                    bFound = bFound || rel.getPitchClassAt(ScaleDegree(e)) == key.getPitchClassAt(ScaleDegree(d));
                EXPECT_TRUE(bFound) << key.getName() << " " << d;
            }
        }
}

TEST(MtKey, NoneRoot)
{
    // A none root makes every call that needs a pitch throw kNoneOp; getParallelKey and equality
    // only use the stored root and type, so they still work.
    const Key none(PitchClass::none, KeyType::major);
    EXPECT_THROW_WHAT(none.getPitchClassAt(ScaleDegree::I), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getTriadAt(ScaleDegree::I), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getTetradAt(ScaleDegree::I), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getChord(NumeralChord(Numeral::I, ChordType::major)), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getRelativeKey(), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getScaleDegreeFor(PitchClass::C), InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(none.getNumeral(PitchClass::C), InvalidOperationException, kNoneOp);
    // The parallel of a none-root key keeps the none root and swaps major for minor.
    EXPECT_EQ(none.getParallelKey(), Key(PitchClass::none, KeyType::minor));
    EXPECT_EQ(none.getParallelKey().getName(), "none:min");
    EXPECT_EQ(none, Key(PitchClass::none, KeyType::major));
}
