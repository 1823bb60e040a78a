// The feature loops at every level this CPU runs, bit for bit against naive loops (the vector
// functions the differences were formed with before, for those): lengths around the vector widths
// and their tails, ordinary and extreme values (signed zeros, subnormals, infinities, NaNs).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "CpuFeatures.h"
#include "FeatureLoops.h"
#include "trvVecLib.h"

namespace
{
using tervan::featureLoops::Level;

// Always tests the baseline loops, and adds the AVX2 ones only when the CPU reports AVX2, so each
// test covers every level this machine can run.
std::vector<Level> levels()
{
    std::vector<Level> result{Level::kBaseline};
    if (tervan::cpuHasAvx2())
        result.push_back(Level::kAvx2);
    return result;
}

const char* nameOf(Level level)
{
    return level == Level::kAvx2 ? "avx2" : "baseline";
}

// Floats are compared as their bit patterns: that way -0 differs from +0 and a NaN equals a NaN
// with the same bits, which plain float equality would not give.
uint32_t bitsOf(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

std::vector<uint32_t> bitsOf(const std::vector<float>& values)
{
    std::vector<uint32_t> bits;
    for (float v : values)
        bits.push_back(bitsOf(v));
    return bits;
}

// Lengths sit on and just around the vector widths (for example 16, 17, 31, 33), so both the full
// vector blocks and the scalar tails are exercised; 0 checks the empty input.
const int kLengths[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64, 67, 441, 1000};

// Random values of every magnitude and sign; with bExtremes, the special ones among them too.
std::vector<float> values(int n, unsigned seed, bool bExtremes)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::uniform_int_distribution<int> exponent(-140, 120);
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.f, -0.f, 1e-45f, -1e-40f, std::numeric_limits<float>::max(), -inf, inf,
                              std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // Scales a value in [-1, 1) by 2 to a power between -140 and 120, so magnitudes run from
        // subnormals up to about 1e36 with either sign.
        x[static_cast<size_t>(i)] = std::ldexp(unit(rng), exponent(rng));
        // With bExtremes, about one value in five is swapped for one of the special values.
        if (bExtremes && rng() % 5 == 0)
            x[static_cast<size_t>(i)] = specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
    }
    return x;
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.f;
}

TEST(FeatureLoops, DownMixesAsNaiveLoops)
{
    for (Level level : levels())
        for (int n : kLengths)
        {
            const std::vector<float> a = values(n, 1u + static_cast<unsigned>(n), true);
            const std::vector<float> b = values(n, 2u + static_cast<unsigned>(n), true);
            for (float scale : {1.f, 0.5f, 1.f / 3.f})
            {
                std::vector<float> mono(a.size()), stereo(a.size()), expectedMono(a.size()), expectedStereo(a.size());
                for (size_t i = 0; i < a.size(); ++i)
                {
                    // Adding to +0 first turns -0 into +0, and any result that is not finite (an
                    // infinity, a NaN, or an overflow from the scaling) is written as 0, so the
                    // down-mix output never holds an infinity or a NaN.
                    expectedMono[i] = finiteOrZero((0.f + a[i]) * scale);
                    expectedStereo[i] = finiteOrZero(((0.f + a[i]) + b[i]) * scale);
                }
                tervan::featureLoops::mixMono(a.data(), scale, n, mono.data(), level);
                tervan::featureLoops::mixStereo(a.data(), b.data(), scale, n, stereo.data(), level);
                EXPECT_EQ(bitsOf(mono), bitsOf(expectedMono)) << nameOf(level) << ", " << n << " samples";
                EXPECT_EQ(bitsOf(stereo), bitsOf(expectedStereo)) << nameOf(level) << ", " << n << " samples";
            }
        }
}

TEST(FeatureLoops, PeakAndFinitenessAsNaiveLoops)
{
    for (Level level : levels())
        for (int n : kLengths)
            for (bool bExtremes : {false, true})
            {
                std::vector<float> x = values(n, 3u + static_cast<unsigned>(n), bExtremes);
                // The reference answer: true only when no value is an infinity or a NaN, and true
                // for n = 0.
                const bool expectedFinite = std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
                EXPECT_EQ(tervan::featureLoops::allFinite(x.data(), n, level), expectedFinite)
                    << nameOf(level) << ", " << n << " values";
                // The peak is asked of values without NaN, as the down-mix leaves them.
                for (float& v : x)
                    v = std::isnan(v) ? 2.f : v;
                // Starts at +0, so an empty input, or one of only signed zeros, gives the bits of
                // +0.
                float peak = 0.f;
                for (float v : x)
                    peak = std::max(peak, std::fabs(v));
                EXPECT_EQ(tervan::featureLoops::peakMagnitudeBits(x.data(), n, level), bitsOf(peak))
                    << nameOf(level) << ", " << n << " values";
            }
    // A single value that is not finite, wherever it sits among finite ones.
    for (Level level : levels())
        for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()})
            for (int at : {0, 5, 7, 8, 30})
            {
                // A single bad value among 31 copies of 1.5. At 0 it is the first value; at 7 and
                // 8 it sits just before and just after an eight-wide block; at 30 it is in the
                // tail. Asking for only the first `at` values must not read it, so those calls
                // must report finite.
                std::vector<float> x(31, 1.5f);
                x[static_cast<size_t>(at)] = bad;
                EXPECT_FALSE(tervan::featureLoops::allFinite(x.data(), 31, level)) << nameOf(level) << ", at " << at;
                EXPECT_TRUE(tervan::featureLoops::allFinite(x.data(), at, level)) << nameOf(level) << ", before " << at;
            }
}

TEST(FeatureLoops, PositiveDifferencesAsTheVectorFunctions)
{
    // Picks the best vector implementation this CPU offers for the library calls that produce the
    // reference.
    trvVecLibDispatcher(kCPUExtensionBest);
    for (Level level : levels())
        for (int n : kLengths)
            for (bool bExtremes : {false, true})
            {
                std::vector<float> now = values(n, 4u + static_cast<unsigned>(n), bExtremes);
                std::vector<float> before = values(n, 5u + static_cast<unsigned>(n), bExtremes);
                // Equal values too, whose difference is 0, and -0 - 0, which is -0 and stays.
                for (size_t i = 0; i < before.size(); i += 3)
                    before[i] = now[i];
                for (size_t i = 1; i < before.size(); i += 5)
                {
                    now[i] = -0.f;
                    before[i] = 0.f;
                }
                std::vector<float> expected = now;
                // With n = 0 the library calls are skipped, and the empty reference is compared as
                // it stands.
                if (n > 0)
                {
                    trvfRealSub_I(expected.data(), before.data(), n);
                    // Clamps only values below 0 up to 0. -0 is not below 0, so a -0 difference
                    // stays -0. Example: now -0, before 0 gives -0 - 0 = -0, which is kept.
                    trvfRealLThresh_I(expected.data(), 0.f, 0.f, n);
                }
                // Every output starts at 7, so any element the loop fails to write shows up as a
                // mismatch.
                std::vector<float> out(now.size(), 7.f);
                tervan::featureLoops::positiveDifferences(now.data(), before.data(), n, out.data(), level);
                EXPECT_EQ(bitsOf(out), bitsOf(expected)) << nameOf(level) << ", " << n << " values";
            }
}
} // namespace
