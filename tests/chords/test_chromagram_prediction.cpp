#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "CTimeSeries.h"
#include "ChromaPredictor.h"
#include "ChromagramExtraction.h"

namespace
{
constexpr float kRate = 22050.f;
constexpr float kPi = 3.14159265358979f;

// A C major triad around middle C for two seconds, with one second of digital silence in the middle.
std::vector<float> triadWithGap()
{
    const float afHz[] = {261.63f, 329.63f, 392.f};
    std::vector<float> x(static_cast<size_t>(5 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        if (t >= 2.f && t < 3.f)
            continue;
        for (float f : afHz)
            x[i] += 0.2f * std::sin(2.f * kPi * f * t);
    }
    return x;
}

void analyse(ChromagramExtraction& front, const std::vector<float>& x)
{
    for (size_t from = 0; from < x.size(); from += 4096)
    {
        const float* mono = x.data() + from;
        ASSERT_TRUE(front.process(&mono, static_cast<int>(std::min<size_t>(4096, x.size() - from))));
    }
    front.finishProcess();
}
} // namespace

TEST(ChromagramPrediction, StackedChromaIsTheNetworkOutputOfTheShiftedInput)
{
    const std::vector<float> x = triadWithGap();
    ChromagramExtraction front(kRate, static_cast<int>(x.size()), 1);
    EXPECT_THROW(front.getStackedTrebleAndBassChroma(), std::logic_error);
    analyse(front, x);
    // A tuning off the grid, so that the input is shifted before the network sees it.
    ASSERT_TRUE(front.setTuningFrequency(432.f));

    const int T = front.getNumNetworkFrames();
    ASSERT_GT(T, 40);
    ASSERT_FALSE(front.getSilentFrames().empty());
    const std::unique_ptr<CTimeSeries<float>> pChroma = front.getStackedTrebleAndBassChroma();
    ASSERT_EQ(pChroma->getNumFrames(), 2 * T);
    ASSERT_EQ(pChroma->getNumFrames(), front.getNumObservationsChroma());
    ASSERT_EQ(pChroma->getNumColumns(), 24);
    EXPECT_FLOAT_EQ(pChroma->getTime(2 * T - 1), static_cast<float>(T - 1) / front.getFps());

    // Oracle: the same network on the shifted copy, mapped with the silent frames.
    std::vector<float> shifted(static_cast<size_t>(T) * ChromagramExtraction::kNumOfBands);
    ASSERT_TRUE(front.copyShiftedNetworkInput(shifted.data(), shifted.size()));
    const ChromaPredictor predictor;
    const tervan::nn::Tensor output = predictor.predict(shifted, T);
    CTimeSeries<float> expected;
    expected.initialize(2 * T + 1, 24, 2 * T);
    ChromaPredictor::mapChromasToTimeSeries(output.data(), T, front.getSilentFrames(), front.getFps(), expected, 0, 12);
    for (int i = 0; i < 2 * T; ++i)
    {
        EXPECT_EQ(pChroma->getTime(i), expected.getTime(i));
        for (int c = 0; c < 24; ++c)
            ASSERT_EQ(pChroma->getValue(i, c), expected.getValue(i, c)) << i << "," << c;
    }

    // Rows between two silent frames are zero.
    const std::vector<int>& silent = front.getSilentFrames();
    const int iMiddle = silent[silent.size() / 2];
    ASSERT_TRUE(std::binary_search(silent.begin(), silent.end(), iMiddle + 1));
    for (int c = 0; c < 24; ++c)
        EXPECT_EQ(pChroma->getValue(2 * iMiddle + 1, c), 0.f);

    // The stored input is not shifted twice: a second call gives the same chroma.
    const std::unique_ptr<CTimeSeries<float>> pAgain = front.getStackedTrebleAndBassChroma();
    for (int i = 0; i < 2 * T; ++i)
        for (int c = 0; c < 24; ++c)
            ASSERT_EQ(pAgain->getValue(i, c), pChroma->getValue(i, c)) << i << "," << c;

    // The last prediction can be mapped again, at other columns.
    CTimeSeries<float> bassFirst;
    bassFirst.initialize(2 * T + 1, 24, 0);
    front.mapChromasToTimeSeries(bassFirst, 12, 0);
    EXPECT_EQ(bassFirst.getValue(2 * T - 1, 0), pChroma->getValue(2 * T - 1, 12));
    EXPECT_EQ(bassFirst.getValue(2 * T - 1, 12), pChroma->getValue(2 * T - 1, 0));
}
