/*
 * Tests MeterTransitionModel, which stores each destination state's predecessors and weights in
 * flat arrays indexed by offsets, with offsets[s] to offsets[s + 1] covering state s. The tests
 * check totals on the default space, the exact predecessors and weights into a downbeat, and that
 * every transition moves one frame along the bar. They also check that re-numbering the states, or
 * building from the re-ordered layout, gives bit-identical predecessors and weights. Other checks
 * cover the single-meter, lambda-0 case and the tempo factor alone. Weights are the tempo factor
 * times the meter factor: p for the same meter, 1 - p across meters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "LunvexTestSupport.h"
#include "MeterTransitionModel.h"

using tervan::BeatState;
using tervan::LunvexStateSpace;
using tervan::MeterTransitionModel;

namespace
{
// Whole frames per beat of a state (1 / (1 / T) need not give T back exactly).
float framesPerBeat(const BeatState& s)
{
    return std::round(1.0f / s.tempoInBeatPositionsPerTimeFrame());
}

// Returns exp(-lambda * |dest/source - 1|) in frames per beat, written through the reciprocal
// tempi. A source of 51 frames into a destination of 51 gives exp(0) = 1.
float tempoWeight(float destinationFrames, float sourceFrames, float lambda)
{
    return std::exp(-lambda * std::fabs((1.0f / sourceFrames) / (1.0f / destinationFrames) - 1.0f));
}
} // namespace

TEST(MeterTransitionModel, DefaultCounts)
{
    const auto space = lunvextest::defaultSpace();
    MeterTransitionModel model(*space, 180.f, 0.95f);
    EXPECT_EQ(model.getNumTransitions(), 240 * 48 + 96 * 96 + 18242);
    EXPECT_EQ(model.getNumTransitions(), 38978);
    // The offsets start at 0 and end at the transition total, so the last state's range ends
    // exactly at the array's end.
    EXPECT_EQ(model.offsets()[0], 0);
    EXPECT_EQ(model.offsets()[18578], 38978);
    EXPECT_EQ(model.getNumStates(), 18578);
    int several = 0;
    for (int s = 0; s < model.getNumStates(); ++s)
        several += model.getNumPredecessors(s) > 1;
    // Only the states that gather several tempi have more than one predecessor; every other state
    // has exactly one.
    EXPECT_EQ(several, 336);
}

TEST(MeterTransitionModel, DownbeatInFourGathersEveryBarEnd)
{
    const auto space = lunvextest::defaultSpace();
    MeterTransitionModel model(*space, 180.f, 0.95f);
    const std::vector<int> grid = space->logSpacedUniqueTempiInFramesPerBeat();
    const int T = 51;
    const int destination = space->beatStateToIdx(BeatState(4, 1.0f / static_cast<float>(T), 0.f));
    // Getting a downbeat in four at 51 frames per beat gathers bar ends of both meters at all 48
    // grid tempi, 96 in all, with meter 3 listed first.
    const Vector<int>::Section from = model.getTransitionsIntoState(destination);
    const Vector<float>::Section weights = model.getProbabilitiesIntoState(destination);
    ASSERT_EQ(from.size(), 96);
    ASSERT_EQ(weights.size(), 96);
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 48; ++k)
        {
            const int meter = j == 0 ? 3 : 4;
            const float source = static_cast<float>(grid[static_cast<size_t>(k)]);
            const BeatState& s = space->state(from[k + 48 * j]);
            SCOPED_TRACE(k + 48 * j);
            EXPECT_EQ(s.numBeatsPerBar(), meter);
            EXPECT_EQ(framesPerBeat(s), source);
            // A bar end sits one frame of its own tempo before the bar's end: position (source -
            // 1)/source plus meter - 1.
            EXPECT_EQ(s, BeatState(meter, 1.0f / source, (source - 1.0f) / source + static_cast<float>(meter - 1)));
            // Staying in four keeps p = 0.95; arriving from three weighs 1 - p. Example: source 51
            // into 51 gives tempo factor 1, so the weight is 0.95 exactly.
            const float q = meter == 4 ? 0.95f : 1.0f - 0.95f;
            EXPECT_FLOAT_EQ(weights[k + 48 * j], tempoWeight(static_cast<float>(T), source, 180.f) * q);
        }
    // Same meter, same tempo: exactly the meter weight.
    const int sameTempo = 24;  // grid[24] == 51
    ASSERT_EQ(grid[sameTempo], T);
    EXPECT_EQ(weights[48 + sameTempo], 0.95f);
}

TEST(MeterTransitionModel, EveryTransitionAdvancesOneFrame)
{
    const auto space = lunvextest::defaultSpace();
    MeterTransitionModel model(*space, 180.f, 0.95f);
    for (int s = 0; s < model.getNumStates(); ++s)
    {
        const BeatState& d = space->state(s);
        const Vector<int>::Section from = model.getTransitionsIntoState(s);
        const Vector<float>::Section weights = model.getProbabilitiesIntoState(s);
        for (int k = 0; k < from.size(); ++k)
        {
            const BeatState& p = space->state(from[k]);
            // The predecessor sits one frame of its own tempo before the destination (mod bar).
            const float next = p.relativeBeatPosition() + p.tempoInBeatPositionsPerTimeFrame();
            // Downbeats wrap, so the predecessor must reach the full bar length. Elsewhere it must
            // land on the destination's position within the same meter.
            if (d.isDownbeat())
            {
                ASSERT_NEAR(next, static_cast<float>(p.numBeatsPerBar()), 1e-4f) << s;
            }
            else
            {
                ASSERT_EQ(p.numBeatsPerBar(), d.numBeatsPerBar()) << s;
                ASSERT_NEAR(next, d.relativeBeatPosition(), 1e-4f) << s;
            }
            // States between beats only carry their tempo forward, one predecessor at weight 1.
            if (!d.isDownbeat() && !d.isBeat())
            {
                ASSERT_EQ(p.tempoInBeatPositionsPerTimeFrame(), d.tempoInBeatPositionsPerTimeFrame()) << s;
                ASSERT_EQ(weights[k], 1.0f);
            }
            // A beat reached from its own tempo pays no tempo penalty and no meter factor, so its
            // weight is exactly 1.
            if (p.tempoInBeatPositionsPerTimeFrame() == d.tempoInBeatPositionsPerTimeFrame() && d.isBeat())
            {
                ASSERT_EQ(weights[k], 1.0f);
            }
        }
    }
}

TEST(MeterTransitionModel, NumberingDoesNotChangeTheTransitions)
{
    const auto sorted = lunvextest::defaultSpace(true);
    const auto plain = lunvextest::defaultSpace(false);
    MeterTransitionModel a(*sorted, 180.f, 0.95f);
    MeterTransitionModel b(*plain, 180.f, 0.95f);
    for (int s = 0; s < a.getNumStates(); ++s)
    {
        // t is the same state's index in the plainly numbered space, so predecessors compare as
        // states, not as indices.
        const int t = sorted->efficientToNormalStateIdx(s);
        ASSERT_EQ(a.getNumPredecessors(s), b.getNumPredecessors(t));
        for (int k = 0; k < a.getNumPredecessors(s); ++k)
        {
            ASSERT_EQ(sorted->state(a.getTransitionsIntoState(s)[k]), plain->state(b.getTransitionsIntoState(t)[k]));
            ASSERT_EQ(a.getProbabilitiesIntoState(s)[k], b.getProbabilitiesIntoState(t)[k]);
        }
    }
}

// The re-ordered space's transitions come from its layout, the enumerated one's from state lists
// sorted by position: the same predecessors and the same weights, bit for bit, in spaces of
// many shapes and with other weights.
TEST(MeterTransitionModel, LayoutConstructionMatchesTheGeneralOne)
{
    for (const lunvextest::SpaceConfig& c : lunvextest::variedSpaceConfigs())
        for (const auto& weights : std::vector<std::pair<float, float>>{{180.f, 0.95f}, {7.5f, 0.3f}})
        {
            SCOPED_TRACE(std::to_string(c.hopSizeInMs) + " ms " + std::to_string(c.minTempoInBPM) + "-"
                         + std::to_string(c.maxTempoInBPM) + " lambda " + std::to_string(weights.first));
            const auto sorted = lunvextest::spaceOf(c, true);
            const auto plain = lunvextest::spaceOf(c, false);
            MeterTransitionModel a(*sorted, weights.first, weights.second);
            MeterTransitionModel b(*plain, weights.first, weights.second);
            ASSERT_EQ(a.getNumTransitions(), b.getNumTransitions());
            ASSERT_EQ(a.offsets()[a.getNumStates()], a.getNumTransitions());
            for (int s = 0; s < a.getNumStates(); ++s)
            {
                const int t = sorted->efficientToNormalStateIdx(s);
                ASSERT_EQ(a.getNumPredecessors(s), b.getNumPredecessors(t)) << s;
                for (int k = 0; k < a.getNumPredecessors(s); ++k)
                {
                    // The predecessor index is mapped into plain numbering before comparing, since
                    // the two spaces number states differently.
                    const int from = a.previousStates()[a.offsets()[s] + k];
                    ASSERT_EQ(sorted->efficientToNormalStateIdx(from), b.previousStates()[b.offsets()[t] + k]) << s;
                    uint32_t bitsA = 0;
                    uint32_t bitsB = 0;
                    // Comparing the raw bits is stricter than float ==, which would count +0 and
                    // -0 as equal.
                    std::memcpy(&bitsA, a.probabilities() + a.offsets()[s] + k, sizeof(bitsA));
                    std::memcpy(&bitsB, b.probabilities() + b.offsets()[t] + k, sizeof(bitsB));
                    ASSERT_EQ(bitsA, bitsB) << s << " " << k;
                }
            }
        }
}

TEST(MeterTransitionModel, SingleMeterAndNoTempoPenalty)
{
    const auto single = lunvextest::defaultSpace(true, {4});
    // Lambda 0 makes every tempo factor exp(0) = 1. With only meter 4, every downbeat weight is p
    // = 0.9 and beats get 1.
    MeterTransitionModel model(*single, 0.f, 0.9f);
    for (int s = 0; s < single->numStates(); ++s)
    {
        const BeatState& d = single->state(s);
        const Vector<float>::Section weights = model.getProbabilitiesIntoState(s);
        ASSERT_EQ(weights.size(), d.isDownbeat() || d.isBeat() ? 48 : 1);
        // Lambda 0: every tempo factor is 1; one meter: the meter factor is always p.
        for (int k = 0; k < weights.size(); ++k)
            ASSERT_EQ(weights[k], d.isDownbeat() ? 0.9f : 1.0f);
    }

    const auto both = lunvextest::defaultSpace(true);
    MeterTransitionModel flat(*both, 0.f, 0.95f);
    const Vector<float>::Section weights = flat.getProbabilitiesIntoState(0);
    // With both meters, the first 48 weights come from meter 3 at 0.95 and the next 48 from meter
    // 4 at 1 - 0.95.
    for (int k = 0; k < 96; ++k)
        EXPECT_EQ(weights[k], k < 48 ? 0.95f : 1.0f - 0.95f);  // state 0 is a downbeat in 3
}

TEST(MeterTransitionModel, TempoTransitionProbability)
{
    EXPECT_EQ(MeterTransitionModel::computeTempoTransitionProbability(0.02f, 0.02f, 180.f), 1.0f);
    // The relative gap 0.021/0.02 - 1 = 0.05 gives exp(-180 * 0.05) = exp(-9), about 1.2e-4.
    EXPECT_NEAR(MeterTransitionModel::computeTempoTransitionProbability(0.02f, 0.021f, 180.f), std::exp(-180.f * 0.05f), 1e-7f);
    // With lambda 0, even a doubled tempo keeps probability 1.
    EXPECT_EQ(MeterTransitionModel::computeTempoTransitionProbability(0.02f, 0.04f, 0.f), 1.0f);
}
