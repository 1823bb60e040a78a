/*
 * Tests how a Chromagram2ChordSequenceMapper reports a decoded chord sequence: the chord elements,
 * their start times, a probability for each, and ranked candidate lists. Decoded owns one mapper.
 * Its run method calls process and then getResult with fixed settings, so each test supplies only
 * a series and flags. Expected scores come from geometricMean, which builds its own Obs2Emission
 * from the mapper's dictionary and the same settings. The results are therefore checked against
 * the emission model rather than against stored numbers. stateOf maps a chord back to its Viterbi
 * state index so the oracle can score it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChordTestSupport.h"
#include "Chromagram2ChordSequenceMapper.h"
#include "Chromagram2ChordSequenceMapperObs2Emission.h"

using tervan::Chromagram2ChordSequenceMapper;
using Element = tervan::Veska::ChordSequenceElement;
using Beat = VeskaGlobals::Beat;

namespace
{
// Passed both to process and to the oracle's Obs2Emission; if the two ever differ, the oracle's
// scores stop matching the mapper's.
constexpr float kTrebleWeight = 0.42f;
// Also shared by run and geometricMean, for the same reason as the treble weight.
constexpr float kNoChord = Chromagram2ChordSequenceMapper::kNoChordWeight;

// One mapper per test; it can be run or queried more than once, which several tests rely on.
struct Decoded
{
    Decoded(int iNumOfFrames, tervan::Veska::ChordDictionaryType type,
            const std::vector<tervan::Veska::ChordDictionaryEntry>& custom = {})
        : mapper(iNumOfFrames, type, custom)
    {
    }

    // run collects into a fresh vector, so its return value holds only this run's elements, even
    // though getResult appends to whatever vector it is given.
    std::vector<Element> run(const CTimeSeries<float>& series, bool bFrequentChordChanges, bool bMerge,
                             const std::vector<Beat>& beats = {})
    {
        mapper.process(series, 0, 12, kTrebleWeight, beats, VeskaGlobals::Key(), 0.f, bFrequentChordChanges, false, kNoChord);
        std::vector<Element> result;
        mapper.getResult(result, bMerge);
        return result;
    }

    Chromagram2ChordSequenceMapper mapper;
};

// Reduces elements to chord names so a whole decoded sequence compares in one assertion.
std::vector<std::string> names(const std::vector<Element>& result)
{
    std::vector<std::string> out;
    for (const Element& element : result)
        out.push_back(element.chord.GetName());
    return out;
}

// Oracle: the geometric mean of a state's scores over frames [first, last), computed in double
// from the emission model itself.
float geometricMean(const Chromagram2ChordSequenceMapper& mapper, const CTimeSeries<float>& series, int iState, int iFirst, int iLast)
{
    // Built from the mapper's own dictionary with the same arguments as run, so getProbability
    // gives the per-frame score the mapper itself used.
    Chromagram2ChordSequenceMapper::Obs2Emission emission(&mapper.getDictionary(), 0, 12, kTrebleWeight, VeskaGlobals::Key(), 0.f, kNoChord);
    Vector<float> observation(24);
    // Logs are summed in double and averaged before exp, which avoids underflow of a long product
    // of small floats; for example, scores 0.5 and 0.125 give exp((ln 0.5 + ln 0.125) / 2) = 0.25.
    double dLogSum = 0.0;
    for (int t = iFirst; t < iLast; ++t)
    {
        for (int k = 0; k < 24; ++k)
            observation[k] = series.getValue(t, k);
        dLogSum += std::log(static_cast<double>(emission.getProbability(iState, t, observation)));
    }
    // Callers always pass a non-empty frame range here (8, 15 or 18 frames).
    return static_cast<float>(std::exp(dLogSum / (iLast - iFirst)));
}

// Linear search comparing chord.getImpl() with each dictionary entry; -1 means the chord is not in
// the dictionary, which the candidate loop asserts against.
int stateOf(const Chromagram2ChordSequenceMapper& mapper, const VeskaGlobals::Chord& chord)
{
    for (int i = 0; i < mapper.getNumViterbiStates(); ++i)
        if (chord.getImpl() == mapper.getDictionary()[i])
            return i;
    return -1;
}
} // namespace

// Each parameter pairs a dictionary type with the number of candidates every element must carry.
class CandidateLists : public ::testing::TestWithParam<std::pair<tervan::Veska::ChordDictionaryType, size_t>>
{
};

TEST_P(CandidateLists, EveryOtherChordWithItsOwnScoreBestFirst)
{
    CTimeSeries<float> series;
    chordtest::fillProgression(series, {{"C:maj", 8}, {"A:min", 8}});
    Decoded decoded(16, GetParam().first);
    const std::vector<Element> result = decoded.run(series, false, false);
    // Eight ideal frames of each chord decode, without merging, to exactly two elements.
    ASSERT_EQ(names(result), (std::vector<std::string>{"C:maj", "A:min"}));

    for (size_t e = 0; e < result.size(); ++e)
    {
        const Element& element = result[e];
        // Each chord got eight frames, so element e covers frames 8e up to 8e + 8.
        const int iFirst = static_cast<int>(e) * 8;
        // With the major-minor dictionary each element carries 24 candidates, and with the sixths
        // dictionary 156.
        ASSERT_EQ(element.candidates.size(), GetParam().second);
        // Both elements expect the same absolute score, and the next line ties that score to the
        // oracle.
        EXPECT_NEAR(element.probability, 0.6133f, 1e-4f);
        EXPECT_NEAR(element.probability, geometricMean(decoded.mapper, series, stateOf(decoded.mapper, element.chord), iFirst, iFirst + 8), 1e-6f);
        for (size_t c = 0; c < element.candidates.size(); ++c)
        {
            const tervan::Veska::ChordElement& candidate = element.candidates[c];
            // The element's own chord is never listed among its candidates.
            EXPECT_NE(candidate.chord, element.chord);
            const int iState = stateOf(decoded.mapper, candidate.chord);
            ASSERT_GE(iState, 0);
            EXPECT_NEAR(candidate.probability, geometricMean(decoded.mapper, series, iState, iFirst, iFirst + 8), 1e-6f)
                << candidate.chord.GetName();
            if (c > 0)
            {
                // Candidates must be ordered best first, with non-increasing probability.
                EXPECT_LE(candidate.probability, element.candidates[c - 1].probability);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vocabularies, CandidateLists,
                         ::testing::Values(std::make_pair(tervan::Veska::kChordDictionaryMajorMinor, size_t(24)),
                                           std::make_pair(tervan::Veska::kChordDictionarySixths, size_t(156))));

TEST(ChordSequenceResult, MergingJoinsChordsThatShareRootThirdAndFifth)
{
    CTimeSeries<float> series;
    // Frame counts add up to 10 + 3 + 5 = 18 for the C-rooted stretch, so after merging A:min
    // starts at frame 18, N covers frames 22 to 24, and the second A:min starts at frame 24.
    chordtest::fillProgression(series, {{"C:maj", 10}, {"C:maj7", 3}, {"C:maj", 5}, {"A:min", 4}, {"N", 2}, {"A:min", 4}});
    // Frequent chord changes let the three C:maj7 frames decode as their own chord.
    Decoded decoded(28, tervan::Veska::kChordDictionarySixths);
    const std::vector<Element> separate = decoded.run(series, true, false);
    EXPECT_EQ(names(separate), (std::vector<std::string>{"C:maj", "C:maj7", "C:maj", "A:min", "N", "A:min"}));

    std::vector<Element> merged;
    // getResult is called again on the same decoded state with merging on, into a fresh vector, so
    // no second process is needed.
    decoded.mapper.getResult(merged, true);
    ASSERT_EQ(names(merged), (std::vector<std::string>{"C:maj", "A:min", "N", "A:min"}));
    EXPECT_EQ(merged[0].startTimeInS, 0.f);
    // The merged element's probability is the geometric mean of one state's scores over all 18
    // frames, not a combination of the parts' probabilities.
    EXPECT_NEAR(merged[0].probability, geometricMean(decoded.mapper, series, 0, 0, 18), 1e-6f);
    EXPECT_FLOAT_EQ(merged[1].startTimeInS, 18 * chordtest::kFramePeriod);
    EXPECT_FLOAT_EQ(merged[3].startTimeInS, 24 * chordtest::kFramePeriod);
}

TEST(ChordSequenceResult, MergedChordIsTheLongestRunsEvenWhenAnotherScoresBetter)
{
    CTimeSeries<float> series;
    chordtest::fillProgression(series, {{"C:maj", 4}, {"C:maj7", 6}, {"C:maj", 5}});
    Decoded decoded(15, tervan::Veska::kChordDictionarySixths);
    // C:maj covers 9 frames in total but in runs of 4 and 5, while C:maj7 has the single longest
    // run of 6, so the merged element takes C:maj7.
    const std::vector<Element> merged = decoded.run(series, true, true);
    ASSERT_EQ(names(merged), std::vector<std::string>{"C:maj7"});

    // C:maj fits 9 of the 15 frames best: it leads the candidates with its own score, which
    // beats the element's.
    const Element& element = merged[0];
    EXPECT_EQ(element.candidates.front().chord.GetName(), "C:maj");
    EXPECT_NEAR(element.candidates.front().probability, geometricMean(decoded.mapper, series, 0, 0, 15), 1e-6f);
    // A candidate's score is not bounded by the element's own probability.
    EXPECT_GT(element.candidates.front().probability, element.probability);
    EXPECT_NEAR(element.probability, geometricMean(decoded.mapper, series, stateOf(decoded.mapper, element.chord), 0, 15), 1e-6f);
}

TEST(ChordSequenceResult, StartTimes)
{
    // Time stamps from 0.1 s on, so that frame 0's time and 0 differ.
    CTimeSeries<float> series;
    // Capacity 21 leaves room for the 20 frames appended below.
    series.initialize(21, 24, 4);
    for (int t = 0; t < 20; ++t)
    {
        const chordtest::Frame frame = chordtest::idealChroma(t < 10 ? "D:min" : "G:maj");
        // Frame t is stamped 0.1 + t · kFramePeriod; the G:maj element starts at frame 10, which
        // the next assertions expect at 0.6 s.
        series.appendFrame(frame.data(), 0.1f + static_cast<float>(t) * chordtest::kFramePeriod);
    }
    Decoded decoded(20, tervan::Veska::kChordDictionaryMajorMinor);
    const std::vector<Element> free = decoded.run(series, false, false);
    ASSERT_EQ(names(free), (std::vector<std::string>{"D:min", "G:maj"}));
    EXPECT_FLOAT_EQ(free[0].startTimeInS, 0.1f);
    EXPECT_FLOAT_EQ(free[1].startTimeInS, 0.6f);

    // With beats the first chord starts with the recording, the others on their beat.
    const std::vector<Beat> beats = {{0.25f, 1, 2}, {0.55f, 2, 2}, {0.85f, 1, 2}};  // frames 5, 11, 17
    // Same mapper, now with beats: the first element starts at 0 despite frame 0's 0.1 s stamp,
    // and G:maj starts exactly at the 0.55 s beat.
    const std::vector<Element> onBeats = decoded.run(series, false, false, beats);
    ASSERT_EQ(names(onBeats), (std::vector<std::string>{"D:min", "G:maj"}));
    EXPECT_EQ(onBeats[0].startTimeInS, 0.f);
    EXPECT_EQ(onBeats[1].startTimeInS, 0.55f);
}

TEST(ChordSequenceResult, AppendsAndRepeats)
{
    CTimeSeries<float> series;
    chordtest::fillProgression(series, {{"E:min", 6}, {"B:maj", 6}});
    Decoded decoded(12, tervan::Veska::kChordDictionaryMajorMinor);

    std::vector<Element> result;
    decoded.mapper.getResult(result, false);
    // Before any process call, getResult leaves the vector empty.
    EXPECT_TRUE(result.empty()) << "no result before a run";

    result = decoded.run(series, false, false);
    // A second getResult appends a second copy of the two elements, matching the first in start
    // time, probability and candidate chords.
    decoded.mapper.getResult(result, false);
    ASSERT_EQ(names(result), (std::vector<std::string>{"E:min", "B:maj", "E:min", "B:maj"}));
    for (size_t e = 0; e < 2; ++e)
    {
        EXPECT_EQ(result[e + 2].startTimeInS, result[e].startTimeInS);
        EXPECT_EQ(result[e + 2].probability, result[e].probability);
        ASSERT_EQ(result[e + 2].candidates.size(), result[e].candidates.size());
        for (size_t c = 0; c < result[e].candidates.size(); ++c)
            EXPECT_EQ(result[e + 2].candidates[c].chord, result[e].candidates[c].chord);
    }
}

TEST(ChordSequenceResult, OnlyNoChordGivesNoCandidates)
{
    CTimeSeries<float> series;
    chordtest::fillProgression(series, {{"C:maj", 3}, {"N", 3}});
    // The custom dictionary holds only the no-chord entry with weight 0.5, so every frame, the
    // C:maj frames included, decodes to N, and no other chord exists to be listed as a candidate.
    Decoded decoded(6, tervan::Veska::kChordDictionaryCustom, {{VeskaGlobals::Chord(), 0.5f}});
    const std::vector<Element> result = decoded.run(series, false, false);
    ASSERT_EQ(names(result), std::vector<std::string>{"N"});
    EXPECT_TRUE(result[0].candidates.empty());
}

TEST(ChordSequenceResult, AZeroScoreMakesTheProbabilityZero)
{
    CTimeSeries<float> series;
    chordtest::fillProgression(series, {{"C:maj", 5}, {"F#:maj", 1}});
    Decoded decoded(6, tervan::Veska::kChordDictionaryMajorMinor);
    decoded.run(series, false, false);

    // C:maj shares no tone with F# major.
    std::vector<Element> result;
    // The added C:maj element's span includes the F#:maj frame, whose zero score makes the
    // geometric mean exactly zero.
    decoded.mapper.addChordToResult(result, 0.f, Viterbi::StateSequenceElement{0, 6, 0});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].chord.GetName(), "C:maj");
    EXPECT_EQ(result[0].probability, 0.f);

    // Both malformed state sequence elements throw invalid_argument, and the next check shows
    // neither added anything to the result.
    EXPECT_THROW(decoded.mapper.addChordToResult(result, 0.f, Viterbi::StateSequenceElement{4, 3, 0}), std::invalid_argument);
    EXPECT_THROW(decoded.mapper.addChordToResult(result, 0.f, Viterbi::StateSequenceElement{0, 1, 25}), std::invalid_argument);
    EXPECT_EQ(result.size(), 1u);
}
