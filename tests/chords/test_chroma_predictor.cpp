/*
 * Tests ChromaPredictor's static helpers and its network. mapChromasToTimeSeries turns T network
 * frames into 2T evenly spaced rows spanning the same time. With the default columns it puts
 * outputs 12 to 23 before 0 to 11, zeroes silent frames before interpolating and clamps negatives
 * to zero. interpolate is checked as a piecewise-linear interpolation, with constant or
 * extrapolated ends. The embedded model bytes are compared with the stored JSON file. A predictor
 * loaded once per suite then checks predict's output shape and range, and that computeChroma gives
 * predict's output mapped the same way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CTimeSeries.h"
#include "ChromaPredictor.h"
#include "VeskaResources.h"
#include "trvVector.h"

namespace
{
constexpr float kFps = 5512.f / 551.f;  // the chroma front-end's frame rate
// 24 outputs per frame, as the network test's shape check confirms.
constexpr int kOut = ChromaPredictor::kNumOfOutputs;

// Network output fixture: frame t, column c holds (c + 1) / 100 + t / 1000, linear in t.
std::vector<float> linearOutput(int T)
{
    // Row-major: frame t's outputs start at index t · kOut.
    std::vector<float> output(static_cast<size_t>(T) * kOut);
    for (int t = 0; t < T; ++t)
        for (int c = 0; c < kOut; ++c)
            output[static_cast<size_t>(t) * kOut + c] = static_cast<float>(c + 1) / 100.f + static_cast<float>(t) / 1000.f;
    return output;
}

void mapToFreshSeries(const std::vector<float>& output, int T, const std::vector<int>& silent, CTimeSeries<float>& series)
{
    // Capacity 2T + 1 with kOut columns; the mapping writes 2T rows.
    series.initialize(2 * T + 1, kOut, 2 * T);
    ChromaPredictor::mapChromasToTimeSeries(output.data(), T, silent, kFps, series, ChromaPredictor::kTrebleColumn,
                                            ChromaPredictor::kBassColumn);
}

std::string readSourceFile(const std::string& relativePath)
{
    // The source root comes from TERVAN_SOURCE_DIR, else the working directory; a file that cannot
    // be read yields an empty string, which the resource test rejects.
    const char* root = std::getenv("TERVAN_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relativePath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(ChromaMapping, TenFramesGiveTwentyRowsOverTheSameSpan)
{
    const int T = 10;
    CTimeSeries<float> series;
    mapToFreshSeries(linearOutput(T), T, {}, series);

    ASSERT_EQ(series.getNumFrames(), 20);
    // The last row lands on network frame 9's time, and 9 / (5512 / 551) ≈ 0.8997 s.
    const float fSpan = 9.f / kFps;
    EXPECT_NEAR(series.getTime(19), 0.8997f, 5e-5f);
    EXPECT_FLOAT_EQ(series.getTime(19), fSpan);
    for (int i = 0; i < 20; ++i)
    {
        // Rows are evenly spaced over that span, with row i at i · span / 19, so rows 0 and 19 hit
        // the first and last network frames exactly.
        EXPECT_NEAR(series.getTime(i), static_cast<float>(i) * fSpan / 19.f, 1e-6f) << "row " << i;
        // Linear output: row i holds network frame 9 i / 19; outputs 12-23 first, 0-11 after.
        const float fFrame = 9.f * static_cast<float>(i) / 19.f;
        for (int k = 0; k < 12; ++k)
        {
            EXPECT_NEAR(series.getValue(i, k), static_cast<float>(12 + k + 1) / 100.f + fFrame / 1000.f, 1e-6f) << i << "," << k;
            EXPECT_NEAR(series.getValue(i, 12 + k), static_cast<float>(k + 1) / 100.f + fFrame / 1000.f, 1e-6f) << i << "," << k;
        }
    }
}

TEST(ChromaMapping, SilentFramesAreZeroBeforeInterpolation)
{
    const int T = 10;
    CTimeSeries<float> series;
    // Network frames 3 and 4 are marked silent.
    mapToFreshSeries(linearOutput(T), T, {3, 4}, series);

    // Rows 7 and 8 lie between network frames 3 and 4 (9 i / 19 = 3.32, 3.79).
    for (int i : {7, 8})
        for (int c = 0; c < kOut; ++c)
            EXPECT_EQ(series.getValue(i, c), 0.f) << i << "," << c;
    // Rows 6 (frame 2.84) and 9 (4.26) blend a silent frame with a sounding one.
    for (int i : {6, 9})
        for (int c = 0; c < kOut; ++c)
            EXPECT_GT(series.getValue(i, c), 0.f) << i << "," << c;
}

TEST(ChromaMapping, SingleFrameGivesTwoEqualRows)
{
    CTimeSeries<float> series;
    std::vector<float> output = linearOutput(1);
    // Network column 5 lands in row column 12 + 5, which is checked below to be clamped to 0.
    output[5] = -0.25f;  // clamped at 0
    mapToFreshSeries(output, 1, {}, series);

    ASSERT_EQ(series.getNumFrames(), 2);
    EXPECT_EQ(series.getTime(0), 0.f);
    // With one frame the span is empty, so the second row sits half a frame period later, at 1 /
    // (2 · kFps).
    EXPECT_FLOAT_EQ(series.getTime(1), 1.f / (2.f * kFps));
    for (int c = 0; c < kOut; ++c)
        EXPECT_EQ(series.getValue(0, c), series.getValue(1, c));
    EXPECT_EQ(series.getValue(0, 12 + 5), 0.f);
    // Row column 0 takes network column 12 unchanged.
    EXPECT_EQ(series.getValue(0, 0), output[12]);

    CTimeSeries<float> silent;
    // Silencing the only frame zeroes both rows.
    mapToFreshSeries(output, 1, {0}, silent);
    for (int c = 0; c < kOut; ++c)
        EXPECT_EQ(silent.getValue(1, c), 0.f);
}

TEST(ChromaMapping, RefusesWhatItCannotMap)
{
    const std::vector<float> output = linearOutput(4);
    CTimeSeries<float> series;
    series.initialize(9, kOut, 8);
    // A zero or NaN frame rate, column arguments 13 and 0 or 0 and -1, and a negative frame count
    // all throw; the row count check after them shows no failed call wrote rows.
    EXPECT_THROW(ChromaPredictor::mapChromasToTimeSeries(output.data(), 4, {}, 0.f, series, 0, 12), std::invalid_argument);
    EXPECT_THROW(ChromaPredictor::mapChromasToTimeSeries(output.data(), 4, {}, NAN, series, 0, 12), std::invalid_argument);
    EXPECT_THROW(ChromaPredictor::mapChromasToTimeSeries(output.data(), 4, {}, kFps, series, 13, 0), std::invalid_argument);
    EXPECT_THROW(ChromaPredictor::mapChromasToTimeSeries(output.data(), 4, {}, kFps, series, 0, -1), std::invalid_argument);
    EXPECT_THROW(ChromaPredictor::mapChromasToTimeSeries(output.data(), -1, {}, kFps, series, 0, 12), std::invalid_argument);
    EXPECT_EQ(series.getNumFrames(), 0);

    // Zero frames with a null output pointer is accepted and appends nothing.
    ChromaPredictor::mapChromasToTimeSeries(nullptr, 0, {}, kFps, series, 0, 12);
    EXPECT_EQ(series.getNumFrames(), 0);
}

// (position, value with constant continuation, value with extrapolation) for the points
// (0, 1), (1, -1), (2, 3): every result clamped at 0.
struct InterpolationCase
{
    // The query position; the other two fields are the expected results without and with
    // extrapolation.
    float fPosition;
    float fConstant;
    float fExtrapolated;
};

class Interpolation : public ::testing::TestWithParam<InterpolationCase>
{
};

TEST_P(Interpolation, PiecewiseLinearClampedAtZero)
{
    Vector<float> x(3), y(3), at(1), out(1);
    x[0] = 0.f, x[1] = 1.f, x[2] = 2.f;
    y[0] = 1.f, y[1] = -1.f, y[2] = 3.f;
    at[0] = GetParam().fPosition;
    // Without extrapolation, values outside [0, 2] hold the end values. With it, the end segments
    // extend: at 3 the last slope of 4 gives 3 + 4 = 7, at -1 the first slope of -2 gives 1 + 2 =
    // 3, and at -3 it gives 7. Inside, 0.75 gives 1 − 1.5 = −0.5, clamped to 0.
    ChromaPredictor::interpolate(x, y, at, out, false);
    EXPECT_FLOAT_EQ(out[0], GetParam().fConstant);
    ChromaPredictor::interpolate(x, y, at, out, true);
    EXPECT_FLOAT_EQ(out[0], GetParam().fExtrapolated);
}

INSTANTIATE_TEST_SUITE_P(Points, Interpolation,
                         ::testing::Values(InterpolationCase{-1.f, 1.f, 3.f}, InterpolationCase{0.f, 1.f, 1.f},
                                           InterpolationCase{0.25f, 0.5f, 0.5f}, InterpolationCase{0.75f, 0.f, 0.f},
                                           InterpolationCase{1.f, 0.f, 0.f}, InterpolationCase{1.5f, 1.f, 1.f},
                                           InterpolationCase{2.f, 3.f, 3.f}, InterpolationCase{3.f, 3.f, 7.f},
                                           InterpolationCase{-3.f, 1.f, 7.f}));

TEST(InterpolationEdges, DegenerateInputs)
{
    Vector<float> at(2), out(2);
    at[0] = -1.f, at[1] = 5.f;

    Vector<float> none;
    // With no points at all, every result is 0.
    ChromaPredictor::interpolate(none, none, at, out, true);
    EXPECT_EQ(out[0], 0.f);

    Vector<float> x1(1), y1(1);
    y1[0] = 0.5f;
    // A single point gives its value everywhere, even when extrapolating.
    ChromaPredictor::interpolate(x1, y1, at, out, true);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.5f);

    // A zero-width segment takes its right value instead of dividing by zero.
    Vector<float> x(2), y(2), at0(1), out0(1);
    y[0] = 1.f, y[1] = 2.f;
    ChromaPredictor::interpolate(x, y, at0, out0, true);
    EXPECT_EQ(out0[0], 2.f);

    Vector<float> shortValues(1);
    // A value vector shorter than x throws, and so does an output vector shorter than the query
    // points.
    EXPECT_THROW(ChromaPredictor::interpolate(x, shortValues, at, out, false), std::invalid_argument);
    EXPECT_THROW(ChromaPredictor::interpolate(x, y, at, out0, false), std::invalid_argument);
}

TEST(ChromaResources, EmbeddedModelIsTheStoredFile)
{
    const std::string stored = readSourceFile("resources/models/chroma_model.json");
    ASSERT_FALSE(stored.empty());
    // The size excludes the trailing NUL that the embedded array carries after the model bytes.
    ASSERT_EQ(Veska_resources::getModelSize(), stored.size());
    EXPECT_EQ(std::memcmp(Veska_resources::Model, stored.data(), stored.size()), 0);
    EXPECT_EQ(Veska_resources::Model[stored.size()], '\0');
}

// One load of the embedded network for every test that runs it.
class ChromaNetwork : public ::testing::Test
{
protected:
    // One predictor is built before the suite's tests and shared by all of them, then released
    // after the last.
    static void SetUpTestSuite() { s_pPredictor = std::make_unique<ChromaPredictor>(); }
    static void TearDownTestSuite() { s_pPredictor.reset(); }

    static std::vector<float> randomInput(int T)
    {
        // Standardised input lies in [-7, 0].
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-7.f, 0.f);
        // T frames of kNumOfBands values each, matching what predict expects for T.
        std::vector<float> input(static_cast<size_t>(T) * ChromaPredictor::kNumOfBands);
        for (float& v : input)
            v = dist(rng);
        return input;
    }

    static std::unique_ptr<ChromaPredictor> s_pPredictor;
};

std::unique_ptr<ChromaPredictor> ChromaNetwork::s_pPredictor;

TEST_F(ChromaNetwork, PredictsTwentyFourSigmoidOutputsPerFrame)
{
    const int T = 6;
    const std::vector<float> input = randomInput(T);
    const tervan::nn::Tensor output = s_pPredictor->predict(input, T);
    // Six frames give a 6 × 24 tensor whose values all lie in [0, 1].
    ASSERT_EQ(output.shape(), (tervan::nn::Shape{6, 24}));
    for (float v : output.values())
    {
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
    }

    // The chroma is that output, mapped: row 0 is network frame 0, treble first.
    CTimeSeries<float> chroma;
    // Frame 2 is marked silent; rows 0 and 2T − 1 are not affected by it.
    s_pPredictor->computeChroma(input, T, {2}, kFps, chroma);
    ASSERT_EQ(chroma.getNumFrames(), 2 * T);
    ASSERT_EQ(chroma.getNumColumns(), 24);
    // The capacity matches the 2T + 1 that mapToFreshSeries allocates.
    EXPECT_EQ(chroma.getCapacity(), 2 * T + 1);
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_FLOAT_EQ(chroma.getValue(0, k), output.get(0, 12 + k));
        EXPECT_FLOAT_EQ(chroma.getValue(0, 12 + k), output.get(0, k));
        // The last row sits on the last network frame's time, so it equals that frame's output
        // exactly.
        EXPECT_FLOAT_EQ(chroma.getValue(2 * T - 1, k), output.get(T - 1, 12 + k));
    }

    // Zero frames give an empty tensor. A negative T, a T larger than the input holds, or an input
    // one value short all throw.
    EXPECT_EQ(s_pPredictor->predict({}, 0).values().size(), 0u);
    EXPECT_THROW(s_pPredictor->predict(input, -1), std::invalid_argument);
    EXPECT_THROW(s_pPredictor->predict(input, T + 1), std::invalid_argument);
    EXPECT_THROW(s_pPredictor->predict(std::vector<float>(input.begin(), input.end() - 1), T), std::invalid_argument);
}
