// A mono converter reads each output's coefficients from rows built once per table step; a
// converter made for two channels, given one channel per call, still interpolates every tap.
// Both must give the same outputs bit for bit, for down-sampling steps of whole table entries
// and of fractions of one, and for up-sampling, with the rows summed four or eight taps at a time.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SignalUtil.h"
#include "TestConverter.h"

namespace
{
struct RateCase
{
    float in, out;
};

class TapTableTest : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(TapTableTest, GivesThePerTapOutputsBitForBit)
{
    const RateCase c = GetParam();
    const size_t n = static_cast<size_t>(c.in) / 2;
    auto x = signal_util::sine(n, 997.0, c.in, 0.5);
    const auto noise = signal_util::noise(n, 5, 0.3);
    for (size_t i = 0; i < n; ++i)
        x[i] += noise[i];
    const auto blocks = randomBlocks(static_cast<int>(n), 1024, 11);
    TestConverter perTap(kResampleFloat32, 16, 1024, 2);
    const std::vector<float> exact = perTap.convert(x, c.in, c.out, blocks);
    ASSERT_GT(exact.size(), static_cast<size_t>(c.out / 4));
    // The rows are summed four taps or (where the CPU has AVX2) eight taps a product.
    for (bool bWide : {true, false})
    {
        TestConverter mono(kResampleFloat32, 16, 1024, 1);
        if (!bWide && mono->UsesWidePhaseKernel())
        {
            ASSERT_EQ(mono->SetWidePhaseKernel(false), kTrvNoError);
        }
        const std::vector<float> fast = mono.convert(x, c.in, c.out, blocks);
        ASSERT_EQ(fast.size(), exact.size());
        size_t numDiffering = 0;
        for (size_t i = 0; i < exact.size(); ++i)
            numDiffering += std::memcmp(&fast[i], &exact[i], sizeof(float)) != 0 ? 1 : 0;
        EXPECT_EQ(numDiffering, 0u) << "of " << exact.size() << " outputs, wide " << bWide;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TapTableTest,
                         ::testing::Values(RateCase{44100.f, 5512.f}, RateCase{48000.f, 5512.f}, RateCase{96000.f, 5512.f},
                                           RateCase{16000.f, 5512.f}, RateCase{22050.f, 44100.f}, RateCase{44100.f, 48000.f}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::to_string(static_cast<int>(info.param.in)) + "to" +
                                    std::to_string(static_cast<int>(info.param.out));
                         });
} // namespace
