#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "DownbeatObservationModel.h"
#include "LunvexStateSpace.h"
#include "MagnitudeSum.h"
#include "MeterTransitionModel.h"
#include "StructuredTransitions.h"
#include "SubnormalMode.h"

using tervan::LunvexStateSpace;
using tervan::MeterTransitionModel;
using tervan::StructuredTransitions;
using TieRule = tervan::StructuredTransitions::TieRule;
using Level = tervan::StructuredTransitions::Level;

namespace
{
struct Frame
{
    std::vector<float> cur;
    std::vector<int> previous;  // each state's predecessor
    double sum = 0.0;
};

// One frame of the textbook recursion, state by state over every predecessor, in the structured
// update's float order: p = prev * scale, then p * weight, the best times the observation.
Frame referenceFrame(const MeterTransitionModel& transitions, const std::vector<float>& prev, float scale,
                     const float* obs, const int* classes, TieRule rule)
{
    const int n = transitions.getNumStates();
    const int* offsets = transitions.offsets();
    const int* from = transitions.previousStates();
    const float* weights = transitions.probabilities();
    Frame f;
    f.cur.resize(static_cast<size_t>(n));
    f.previous.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        const int begin = offsets[j];
        const int count = offsets[j + 1] - begin;
        const float o = obs[classes[j]];
        if (count == 1)
        {
            f.cur[j] = (prev[from[begin]] * scale) * o;
            f.previous[j] = from[begin];
            continue;
        }
        const bool bFirst = rule == TieRule::kFirstOfEqual;
        float m = bFirst ? 0.f : -1e37f;
        int best = 0;
        for (int k = 0; k < count; ++k)
        {
            const float v = (prev[from[begin + k]] * scale) * weights[begin + k];
            if (bFirst ? v > m : v >= m)
                best = k;
            if (v > m)
                m = v;
        }
        f.cur[j] = m * o;
        f.previous[j] = from[begin + best];
    }
    tervan::magnitudes::WideLanes total = {};
    int i = 0;
    for (; i + tervan::magnitudes::kChunk <= n; i += tervan::magnitudes::kChunk)
        tervan::magnitudes::addChunk(total, f.cur.data() + i);
    f.sum = tervan::magnitudes::finish(total, f.cur.data() + i, n - i);
    return f;
}

// Scores of a decoding far along: many near 0 or at 0, some tiny enough to flush, some repeated
// to tie, half the tempi silent (or, faint, near the bottom of the normal range), a few negative
// scores when asked for.
std::vector<float> previousScores(const LunvexStateSpace& space, uint32_t seed, bool bNegative, bool bFaint)
{
    uint32_t h = seed;
    const auto random = [&h] {
        h = h * 1664525u + 1013904223u;
        return static_cast<float>(h >> 8) / 16777216.f;
    };
    // Half the tempi (the fast half for even seeds) silent: the fastest (slowest) destinations
    // meet only silent predecessors at their normal weights.
    const std::vector<int> tempi = space.logSpacedUniqueTempiInFramesPerBeat();
    const int middle = (tempi.front() + tempi.back()) / 2;
    std::vector<float> prev(static_cast<size_t>(space.numStates()));
    for (int s = 0; s < space.numStates(); ++s)
    {
        const float r = random();
        float v = r < 0.3f ? 0.f : (r < 0.5f ? 1e-37f * random() : (r < 0.6f ? 0.25f : std::exp(-60.f * random())));
        const int T = static_cast<int>(std::lround(1.0f / space.state(s).tempoInBeatPositionsPerTimeFrame()));
        if (seed % 2 == 0 ? T < middle : T > middle)
            v = bFaint ? 1e-36f * (1.f + random()) : 0.f;
        if (bNegative && random() < 0.05f)
            v = -v - 1e-3f;
        prev[static_cast<size_t>(s)] = v;
    }
    return prev;
}

struct Case
{
    int numTempiAsked;  // 60 to 240 BPM, meters {3, 4}
    TieRule rule;
    bool bFlush;
    bool bNegative;     // scores of both signs: the caller may not claim clear signs
    bool bFaint;        // the silent tempi keep faint scores
    float scale;
    uint32_t seed;
};

class StructuredTransitionsAtLevel : public testing::TestWithParam<Level>
{
};

// One frame of the structured update against the textbook recursion, to the bit: scores, every
// state's predecessor from the packed pointers, and the normalisation's sum; with subnormals
// flushed (where weights below the normal range read as 0 and go unvisited) or kept, by either
// tie rule, over starved tempo bands and ties; at each instruction set the CPU runs.
TEST_P(StructuredTransitionsAtLevel, OneFrameMatchesTheTextbookRecursion)
{
    const Level level = GetParam();
    if (level > StructuredTransitions::best())
        GTEST_SKIP() << "instruction set not supported here";
    const Case cases[] = {
        {141, TieRule::kLastOfEqual, true, false, false, 1.0f, 1},
        {141, TieRule::kFirstOfEqual, true, false, false, 1.0f, 2},
        {141, TieRule::kLastOfEqual, true, false, false, 3.7f, 3},
        {141, TieRule::kLastOfEqual, false, false, false, 1.0f, 4},
        {141, TieRule::kFirstOfEqual, false, false, false, 0.3f, 5},
        {141, TieRule::kLastOfEqual, true, true, false, 1.0f, 6},
        {141, TieRule::kFirstOfEqual, true, true, false, 1.0f, 7},
        {50, TieRule::kLastOfEqual, true, false, false, 1.0f, 8},
        {50, TieRule::kFirstOfEqual, true, false, false, 2.0f, 9},
        {50, TieRule::kLastOfEqual, true, false, false, 1.0f, 10},
        {141, TieRule::kLastOfEqual, true, false, true, 1.0f, 12},
        {141, TieRule::kFirstOfEqual, true, false, true, 1.0f, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        LunvexStateSpace space(10, 60.f, 240.f, c.numTempiAsked, {3, 4}, true);
        MeterTransitionModel transitions(space, 180.f, 0.95f);
        tervan::DownbeatObservationModel observations(space, 40.f);
        ASSERT_TRUE(StructuredTransitions::appliesTo(transitions));
        StructuredTransitions structured(transitions);
        const std::vector<float> prev = previousScores(space, c.seed, c.bNegative, c.bFaint);
        const float obs[tervan::DownbeatObservationModel::kNumClasses] = {0.7f, 0.2f, 0.05f};
        const int* classes = observations.stateClasses();
        const bool bClearSigns = StructuredTransitions::isFiniteNonNegative(prev.data(), prev.size());
        ASSERT_EQ(bClearSigns, !c.bNegative);

        const tervan::SubnormalMode mode(c.bFlush);
        const Frame expected = referenceFrame(transitions, prev, c.scale, obs, classes, c.rule);
        std::vector<float> cur(prev.size(), -1.f);
        std::vector<uint8_t> row(static_cast<size_t>(structured.pointerBytesPerFrame()) + 1, 0);
        double sum = -1.0;
        structured.advance(prev.data(), c.scale, cur.data(), obs, classes, row.data(), c.rule, &sum, bClearSigns,
                           level);

        ASSERT_EQ(std::memcmp(cur.data(), expected.cur.data(), sizeof(float) * cur.size()), 0);
        EXPECT_EQ(std::memcmp(&sum, &expected.sum, sizeof(sum)), 0);
        int numStarved = 0;
        for (int s = 0; s < space.numStates(); ++s)
        {
            ASSERT_EQ(structured.previousState(s, row.data()), expected.previous[static_cast<size_t>(s)]) << "state " << s;
            numStarved += transitions.getNumPredecessors(s) > 1 && expected.cur[static_cast<size_t>(s)] == 0.f;
        }
        // The cases reach beat states whose every weighted predecessor is 0, unless faint.
        if (!c.bFaint)
        {
            EXPECT_GT(numStarved, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StructuredTransitions, StructuredTransitionsAtLevel,
                         testing::Values(Level::kBaseline, Level::kAvx2, Level::kAvx512),
                         [](const testing::TestParamInfo<Level>& info) {
                             return info.param == Level::kAvx512 ? "Avx512"
                                                                 : (info.param == Level::kAvx2 ? "Avx2" : "Baseline");
                         });
} // namespace
