/*
 * Checks the chord dictionary's states and templates. Built-in vocabularies are tested against
 * their state counts and against the layout 12 × type position + root, with "N" last. Custom entry
 * lists are tested for order, likelihoods and the no-chord index. Template bins are compared with
 * hand-worked examples and, for every binary chord, with values built from the chord's own tones.
 * Bad chroma types, null chord types, wrong vector sizes and out-of-range state indices must
 * throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "BinaryChordTemplateGenerator.h"
#include "ChordDictionary.h"
#include "MusicTheory/Chord.h"
#include "MusicTheory/PitchClass.h"
#include "Veska.h"
#include "VeskaGlobals.h"
#include "VeskaGlobalsChordImpl.h"

using VeskaUtils::ChordDictionary;
namespace MT = tervan::MusicTheory;

namespace
{
// Absolute tolerance for template bins, which are compared with six-digit constants.
constexpr float kTol = 1e-5f;

std::string stateName(const ChordDictionary& dictionary, int iState)
{
    return dictionary[iState].getName();
}

// Euclidean length, accumulated in double.
double norm(const Vector<float>& v)
{
    double d = 0.0;
    for (float x : v)
        d += static_cast<double>(x) * x;
    return std::sqrt(d);
}

void expectTemplate(const Vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), 12) << what;
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(actual[k], expected[static_cast<size_t>(k)], kTol) << what << " bin " << k;
}

// A dictionary type value and the number of states it must produce.
struct VocabularyCase
{
    int type;
    int states;
};

class BuiltInVocabulary : public ::testing::TestWithParam<VocabularyCase>
{
};
} // namespace

TEST_P(BuiltInVocabulary, StateCountAndLayout)
{
    const VocabularyCase& c = GetParam();
    ChordDictionary dictionary;
    dictionary.init(static_cast<ChordDictionary::DictionaryType>(c.type), ChordDictionary::kBinary);
    ASSERT_EQ(dictionary.getNumChords(), c.states);
    EXPECT_EQ(dictionary.getIndexOfEmptyChord(), c.states - 1);
    EXPECT_EQ(stateName(dictionary, c.states - 1), "N");

    // State 12 x (type position) + root: every chord type on C ... B in turn.
    const std::vector<const MT::ChordType*> types = ChordDictionary::getSelectedChordTypes(static_cast<ChordDictionary::DictionaryType>(c.type));
    // Ties the count to the chord-type list. For types 6 and -1 the list is empty and only "N"
    // remains: 0 × 12 + 1 = 1.
    ASSERT_EQ(static_cast<int>(types.size()) * 12 + 1, c.states);
    for (int s = 0; s < c.states - 1; ++s)
    {
        // Example: state 13 has root 13 % 12 = 1 and type 13 / 12 = 1, which KnownStates checks as
        // "C#:min".
        EXPECT_EQ(dictionary[s].getRoot().getChromaIndex(), s % 12) << s;
        // No root is spelled with a flat.
        EXPECT_EQ(dictionary[s].getRoot().getModifier() >= 0, true) << s;
        EXPECT_EQ(dictionary[s].getChordType().getShorthand(), types[static_cast<size_t>(s / 12)]->getShorthand()) << s;
        // Every built-in state carries likelihood 1.
        EXPECT_EQ(dictionary.getChord(s).getLikelihood(), 1.f);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BuiltInVocabulary,
                         ::testing::Values(VocabularyCase{0, 25}, VocabularyCase{1, 73}, VocabularyCase{2, 133}, VocabularyCase{3, 157},
                                           VocabularyCase{4, 169}, VocabularyCase{5, 205}, VocabularyCase{6, 1}, VocabularyCase{-1, 1}));

TEST(ChordDictionary, PublicVocabulariesMapOntoTheBuiltInOnes)
{
    const int expected[] = {25, 73, 133, 157};
    // The public enum values 0 to 3 are cast straight to dictionary types, so each must select the
    // matching built-in vocabulary.
    for (int v = tervan::Veska::kChordDictionaryMajorMinor; v <= tervan::Veska::kChordDictionarySixths; ++v)
    {
        ChordDictionary dictionary;
        dictionary.init(static_cast<ChordDictionary::DictionaryType>(v), ChordDictionary::kBinary);
        EXPECT_EQ(dictionary.getNumChords(), expected[v]);
    }
}

TEST(ChordDictionary, KnownStates)
{
    ChordDictionary small;
    small.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    EXPECT_EQ(stateName(small, 0), "C:maj");
    EXPECT_EQ(stateName(small, 11), "B:maj");
    EXPECT_EQ(stateName(small, 13), "C#:min");
    EXPECT_EQ(stateName(small, 24), "N");

    ChordDictionary full;
    full.init(ChordDictionary::kTriadsSuspendedSixthsSevenths, ChordDictionary::kBinary);
    // 132 = 12 × 11 is the first state of maj6, the twelfth type. 155 = 12 × 12 + 11 is min6 on B,
    // the last chord before "N".
    EXPECT_EQ(stateName(full, 132), "C:maj6");
    EXPECT_EQ(stateName(full, 156), "N");
    EXPECT_EQ(stateName(full, 72), "C:maj7");
    EXPECT_EQ(stateName(full, 155), "B:min6");

    std::vector<std::string> shorthands;
    for (const MT::ChordType* t : ChordDictionary::getSelectedChordTypes(ChordDictionary::kTriadsSuspendedSixthsSevenths))
        shorthands.push_back(t->getShorthand());
    EXPECT_EQ(shorthands, (std::vector<std::string>{"maj", "min", "dim", "aug", "sus2", "sus4", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6"}));

    EXPECT_TRUE(full.contains(MT::Chord(MT::PitchClass::FSharp, MT::ChordType::halfDiminishedSeventh)));
    EXPECT_FALSE(full.contains(MT::Chord(MT::PitchClass::GFlat, MT::ChordType::major)));  // flats are not states
    EXPECT_FALSE(small.contains(MT::Chord(MT::PitchClass::C, MT::ChordType::sus2)));
    EXPECT_FALSE(ChordDictionary().contains(MT::Chord(MT::PitchClass::C, MT::ChordType::major)));
}

TEST(ChordDictionary, TemplateExamples)
{
    ChordDictionary binary;
    binary.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    // a = 1/√3 for each of three tones. h = a / 2 is the bass weight of a non-root tone and also
    // each of the 12 bins of "N", since 12 × h² = 1.
    const float a = 0.57735f, h = 0.288675f;
    expectTemplate(binary.getChord(0).getTrebleTemplate(), {a, 0, 0, 0, a, 0, 0, a, 0, 0, 0, 0}, "C:maj treble");
    expectTemplate(binary.getChord(0).getBassTemplate(), {a, 0, 0, 0, h, 0, 0, h, 0, 0, 0, 0}, "C:maj bass");
    // State 21 = 12 × 1 + 9 is minor on A, with tones 9, 0 and 4; in the bass only the root bin 9
    // keeps a.
    expectTemplate(binary.getChord(21).getTrebleTemplate(), {a, 0, 0, 0, a, 0, 0, 0, 0, a, 0, 0}, "A:min treble");
    expectTemplate(binary.getChord(21).getBassTemplate(), {h, 0, 0, 0, h, 0, 0, 0, 0, a, 0, 0}, "A:min bass");
    expectTemplate(binary.getChord(24).getTrebleTemplate(), std::vector<float>(12, h), "N treble");
    expectTemplate(binary.getChord(24).getBassTemplate(), std::vector<float>(12, h), "N bass");

    ChordDictionary weighted;
    weighted.init(ChordDictionary::kTriadsSuspendedSevenths, ChordDictionary::kWeighted);
    const int iCSeventh = 12 * 8;  // maj, min, dim, aug, sus2, sus4, maj7, min7, then 7
    ASSERT_EQ(stateName(weighted, iCSeventh), "C:7");
    // In the weighted template the four tones of C:7 are not equal: bin 10 gets b = 1.5 × c, and
    // 3c² + b² ≈ 1.
    const float c = 0.436436f, b = 0.654654f;
    expectTemplate(weighted.getChord(iCSeventh).getTrebleTemplate(), {c, 0, 0, 0, c, 0, 0, c, 0, 0, b, 0}, "C:7 weighted treble");
}

// Oracle from the public chord tones: treble 1/sqrt(m) on each of the m tones, bass the same on
// the root and half of it on the other tones.
TEST(ChordDictionary, EveryBinaryTemplateMatchesItsChordTones)
{
    ChordDictionary dictionary;
    dictionary.init(ChordDictionary::kTriadsSuspendedSixthsSevenths, ChordDictionary::kBinary);
    // Every state before "N", which is last.
    for (int s = 0; s < dictionary.getIndexOfEmptyChord(); ++s)
    {
        // The tones come from the public chord wrapper, not from the templates under test. The
        // first tone is taken as the root.
        const VeskaGlobals::Chord chord(new VeskaGlobals::Chord::Impl(dictionary[s]));
        const std::vector<int> tones = chord.GetPitches();
        const float fUnit = 1.f / std::sqrt(static_cast<float>(tones.size()));
        std::vector<float> treble(12, 0.f), bass(12, 0.f);
        for (size_t i = 0; i < tones.size(); ++i)
        {
            treble[static_cast<size_t>(tones[i])] = fUnit;
            bass[static_cast<size_t>(tones[i])] = i == 0 ? fUnit : 0.5f * fUnit;
        }
        expectTemplate(dictionary.getChord(s).getTrebleTemplate(), treble, chord.GetName() + " treble");
        expectTemplate(dictionary.getChord(s).getBassTemplate(), bass, chord.GetName() + " bass");
        EXPECT_NEAR(norm(dictionary.getChord(s).getTrebleTemplate()), 1.0, 1e-6) << chord.GetName();
        if (tones.size() == 3)
        {
            // Bass length of a triad: a² + 2(a/2)² = 1/3 + 1/6 = 1/2, hence √0.5. Other chord
            // sizes are not checked here.
            EXPECT_NEAR(norm(dictionary.getChord(s).getBassTemplate()), std::sqrt(1.5 / 3.0), 1e-6) << chord.GetName();
        }
    }
}

TEST(ChordDictionary, CustomEntries)
{
    ChordDictionary dictionary;
    // Two entries kept in the given order: G minor with likelihood 0.7, then "N" from the default
    // chord.
    dictionary.init({{VeskaGlobals::Chord(7, 2), 0.7f}, {VeskaGlobals::Chord(), 0.5f}}, ChordDictionary::kBinary);
    ASSERT_EQ(dictionary.getNumChords(), 2);
    EXPECT_EQ(stateName(dictionary, 0), "G:min");
    EXPECT_EQ(dictionary.getChord(0).getLikelihood(), 0.7f);
    EXPECT_EQ(dictionary.getChord(1).getLikelihood(), 0.5f);
    EXPECT_EQ(dictionary.getIndexOfEmptyChord(), 1);
    const float a = 0.57735f;
    // The G:min tones 7, 10 and 2 fall on bins 2, 7 and 10.
    expectTemplate(dictionary.getChord(0).getTrebleTemplate(), {0, 0, a, 0, 0, 0, 0, a, 0, 0, a, 0}, "G:min treble");

    ChordDictionary withoutN;
    withoutN.init({{VeskaGlobals::Chord(0, 1), 1.f}}, ChordDictionary::kWeighted);
    EXPECT_EQ(withoutN.getNumChords(), 1);
    // A list without "N" has no no-chord index and reports -1.
    EXPECT_EQ(withoutN.getIndexOfEmptyChord(), -1);

    ChordDictionary onlyN;
    onlyN.init(std::vector<tervan::Veska::ChordDictionaryEntry>{{VeskaGlobals::Chord(), 0.5f}}, ChordDictionary::kBinary);
    EXPECT_EQ(onlyN.getIndexOfEmptyChord(), 0);
}

TEST(ChordDictionary, MisuseIsRefused)
{
    ChordDictionary dictionary;
    // A default dictionary is empty.
    EXPECT_EQ(dictionary.getIndexOfEmptyChord(), -1);
    EXPECT_THROW(dictionary.getChord(0), std::out_of_range);
    // An out-of-range chroma type is refused by init and gets no generator. The dictionary stays
    // empty after the failed init.
    EXPECT_THROW(dictionary.init(ChordDictionary::kMajorMinor, static_cast<ChordDictionary::ChromaType>(2)), std::invalid_argument);
    EXPECT_EQ(ChordDictionary::getTemplateGenerator(static_cast<ChordDictionary::ChromaType>(2)), nullptr);
    EXPECT_EQ(dictionary.getNumChords(), 0);

    VeskaUtils::BinaryChordTemplateGenerator generator;
    // A null chord type in the list is refused.
    EXPECT_THROW(dictionary.init({nullptr}, generator), std::invalid_argument);
    Vector<float> wrongSize(11);
    // A template vector must hold exactly 12 bins.
    EXPECT_THROW(generator.generateTrebleChroma(MT::ChordType::major, wrongSize), std::invalid_argument);

    dictionary.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    // With 25 states only indices 0 to 24 are valid.
    EXPECT_THROW(dictionary.getChord(25), std::out_of_range);
    EXPECT_THROW(dictionary.getChord(-1), std::out_of_range);
}
