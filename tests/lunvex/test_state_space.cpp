/*
 * Tests BeatState, a triple of meter, tempo and position, and LunvexStateSpace, which lists every
 * such state over a log-spaced grid of whole frames per beat. In the default space (10 ms hop,
 * meters 3 and 4) the grid runs from 100 to 25 frames per beat, which is 60 to 240 BPM, giving one
 * state per frame of each bar. A re-ordered space puts downbeats first, then beats, then the rest,
 * and block queries throw without that order. Index look-ups, conversion of decoded paths to
 * seconds, and tempo-range and nearest-tempo queries are checked against worked numbers and a
 * brute-force map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "BeatState.h"
#include "LunvexStateSpace.h"
#include "LunvexTestSupport.h"

using tervan::BeatState;
using tervan::BeatStateHash;
using tervan::LunvexStateSpace;

namespace
{
// Adjacent values never repeat, so log spacing skips frame counts at the slow end, while 40 down
// to 25 are consecutive.
const std::vector<int> kDefaultGrid{100, 97, 94, 92, 89, 87, 84, 82, 80, 78, 75, 73, 71, 69, 67, 65,
                                    64, 62, 60, 58, 57, 55, 54, 52, 51, 49, 48, 47, 45, 44, 43, 42,
                                    40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25};

// Whole frames per beat of a state (1 / (1 / T) need not give T back exactly).
float framesPerBeat(const BeatState& s)
{
    return std::round(1.0f / s.tempoInBeatPositionsPerTimeFrame());
}

// Copies the indices into the Vector type that the path methods take.
Vector<int> pathOf(const std::vector<int>& states)
{
    Vector<int> path(static_cast<int>(states.size()));
    for (size_t i = 0; i < states.size(); ++i)
        path[static_cast<int>(i)] = states[i];
    return path;
}
} // namespace

TEST(BeatState, FlagsFollowThePosition)
{
    // Position 0 marks the downbeat, which is not also reported as a beat.
    EXPECT_TRUE(BeatState(4, 0.02f, 0.f).isDownbeat());
    EXPECT_FALSE(BeatState(4, 0.02f, 0.f).isBeat());
    EXPECT_TRUE(BeatState(4, 0.02f, 3.f).isBeat());
    EXPECT_FALSE(BeatState(4, 0.02f, 3.f).isDownbeat());
    EXPECT_FALSE(BeatState(4, 0.02f, 2.5f).isBeat());
    const BeatState nan(4, 0.02f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(nan.isBeat());
    EXPECT_FALSE(nan.isDownbeat());

    // A beat is a whole non-zero position, as fmod(position, 1) == 0 tells, across the float range.
    const float inf = std::numeric_limits<float>::infinity();
    // Floats from 2^23 up are all whole, so 8388608, 2^31 and 1e30 count as beats even past int32
    // range, while 8388607.5 does not. 4294967296.5f rounds to a whole float. Infinities fail
    // because fmod of infinity is NaN, and -0 fails because it equals zero.
    for (float p : {1.f, -1.f, 7.f, 0.5f, -0.5f, 1.f + 1.f / 97.f, 2.f - 1.f / 1e6f, 1e-40f, -0.f, 8388607.f,
                    8388607.5f, 8388608.f, 8388609.f, 1e30f, -1e30f, 2147483648.f, 4294967296.5f, inf, -inf,
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()})
        EXPECT_EQ(BeatState(4, 0.02f, p).isBeat(), p != 0.f && std::fmod(static_cast<double>(p), 1.0) == 0.0) << p;
}

TEST(BeatState, EqualityAndHashTreatBothZerosAlike)
{
    const BeatState a(3, 0.5f, 0.f);
    const BeatState b(3, 0.5f, -0.f);
    EXPECT_EQ(a, b);
    // Either zero finds the same hash entry. With the position bits at 0, the formula below
    // reduces to (0x7e000000 ^ 3) >> 1 = 0x3f000001.
    EXPECT_EQ(BeatStateHash()(a), BeatStateHash()(b));
    EXPECT_NE(a, BeatState(4, 0.5f, 0.f));
    EXPECT_NE(a, BeatState(3, 0.25f, 0.f));
    // (position bits << 1) ^ (((tempo bits << 1) ^ meter) >> 1) with 0.5f = 0x3f000000.
    EXPECT_EQ(BeatStateHash()(a), static_cast<size_t>(((0x3f000000ull << 1) ^ 3ull) >> 1));
}

TEST(BeatState, HumanReadableRepresentation)
{
    // Values print with six decimals in printf style.
    EXPECT_EQ(BeatState(4, 0.02f, 1.f).getHumanReadableRepresentation(),
              "MeterState(num_beats_per_bar=4, tempo_in_beat_positions_per_timeframe=0.020000, relative_beat_position=1.000000)");
}

TEST(LunvexStateSpace, DefaultConfiguration)
{
    const auto space = lunvextest::defaultSpace();
    EXPECT_EQ(space->logSpacedUniqueTempiInFramesPerBeat(), kDefaultGrid);
    // Each tempo of T frames gives T positions per beat. Meters 3 and 4 therefore hold 7 x 2654 =
    // 18578 states: 48 x 2 = 96 downbeats, 48 x (2 + 3) = 240 beats and 18242 non-beats.
    EXPECT_EQ(std::accumulate(kDefaultGrid.begin(), kDefaultGrid.end(), 0), 2654);
    EXPECT_EQ(space->numTempi(), 48);
    EXPECT_EQ(space->numStates(), 18578);
    EXPECT_EQ(space->numDownbeatStates(), 96);
    EXPECT_EQ(space->numBeatStates(), 240);
    EXPECT_EQ(space->numNonBeatStates(), 18242);
    EXPECT_EQ(space->getBeatsStartIdx(), 96);
    EXPECT_EQ(space->getNonBeatsStartIdx(), 336);
    // The hop is compared exactly to the float product 10 x 0.001.
    EXPECT_EQ(space->hopSizeInS(), 10.f * 0.001f);
    EXPECT_TRUE(space->isSortedForEfficiency());

    // Every index must round-trip through beatStateToIdx, and the flags must match the block each
    // index falls in.
    for (int i = 0; i < space->numStates(); ++i)
    {
        const BeatState& s = space->state(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s.isDownbeat(), i < 96);
        EXPECT_EQ(s.isBeat(), i >= 96 && i < 336);
        EXPECT_EQ(space->beatStateToIdx(s), i);
    }
    // Downbeats by meter, then tempo in grid order; beats by meter, beat number, tempo.
    EXPECT_EQ(space->state(0), BeatState(3, 1.f / 100.f, 0.f));
    EXPECT_EQ(space->state(47), BeatState(3, 1.f / 25.f, 0.f));
    EXPECT_EQ(space->state(48), BeatState(4, 1.f / 100.f, 0.f));
    // Index 96 starts meter 3 beat 1, 144 = 96 + 48 starts its beat 2, 192 starts meter 4 beat 1,
    // and 336 is the first non-beat.
    EXPECT_EQ(space->state(96), BeatState(3, 1.f / 100.f, 1.f));
    EXPECT_EQ(space->state(144), BeatState(3, 1.f / 100.f, 2.f));
    EXPECT_EQ(space->state(192), BeatState(4, 1.f / 100.f, 1.f));
    EXPECT_EQ(space->state(336), BeatState(3, 1.f / 100.f, 1.f / 100.f));
}

TEST(LunvexStateSpace, ReorderingKeepsTheEnumeration)
{
    const auto sorted = lunvextest::defaultSpace(true);
    const auto plain = lunvextest::defaultSpace(false);
    ASSERT_EQ(sorted->numStates(), plain->numStates());
    for (int i = 0; i < sorted->numStates(); ++i)
        ASSERT_EQ(sorted->state(i), plain->state(sorted->efficientToNormalStateIdx(i))) << i;
    // Indices outside 0 to numStates - 1 map to 0 instead of throwing.
    EXPECT_EQ(sorted->efficientToNormalStateIdx(-1), 0);
    EXPECT_EQ(sorted->efficientToNormalStateIdx(sorted->numStates()), 0);
    // Enumeration order: meter, beat, tempo, position.
    EXPECT_EQ(plain->state(0), BeatState(3, 1.f / 100.f, 0.f));
    EXPECT_EQ(plain->state(1), BeatState(3, 1.f / 100.f, 1.f / 100.f));
    // Index 100 starts the next tempo, because the slowest tempo's first beat fills indices 0 to
    // 99 with positions 0 to 99/100.
    EXPECT_EQ(plain->state(100), BeatState(3, 1.f / 97.f, 0.f));
}

// Index look-up and the re-ordering in spaces of many shapes, against a search through all states.
TEST(LunvexStateSpace, IndexLookUpMatchesASearchInVariedSpaces)
{
    for (const lunvextest::SpaceConfig& c : lunvextest::variedSpaceConfigs())
        for (bool bSorted : {true, false})
        {
            SCOPED_TRACE(std::to_string(c.hopSizeInMs) + " ms " + std::to_string(c.minTempoInBPM) + "-"
                         + std::to_string(c.maxTempoInBPM) + " sorted " + std::to_string(bSorted));
            const auto space = lunvextest::spaceOf(c, bSorted);
            ASSERT_TRUE(space->hasRegularLayout());
            // The oracle: every state by its meter and bits, the last index of equal ones.
            const std::vector<BeatState> states = space->states();
            // Keys hold the raw float triple. The size check below proves that no two states share
            // a key, so the oracle's index is unique.
            std::map<std::tuple<int, float, float>, int> byValue;
            const auto keyOf = [](const BeatState& s) {
                return std::make_tuple(s.numBeatsPerBar(), s.tempoInBeatPositionsPerTimeFrame(),
                                       s.relativeBeatPosition());
            };
            for (int i = 0; i < space->numStates(); ++i)
                byValue[keyOf(states[static_cast<size_t>(i)])] = i;
            ASSERT_EQ(byValue.size(), states.size());
            for (int i = 0; i < space->numStates(); ++i)
            {
                const BeatState& s = states[static_cast<size_t>(i)];
                ASSERT_EQ(space->beatStateToIdx(s), i);
                // Between this position and the next of its tempo, just below it, another tempo
                // (at some of the states: each miss throws).
                if (i % 5 != 0)
                    continue;
                const float p = s.relativeBeatPosition();
                const float tau = s.tempoInBeatPositionsPerTimeFrame();
                const int m = s.numBeatsPerBar();
                // The probes are half a step ahead, a quarter step back, a tempo 0.01% faster and
                // meter + 100. A probe that matches a real state is skipped.
                for (const BeatState& absent : {BeatState(m, tau, p + 0.5f * tau), BeatState(m, tau, p - 0.25f * tau),
                                                BeatState(m, tau * 1.0001f, p), BeatState(m + 100, tau, p)})
                {
                    if (byValue.count(keyOf(absent)) == 0)
                    {
                        ASSERT_THROW(space->beatStateToIdx(absent), std::out_of_range) << i;
                    }
                }
            }
            if (bSorted)
            {
                // The sorted space must be a permutation of a freshly built plain one with the
                // same config.
                const auto plain = lunvextest::spaceOf(c, false);
                for (int i = 0; i < space->numStates(); ++i)
                    ASSERT_EQ(space->state(i), plain->state(space->efficientToNormalStateIdx(i))) << i;
            }
        }
}

TEST(LunvexStateSpace, MeterListOrderAndRepeatsDoNotMatter)
{
    const auto reference = lunvextest::defaultSpace(true, {3, 4});
    for (const std::vector<int>& meters : {std::vector<int>{4, 3}, std::vector<int>{4, 4, 3}})
    {
        const auto space = lunvextest::defaultSpace(true, meters);
        // Meters are sorted and deduplicated, so {4, 3} and {4, 4, 3} build exactly the {3, 4}
        // space.
        EXPECT_EQ(space->meters(), (std::vector<int>{3, 4}));
        EXPECT_EQ(space->states().size(), reference->states().size());
        EXPECT_TRUE(space->states() == reference->states());
        EXPECT_EQ(space->getNonBeatsStartIdx(), reference->getNonBeatsStartIdx());
    }
}

TEST(LunvexStateSpace, SmallMeterLists)
{
    const auto single = lunvextest::defaultSpace(true, {1});
    // Meter 1 has only the downbeat in each bar: 48 downbeat states, no beats and 1 x 2654 states
    // in all, so the beat block is empty.
    EXPECT_EQ(single->numBeatStates(), 0);
    EXPECT_EQ(single->numDownbeatStates(), 48);
    EXPECT_EQ(single->numStates(), 2654);
    EXPECT_EQ(single->getBeatsStartIdx(), single->getNonBeatsStartIdx());
    for (const BeatState& s : single->states())
        EXPECT_FALSE(s.isBeat());

    const auto none = lunvextest::defaultSpace(true, {});
    // With no meters the tempo grid is still built, but no state is.
    EXPECT_EQ(none->numStates(), 0);
    EXPECT_EQ(none->numTempi(), 48);
    EXPECT_EQ(none->logSpacedUniqueTempiInFramesPerBeat(), kDefaultGrid);
}

TEST(LunvexStateSpace, FewerThanTwoTempiGetTheExtremes)
{
    for (int n : {-3, 0, 1})
    {
        // Any count below two still gives the two extremes, 100 and 25 frames, so meter 4 holds 4
        // x (100 + 25) = 500 states.
        const LunvexStateSpace space(10, 60.f, 240.f, n, {4}, true);
        EXPECT_EQ(space.logSpacedUniqueTempiInFramesPerBeat(), (std::vector<int>{100, 25})) << n;
        EXPECT_EQ(space.numTempi(), 2);
        EXPECT_EQ(space.numStates(), 4 * 125);
    }
    // A range of one BPM, as the tracker asks for roundf(1) = 1 tempo: 62 and 61 frames per beat.
    const LunvexStateSpace narrow(10, 96.f, 97.f, 1, {3, 4}, true);
    // 97 BPM and 96 BPM come to about 61.86 and 62.5 frames per beat, and the grid spans 61 to 63.
    EXPECT_EQ(narrow.logSpacedUniqueTempiInFramesPerBeat(), (std::vector<int>{63, 61}));
    // Eighty to a hundred BPM with twenty tempi: every frame count from 75 down to 60.
    const LunvexStateSpace twenty(10, 80.f, 100.f, 20, {4}, true);
    const std::vector<int> grid = twenty.logSpacedUniqueTempiInFramesPerBeat();
    // 80 BPM is exactly 75 frames and 100 BPM exactly 60. The loop checks that values strictly
    // decrease, so none repeat.
    EXPECT_EQ(grid.front(), 75);
    EXPECT_EQ(grid.back(), 60);
    for (size_t i = 1; i < grid.size(); ++i)
        EXPECT_LT(grid[i], grid[i - 1]);
}

TEST(LunvexStateSpace, RefusesArgumentsItCannotBuildFrom)
{
    // Refused inputs are a zero hop, an empty BPM range, a zero or NaN minimum, a maximum of 24000
    // BPM (0.25 frames per beat at 10 ms) and a meter of 0.
    EXPECT_THROW(LunvexStateSpace(0, 60.f, 240.f, 50, {4}, true), std::invalid_argument);
    EXPECT_THROW(LunvexStateSpace(10, 120.f, 120.f, 50, {4}, true), std::invalid_argument);
    EXPECT_THROW(LunvexStateSpace(10, 0.f, 240.f, 50, {4}, true), std::invalid_argument);
    EXPECT_THROW(LunvexStateSpace(10, std::nanf(""), 240.f, 50, {4}, true), std::invalid_argument);
    EXPECT_THROW(LunvexStateSpace(10, 60.f, 24000.f, 50, {4}, true), std::invalid_argument);
    EXPECT_THROW(LunvexStateSpace(10, 60.f, 240.f, 50, {4, 0}, true), std::invalid_argument);
}

TEST(LunvexStateSpace, NotReorderedSpaceRefusesBlockQueries)
{
    const auto plain = lunvextest::defaultSpace(false);
    EXPECT_FALSE(plain->isSortedForEfficiency());
    try
    {
        // Block queries check the re-ordering flag and throw with this exact message.
        plain->getNonBeatsStartIdx();
        FAIL() << "no exception";
    }
    catch (const LunvexStateSpace::StateSpaceNotSortedForEfficiencyException& e)
    {
        EXPECT_STREQ(e.what(), "StateSpace is not sorted for efficiency, but methods assuming this have been called!");
    }
    EXPECT_THROW(plain->getBeatsStartIdx(), LunvexStateSpace::StateSpaceNotSortedForEfficiencyException);
    EXPECT_THROW(plain->efficientToNormalStateIdx(0), LunvexStateSpace::StateSpaceNotSortedForEfficiencyException);
}

TEST(LunvexStateSpace, UnknownStateIsOutOfRange)
{
    const auto space = lunvextest::defaultSpace();
    try
    {
        // Meter 5 is not in the space, so the look-up error passes through with the unordered_map
        // message.
        space->beatStateToIdx(BeatState(5, 0.01f, 0.f));
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
    // An index equal to numStates is past the end and throws.
    EXPECT_THROW(space->state(space->numStates()), std::out_of_range);
}

TEST(LunvexStateSpace, StateSequenceToSeconds)
{
    const auto space = lunvextest::defaultSpace();
    // In the default re-ordered space, 50 lies among the meter-4 downbeats (48 to 95), 200 among
    // meter-4 beat 1 (192 to 239), and 400 among the non-beats from 336.
    const int downbeat = 50;   // meter 4
    const int beat = 200;      // meter 4, beat 1
    const int other = 400;
    // Beat times include downbeats: frames 0, 2, 4 and 5 give 0, 0.02, 0.04 and 0.05 s, while
    // downbeats are frames 0 and 4 only.
    const Vector<int> path = pathOf({downbeat, other, beat, other, downbeat, beat});
    // Frame t at the float nearest to t x 10 ms.
    EXPECT_EQ(space->stateSequenceToBeatsInS(path), (std::vector<float>{0.f, 0.02f, 0.04f, 0.05f}));
    EXPECT_EQ(space->stateSequenceToDownbeatsInS(path), (std::vector<float>{0.f, 0.04f}));
    EXPECT_TRUE(space->stateSequenceToBeatsInS(Vector<int>()).empty());
    // A negative index is out of range.
    EXPECT_THROW(space->stateSequenceToBeatsInS(pathOf({-1})), std::out_of_range);
}

// Three hours of frames: the last frame's beat lies at 10800 s, not a float hop's drift past it
// (10800.000977 from 0.010000001 x 1080000).
TEST(LunvexStateSpace, FrameTimesDoNotDriftOverHours)
{
    const auto space = lunvextest::defaultSpace();
    const int other = 400;
    const int downbeat = 50;
    Vector<int> path(1080001);
    std::fill(path.begin(), path.end(), other);
    path[path.size() - 1] = downbeat;
    path[360000] = downbeat;  // at one hour
    // Frame 360000 x 10 ms is 3600 s and frame 1080000 is 10800 s, both exact floats.
    EXPECT_EQ(space->stateSequenceToDownbeatsInS(path), (std::vector<float>{3600.f, 10800.f}));
    // Each frame time must equal t / 100 computed in double and rounded once to float.
    for (size_t t : {size_t{0}, size_t{1}, size_t{7}, size_t{100}, size_t{123457}, size_t{999999}, size_t{1080000}})
        EXPECT_EQ(space->frameTimeInS(t), static_cast<float>(static_cast<double>(t) / 100.0)) << t;
}

TEST(LunvexStateSpace, StatesInTempoRange)
{
    const auto space = lunvextest::defaultSpace();
    // 100 to 130 BPM: 60, 58, 57, 55, 54, 52, 51, 49, 48, 47 frames per beat.
    const std::vector<BeatState> found = space->getAllStatesInTempoRange(100.f, 130.f, 4);
    // At 10 ms, BPM = 6000 / frames. 60 frames is 100 BPM, 47 about 127.7 and 46 about 130.4, so
    // 47 is the fastest tempo included. Meter 4 adds 4 x frames states for each tempo.
    const int sumOfTempi = 60 + 58 + 57 + 55 + 54 + 52 + 51 + 49 + 48 + 47;
    EXPECT_EQ(static_cast<int>(found.size()), 4 * sumOfTempi);
    int previous = -1;
    for (const BeatState& s : found)
    {
        EXPECT_EQ(s.numBeatsPerBar(), 4);
        const float bpm = LunvexStateSpace::computeTempoInBPM(1.0f / s.tempoInBeatPositionsPerTimeFrame(), 10);
        EXPECT_GE(bpm, 100.f);
        EXPECT_LE(bpm, 130.f);
        // Results come back in increasing index order.
        EXPECT_GT(space->beatStateToIdx(s), previous);
        previous = space->beatStateToIdx(s);
    }
    // 120 BPM lies between 51 and 49 frames per beat: no state within 118 to 122 BPM.
    EXPECT_TRUE(space->getAllStatesInTempoRange(118.f, 122.f, 4).empty());
    // Meter 5 is absent, so the range query returns nothing instead of throwing.
    EXPECT_TRUE(space->getAllStatesInTempoRange(100.f, 130.f, 5).empty());
}

TEST(LunvexStateSpace, ClosestDownbeatState)
{
    const auto space = lunvextest::defaultSpace();
    struct Case
    {
        float bpm;
        int meter;
        float framesPerBeat;
    };
    // 120 BPM = 50 frames: 51 and 49 are equally near, the first in index order (51) wins.
    for (const Case& c : {Case{120.f, 4, 51.f}, Case{60.f, 3, 100.f}, Case{240.f, 4, 25.f}, Case{100.f, 3, 60.f},
                          Case{30.f, 4, 100.f}})
    {
        // 30 BPM would be 200 frames, beyond the grid, so the slowest tempo of 100 is taken. 100
        // BPM is exactly 60 frames.
        const BeatState s = space->getClosestDownbeatState(c.bpm, c.meter);
        EXPECT_TRUE(s.isDownbeat());
        EXPECT_EQ(s.numBeatsPerBar(), c.meter);
        EXPECT_EQ(framesPerBeat(s), c.framesPerBeat) << c.bpm;
    }
    // An absent meter throws rather than falling back to another meter.
    EXPECT_THROW(space->getClosestDownbeatState(120.f, 5), std::out_of_range);
}

TEST(LunvexStateSpace, TempoConversions)
{
    // Frames per beat = 60 / (BPM x hop in s), so 120 BPM at 10 ms gives 50, and so does 60 BPM at
    // 20 ms.
    EXPECT_EQ(LunvexStateSpace::computeNumFramesPerBeat(120.f, 10), 50.f);
    EXPECT_EQ(LunvexStateSpace::computeTempoInBPM(50.f, 10), 120.f);
    EXPECT_EQ(LunvexStateSpace::computeNumFramesPerBeat(60.f, 20), 50.f);
    const auto space = lunvextest::defaultSpace();
    // A grid of 10 and 20 frames over meters 3 and 4 holds (3 + 4) x (10 + 20) = 210 states.
    EXPECT_EQ(space->computeNumStates({10, 20}), 7 * 30);
}
