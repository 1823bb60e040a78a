/*
 * Tests the chord-sequence mapper piece by piece and then as a whole. The emission model is
 * checked on ideal frames: how the treble weight splits the fit between treble and bass, silence
 * and bass-only frames, custom likelihoods, argument checks and the blocked template dot products.
 * Next come the key prior, the transition probabilities with and without beats, and the checking,
 * subdivision and frame mapping of beats. Last, whole decodes of synthetic progressions must give
 * the expected runs, changing only on beat frames when beats are given, and refused input must
 * leave the previous result in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChordTestSupport.h"
#include "Chromagram2ChordSequenceMapper.h"
#include "Chromagram2ChordSequenceMapperObs2Emission.h"
#include "Chromagram2ChordSequenceMapperStateTransition.h"
#include "MusicTheory/Exceptions.h"

using tervan::Chromagram2ChordSequenceMapper;
using VeskaUtils::ChordDictionary;
using Emission = tervan::Chromagram2ChordSequenceMapper::Obs2Emission;
using Transition = tervan::Chromagram2ChordSequenceMapper::StateTransition;
using Beat = VeskaGlobals::Beat;
using chordtest::idealChroma;

namespace
{
constexpr float kTrebleWeight = 0.42f;  // the library's default: bass weight 0.58
constexpr float kNoChord = Chromagram2ChordSequenceMapper::kNoChordWeight;

// Linear search by name. A missing name records a failure without stopping the test and returns
// -1.
int stateOf(const ChordDictionary& dictionary, const std::string& name)
{
    for (int i = 0; i < dictionary.getNumChords(); ++i)
        if (dictionary[i].getName() == name)
            return i;
    ADD_FAILURE() << "no state " << name;
    return -1;
}

float score(Emission& emission, int iState, const chordtest::Frame& frame)
{
    // Copies the 24 bins, treble half first, and scores them as frame 0.
    Vector<float> observation(24);
    for (int k = 0; k < 24; ++k)
        observation[k] = frame[static_cast<size_t>(k)];
    return emission.getProbability(iState, 0, observation);
}

std::vector<Beat> beatsEvery(int iFrames, int iNumOfBeats, int iBeatsInBar)
{
    // Beat b lies at frame b × iFrames, and the numbers run 1 to iBeatsInBar in turn.
    std::vector<Beat> beats;
    for (int b = 0; b < iNumOfBeats; ++b)
        beats.push_back(Beat{static_cast<float>(b * iFrames) * chordtest::kFramePeriod, b % iBeatsInBar + 1, iBeatsInBar});
    return beats;
}

std::vector<std::pair<std::string, int>> decodedRuns(const Chromagram2ChordSequenceMapper& mapper)
{
    std::vector<std::pair<std::string, int>> runs;
    // One entry per decoded run: the chord name and the frame the run starts on.
    for (const Viterbi::StateSequenceElement& run : mapper.getStateSequence())
        runs.emplace_back(mapper.getDictionary()[run.iState].getName(), run.iStartFrame);
    return runs;
}

struct Sixths : public ::testing::Test
{
    // 157 states, with "N" at 156.
    Sixths() { dictionary.init(ChordDictionary::kTriadsSuspendedSixthsSevenths, ChordDictionary::kBinary); }
    ChordDictionary dictionary;
};
} // namespace

// ---- emission model

TEST_F(Sixths, IdealCMajorScoresBestAsCMajor)
{
    Emission emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.f, kNoChord);
    const chordtest::Frame frame = idealChroma("C:maj");
    const int iCMajor = stateOf(dictionary, "C:maj");
    ASSERT_EQ(dictionary.getNumChords(), 157);
    // 0.6133 = 0.42 × 1 + 0.58 × 1/3, that is, the full treble fit plus a third of the bass fit,
    // as the next test spells out.
    EXPECT_NEAR(score(emission, iCMajor, frame), 0.6133f, 1e-4f);
    for (int c = 0; c < dictionary.getNumChords(); ++c)
    {
        if (c != iCMajor)
        {
            EXPECT_LT(score(emission, c, frame), score(emission, iCMajor, frame)) << dictionary[c].getName();
        }
    }
    // "N" fits every frame halfway: treble 0.5, bass 1/6, then the no-chord weight.
    EXPECT_NEAR(score(emission, 156, frame), (0.42f * 0.5f + 0.58f / 6.f) * 0.8f, 1e-6f);
}

TEST_F(Sixths, TrebleWeightSharesTheFitBetweenTrebleAndBass)
{
    // C major: the treble fits fully (1), the bass root-only chroma a third (1 / sqrt 3 / sqrt 3).
    const std::pair<float, float> cases[] = {{0.42f, 0.42f + 0.58f / 3.f}, {1.f, 1.f}, {0.f, 1.f / 3.f}};
    for (const auto& c : cases)
    {
        Emission emission(&dictionary, 0, 12, c.first, VeskaGlobals::Key(), 0.f, kNoChord);
        EXPECT_NEAR(score(emission, 0, idealChroma("C:maj")), c.second, 1e-6f) << "treble weight " << c.first;
    }
    // With treble weight 1 the bass takes no part.
    Emission trebleOnly(&dictionary, 0, 12, 1.f, VeskaGlobals::Key(), 0.f, kNoChord);
    chordtest::Frame otherBass = idealChroma("C:maj");
    // Moves the bass from C to F#, a tone outside the chord.
    otherBass[12] = 0.f, otherBass[12 + 6] = 1.f;
    EXPECT_FLOAT_EQ(score(trebleOnly, 0, otherBass), 1.f);
}

TEST_F(Sixths, SilenceScoresNoChordWhateverTheWeights)
{
    const VeskaGlobals::Key cMajor(0, 0);
    for (float fKeyWeight : {0.f, 0.5f, 1.f})
    {
        // Treble weight 0, no-chord weight 0.3 and a key prior. An all-zero frame still gives "N"
        // exactly 1 and every chord 0, even at key weight 1, which otherwise zeroes "N".
        Emission emission(&dictionary, 0, 12, 0.f, cMajor, fKeyWeight, 0.3f);
        for (int c = 0; c < dictionary.getNumChords(); ++c)
            EXPECT_EQ(score(emission, c, chordtest::Frame{}), c == 156 ? 1.f : 0.f) << c;
        // An empty observation is scored like silence rather than refused.
        Vector<float> empty;
        EXPECT_EQ(emission.getProbability(156, 0, empty), 1.f);
        EXPECT_EQ(emission.getProbability(0, 0, empty), 0.f);
    }
}

TEST_F(Sixths, BassWithoutTrebleIsScoredRelativeToTheBass)
{
    Emission emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.f, kNoChord);
    chordtest::Frame bassOnly{};
    bassOnly[12] = 1.f;
    // Only the bass bin C is set, so the treble term is 0 and the score is 0.58 × the bass
    // template at C. That is 1/√3 for C major, where C is the root, half of it for A minor, where
    // C is a non-root tone, and 0 for D major.
    const float fCMajor = score(emission, stateOf(dictionary, "C:maj"), bassOnly);
    EXPECT_NEAR(fCMajor, 0.58f * 0.57735f, 1e-5f);
    EXPECT_GT(fCMajor, score(emission, stateOf(dictionary, "A:min"), bassOnly));
    EXPECT_EQ(score(emission, stateOf(dictionary, "D:maj"), bassOnly), 0.f);
}

TEST(EmissionModel, CustomLikelihoodsScaleTheScores)
{
    ChordDictionary dictionary;
    // G minor gets likelihood 0 and "N" gets 0.5.
    dictionary.init({{VeskaGlobals::Chord(7, 2), 0.f}, {VeskaGlobals::Chord(), 0.5f}}, ChordDictionary::kBinary);
    Emission emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.f, kNoChord);
    const chordtest::Frame gMinor = idealChroma("G:min");
    // A zero likelihood zeroes even a perfect fit.
    EXPECT_EQ(score(emission, 0, gMinor), 0.f);
    // The template fit of "N" (treble 0.5, bass 1/6) times 0.5 x 0.8.
    EXPECT_NEAR(score(emission, 1, gMinor), 0.4f * (0.42f * 0.5f + 0.58f / 6.f), 1e-6f);
}

TEST(EmissionModel, RefusesBadWeightsAndOffsets)
{
    ChordDictionary dictionary;
    dictionary.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    const VeskaGlobals::Key key;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Refused: a null dictionary, a negative offset, a treble weight above 1 or NaN, a negative
    // key weight, and a negative or infinite no-chord weight.
    EXPECT_THROW(Emission(nullptr, 0, 12, 0.5f, key, 0.f, 0.8f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, -1, 12, 0.5f, key, 0.f, 0.8f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, 0, 12, 1.5f, key, 0.f, 0.8f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, 0, 12, nan, key, 0.f, 0.8f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, 0, 12, 0.5f, key, -0.1f, 0.8f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, 0, 12, 0.5f, key, 0.f, -1.f), std::invalid_argument);
    EXPECT_THROW(Emission(&dictionary, 0, 12, 0.5f, key, 0.f, inf), std::invalid_argument);

    // Bass offset 13 needs bins 13 to 24 of a 24-value frame.
    Emission emission(&dictionary, 0, 13, 0.5f, key, 0.f, 0.8f);
    // The state index is checked before the frame, because this frame would be refused on its own
    // as well.
    EXPECT_THROW(score(emission, 25, idealChroma("C:maj")), std::out_of_range);
    EXPECT_THROW(score(emission, 0, idealChroma("C:maj")), std::invalid_argument);  // bass would read value 24
}

// Chords scored side by side give each chord's dot of the 12 bins bit for bit: values of both
// signs and widely apart magnitudes, so that a sum in any other order rounds differently.
TEST(EmissionModel, TemplateDotsEqualTheDotsOfOneChordAtATime)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> mantissa(0.5f, 1.f);
    std::uniform_int_distribution<int> exponent(-12, 12);
    std::bernoulli_distribution negative(0.3);
    // Values are ±m × 2^e with m in [0.5, 1) and e in [-12, 12], 30% of them negative, so a float
    // sum depends on the order of its terms.
    auto value = [&] { return (negative(rng) ? -1.f : 1.f) * std::ldexp(mantissa(rng), exponent(rng)); };
    constexpr int kBins = 12;
    constexpr int kBlock = Emission::kChordsPerBlock;
    // Chord counts just below, at and just above block boundaries, up to the 157-state vocabulary.
    for (int iNumOfChords : {1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 25, 61, 157})
    {
        // The stride rounds the chord count up to whole blocks; the padding lanes stay 0.
        const int iStride = (iNumOfChords + kBlock - 1) / kBlock * kBlock;
        // Laid out by bin: bin k of chord c is at k × iStride + c.
        std::vector<float> byBin(static_cast<size_t>(kBins * iStride), 0.f);
        for (int k = 0; k < kBins; ++k)
            for (int c = 0; c < iNumOfChords; ++c)
                byBin[static_cast<size_t>(k * iStride + c)] = value();
        std::vector<float> dots(static_cast<size_t>(iStride));
        for (int trial = 0; trial < 20; ++trial)
        {
            float chroma[kBins];
            for (float& x : chroma)
                x = value();
            Emission::templateDots(chroma, byBin.data(), iStride, dots.data());
            for (int c = 0; c < iNumOfChords; ++c)
            {
                // The reference sums bins 0 to 11 in that order, starting from 0; templateDots
                // must round the same way.
                float fExpected = 0.f;
                for (int k = 0; k < kBins; ++k)
                    fExpected += chroma[k] * byBin[static_cast<size_t>(k * iStride + c)];
                ASSERT_EQ(std::memcmp(&fExpected, &dots[static_cast<size_t>(c)], sizeof(float)), 0)
                    << iNumOfChords << " chords, trial " << trial << ", chord " << c << ": " << dots[static_cast<size_t>(c)] << " for " << fExpected;
            }
        }
    }
}

// ---- key prior

struct KeyCase
{
    VeskaGlobals::PitchClass keyRoot;
    VeskaGlobals::KeyType keyType;
    // State name looked up with stateOf.
    const char* chord;
    // Whether the chord keeps full weight under the key.
    bool bInKey;
};

class KeyPrior : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyPrior, DiatonicTetradsKeepTheirWeight)
{
    ChordDictionary dictionary;
    dictionary.init(ChordDictionary::kTriadsSuspendedSixthsSevenths, ChordDictionary::kBinary);
    const KeyCase& c = GetParam();
    Emission emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(c.keyRoot, c.keyType), 0.3f, kNoChord);
    // With key weight 0.3 a chord in the key keeps 1 and any other gets 1 − 0.3 = 0.7. The maj7,
    // min7 and 7 chords built on the key's degrees count as in key; sixths, sus4 and "N" do not.
    EXPECT_FLOAT_EQ(emission.getKeyWeight(stateOf(dictionary, c.chord)), c.bInKey ? 1.f : 0.7f);
}

INSTANTIATE_TEST_SUITE_P(
    Chords, KeyPrior,
    ::testing::Values(KeyCase{0, 0, "C:maj", true}, KeyCase{0, 0, "D:min", true}, KeyCase{0, 0, "B:dim", true},
                      KeyCase{0, 0, "G:7", true}, KeyCase{0, 0, "A:min7", true}, KeyCase{0, 0, "F:maj7", true},
                      KeyCase{0, 0, "F:maj6", false}, KeyCase{0, 0, "C:sus4", false}, KeyCase{0, 0, "C#:maj", false},
                      KeyCase{0, 0, "N", false},
                      // Flat keys: the sharp-spelled states match the key's flat tones.
                      KeyCase{5, 0, "A#:maj", true}, KeyCase{5, 0, "A#:maj7", true}, KeyCase{5, 0, "D#:maj", false},
                      KeyCase{3, 0, "G#:maj7", true}, KeyCase{9, 1, "G:7", true}, KeyCase{9, 1, "E:maj", false}));

TEST_F(Sixths, KeyPriorStrength)
{
    const VeskaGlobals::Key cMajor(0, 0);
    const int iCSharp = stateOf(dictionary, "C#:maj");
    // A key weight of 0.00005 leaves even an out-of-key chord and "N" at exactly 1, not 0.99995.
    Emission weak(&dictionary, 0, 12, kTrebleWeight, cMajor, 0.00005f, kNoChord);
    EXPECT_EQ(weak.getKeyWeight(iCSharp), 1.f);
    EXPECT_EQ(weak.getKeyWeight(156), 1.f);

    // At full weight, out-of-key chords and "N" score 0 however well they fit. F:maj is in the key
    // and shares F with C#:maj (its E#), so it stays above 0.
    Emission full(&dictionary, 0, 12, kTrebleWeight, cMajor, 1.f, kNoChord);
    const chordtest::Frame frame = idealChroma("C#:maj");
    EXPECT_EQ(score(full, iCSharp, frame), 0.f);
    EXPECT_EQ(score(full, 156, frame), 0.f);
    EXPECT_GT(score(full, stateOf(dictionary, "F:maj"), frame), 0.f);
}

TEST_F(Sixths, KeyPriorNeedsAKeyWithRoot)
{
    // A default Key carries no root, so a real prior throws, while a weight of 0.00005 is ignored
    // and needs no root.
    EXPECT_THROW(Emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.5f, kNoChord), tervan::MusicTheory::Exception);
    EXPECT_NO_THROW(Emission(&dictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.00005f, kNoChord));
}

// ---- transition model

struct MatrixCase
{
    // Whether the model is built for frequent chord changes.
    bool bFrequentChordChanges;
    // Expected probability of staying in the same state.
    float fSame;
    // Expected probability of moving to any one other state.
    float fDifferent;
};

class TransitionMatrix : public ::testing::TestWithParam<MatrixCase>
{
};

TEST_P(TransitionMatrix, StayingIsRatioTimesLikelierAndRowsSumToOne)
{
    ChordDictionary dictionary;
    dictionary.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    const Vector<int> noBeats;
    // Without beats every frame allows a change. The frame passed varies with j to show that the
    // matrix does not depend on it.
    Transition transition(dictionary, noBeats, {}, GetParam().bFrequentChordChanges);
    for (int i = 0; i < 25; ++i)
    {
        double dSum = 0.0;
        for (int j = 0; j < 25; ++j)
        {
            const float p = transition.getProbability(i, j, 1 + j);
            // The expected values fit r/(r + 24) and 1/(r + 24) for 25 states. r = 2.4 gives
            // 2.4/26.4 ≈ 0.0909 and 1/26.4 ≈ 0.0379; the frequent-change values match r ≈ 1.05.
            EXPECT_NEAR(p, i == j ? GetParam().fSame : GetParam().fDifferent, 5e-5f);
            dSum += p;
        }
        EXPECT_NEAR(dSum, 1.0, 1e-6);
    }
    // From-state 25 lies past the 25 states.
    EXPECT_THROW(transition.getProbability(25, 0, 1), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Ratios, TransitionMatrix,
                         ::testing::Values(MatrixCase{false, 0.0909f, 0.0379f}, MatrixCase{true, 0.0419f, 0.0399f}));

TEST(TransitionModel, ChordsChangeOnlyOnBeatFrames)
{
    ChordDictionary dictionary;
    // Two states: Chord(0, 1) and "N".
    dictionary.init({{VeskaGlobals::Chord(0, 1), 1.f}, {VeskaGlobals::Chord(), 1.f}}, ChordDictionary::kBinary);
    // Two beats lie before the first frame and two share frame 1, right before the beat on frame 2.
    const int aiBeatFrames[] = {-2, -1, 1, 1, 2, 5};
    Vector<int> beatToFrame(6);
    std::vector<Beat> beats;
    for (int b = 0; b < 6; ++b)
    {
        beatToFrame[b] = aiBeatFrames[b];
        beats.push_back(Beat{static_cast<float>(aiBeatFrames[b]) * chordtest::kFramePeriod, b % 4 + 1, 4});
    }
    Transition transition(dictionary, beatToFrame, beats, false);
    // Computed by the model's own functions for ratio 2.4 and 2 states.
    const float fSame = Transition::computeSameStateTransitionProbability(2.4f, 2);
    const float fDifferent = Transition::computeDifferentStateTransitionProbability(2.4f, 2);

    // The decoder's order: frames ascending, to-state outer, from-state inner. Every call of a
    // frame gets the same answer, the first one too.
    for (int t = 1; t <= 7; ++t)
    {
        // Within frames 1 to 7 the beat frames are 1 (two beats), 2 and 5; the beats at -2 and -1
        // mark no frame. Off-beat frames give the identity, so the chord is held.
        const bool bBeat = t == 1 || t == 2 || t == 5;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                EXPECT_FLOAT_EQ(transition.getProbability(i, j, t), bBeat ? (i == j ? fSame : fDifferent) : (i == j ? 1.f : 0.f))
                    << "frame " << t << " " << i << "->" << j;
    }
}

TEST(TransitionModel, BeatAndDownbeatQueries)
{
    ChordDictionary dictionary;
    dictionary.init(ChordDictionary::kMajorMinor, ChordDictionary::kBinary);
    Vector<int> beatToFrame(3);
    beatToFrame[0] = 3, beatToFrame[1] = 6, beatToFrame[2] = 9;
    // Beats on frames 3, 6 and 9, numbered 2, 1 and 2 in bars of two.
    Transition transition(dictionary, beatToFrame, {{0.15f, 2, 2}, {0.3f, 1, 2}, {0.45f, 2, 2}}, false);
    EXPECT_FALSE(transition.isBeat(1));
    EXPECT_TRUE(transition.isBeat(3));
    // isDownBeat answers for the beat found by the latest isBeat call: frame 3 holds beat number
    // 2, and frame 6 holds beat number 1.
    EXPECT_FALSE(transition.isDownBeat());
    EXPECT_FALSE(transition.isBeat(4));
    EXPECT_TRUE(transition.isBeat(6));
    EXPECT_TRUE(transition.isDownBeat());
    // Frame 12 lies past the last beat.
    EXPECT_FALSE(transition.isBeat(12));

    const Vector<int> noBeats;
    Transition free(dictionary, noBeats, {}, false);
    EXPECT_FALSE(free.isBeat(3));
    EXPECT_FALSE(free.isDownBeat());
}

// ---- beats

TEST(Beats, SubdivisionInsertsHalfBeatsInBarsOfTwiceTheLength)
{
    // Three beats 0.5 s apart in a bar of 3 become six beats 0.25 s apart in a bar of 6. The last
    // half-beat, at 1.75 s, repeats the interval before it.
    const std::vector<Beat> subdivided = Chromagram2ChordSequenceMapper::interpolateBeatResult({{0.5f, 1, 3}, {1.f, 2, 3}, {1.5f, 3, 3}});
    ASSERT_EQ(subdivided.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(subdivided[k].timeInS, 0.5f + 0.25f * static_cast<float>(k));
        EXPECT_EQ(subdivided[k].numberInBar, static_cast<int>(k) + 1);
        EXPECT_EQ(subdivided[k].beatsInBar, 6);
    }
    // A single beat has no interval: its half-beat falls on it.
    const std::vector<Beat> single = Chromagram2ChordSequenceMapper::interpolateBeatResult({{2.f, 4, 4}});
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[1].timeInS, 2.f);
    // Numbers double: beat 4 of 4 becomes beats 7 and 8 of 8.
    EXPECT_EQ(single[0].numberInBar, 7);
    EXPECT_EQ(single[1].numberInBar, 8);
    EXPECT_TRUE(Chromagram2ChordSequenceMapper::interpolateBeatResult({}).empty());
}

class BadBeats : public ::testing::TestWithParam<std::vector<Beat>>
{
};

TEST_P(BadBeats, AreRefusedAndChangeNothing)
{
    EXPECT_THROW(Chromagram2ChordSequenceMapper::checkBeats(GetParam()), std::invalid_argument);
    EXPECT_THROW(Chromagram2ChordSequenceMapper::interpolateBeatResult(GetParam()), std::invalid_argument);

    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 5}, {"G:maj", 5}});
    // A valid decode first, to compare with after the refused calls.
    Chromagram2ChordSequenceMapper mapper(10, tervan::Veska::kChordDictionaryMajorMinor, {});
    mapper.process(chroma, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    const auto before = decodedRuns(mapper);
    for (bool bSubdivide : {false, true})
        EXPECT_THROW(mapper.process(chroma, 0, 12, kTrebleWeight, GetParam(), VeskaGlobals::Key(), 0.f, false, bSubdivide, kNoChord),
                     std::invalid_argument);
    // A refused beat list leaves the earlier decode unchanged, with and without subdivision.
    EXPECT_EQ(decodedRuns(mapper), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BadBeats,
    ::testing::Values(std::vector<Beat>{{0.1f, 1, 0}}, std::vector<Beat>{{0.1f, 1, -4}},
                      std::vector<Beat>{{0.1f, 0, 4}}, std::vector<Beat>{{0.1f, 5, 4}},
                      std::vector<Beat>{{0.4f, 1, 4}, {0.2f, 2, 4}},
                      std::vector<Beat>{{std::numeric_limits<float>::quiet_NaN(), 1, 4}},
                      std::vector<Beat>{{0.1f, 1, 4}, {std::numeric_limits<float>::infinity(), 2, 4}}));

TEST(Beats, BarsTooLongToDoubleAreRefusedOnlyWhenSubdivided)
{
    // A bar of INT32_MAX beats passes the check, but doubling it for subdivision would overflow.
    const std::vector<Beat> beats = {{0.1f, 1, std::numeric_limits<int32_t>::max()}};
    EXPECT_NO_THROW(Chromagram2ChordSequenceMapper::checkBeats(beats));
    EXPECT_THROW(Chromagram2ChordSequenceMapper::interpolateBeatResult(beats), std::invalid_argument);
    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 4}});
    Chromagram2ChordSequenceMapper mapper(4, tervan::Veska::kChordDictionaryMajorMinor, {});
    EXPECT_THROW(mapper.process(chroma, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, true, kNoChord), std::invalid_argument);
    mapper.process(chroma, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"C:maj", 0}}));
}

TEST(Beats, NeedAtLeastTwoFramesWithIncreasingTimes)
{
    Chromagram2ChordSequenceMapper mapper(4, tervan::Veska::kChordDictionaryMajorMinor, {});
    const std::vector<Beat> beats = {{0.f, 1, 4}};
    CTimeSeries<float> single;
    chordtest::fillProgression(single, {{"C:maj", 1}});
    // With beats, a single frame is refused.
    EXPECT_THROW(mapper.process(single, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, false, kNoChord), std::invalid_argument);
    // Without beats a single frame decodes.
    mapper.process(single, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"C:maj", 0}}));

    CTimeSeries<float> sameTimes;
    sameTimes.initialize(3, 24, 0);
    const chordtest::Frame frame = idealChroma("C:maj");
    sameTimes.appendFrame(frame.data(), 0.f);
    sameTimes.appendFrame(frame.data(), 0.f);
    // Two frames at the same time are refused as well, and the single-frame decode from before is
    // kept.
    EXPECT_THROW(mapper.process(sameTimes, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, false, kNoChord), std::invalid_argument);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"C:maj", 0}}));
}

TEST(Beats, MapToTheNearestFrame)
{
    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 10}});
    Chromagram2ChordSequenceMapper mapper(10, tervan::Veska::kChordDictionaryMajorMinor, {});
    // Beats before the start, two close to one frame, one at the end boundary and one far past the
    // end.
    const std::vector<Beat> beats = {{-0.02f, 1, 4}, {0.125f, 2, 4}, {0.14f, 3, 4}, {0.3f, 4, 4}, {0.5f, 1, 4}, {1e30f, 2, 4}};
    mapper.process(chroma, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, false, kNoChord);

    // -0.02 s maps to frame 0, 0.125 s and 0.14 s both map to 3, 0.5 s maps to 10 (one past the
    // last frame), and 1e30 s saturates at INT_MAX.
    const int aiExpectedFrames[] = {0, 3, 3, 6, 10, std::numeric_limits<int>::max()};
    ASSERT_EQ(mapper.getBeatToFrame().size(), 6);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(mapper.getBeatToFrame()[b], aiExpectedFrames[b]) << "beat " << b;
    // Frame 3 carries the later of its two beats; beats at or past the end are not entered.
    const int aiExpectedBeats[] = {0, -1, -1, 2, -1, -1, 3, -1, -1, -1};
    ASSERT_EQ(mapper.getFrameToBeat().size(), 10);
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(mapper.getFrameToBeat()[t], aiExpectedBeats[t]) << "frame " << t;
}

// ---- decoding

TEST(ChordDecoding, SyntheticProgressionWithoutBeats)
{
    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 10}, {"G:maj", 10}, {"A:min", 10}, {"F:maj", 10}});
    // The sixths vocabulary has 157 states.
    Chromagram2ChordSequenceMapper mapper(40, tervan::Veska::kChordDictionarySixths, {});
    mapper.process(chroma, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    EXPECT_EQ(mapper.getNumObservations(), 40);
    EXPECT_EQ(mapper.getNumViterbiStates(), 157);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"C:maj", 0}, {"G:maj", 10}, {"A:min", 20}, {"F:maj", 30}}));
}

TEST(ChordDecoding, WithBeatsChordsChangeOnlyOnBeatFrames)
{
    CTimeSeries<float> chroma;
    // Beats every 5 frames; the first change (frame 11) lies between two beats.
    chordtest::fillProgression(chroma, {{"C:maj", 11}, {"G:maj", 9}, {"A:min", 10}, {"F:maj", 10}});
    // Beats on frames 0, 5, …, 35, in bars of four.
    const std::vector<Beat> beats = beatsEvery(5, 8, 4);

    for (bool bSubdivide : {false, true})
    {
        Chromagram2ChordSequenceMapper mapper(40, tervan::Veska::kChordDictionarySixths, {});
        mapper.process(chroma, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, false, bSubdivide, kNoChord);
        std::set<int> beatFrames;
        for (int b = 0; b < mapper.getBeatToFrame().size(); ++b)
            beatFrames.insert(mapper.getBeatToFrame()[b]);
        // Subdivision doubles the count to 16 distinct beat frames.
        EXPECT_EQ(beatFrames.size(), bSubdivide ? 16u : 8u);

        const auto runs = decodedRuns(mapper);
        ASSERT_EQ(runs.size(), 4u) << "subdivided " << bSubdivide;
        const char* const names[] = {"C:maj", "G:maj", "A:min", "F:maj"};
        for (size_t r = 0; r < runs.size(); ++r)
        {
            EXPECT_EQ(runs[r].first, names[r]);
            // Each run must start on a beat frame, so the change at frame 11 has to land on a
            // beat.
            EXPECT_TRUE(beatFrames.count(runs[r].second)) << "run starts at frame " << runs[r].second;
        }

        std::vector<tervan::Veska::ChordSequenceElement> result;
        mapper.getResult(result, false);
        ASSERT_EQ(result.size(), 4u);
        for (const auto& element : result)
        {
            bool bOnBeat = false;
            // A start time must equal a beat time exactly, not merely fall near one.
            for (const Beat& beat : mapper.getBeats())
                bOnBeat = bOnBeat || beat.timeInS == element.startTimeInS;
            EXPECT_TRUE(bOnBeat) << element.chord.GetName() << " at " << element.startTimeInS;
        }
    }
}

TEST(ChordDecoding, SilenceDecodesToNoChord)
{
    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 6}, {"N", 6}, {"C:maj", 6}});
    // A full key prior gives "N" no weight, yet silence still decodes to it.
    Chromagram2ChordSequenceMapper mapper(18, tervan::Veska::kChordDictionaryMajorMinor, {});
    // Key C major at full weight.
    mapper.process(chroma, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(0, 0), 1.f, false, false, kNoChord);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"C:maj", 0}, {"N", 6}, {"C:maj", 12}}));

    CTimeSeries<float> silence;
    chordtest::fillProgression(silence, {{"N", 5}});
    // The same mapper decodes again, and the new result replaces the old one.
    mapper.process(silence, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    EXPECT_EQ(decodedRuns(mapper), (std::vector<std::pair<std::string, int>>{{"N", 0}}));
}

TEST(ChordDecoding, RefusesChromaItCannotRead)
{
    Chromagram2ChordSequenceMapper mapper(4, tervan::Veska::kChordDictionaryMajorMinor, {});
    CTimeSeries<float> chroma;
    chordtest::fillProgression(chroma, {{"C:maj", 4}});
    // Treble offset 13 would read past the 24 columns, and a negative bass offset is refused.
    EXPECT_THROW(mapper.process(chroma, 13, 0, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord), std::invalid_argument);
    EXPECT_THROW(mapper.process(chroma, 0, -12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord), std::invalid_argument);
    CTimeSeries<float> wide;
    wide.initialize(2, 25, 0);
    // A frame of 25 columns is refused, even though its first 24 would cover both halves.
    EXPECT_THROW(mapper.process(wide, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord), std::invalid_argument);
    // A negative frame count is refused at construction.
    EXPECT_THROW(Chromagram2ChordSequenceMapper(-1, tervan::Veska::kChordDictionaryMajorMinor, {}), std::invalid_argument);

    // An unknown vocabulary has no state and decodes to nothing.
    Chromagram2ChordSequenceMapper none(4, static_cast<tervan::Veska::ChordDictionaryType>(7), {});
    none.process(chroma, 0, 12, kTrebleWeight, {}, VeskaGlobals::Key(), 0.f, false, false, kNoChord);
    // Type 7 gives no states, so the decode and the merged result are both empty.
    EXPECT_EQ(none.getNumViterbiStates(), 0);
    std::vector<tervan::Veska::ChordSequenceElement> result;
    none.getResult(result, true);
    EXPECT_TRUE(result.empty());
}
