// The phase-table path against the per-tap one: same output counts and read positions, outputs
// that differ only by the two ways of interpolating the same sinc table, and the same tone
// quality and alias rejection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "SignalUtil.h"
#include "TestConverter.h"

namespace
{
struct RateCase
{
    int halfLength;
    float in, out;
};

std::string rateName(const ::testing::TestParamInfo<RateCase>& info)
{
    const RateCase& c = info.param;
    return "h" + std::to_string(c.halfLength) + "_" + std::to_string(static_cast<int>(c.in)) + "to" +
           std::to_string(static_cast<int>(c.out));
}

std::vector<float> convert(const RateCase& c, bool bPhaseTable, const std::vector<float>& x,
                           const std::vector<int>& blocks, bool bWide = true)
{
    TestConverter conv(kResampleFloat32, c.halfLength, 1024);
    EXPECT_EQ(ResampleSetPhaseTable(conv.get(), bPhaseTable ? 1 : 0), kTrvNoError);
    if (!bWide)
    {
        EXPECT_EQ(conv->SetWidePhaseKernel(false), kTrvNoError);
    }
    return conv.convert(x, c.in, c.out, blocks);
}

std::vector<float> noisySine(const RateCase& c, size_t n)
{
    auto x = signal_util::sine(n, 997.0, c.in, 0.5);
    const auto noise = signal_util::noise(n, 3, 0.3);
    for (size_t i = 0; i < n; ++i)
        x[i] += noise[i];
    return x;
}

class PhaseTableTest : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(PhaseTableTest, MatchesThePerTapPath)
{
    const RateCase c = GetParam();
    const size_t n = static_cast<size_t>(c.in) / 2;
    const auto x = noisySine(c, n);
    const auto blocks = randomBlocks(static_cast<int>(n), 1024, 7);
    const auto exact = convert(c, false, x, blocks);
    const auto fast = convert(c, true, x, blocks);
    ASSERT_EQ(fast.size(), exact.size());
    ASSERT_GT(exact.size(), n / 4);
    double maxDiff = 0.0;
    for (size_t i = 0; i < exact.size(); ++i)
        maxDiff = std::max(maxDiff, std::fabs(static_cast<double>(fast[i]) - exact[i]));
    // Signal peaks near 1. Interpolating between phase rows instead of between table entries
    // (both 1/256 apart at unit ratio) moves an output by a few 1e-5 at most, below -80 dB.
    EXPECT_LT(maxDiff, 1e-4) << "largest difference " << maxDiff;
}

TEST_P(PhaseTableTest, WideKernelMatchesTheFourTapOne)
{
    const RateCase c = GetParam();
    {
        TestConverter probe(kResampleFloat32, c.halfLength);
        if (!probe->UsesWidePhaseKernel())
            GTEST_SKIP() << "no AVX2 and FMA";
    }
    const size_t n = static_cast<size_t>(c.in) / 2;
    const auto x = noisySine(c, n);
    const auto blocks = randomBlocks(static_cast<int>(n), 1024, 11);
    const auto narrow = convert(c, true, x, blocks, false);
    const auto wide = convert(c, true, x, blocks, true);
    ASSERT_EQ(wide.size(), narrow.size());
    ASSERT_GT(narrow.size(), n / 4);
    double maxDiff = 0.0;
    for (size_t i = 0; i < narrow.size(); ++i)
        maxDiff = std::max(maxDiff, std::fabs(static_cast<double>(wide[i]) - narrow[i]));
    // Same table, same taps: only the rounding of the fused steps and of the sum's order.
    EXPECT_LT(maxDiff, 2e-6) << "largest difference " << maxDiff;
    RecordProperty("max_diff_1e-9", std::to_string(static_cast<int>(maxDiff * 1e9)));
}

INSTANTIATE_TEST_SUITE_P(Rates, PhaseTableTest,
                         ::testing::Values(RateCase{3, 48000, 44100}, RateCase{3, 32000, 44100},
                                           RateCase{3, 88200, 44100}, RateCase{3, 96000, 44100},
                                           RateCase{3, 22050, 44100}, RateCase{3, 44100, 44100},
                                           RateCase{16, 48000, 44100}, RateCase{16, 44100, 48000}),
                         rateName);

// Level in dB re the input amplitude, and THD+N, of a tone after conversion.
signal_util::SineFit tone(const RateCase& c, bool bPhaseTable, double frequency)
{
    const size_t n = static_cast<size_t>(c.in);
    const auto x = signal_util::sine(n, frequency, c.in, 0.5);
    const auto y = convert(c, bPhaseTable, x, equalBlocks(static_cast<int>(n), 1024));
    const std::vector<double> yd(y.begin(), y.end());
    const float r = c.out / c.in;
    const double w = 2.0 * signal_util::kPi * frequency * static_cast<double>(1.f / r) / c.in;
    return signal_util::fitSine(yd, static_cast<size_t>(0.01 * c.out), yd.size(), w);
}

TEST(PhaseTable, KeepsToneQualityAndAliasRejectionOfTheTrackersFilter)
{
    const RateCase c{3, 48000, 44100};
    // In band: the gain and THD+N of the per-tap path.
    const auto exact = tone(c, false, 1000.0);
    const auto fast = tone(c, true, 1000.0);
    EXPECT_NEAR(fast.amplitude, exact.amplitude, 1e-5);
    EXPECT_LT(fast.thdnDb(), -90.0);
    EXPECT_NEAR(fast.thdnDb(), exact.thdnDb(), 1.0);
    // Above the new Nyquist frequency: the short filter's stop band, unchanged.
    const double alias = 1.09 * 22050.0;
    const double exactDb = 20.0 * std::log10(tone(c, false, alias).amplitude / 0.5);
    const double fastDb = 20.0 * std::log10(tone(c, true, alias).amplitude / 0.5);
    EXPECT_NEAR(fastDb, exactDb, 0.1);
    RecordProperty("alias_dB", std::to_string(fastDb));
}

TEST(PhaseTable, RefusedForIntegerConvertersAndNullHandles)
{
    TestConverter conv(kResampleInt16, 3);
    EXPECT_EQ(ResampleSetPhaseTable(conv.get(), 1), kTrvErrInvalidArgument);
    EXPECT_FALSE(conv->UsesPhaseTable());
    EXPECT_EQ(ResampleSetPhaseTable(nullptr, 1), kTrvErrInvalidArgument);
    EXPECT_EQ(conv->SetWidePhaseKernel(false), kTrvErrInvalidArgument);
    EXPECT_FALSE(conv->UsesWidePhaseKernel());
}
} // namespace
