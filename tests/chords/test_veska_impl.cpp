/*
 * Tests VeskaImpl's settings and decoding paths. These cover the bass/treble weight and key-prior
 * setters with their range checks, the built-in and custom chord vocabularies, and the conversion
 * of a beat tracker's result into numbered beats. They also cover decoding on the chroma's own
 * frames or against beats from a tracker or a list. Imported chroma chunks serve as fast fixtures
 * with known chord changes. The recording-based tests count network runs, showing that changing
 * the vocabulary or refusing bad beats does not recompute the chroma, and that each refused run
 * checked leaves no result and returns the instance to kPreProcessed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "VeskaGlobals.h"
#include "VeskaImpl.h"
#include "VeskaTestSupport.h"

using tervan::Veska;
using tervan::VeskaImpl;
using VeskaGlobals::Chord;
using namespace veskatest;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Stands in for a beat tracker's result: a fixed beat count, beats every 0.5 s, and the given bar
// length and first downbeat. The second argument of getBeatTime is ignored.
class FakeTracker : public CLunvexResultIf
{
public:
    FakeTracker(int numBeats, int beatsPerBar, int firstDownbeat)
        : m_iNumBeats(numBeats), m_iBeatsPerBar(beatsPerBar), m_iFirstDownbeat(firstDownbeat)
    {
    }
    int getNumBeats() const override { return m_iNumBeats; }
    float getBeatTime(int iIndex, int) const override { return 0.5f * static_cast<float>(iIndex); }
    int getBeatsPerBar() const override { return m_iBeatsPerBar; }
    int getFirstDownbeatIndex() const override { return m_iFirstDownbeat; }

private:
    int m_iNumBeats, m_iBeatsPerBar, m_iFirstDownbeat;
};

// Each beat's number within its bar, in order, which is the field the getBeats tests compare.
std::vector<int> positions(const std::vector<VeskaGlobals::Beat>& beats)
{
    std::vector<int> p;
    for (const VeskaGlobals::Beat& b : beats)
        p.push_back(b.numberInBar);
    return p;
}

// Name plus likelihood as std::to_string prints it, with six decimals, so entries compare as
// strings such as "C:maj 1.000000".
std::vector<std::string> names(const std::vector<Veska::ChordDictionaryEntry>& entries)
{
    std::vector<std::string> n;
    for (const auto& e : entries)
        n.push_back(e.chord.GetName() + " " + std::to_string(e.likelihood));
    return n;
}
} // namespace

TEST(VeskaImpl, WeightsAndKey)
{
    VeskaImpl impl(16000.f, 100, 1);
    // The treble weight starts at 0.42 and is one minus the bass weight in both cases checked:
    // 0.58 leaves 0.42, and 1 leaves 0.
    EXPECT_FLOAT_EQ(impl.getTrebleWeight(), 0.42f);
    EXPECT_EQ(impl.setBassWeight(0.58f), 0);
    EXPECT_FLOAT_EQ(impl.getTrebleWeight(), 0.42f);
    EXPECT_EQ(impl.setBassWeight(1.f), 0);
    EXPECT_EQ(impl.getTrebleWeight(), 0.f);
    // Weights above 1, below 0, or NaN are refused with 2 and change nothing.
    for (float w : {1.5f, -0.01f, kNaN})
        EXPECT_EQ(impl.setBassWeight(w), 2) << w;
    EXPECT_EQ(impl.getTrebleWeight(), 0.f);

    const VeskaGlobals::Key aMinor(9, 1);
    EXPECT_EQ(impl.setKey(aMinor, 1.f), 0);
    EXPECT_EQ(impl.getKey(), aMinor);
    // Key weights outside 0..1, or NaN, are refused the same way, and getKey still returns A minor
    // afterwards.
    for (float w : {1.01f, -0.5f, kNaN})
        EXPECT_EQ(impl.setKey(VeskaGlobals::Key(2, 0), w), 2) << w;
    // Without a root, only a weight that leaves the prior off.
    EXPECT_EQ(impl.setKey(VeskaGlobals::Key(), 0.5f), 2);
    EXPECT_EQ(impl.getKey(), aMinor);
    EXPECT_EQ(impl.getKeyWeight(), 1.f);
    // A tiny weight with the rootless key is accepted and stored exactly as given.
    EXPECT_EQ(impl.setKey(VeskaGlobals::Key(), 0.0001f), 0);
    EXPECT_EQ(impl.getKeyWeight(), 0.0001f);
}

TEST(VeskaImpl, Vocabulary)
{
    VeskaImpl impl(16000.f, 100, 1);
    EXPECT_EQ(impl.getChordDictionaryType(), Veska::kChordDictionarySixths);
    // -1, 4, 5 and INT_MAX are outside the selectable types. kChordDictionaryCustom is refused
    // here too and is entered only through setCustomChordDictionary.
    for (int type : {-1, 4, 5, INT_MAX})
        EXPECT_EQ(impl.setChordDictionaryType(static_cast<Veska::ChordDictionaryType>(type)), 2) << type;
    EXPECT_EQ(impl.setChordDictionaryType(Veska::kChordDictionaryMajorMinor), 0);
    EXPECT_EQ(impl.getChordDictionaryType(), Veska::kChordDictionaryMajorMinor);

    ASSERT_EQ(impl.setCustomChordDictionary({{Chord(0, 1), 1.f}}), 0);
    EXPECT_EQ(impl.getChordDictionaryType(), Veska::kChordDictionaryCustom);
    EXPECT_EQ(impl.setChordDictionaryType(Veska::kChordDictionaryCustom), 2);
    EXPECT_EQ(impl.getChordDictionaryType(), Veska::kChordDictionaryCustom);
    // Switching back to a built-in type keeps the custom list, still readable with N appended at
    // 0.5.
    EXPECT_EQ(impl.setChordDictionaryType(Veska::kChordDictionaryTriadsSuspended), 0);
    EXPECT_EQ(impl.getChordDictionaryType(), Veska::kChordDictionaryTriadsSuspended);
    EXPECT_EQ(names(impl.getCustomChordDictionary()), (std::vector<std::string>{"C:maj 1.000000", "N 0.500000"}));
}

TEST(VeskaImpl, CustomDictionary)
{
    // A list offered to setCustomChordDictionary, the code it must return, and the stored list it
    // must leave if accepted.
    struct Case
    {
        std::vector<Veska::ChordDictionaryEntry> entries;
        int code;
        std::vector<std::string> stored;  // after an accepted list
    };
    const Chord cMaj(0, 1), gMaj(7, 1), n;
    // A repeated chord, or a chord with only one of root and type, answers 5; a likelihood above 1
    // or NaN answers 4. An accepted list keeps its order and gets N at 0.5 appended unless it
    // names N itself, as the 0.3 case shows. A likelihood of 0 is accepted.
    const std::vector<Case> cases = {
        {{{cMaj, 0.9f}, {cMaj, 0.8f}}, 5, {}},
        {{{cMaj, 1.2f}}, 4, {}},
        {{{cMaj, kNaN}}, 4, {}},
        {{{gMaj, -0.1f}, {gMaj, 0.5f}}, 5, {}},  // the repetition is found first
        {{{Chord(0, 0), 0.5f}}, 5, {}},          // a root without chord type
        {{{Chord(-1, 2), 0.5f}}, 5, {}},         // a chord type without root
        {{{cMaj, 1.f}}, 0, {"C:maj 1.000000", "N 0.500000"}},
        {{{n, 0.3f}, {cMaj, 1.f}}, 0, {"N 0.300000", "C:maj 1.000000"}},
        {{}, 0, {"N 0.500000"}},
        {{{gMaj, 0.f}, {cMaj, 1.f}}, 0, {"G:maj 0.000000", "C:maj 1.000000", "N 0.500000"}},
    };
    for (const Case& c : cases)
    {
        VeskaImpl impl(16000.f, 100, 1);
        // Each case starts from a stored G:maj 0.7 list, so a refusal can be seen leaving it in
        // place.
        ASSERT_EQ(impl.setCustomChordDictionary({{gMaj, 0.7f}}), 0);
        EXPECT_EQ(impl.setCustomChordDictionary(c.entries), c.code);
        const std::vector<std::string> unchanged = {"G:maj 0.700000", "N 0.500000"};
        EXPECT_EQ(names(impl.getCustomChordDictionary()), c.code == 0 ? c.stored : unchanged);
    }
}

TEST(VeskaImpl, BeatsFromATrackerResult)
{
    // The beat at the first-downbeat index is numbered 1 and numbers count up modulo the bar. With
    // index 1 in a bar of four, beat 0 is the last of the previous bar, 4.
    EXPECT_EQ(positions(VeskaImpl::getBeats(FakeTracker(8, 4, 1))), (std::vector<int>{4, 1, 2, 3, 4, 1, 2, 3}));
    EXPECT_EQ(positions(VeskaImpl::getBeats(FakeTracker(4, 3, 0))), (std::vector<int>{1, 2, 3, 1}));
    const std::vector<VeskaGlobals::Beat> beats = VeskaImpl::getBeats(FakeTracker(3, 4, 2));
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[2].timeInS, 1.f);
    EXPECT_EQ(beats[2].beatsInBar, 4);
    // A bar length of zero or below yields no beats at all.
    EXPECT_TRUE(VeskaImpl::getBeats(FakeTracker(8, 0, 0)).empty());
    EXPECT_TRUE(VeskaImpl::getBeats(FakeTracker(8, -3, 0)).empty());
    // A downbeat index outside the bar is taken modulo the bar, without overflow.
    EXPECT_EQ(positions(VeskaImpl::getBeats(FakeTracker(3, 4, 5))), (std::vector<int>{4, 1, 2}));
    // With INT_MAX beats per bar and an INT_MIN downbeat, only the count is checked.
    EXPECT_EQ(positions(VeskaImpl::getBeats(FakeTracker(2, INT_MAX, INT_MIN))).size(), 2u);
    // A negative beat count throws invalid_argument rather than returning an empty list.
    EXPECT_THROW(VeskaImpl::getBeats(FakeTracker(-1, 4, 0)), std::invalid_argument);
}

TEST(VeskaImpl, VocabularySwitchRunsTheNetworkOnce)
{
    VeskaImpl impl(kRate, static_cast<int>(recording().size()), 1);
    ASSERT_EQ(feed(impl, recording()), 0);
    ASSERT_EQ(impl.finishPreProcess(), 0);
    // Pre-processing alone does not run the network.
    EXPECT_EQ(impl.getNumChromaComputations(), 0);

    ASSERT_EQ(impl.setChordDictionaryType(Veska::kChordDictionaryTriadsSuspended), 0);
    ASSERT_EQ(impl.process(false), 0);
    std::vector<Veska::ChordSequenceElement> extended, majorMinor;
    ASSERT_EQ(impl.getResult(extended, false), 0);
    // 73 Viterbi states for 72 candidates here, and 25 for 24 with major-minor below: one state
    // more than the candidates in both.
    EXPECT_EQ(impl.getNumViterbiStates(), 73);

    ASSERT_EQ(impl.setChordDictionaryType(Veska::kChordDictionaryMajorMinor), 0);
    ASSERT_EQ(impl.process(false), 0);
    ASSERT_EQ(impl.getResult(majorMinor, false), 0);
    EXPECT_EQ(impl.getNumViterbiStates(), 25);
    // Both process calls share one network run; the chroma from the first run is reused for the
    // second vocabulary.
    EXPECT_EQ(impl.getNumChromaComputations(), 1);
    ASSERT_FALSE(extended.empty());
    ASSERT_FALSE(majorMinor.empty());
    EXPECT_EQ(extended[0].candidates.size(), 72u);
    EXPECT_EQ(majorMinor[0].candidates.size(), 24u);
}

TEST(VeskaImpl, ProcessingRunsOnTrackerBeats)
{
    VeskaImpl impl(16000.f, 1, 1);
    const std::vector<unsigned char> chunk = chromaChunk({{idealChroma(0, {0, 4, 7}), 40}, {idealChroma(7, {0, 4, 7}), 40}});
    ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    // A null tracker is an invalid argument (2).
    EXPECT_EQ(impl.process(static_cast<const CLunvexResultIf*>(nullptr), false), 2);
    // Beats every 0.5 s: the change at frame 40 (1.97 s) moves to the beat at 2.0 s.
    const FakeTracker tracker(8, 4, 0);
    // Chroma frame 40 of 80 starts at 40 × (39 / 10.0036) / 79 ≈ 1.974 s, so decoding on the 0.5 s
    // beats puts the change at 2.0 s.
    ASSERT_EQ(impl.process(&tracker, false), 0);
    std::vector<Veska::ChordSequenceElement> result;
    ASSERT_EQ(impl.getResult(result, false), 0);
    ASSERT_EQ(result.size(), 2u) << describe(result);
    EXPECT_EQ(result[0].chord.GetName(), "C:maj");
    EXPECT_EQ(result[1].chord.GetName(), "G:maj");
    EXPECT_EQ(result[1].startTimeInS, 2.f);
}

TEST(VeskaImpl, CustomVocabularyAndKeyReachTheDecoder)
{
    VeskaImpl impl(16000.f, 1, 1);
    const std::vector<unsigned char> chunk = chromaChunk({{idealChroma(9, {0, 3, 7}), 30}, {idealChroma(2, {0, 3, 7}), 30}});
    ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    // Two custom chords, and a key prior favouring A minor with weight 0.3.
    ASSERT_EQ(impl.setCustomChordDictionary({{Chord(9, 2), 1.f}, {Chord(2, 2), 0.9f}}), 0);
    ASSERT_EQ(impl.setKey(VeskaGlobals::Key(9, 1), 0.3f), 0);
    ASSERT_EQ(impl.process(true), 0);
    // Three states, one for each stored entry: the two custom chords plus the appended N.
    EXPECT_EQ(impl.getNumViterbiStates(), 3);
    std::vector<Veska::ChordSequenceElement> result;
    ASSERT_EQ(impl.getResult(result, false), 0);
    ASSERT_EQ(result.size(), 2u) << describe(result);
    EXPECT_EQ(result[0].chord.GetName(), "A:min");
    EXPECT_EQ(result[1].chord.GetName(), "D:min");
    // The candidates are only the two custom chords.
    EXPECT_EQ(result[0].candidates.size(), 2u);
}

TEST(VeskaImpl, RefusedBeatListsAnswerInvalidArgumentAndKeepNoResult)
{
    VeskaImpl impl(16000.f, 1, 1);
    const std::vector<unsigned char> chunk = chromaChunk({{idealChroma(0, {0, 4, 7}), 40}, {idealChroma(7, {0, 4, 7}), 40}});
    ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    ASSERT_EQ(impl.process(false), 0);

    using B = VeskaGlobals::Beat;
    // Each list breaks one rule: descending times, no beats per bar, a number beyond its bar, or a
    // time that is not finite.
    const std::vector<std::vector<B>> refused = {
        {{0.5f, 1, 4}, {0.2f, 2, 4}},        // descending times
        {{0.5f, 1, 0}, {1.0f, 1, 0}},        // no beats per bar
        {{0.5f, 5, 4}, {1.0f, 1, 4}},        // number beyond the bar
        {{0.5f, 1, 4}, {kNaN, 2, 4}},        // time not finite
    };
    for (const auto& beats : refused)
    {
        EXPECT_EQ(impl.process(beats, true, false), Veska::kInvalidArgument);
        std::vector<Veska::ChordSequenceElement> result;
        // The first refusal also discards the result of the successful process(false) above.
        EXPECT_EQ(impl.getResult(result, false), Veska::kNoResult);
    }
    EXPECT_EQ(impl.process(std::vector<B>{{0.5f, 1, 4}, {1.0f, 2, 4}}, true, false), Veska::kNoError);
}

TEST(VeskaImpl, EveryFailedRunDiscardsTheResult)
{
    VeskaImpl impl(16000.f, 1, 1);
    const std::vector<unsigned char> chunk = chromaChunk({{idealChroma(0, {0, 4, 7}), 40}, {idealChroma(7, {0, 4, 7}), 40}});
    ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);

    const FakeTracker negativeCount(-1, 4, 0);
    // Three ways a run fails with kInvalidArgument. Each is tried right after a successful run, so
    // the loss of that run's result is visible.
    const std::vector<std::pair<const char*, std::function<int()>>> failing = {
        {"null tracker", [&] { return int(impl.process(static_cast<const CLunvexResultIf*>(nullptr), false)); }},
        {"negative beat count", [&] { return int(impl.process(&negativeCount, false)); }},
        {"bar too long to subdivide", [&] { return int(impl.process({{0.5f, 1, INT_MAX}, {1.f, 2, INT_MAX}}, true, false)); }},
    };
    for (const auto& call : failing)
    {
        SCOPED_TRACE(call.first);
        ASSERT_EQ(impl.process(false), 0);
        EXPECT_EQ(call.second(), Veska::kInvalidArgument);
        std::vector<Veska::ChordSequenceElement> result;
        EXPECT_EQ(impl.getResult(result, false), Veska::kNoResult);
        // A failed run puts the state back to kPreProcessed, ready for another process call.
        EXPECT_EQ(impl.getState(), VeskaImpl::kPreProcessed);
    }
}

TEST(VeskaImpl, RefusedBeatsCostNoNetworkRun)
{
    VeskaImpl impl(kRate, static_cast<int>(recording().size()), 1);
    ASSERT_EQ(feed(impl, recording()), 0);
    ASSERT_EQ(impl.finishPreProcess(), 0);

    using B = VeskaGlobals::Beat;
    const FakeTracker negativeCount(-1, 4, 0);
    EXPECT_EQ(impl.process(std::vector<B>{{0.5f, 1, 4}, {0.2f, 2, 4}}, false, false), Veska::kInvalidArgument);
    EXPECT_EQ(impl.process(std::vector<B>{{0.5f, 1, INT_MAX}, {1.f, 2, INT_MAX}}, true, false), Veska::kInvalidArgument);
    EXPECT_EQ(impl.process(&negativeCount, false), Veska::kInvalidArgument);
    // None of the three refusals ran the network, so beat lists and tracker results are checked
    // before the chroma is computed.
    EXPECT_EQ(impl.getNumChromaComputations(), 0);
    EXPECT_EQ(impl.getState(), VeskaImpl::kPreProcessed);

    EXPECT_EQ(impl.process(std::vector<B>{{0.5f, 1, 4}, {1.f, 2, 4}}, true, false), Veska::kNoError);
    // The first accepted run is the one that computes the chroma.
    EXPECT_EQ(impl.getNumChromaComputations(), 1);
}
