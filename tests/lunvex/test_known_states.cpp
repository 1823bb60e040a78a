/*
 * Tests how known downbeats turn into constraints on beat decoding. Each downbeat is snapped to
 * the frame with the strongest Gaussian-weighted beat activation near its time. That frame gets
 * one required state, and the frames from it up to the next known frame share one sorted list of
 * allowed states. The Viterbi decoder must hit the required states and stay within the allowed
 * ones. It must also give the same path on repeated or separate runs and keep its steps
 * transitions of the state space. Downbeats that cannot be placed are refused when the constraints
 * are built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "KnownStates.h"
#include "LunvexTestSupport.h"

using lunvextest::Decoder;
using lunvextest::expectConnected;
using lunvextest::framesOf;
using lunvextest::toVector;
using tervan::BeatState;
using tervan::KnownStates;
using tervan::Lunvex;
using tervan::nn::Tensor;

namespace
{
// frames of rows (0.01, 0.01, 0.98) with the given beat activations (1 - no beat) at some frames.
Tensor activationsWith(int numFrames, const std::vector<std::pair<int, float>>& beats)
{
    // A beat activation a goes half to each of the first two columns and 1 - a to the third, so
    // every row sums to one; default rows carry a beat activation of 0.02.
    std::vector<std::vector<float>> rows(static_cast<size_t>(numFrames), {0.01f, 0.01f, 0.98f});
    for (const auto& b : beats)
        rows[static_cast<size_t>(b.first)] = {b.second / 2, b.second / 2, 1.f - b.second};
    return lunvextest::outputOf(rows);
}

// Tempo is in beat positions per frame, so its rounded reciprocal is frames per beat, e.g. 1/51
// gives 51.
float framesPerBeat(const BeatState& s)
{
    return std::round(1.0f / s.tempoInBeatPositionsPerTimeFrame());
}

} // namespace

TEST(KnownStates, QuantizesToTheWeightedPeak)
{
    Decoder d;
    // Built from no downbeats and a 10-frame output, this object serves only for its quantizing
    // and window methods.
    KnownStates none({}, d.space, activationsWith(10, {}));
    // 10 s at 120 BPM: beat period 500 ms, frame 1000, window of 13 frames either side (987 .. 1013).
    const Lunvex::KnownDownbeat at10{10.f, 120.f, 4, 4.f};
    // Frame 1020 lies outside 987..1013, so the weaker peak at 1005 wins.
    EXPECT_EQ(none.quantizeToFrame(at10, activationsWith(2000, {{1005, 0.6f}, {1020, 0.9f}})), 1005);
    // Equal activations: 1001 is one frame from the centre and 995 five, so the window weight
    // decides.
    EXPECT_EQ(none.quantizeToFrame(at10, activationsWith(2000, {{995, 0.5f}, {1001, 0.5f}})), 1001);
    // Frame 986 is just outside the window, so 987 wins despite its lower activation.
    EXPECT_EQ(none.quantizeToFrame(at10, activationsWith(2000, {{987, 0.9f}, {986, 1.f}})), 987);
    // Near the end, without any activation: frames beyond the output never win.
    const Tensor silent = lunvextest::outputOf(std::vector<std::vector<float>>(1004, {0.f, 0.f, 1.f}));
    // With 1004 frames only 987..1003 exist and none carries beat activation; the last existing
    // frame is returned.
    EXPECT_EQ(none.quantizeToFrame(at10, silent), 1003);
    // 12 s is frame 1200, beyond the 1000 frames of output, so the downbeat cannot be placed.
    EXPECT_THROW(none.quantizeToFrame(Lunvex::KnownDownbeat{12.f, 120.f, 4, 4.f}, activationsWith(1000, {})),
                 std::invalid_argument);
}

TEST(KnownStates, WindowNearTheStartStaysCentred)
{
    Decoder d;
    KnownStates none({}, d.space, activationsWith(10, {}));
    // 0.10 s at 60 BPM: frame 10, a quarter beat is 25 frames. A window moved to start at frame 0
    // would favour the weaker activation at frame 20.
    const Tensor out = activationsWith(600, {{10, 0.9f}, {20, 0.65f}});
    // Centred on frame 10, the window runs from -15 to 35; frame 10 gets full weight, and 0.9
    // there outweighs the weighted 0.65 at frame 20.
    EXPECT_EQ(none.quantizeToFrame(Lunvex::KnownDownbeat{0.1f, 60.f, 4, 2.f}, out), 10);
}

TEST(KnownStates, GaussianWindow)
{
    Decoder d;
    KnownStates none({}, d.space, activationsWith(10, {}));
    // 27 frames are 13 either side plus the centre, the size of the quantizing window above.
    Vector<float> window(27);
    none.generateGaussianWindow(window);
    EXPECT_EQ(window[13], 1.f);
    const float x = 13.f / 6.75f;
    // The edge value is exp(-x²/2) with x = 13/6.75, the distance from the centre over the width.
    EXPECT_EQ(window[0], std::exp(-0.5f * (x * x)));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(window[i], window[26 - i]) << i;
    for (int i = 1; i <= 13; ++i)
        EXPECT_GT(window[i], window[i - 1]) << i;

    Vector<float> values(27);
    for (int i = 0; i < 27; ++i)
        values[i] = 2.f;
    // Scales the values in place by the same window: the centre keeps its value, the edges shrink.
    none.multiplyWithGaussianWindow(values);
    EXPECT_EQ(values[13], 2.f);
    EXPECT_EQ(values[0], 2.f * window[0]);
}

TEST(KnownStates, RequiredAndAllowedStates)
{
    Decoder d;
    // Peaks at 500 and 1500 match the downbeats at 5 s and 15 s; 5.02 s falls in the window around
    // frame 500.
    const Tensor out = activationsWith(3000, {{500, 0.9f}, {1500, 0.9f}});
    // The second downbeat snaps to the same frame as the first and is dropped.
    KnownStates known({Lunvex::KnownDownbeat{5.f, 100.f, 3, 4.f}, Lunvex::KnownDownbeat{5.02f, 150.f, 4, 4.f},
                       Lunvex::KnownDownbeat{15.f, 120.f, 4, 2.f}},
                      d.space, out);
    ASSERT_TRUE(known.frameStateIsKnown(500));
    ASSERT_TRUE(known.frameStateIsKnown(1500));
    EXPECT_FALSE(known.frameStateIsKnown(501));
    // 100 BPM at 100 frames per second is 60 frames per beat; the required state is position 0 of
    // a bar of 3.
    EXPECT_EQ(d.space.state(known.getKnownStateIdxForKnownFrame(500)), BeatState(3, 1.f / 60.f, 0.f));
    // 120 BPM = 50 frames: 51 and 49 are equally near, 51 comes first.
    EXPECT_EQ(d.space.state(known.getKnownStateIdxForKnownFrame(1500)), BeatState(4, 1.f / 51.f, 0.f));
    // The lookup uses map::at, so a frame without a known state throws out_of_range with the
    // library's message.
    try
    {
        known.getKnownStateIdxForKnownFrame(501);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "map::at:  key not found");
    }

    // Before the first known frame nothing is excluded: all 18578 states of the space.
    EXPECT_EQ(known.getNonExcludedStateIdxs(0).size(), 18578u);
    EXPECT_EQ(known.getNonExcludedStateIdxs(499).size(), 18578u);
    EXPECT_TRUE(known.allowsAllStates(known.getNonExcludedStateIdxs(499)));
    // 96 to 104 BPM in 3: 62, 60 and 58 frames per beat (96.8, 100, 103.4 BPM).
    const std::vector<int>& middle = known.getNonExcludedStateIdxs(500);
    // Every frame from one known frame up to the next gets the same vector, not a copy.
    EXPECT_EQ(&middle, &known.getNonExcludedStateIdxs(1499));
    // Each allowed tempo adds beats per bar times frames per beat states: 3 × 180 = 540.
    EXPECT_EQ(middle.size(), 3u * (62 + 60 + 58));
    // Sorted order is what lets callers test membership with binary_search.
    EXPECT_TRUE(std::is_sorted(middle.begin(), middle.end()));
    for (int s : middle)
        EXPECT_EQ(d.space.state(s).numBeatsPerBar(), 3);
    // 118 to 122 BPM holds no tempo of the grid: the required state's tempo (51 frames) is kept.
    const std::vector<int>& last = known.getNonExcludedStateIdxs(2999);
    EXPECT_EQ(last.size(), 4u * 51);
    for (int s : last)
    {
        EXPECT_EQ(d.space.state(s).numBeatsPerBar(), 4);
        EXPECT_EQ(framesPerBeat(d.space.state(s)), 51.f);
    }
}

TEST(KnownStates, RefusesDownbeatsItCannotPlace)
{
    Decoder d;
    const Tensor out = activationsWith(1000, {});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each fails one check: a negative, NaN or infinite fourth value, zero tempo, a NaN time, or
    // 50 s beyond 10 s of output.
    for (const Lunvex::KnownDownbeat& bad :
         {Lunvex::KnownDownbeat{5.f, 120.f, 4, -1.f}, Lunvex::KnownDownbeat{5.f, 120.f, 4, nan},
          Lunvex::KnownDownbeat{5.f, 120.f, 4, inf}, Lunvex::KnownDownbeat{5.f, 0.f, 4, 2.f},
          Lunvex::KnownDownbeat{nan, 120.f, 4, 2.f}, Lunvex::KnownDownbeat{50.f, 120.f, 4, 2.f}})
        EXPECT_THROW(KnownStates({bad}, d.space, out), std::invalid_argument);
    // A bar of 5 is not among the space's meters, which surfaces as out_of_range rather than
    // invalid_argument.
    EXPECT_THROW(KnownStates({Lunvex::KnownDownbeat{5.f, 120.f, 5, 2.f}}, d.space, out), std::out_of_range);
    // A fourth value of zero is accepted.
    EXPECT_NO_THROW(KnownStates({Lunvex::KnownDownbeat{5.f, 120.f, 4, 0.f}}, d.space, out));
}

TEST(ConstrainedDecoding, NarrowToleranceKeepsBeatsApart)
{
    Decoder d;
    const Tensor out = lunvextest::peakActivations(3000, 50, 4, 25);
    // Frame 1025 is a downbeat of the peaks, which fall every 200 frames from 25 (25 + 5 × 200).
    KnownStates known({Lunvex::KnownDownbeat{10.25f, 120.f, 4, 2.f}}, d.space, out);
    ASSERT_TRUE(known.frameStateIsKnown(1025));
    Vector<int> path;
    // Logging covers only the next call, so the second viterbi below runs without it and must
    // still give the same path.
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(out, path, known);
    const std::vector<int> general = toVector(path);
    for (const Vector<float>& row : d.hmm.getEmissionProbabilitiesFromLastViterbiCall())
        for (float v : row)
            ASSERT_TRUE(std::isfinite(v));
    d.hmm.viterbi(out, path, known);
    EXPECT_EQ(toVector(path), general);
    expectConnected(d, general);

    EXPECT_EQ(path[1025], known.getKnownStateIdxForKnownFrame(1025));
    const std::vector<int> beats = framesOf(d.space.stateSequenceToBeatsInS(path));
    ASSERT_GT(beats.size(), 50u);
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_GE(beats[i] - beats[i - 1], 25) << beats[i];
    const std::vector<int>& allowed = known.getNonExcludedStateIdxs(1025);
    // No known downbeat follows 1025, so every state up to the end must lie in its allowed set.
    for (int t = 1025; t < 3000; ++t)
        ASSERT_TRUE(std::binary_search(allowed.begin(), allowed.end(), path[t])) << t;
}

TEST(ConstrainedDecoding, DownbeatNearTheStart)
{
    Decoder d;
    std::vector<std::pair<int, float>> beats{{10, 0.9f}, {20, 0.65f}};
    // Peaks every 100 frames from 110 continue the 60 BPM pulse that the known downbeat at frame
    // 10 sets.
    for (int t = 110; t < 1200; t += 100)
        beats.push_back({t, 0.9f});
    const Tensor out = activationsWith(1200, beats);
    KnownStates known({Lunvex::KnownDownbeat{0.1f, 60.f, 4, 2.f}}, d.space, out);
    ASSERT_TRUE(known.frameStateIsKnown(10));
    Vector<int> path;
    d.hmm.viterbi(out, path, known);
    const std::vector<int> downbeats = framesOf(d.space.stateSequenceToDownbeatsInS(path));
    ASSERT_FALSE(downbeats.empty());
    // The first downbeat stays on frame 10 rather than moving to the weaker peak at 20.
    EXPECT_EQ(downbeats[0], 10);
    expectConnected(d, toVector(path));
}

TEST(ConstrainedDecoding, BothRecursionsAgree)
{
    Decoder d;
    // Downbeats every 192 frames from frame 5. Known: two of them, with different tolerances, and
    // the last frame.
    const Tensor out = lunvextest::peakActivations(2500, 48, 4, 5);
    // 5.81 s and 15.41 s are frames 581 and 1541 (5 + 3 × 192 and 5 + 8 × 192); 24.99 s snaps to
    // 2499, the last frame, since the peak at 2501 lies beyond the output.
    KnownStates known({Lunvex::KnownDownbeat{5.81f, 125.f, 4, 3.f}, Lunvex::KnownDownbeat{15.41f, 125.f, 4, 10.f},
                       Lunvex::KnownDownbeat{24.99f, 125.f, 4, 10.f}},
                      d.space, out);
    ASSERT_TRUE(known.frameStateIsKnown(581));
    ASSERT_TRUE(known.frameStateIsKnown(1541));
    ASSERT_TRUE(known.frameStateIsKnown(2499));
    const std::vector<int> structured = lunvextest::decodeConstrainedBothWays(d, out, known);
    expectConnected(d, structured);
    for (int t : {581, 1541, 2499})
        EXPECT_EQ(structured[static_cast<size_t>(t)], known.getKnownStateIdxForKnownFrame(t)) << t;
    // The last downbeat is the forced one on the last frame, two frames before its peak.
    Vector<int> path(static_cast<int>(structured.size()));
    std::copy(structured.begin(), structured.end(), path.begin());
    const std::vector<int> downbeats = framesOf(d.space.stateSequenceToDownbeatsInS(path));
    // Thirteen peaks from 5 to 2309, plus the forced downbeat at 2499.
    ASSERT_EQ(downbeats.size(), 14u);
    EXPECT_EQ(downbeats.back(), 2499);
    for (size_t i = 0; i + 1 < downbeats.size(); ++i)
        EXPECT_LE(std::abs(downbeats[i] - 5 - 192 * static_cast<int>(i)), 1) << i;
}

TEST(ConstrainedDecoding, LeavingAKnownDownbeatThatFitsNothing)
{
    Decoder d;
    // A bar of three imposed on music in four: the weight of the known state can be overcome by
    // the evidence after it. Off the known state, the path restarts from the best state before.
    const Tensor out = lunvextest::peakActivations(2500, 48, 4, 5);
    KnownStates known({Lunvex::KnownDownbeat{5.81f, 125.f, 4, 6.f}, Lunvex::KnownDownbeat{15.41f, 125.f, 3, 6.f}},
                      d.space, out);
    const std::vector<int> structured = lunvextest::decodeConstrainedBothWays(d, out, known);
    for (size_t t = 1; t < structured.size(); ++t)
    {
        const int frame = static_cast<int>(t);
        // A step onto a known frame whose required state the path has left is exempt; every other
        // step must be a transition of the space.
        if (!known.frameStateIsKnown(frame) || structured[t] == known.getKnownStateIdxForKnownFrame(frame))
        {
            ASSERT_TRUE(lunvextest::isTransition(d, structured, t)) << "frame " << t;
        }
    }
    // Before the meter changes, only the allowed states of the first known downbeat.
    const std::vector<int>& allowed = known.getNonExcludedStateIdxs(581);
    // The allowed set of frame 581 holds up to the frame before 1541, where the bar of three takes
    // over.
    for (int t = 581; t < 1540; ++t)
        ASSERT_TRUE(std::binary_search(allowed.begin(), allowed.end(), structured[static_cast<size_t>(t)])) << t;
}

TEST(ConstrainedDecoding, RunsDoNotShareState)
{
    Decoder d;
    const Tensor a = lunvextest::peakActivations(1200, 50, 4, 0);
    const Tensor b = lunvextest::peakActivations(1200, 44, 3, 30);
    KnownStates knownA({Lunvex::KnownDownbeat{6.f, 120.f, 4, 4.f}}, d.space, a);
    KnownStates knownB({Lunvex::KnownDownbeat{6.f, 120.f, 4, 4.f}}, d.space, b);
    Vector<int> path;
    // Decoding a first must leave nothing behind that changes the path for b, as the fresh decoder
    // confirms.
    d.hmm.viterbi(a, path, knownA);
    d.hmm.viterbi(b, path, knownB);
    const std::vector<int> second = toVector(path);
    Decoder fresh;
    fresh.hmm.viterbi(b, path, knownB);
    EXPECT_EQ(second, toVector(path));
}
