/*
 * Feeds small activation tables into a DownbeatObservationModel built on the default state space
 * and checks the probability it returns for each state and frame. Each row is one frame of three
 * columns. Beat states read the first column, downbeat states the second, and all other states the
 * third, scaled by 1/39 at lambda 40. Probabilities and frame counts are read only after a
 * compute. Freeing resets the model to zero frames, and a later compute replaces the table.
 * Lambdas of 1 or less, NaN, and tensors not shaped frames by three are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "DownbeatObservationModel.h"
#include "LunvexTestSupport.h"

using tervan::BeatState;
using tervan::DownbeatObservationModel;

TEST(DownbeatObservationModel, EachClassReadsItsOwnColumn)
{
    const auto space = lunvextest::defaultSpace();
    DownbeatObservationModel model(*space, 40.f);
    model.computeObservationProbabilities(lunvextest::outputOf({{0.2f, 0.3f, 0.5f}, {0.6f, 0.1f, 0.3f}}));
    ASSERT_TRUE(model.observationProbabilitiesComputed());
    ASSERT_EQ(model.getNumFrames(), 2);

    // All three states share meter 4 and 60 frames per beat. Position 0 is the downbeat, the whole
    // position 2 is a beat, and one frame past it is a non-beat.
    const int downbeat = space->beatStateToIdx(BeatState(4, 1.f / 60.f, 0.f));
    const int beat = space->beatStateToIdx(BeatState(4, 1.f / 60.f, 2.f));
    const int other = space->beatStateToIdx(BeatState(4, 1.f / 60.f, 2.f + 1.f / 60.f));
    struct Case
    {
        int state;
        int frame;
        float expected;
    };
    // Frame 0 {0.2, 0.3, 0.5} gives 0.2 for the beat, 0.3 for the downbeat and 0.5/39 for the
    // non-beat. EXPECT_EQ compares floats exactly, so the model must reproduce the product 0.5f *
    // (1/39) bit for bit.
    for (const Case& c : {Case{downbeat, 0, 0.3f}, Case{beat, 0, 0.2f}, Case{other, 0, 0.5f * (1.0f / 39.0f)},
                          Case{downbeat, 1, 0.1f}, Case{beat, 1, 0.6f}, Case{other, 1, 0.3f * (1.0f / 39.0f)}})
        EXPECT_EQ(model.getProbability(c.state, c.frame), c.expected) << c.state << " " << c.frame;
    EXPECT_EQ(model.stateClasses()[downbeat], DownbeatObservationModel::kDownbeat);
    EXPECT_EQ(model.stateClasses()[beat], DownbeatObservationModel::kBeat);
    EXPECT_EQ(model.stateClasses()[other], DownbeatObservationModel::kNoBeat);
}

TEST(DownbeatObservationModel, ReleaseAndRecompute)
{
    const auto space = lunvextest::defaultSpace();
    DownbeatObservationModel model(*space, 40.f);
    // Freeing before any compute must not fail, and neither must freeing twice in a row.
    model.freeObservationProbabilities();
    EXPECT_FALSE(model.observationProbabilitiesComputed());
    model.computeObservationProbabilities(lunvextest::outputOf({{0.2f, 0.3f, 0.5f}}));
    model.freeObservationProbabilities();
    model.freeObservationProbabilities();
    EXPECT_FALSE(model.observationProbabilitiesComputed());
    EXPECT_EQ(model.getNumFrames(), 0);

    model.computeObservationProbabilities(lunvextest::peakActivations(300, 50, 4));
    EXPECT_EQ(model.getNumFrames(), 300);
    EXPECT_EQ(model.getProbability(0, 0), 0.9f);  // state 0 is a downbeat, frame 0 a downbeat peak
    // An empty frame list still counts as computed, with zero frames.
    model.computeObservationProbabilities(lunvextest::outputOf({}));
    EXPECT_TRUE(model.observationProbabilitiesComputed());
    EXPECT_EQ(model.getNumFrames(), 0);
}

TEST(DownbeatObservationModel, RefusesBadLambdaAndShape)
{
    const auto space = lunvextest::defaultSpace();
    // Lambda is checked at construction, so these values never produce a model.
    for (float lambda : {1.f, 0.5f, -2.f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_THROW(DownbeatObservationModel(*space, lambda), std::invalid_argument) << lambda;

    DownbeatObservationModel model(*space, 40.f);
    // Only rank-2 tensors with three columns are accepted: two columns, an extra axis or a flat
    // vector all throw, and a refused call leaves the model uncomputed.
    EXPECT_THROW(model.computeObservationProbabilities(tervan::nn::Tensor(tervan::nn::Shape{10, 2})), std::invalid_argument);
    EXPECT_THROW(model.computeObservationProbabilities(tervan::nn::Tensor(tervan::nn::Shape{10, 3, 1})), std::invalid_argument);
    EXPECT_THROW(model.computeObservationProbabilities(tervan::nn::Tensor(tervan::nn::Shape{30})), std::invalid_argument);
    EXPECT_FALSE(model.observationProbabilitiesComputed());
}
