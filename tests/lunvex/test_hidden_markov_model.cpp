/*
 * Tests the hidden Markov model decoder by comparing its two Viterbi recursions. The structured
 * recursion, which needs a sorted state space, is checked against the general one, chosen by
 * asking for the emission log. The inputs are synthetic beat activations with known periods and
 * offsets, known downbeats, vanishing and subnormal scores, and set-ups that must be refused. Each
 * test builds a Decoder from the test support, which holds the space, transitions, observations
 * and hmm, and decodes through it several times. The log request covers only the next viterbi
 * call, so where it is made decides which recursion runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "HiddenMarkovModel.h"
#include "LunvexTestSupport.h"
#include "SubnormalMode.h"

using lunvextest::Decoder;
using lunvextest::expectConnected;
using lunvextest::framesOf;
using lunvextest::toVector;
using tervan::BeatState;
using tervan::HiddenMarkovModel;
using tervan::LunvexStateSpace;
using tervan::nn::Tensor;

namespace
{
// The general recursion on the same model: asking for the log routes the decoding there.
std::vector<int> decodeGeneral(Decoder& d, const Tensor& out)
{
    Vector<int> path;
    // The request is made immediately before the call because it lasts for one viterbi call only.
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(out, path);
    return toVector(path);
}

std::vector<int> decodeStructured(Decoder& d, const Tensor& out)
{
    // No log is asked for, so a sorted space takes the structured recursion.
    // NumberingDoesNotChangeTheDecoding passes an unsorted space through this same helper.
    Vector<int> path;
    d.hmm.viterbi(out, path);
    return toVector(path);
}

void expectRowsSumToOne(const std::vector<Vector<float>>& log)
{
    for (size_t t = 0; t < log.size(); ++t)
    {
        // The sum is kept in double so that adding thousands of float scores brings no rounding of
        // its own into the 1e-5 check.
        double sum = 0.0;
        for (float v : log[t])
        {
            ASSERT_TRUE(std::isfinite(v));
            sum += v;
        }
        ASSERT_NEAR(sum, 1.0, 1e-5) << "frame " << t;
    }
}
} // namespace

TEST(HiddenMarkovModel, PeaksEverySixtyFramesInFourFour)
{
    Decoder d;
    const int kPeriod = 60;
    // Activations peak every 60 frames, with every fourth peak a downbeat, over 3000 frames.
    const Tensor out = lunvextest::peakActivations(3000, kPeriod, 4);
    const std::vector<int> structured = decodeStructured(d, out);
    const std::vector<int> general = decodeGeneral(d, out);
    ASSERT_EQ(structured.size(), 3000u);
    EXPECT_EQ(structured, general);
    // The path must follow allowed transitions, not just match the other recursion.
    expectConnected(d, structured);

    Vector<int> path;
    d.hmm.viterbi(out, path);
    const std::vector<int> beats = framesOf(d.space.stateSequenceToBeatsInS(path));
    const std::vector<int> downbeats = framesOf(d.space.stateSequenceToDownbeatsInS(path));
    // There are 3000 / 60 = 50 beats, at frames 0, 60, 120, and so on, each within one frame.
    ASSERT_EQ(beats.size(), 3000u / kPeriod);
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_LE(std::abs(beats[i] - static_cast<int>(i) * kPeriod), 1) << i;
    // Downbeats fall at 0, 240, …, 2880, which gives 50 / 4 = 12 by integer division, plus 1 for
    // frame 0.
    ASSERT_EQ(downbeats.size(), beats.size() / 4 + 1);
    for (size_t i = 0; i < downbeats.size(); ++i)
        EXPECT_LE(std::abs(downbeats[i] - static_cast<int>(i) * 4 * kPeriod), 1) << i;
    for (int s : structured)
        EXPECT_EQ(d.space.state(s).numBeatsPerBar(), 4);
}

TEST(HiddenMarkovModel, ThreeFourAtAnotherTempo)
{
    Decoder d;
    // Period 37, bars of 3, peaks shifted to start at frame 10, so downbeat i is expected near 10
    // + 111·i.
    const Tensor out = lunvextest::peakActivations(2000, 37, 3, 10);
    Vector<int> path;
    d.hmm.viterbi(out, path);
    EXPECT_EQ(toVector(path), decodeGeneral(d, out));
    const std::vector<int> downbeats = framesOf(d.space.stateSequenceToDownbeatsInS(path));
    ASSERT_FALSE(downbeats.empty());
    for (size_t i = 0; i < downbeats.size(); ++i)
        EXPECT_LE(std::abs(downbeats[i] - 10 - static_cast<int>(i) * 3 * 37), 1) << i;
    // Frame 1000 lies well inside the input, so it must already be in a bar of 3.
    EXPECT_EQ(d.space.state(path[1000]).numBeatsPerBar(), 3);
}

TEST(HiddenMarkovModel, BothRecursionsKeepTheSameScores)
{
    Decoder d;
    const Tensor out = lunvextest::peakActivations(400, 45, 4, 7);
    Vector<int> path;
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbiExploitingStructuredStateSpace(out, path);
    const std::vector<int> structuredPath = toVector(path);
    std::vector<std::vector<float>> structured;
    // The structured log is copied before the second call, which replaces the model's stored log.
    for (const Vector<float>& row : d.hmm.getEmissionProbabilitiesFromLastViterbiCall())
        structured.emplace_back(row.begin(), row.end());

    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(out, path);
    const std::vector<Vector<float>>& general = d.hmm.getEmissionProbabilitiesFromLastViterbiCall();
    ASSERT_EQ(general.size(), structured.size());
    expectRowsSumToOne(general);
    for (size_t t = 0; t < general.size(); ++t)
        ASSERT_EQ(std::memcmp(general[t].data(), structured[t].data(), structured[t].size() * sizeof(float)), 0)
            << "frame " << t;
    EXPECT_EQ(toVector(path), structuredPath);
}

TEST(HiddenMarkovModel, FirstFrameAppliesOneTransition)
{
    Decoder d;
    // Two frames only: the log of frame 0 shows the single transition applied before the first
    // observation.
    const Tensor out = lunvextest::outputOf({{0.3f, 0.5f, 0.2f}, {0.2f, 0.2f, 0.6f}});
    Vector<int> path;
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(out, path);
    const Vector<float>& first = d.hmm.getEmissionProbabilitiesFromLastViterbiCall()[0];

    // Before normalising: a non-beat state its scaled no-beat observation, a beat state its beat
    // observation times 1 (same tempo), a downbeat state its downbeat observation times 0.95.
    std::vector<double> expected;
    double sum = 0.0;
    for (int s = 0; s < d.space.numStates(); ++s)
    {
        const BeatState& state = d.space.state(s);
        // Each term is computed in float and then widened, as the model does. A downbeat is
        // checked before a beat because a downbeat state is also a beat state.
        const double v = state.isDownbeat() ? 0.5f * 0.95f : state.isBeat() ? 0.3f : 0.2f * (1.0f / 39.0f);
        expected.push_back(v);
        sum += v;
    }
    for (int s = 0; s < d.space.numStates(); ++s)
        ASSERT_NEAR(first[s], expected[static_cast<size_t>(s)] / sum, 1e-6 * expected[static_cast<size_t>(s)] / sum) << s;
}

TEST(HiddenMarkovModel, NumberingDoesNotChangeTheDecoding)
{
    Decoder sorted(true);
    Decoder plain(false);
    const Tensor out = lunvextest::peakActivations(1500, 52, 4, 20);
    const std::vector<int> a = decodeStructured(sorted, out);
    const std::vector<int> b = decodeStructured(plain, out);  // a plain space decodes generally
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t)
        ASSERT_EQ(sorted.space.state(a[t]), plain.space.state(b[t])) << t;
}

TEST(HiddenMarkovModel, ZeroFramesGiveAnEmptyPath)
{
    Decoder d;
    // The path starts with five entries to show that viterbi empties it instead of leaving old
    // contents.
    Vector<int> path(5);
    const Tensor none = lunvextest::outputOf({});
    d.hmm.viterbi(none, path);
    EXPECT_EQ(path.size(), 0);
    path.reallocate(5);
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(none, path);
    EXPECT_EQ(path.size(), 0);
    EXPECT_TRUE(d.hmm.getEmissionProbabilitiesFromLastViterbiCall().empty());
    path.reallocate(5);
    // Known states with no downbeats and no frames go through the constrained overload.
    tervan::KnownStates known({}, d.space, none);
    d.hmm.viterbi(none, path, known);
    EXPECT_EQ(path.size(), 0);
}

TEST(HiddenMarkovModel, VanishingScoresAreAnError)
{
    Decoder d;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each bad row, all zeros or one NaN, is tried with both recursions. Only frame 12 is bad, so
    // the failure comes mid-input.
    for (const std::vector<float>& bad : {std::vector<float>{0.f, 0.f, 0.f}, std::vector<float>{nan, 0.1f, 0.8f}})
        for (bool bGeneral : {false, true})
        {
            std::vector<std::vector<float>> rows(20, {0.1f, 0.1f, 0.8f});
            rows[12] = bad;
            Vector<int> path(3);
            if (bGeneral)
                d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
            EXPECT_THROW(d.hmm.viterbi(lunvextest::outputOf(rows), path), std::runtime_error);
            // After the throw the path is empty and no observation probabilities are left marked
            // as computed.
            EXPECT_EQ(path.size(), 0);
            EXPECT_FALSE(d.observations.observationProbabilitiesComputed());
        }
    // The model decodes normally afterwards.
    const Tensor out = lunvextest::peakActivations(300, 50, 4);
    // Decoding again with the same Decoder gives equal paths from both recursions, so the failed
    // calls left no state behind.
    EXPECT_EQ(decodeStructured(d, out), decodeGeneral(d, out));
}

TEST(HiddenMarkovModel, ScoresBelowTheFloatRangeStillNormalise)
{
    // Sums whose float reciprocal overflows are divided out in double precision.
    Decoder d;
    // 1e-42 is below the normal float range. Only every 50th frame carries an ordinary row, with
    // its peak in the second column.
    std::vector<std::vector<float>> rows(300, {1e-42f, 1e-42f, 3.9e-38f});
    for (int t = 0; t < 300; t += 50)
        rows[static_cast<size_t>(t)] = {0.05f, 0.9f, 0.05f};
    const Tensor out = lunvextest::outputOf(rows);
    Vector<int> path;
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbiExploitingStructuredStateSpace(out, path);
    expectRowsSumToOne(d.hmm.getEmissionProbabilitiesFromLastViterbiCall());
    // Flushed, those frames would keep no score: they are computed with subnormals kept.
    const int iRedone = d.hmm.getNumFramesWithSubnormalsFromLastViterbiCall();
    // Frames are counted as redone only where the build controls the float mode. Elsewhere the
    // count is not checked.
    if (tervan::SubnormalMode::kControlsMode)
    {
        EXPECT_GT(iRedone, 0);
    }
    const std::vector<int> structured = toVector(path);
    EXPECT_EQ(decodeGeneral(d, out), structured);
    // The general recursion must redo the same number of frames as the structured one.
    EXPECT_EQ(d.hmm.getNumFramesWithSubnormalsFromLastViterbiCall(), iRedone);
    expectRowsSumToOne(d.hmm.getEmissionProbabilitiesFromLastViterbiCall());
    // The peaks still lead: every beat lies on one.
    const std::vector<int> beats = framesOf(d.space.stateSequenceToBeatsInS(path));
    EXPECT_GE(beats.size(), 3u);
    // Every beat must land on a multiple of 50, where the ordinary rows are.
    for (int b : beats)
        EXPECT_EQ(b % 50, 0) << b;
}

TEST(HiddenMarkovModel, AFrameThatFlushingWouldEmptyIsComputedWithSubnormals)
{
    // One frame whose observations are all equal, so tiny that every score falls below the
    // normal range. Equal observations change no ranking: the beats are those of the same input
    // with an equal, ordinary row there (the oracle). Both recursions keep the same scores.
    Decoder d;
    // The frames covered are the first, the second, the last, a peak at 300, and 299 and 330
    // between peaks.
    for (int frame : {0, 1, 299, 300, 330, 599})
    {
        std::vector<std::vector<float>> rows(600, {0.01f, 0.01f, 0.98f});
        // A peak every 60 frames, with the second column leading every 240 frames and the first
        // column at the other peaks.
        for (int t = 0; t < 600; t += 60)
            rows[static_cast<size_t>(t)] = t % 240 == 0 ? std::vector<float>{0.05f, 0.9f, 0.05f}
                                                         : std::vector<float>{0.9f, 0.05f, 0.05f};
        std::vector<std::vector<float>> ordinary = rows;
        // The ordinary row has equal first and second entries, like the tiny row, so it ranks
        // states the same way.
        ordinary[static_cast<size_t>(frame)] = {0.02f, 0.02f, 0.78f};
        rows[static_cast<size_t>(frame)] = {1e-38f, 1e-38f, 3.9e-37f};  // each 1e-38 as observed

        Vector<int> path;
        d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
        d.hmm.viterbiExploitingStructuredStateSpace(lunvextest::outputOf(rows), path);
        if (tervan::SubnormalMode::kControlsMode)
        {
            EXPECT_EQ(d.hmm.getNumFramesWithSubnormalsFromLastViterbiCall(), 1) << frame;
        }
        expectRowsSumToOne(d.hmm.getEmissionProbabilitiesFromLastViterbiCall());
        std::vector<std::vector<float>> structuredLog;
        for (const Vector<float>& row : d.hmm.getEmissionProbabilitiesFromLastViterbiCall())
            structuredLog.emplace_back(row.begin(), row.end());
        const std::vector<int> structured = toVector(path);

        // ASSERT is used so that a mismatch stops before the log comparison indexes structuredLog.
        ASSERT_EQ(decodeGeneral(d, lunvextest::outputOf(rows)), structured) << frame;
        const std::vector<Vector<float>>& generalLog = d.hmm.getEmissionProbabilitiesFromLastViterbiCall();
        for (size_t t = 0; t < generalLog.size(); ++t)
            ASSERT_EQ(std::memcmp(generalLog[t].data(), structuredLog[t].data(),
                                  sizeof(float) * static_cast<size_t>(generalLog[t].size())),
                      0)
                << frame << " " << t;

        Vector<int> expected;
        d.hmm.viterbi(lunvextest::outputOf(ordinary), expected);
        // The ordinary input has no frame below the normal range, so nothing is redone.
        EXPECT_EQ(d.hmm.getNumFramesWithSubnormalsFromLastViterbiCall(), 0);
        EXPECT_EQ(framesOf(d.space.stateSequenceToBeatsInS(path)), framesOf(d.space.stateSequenceToBeatsInS(expected)))
            << frame;
    }
}

#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
TEST(HiddenMarkovModel, TheCallersFloatModeNeitherCountsNorChanges)
{
    // Decoding sets its own mode and gives the caller's back, on errors too.
    Decoder d;
    std::vector<std::vector<float>> rows(300, {1e-42f, 1e-42f, 3.9e-38f});
    for (int t = 0; t < 300; t += 50)
        rows[static_cast<size_t>(t)] = {0.05f, 0.9f, 0.05f};
    const Tensor out = lunvextest::outputOf(rows);
    const std::vector<int> structured = decodeStructured(d, out);
    const std::vector<int> general = decodeGeneral(d, out);
    std::vector<std::vector<float>> broken(20, {0.1f, 0.1f, 0.8f});
    broken[12] = {0.f, 0.f, 0.f};

    const unsigned saved = _mm_getcsr();
    // The caller's mode is tried with the bits in the mask cleared, fully set, and with only the
    // 0x40 bit set.
    for (unsigned callers : {saved & ~0x8040u, saved | 0x8040u, (saved & ~0x8040u) | 0x40u})
    {
        _mm_setcsr(callers);
        // Both decodings run inside the caller's mode and must give the paths computed under the
        // saved mode.
        const std::vector<int> structuredThen = decodeStructured(d, out);
        const std::vector<int> generalThen = decodeGeneral(d, out);
        Vector<int> path;
        bool bThrew = false;
        try
        {
            // An all-zero frame throws, and this checks that the mode is restored on the error
            // path too.
            d.hmm.viterbi(lunvextest::outputOf(broken), path);
        }
        catch (const std::runtime_error&)
        {
            bThrew = true;
        }
        const unsigned after = _mm_getcsr();
        // The saved mode is restored before any EXPECT, so a failure cannot leak the test's mode
        // into later tests.
        _mm_setcsr(saved);
        EXPECT_EQ(after, callers);
        EXPECT_TRUE(bThrew);
        EXPECT_EQ(structuredThen, structured) << callers;
        EXPECT_EQ(generalThen, general) << callers;
    }
}
#endif

TEST(HiddenMarkovModel, RefusedSetUps)
{
    // A space built with no meters must make the HiddenMarkovModel constructor throw.
    const auto empty = lunvextest::defaultSpace(true, {});
    tervan::MeterTransitionModel transitions(*empty, 180.f, 0.95f);
    tervan::DownbeatObservationModel observations(*empty, 40.f);
    EXPECT_THROW(HiddenMarkovModel(transitions, observations), std::invalid_argument);

    Decoder d;
    // The ten initial probabilities do not match the number of states, so construction is refused.
    EXPECT_THROW(HiddenMarkovModel(d.transitions, d.observations, Vector<float>(10)), std::invalid_argument);
    Vector<int> path;
    // Ten frames of four columns, where every other test feeds three, are refused.
    EXPECT_THROW(d.hmm.viterbi(Tensor(tervan::nn::Shape{10, 4}), path), std::invalid_argument);

    Decoder plain(false);
    // An unsorted space cannot take the structured recursion and names that in its own exception
    // type.
    EXPECT_THROW(plain.hmm.viterbiExploitingStructuredStateSpace(lunvextest::peakActivations(10, 5, 2), path),
                 LunvexStateSpace::StateSpaceNotSortedForEfficiencyException);
}

TEST(HiddenMarkovModel, GivenInitialProbabilities)
{
    Decoder d;
    // All weight on the last frame of a bar in 3 at 30 frames per beat: the first frame can only
    // be a downbeat after it, of either meter, at a tempo near 30 frames per beat.
    const int start = d.space.beatStateToIdx(BeatState(3, 1.f / 30.f, 2.f + 29.f / 30.f));
    // Every other state starts at zero, so frame 0 can only be reached from start through one
    // transition.
    Vector<float> initial(d.space.numStates());
    initial[start] = 1.f;
    HiddenMarkovModel hmm(d.transitions, d.observations, initial);
    Vector<int> path;
    // Two frames of ordinary rows, so the path is decided by the initial weight rather than by any
    // peak.
    hmm.viterbi(lunvextest::outputOf({{0.1f, 0.1f, 0.8f}, {0.1f, 0.1f, 0.8f}}), path);
    ASSERT_EQ(path.size(), 2);
    EXPECT_TRUE(d.space.state(path[0]).isDownbeat());
    EXPECT_EQ(d.space.state(path[0]).numBeatsPerBar(), 3);
    EXPECT_EQ(d.space.state(path[0]).tempoInBeatPositionsPerTimeFrame(), 1.f / 30.f);
}

TEST(HiddenMarkovModel, SparseBackTrack)
{
    Decoder d;
    HiddenMarkovModel::SparseBackTrack store(d.transitions);
    EXPECT_EQ(store.getNumNonDeterminedStates(), 336);
    // Room for back-pointers over 3 frames.
    store.allocateBackTrackingMat(3);
    store.setPreviousStateForNonDeterminedState(100, 2, 4242);
    EXPECT_EQ(store.getPreviousState(100, 2), 4242);
    // Frame 1 of state 100 was never set and reads 0.
    EXPECT_EQ(store.getPreviousState(100, 1), 0);
    EXPECT_EQ(store.getColumn(100), 100);
    // Only states with more than one predecessor get a column: state 100 has one, state 5000
    // answers −1.
    EXPECT_EQ(store.getColumn(5000), -1);
    // A state with a single predecessor answers it at any frame.
    EXPECT_EQ(store.getPreviousState(5000, 0), d.transitions.previousStates()[d.transitions.offsets()[5000]]);
    store.freeBackTrackingMat();
}

namespace
{
// Beats every 45 frames with a wandering tempo and noise, so that choices are close.
Tensor wanderingBeats(int numFrames)
{
    std::vector<std::vector<float>> rows;
    uint32_t h = 99;
    for (int t = 0; t < numFrames; ++t)
    {
        // A linear congruential step on 32 bits that wraps modulo 2^32, seeded with 99 so the
        // input is the same on every run.
        h = h * 1664525u + 1013904223u;
        // h >> 8 keeps 24 bits, and dividing by 2^24 gives [0, 1), so noise lies in [0, 0.2).
        const float noise = 0.2f * static_cast<float>(h >> 8) / 16777216.f;
        // Adding t / 500 shifts the phase by one frame every 500 frames. Beats run 0, 45, …, 495,
        // then 539, a gap of 44.
        const bool bBeat = (t + t / 500) % 45 == 0;
        const bool bDownbeat = bBeat && (t + t / 500) % 180 == 0;
        const float beat = bBeat && !bDownbeat ? 0.6f : noise * 0.5f;
        const float downbeat = bDownbeat ? 0.6f : noise * 0.25f;
        // The third column takes the remainder, so each row sums to 1.
        rows.push_back({beat, downbeat, 1.f - beat - downbeat});
    }
    return lunvextest::outputOf(rows);
}

// Activations of a random generator: either independent random triples, or beats of a random
// period (changing now and then, jittered) over noise, every fourth a downbeat.
Tensor randomActivations(int numFrames, uint32_t seed, bool bBeats)
{
    std::vector<std::vector<float>> rows;
    uint32_t h = seed;
    const auto random = [&h] {
        h = h * 1664525u + 1013904223u;
        return static_cast<float>(h >> 8) / 16777216.f;
    };
    // The starting period is between 30 and 89 frames.
    int period = 30 + static_cast<int>(random() * 60);
    int next = 0;
    int beat = 0;
    for (int t = 0; t < numFrames; ++t)
    {
        float b = 0.f, d = 0.f;
        if (bBeats)
        {
            b = 0.1f * random();
            d = 0.05f * random();
            if (t == next)
            {
                (beat++ % 4 == 0 ? d : b) += 0.7f * random();
                // The next peak comes period − 2 to period + 2 frames later.
                next += period + static_cast<int>(random() * 5) - 2;
                // With a 1% chance per peak, the period is drawn afresh.
                if (random() < 0.01f)
                    period = 30 + static_cast<int>(random() * 60);
            }
        }
        else
        {
            b = random();
            d = random();
            const float n = random();
            // The random triple is divided by its sum, so rows sum to 1 and b and d are
            // independent of any beat.
            const float sum = b + d + n;
            b /= sum;
            d /= sum;
        }
        rows.push_back({b, d, 1.f - b - d});
    }
    return lunvextest::outputOf(rows);
}
} // namespace

// The structured recursion keeps one byte per beat and downbeat state and frame instead of the
// reference recursion's predecessor indices: the paths agree to the state, with and without
// known downbeats, on close choices as on noise, in other spaces too.
TEST(HiddenMarkovModel, StructuredPathsMatchTheReference)
{
    struct Case
    {
        int numFrames;
        uint32_t seed;
        bool bBeats;
        std::vector<int> meters;
        float minBPM, maxBPM;
        bool bKnown;
    };
    const Case cases[] = {
        {1200, 1, true, {3, 4}, 60.f, 240.f, false},   {1200, 2, false, {3, 4}, 60.f, 240.f, false},
        {1200, 3, true, {3, 4}, 60.f, 240.f, true},    {1200, 4, false, {3, 4}, 60.f, 240.f, true},
        {800, 5, true, {2, 3, 4}, 80.f, 180.f, false}, {800, 6, true, {4}, 100.f, 200.f, true},
        {800, 7, false, {1, 3, 5}, 60.f, 240.f, false}, {800, 8, true, {1, 3, 5}, 55.f, 215.f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        // The tempo count is the BPM span capped at 50. Every case here reaches the cap, for
        // example 240 − 60 = 180 → 50.
        const int numTempi = std::min(static_cast<int>(c.maxBPM - c.minBPM), 50);
        LunvexStateSpace space(10, c.minBPM, c.maxBPM, numTempi, c.meters, true);
        tervan::MeterTransitionModel transitions(space, 180.f, 0.95f);
        tervan::DownbeatObservationModel observations(space, 40.f);
        HiddenMarkovModel hmm(transitions, observations);
        const Tensor out = randomActivations(c.numFrames, c.seed, c.bBeats);
        const auto decode = [&](bool bGeneral) {
            Vector<int> path;
            if (bGeneral)
                hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
            if (c.bKnown)
            {
                // The first field scales with the input length: 2.4 and 7.2 for 1200 frames, and
                // 1.6 and 4.8 for 800.
                const std::vector<tervan::Lunvex::KnownDownbeat> known = {
                    {c.numFrames * 0.002f, 120.f, c.meters.back(), 6.f},
                    {c.numFrames * 0.006f, 110.f, c.meters.front(), 30.f}};
                tervan::KnownStates knownStates(known, space, out);
                hmm.viterbi(out, path, knownStates);
            }
            else
            {
                hmm.viterbi(out, path);
            }
            return toVector(path);
        };
        const std::vector<int> structured = decode(false);
        ASSERT_EQ(structured.size(), static_cast<size_t>(c.numFrames));
        // The general recursion, with the same known states, must give the structured path state
        // for state.
        EXPECT_EQ(structured, decode(true));
    }
}

TEST(HiddenMarkovModel, StructuredPathMatchesTheReferenceOnCloseChoices)
{
    const Tensor out = wanderingBeats(1500);
    const std::vector<tervan::Lunvex::KnownDownbeat> known = {{3.6f, 133.f, 4, 8.f}, {9.05f, 133.f, 3, 8.f}};
    Decoder d;
    Vector<int> path;
    d.hmm.viterbi(out, path);
    // The unconstrained paths must agree before the known downbeats are added.
    EXPECT_EQ(toVector(path), decodeGeneral(d, out));
    tervan::KnownStates knownStates(known, d.space, out);
    // The support helper decodes the known downbeats with each recursion and compares the results.
    lunvextest::decodeConstrainedBothWays(d, out, knownStates);
}
