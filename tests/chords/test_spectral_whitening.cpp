/*
 * Checks a spectral whitening stage against its definition: each band has a window-weighted local
 * mean subtracted, is divided by a window-weighted local deviation, and is clipped at zero. A
 * double-precision reference is the oracle for a random tilted spectrum. Constant, all-zero and
 * single-peak spectra check the edge replacement, the FLT_MIN deviation floor and the clipping in
 * closed form. Most tests share one instance set up once by initialised(), and the last also
 * checks that a fresh instance refuses sizes and parameters it cannot hold.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "SpectralWhitening.h"

namespace
{
// Band count for every shared instance; it must be at least the 19-band window, since init refuses
// 18 bands and accepts 19.
constexpr int kBins = 180;

// Double-precision whitening from the definition: window-weighted mean and deviation over the
// bands inside the spectrum divided by the whole window's sum, edges taking the values of the
// nearest band whose window fits, then max(x - mean, 0) / deviation.
std::vector<double> referenceWhitening(const std::vector<double>& x, int h)
{
    const int N = static_cast<int>(x.size());
    // The cosine spans 2h taps, so the end taps j = 0 and j = 2h get 0.54 - 0.46 = 0.08 and the
    // centre tap gets 1.
    const double span = 2.0 * h;
    std::vector<double> w(2 * h + 1);
    // Sum of the whole window, which stays the divisor even where taps fall outside the spectrum,
    // so edge means come out low before replacement.
    double W = 0.0;
    for (int j = 0; j <= 2 * h; ++j)
    {
        w[j] = 0.54 + 0.46 * std::cos(2.0 * M_PI * (j - h) / span);
        W += w[j];
    }
    auto slidingMean = [&](const std::vector<double>& v) {
        std::vector<double> out(N, 0.0);
        for (int k = 0; k < N; ++k)
            for (int j = 0; j <= 2 * h; ++j)
            {
                const int b = k - h + j;
                // Taps beyond either end add nothing to the sum, but W is still the divisor.
                if (b >= 0 && b < N)
                    out[k] += w[j] * v[b];
            }
        for (double& o : out)
            o /= W;
        return out;
    };
    std::vector<double> mean = slidingMean(x);
    std::vector<double> sq(N);
    for (int k = 0; k < N; ++k)
        sq[k] = (x[k] - mean[k]) * (x[k] - mean[k]);
    std::vector<double> dev = slidingMean(sq);
    // The FLT_MIN floor keeps a flat region from dividing by zero; the zeros test expects the
    // float code to floor at exactly this value.
    for (double& d : dev)
        d = std::max(std::sqrt(d), static_cast<double>(FLT_MIN));
    // Bands 0 to h-1 copy band h and the top h bands copy band N-1-h, the nearest bands whose
    // whole window fits; with h = 9 and N = 180 these are bands 9 and 170.
    for (int d = 0; d < h; ++d)
    {
        mean[d] = mean[h];
        dev[d] = dev[h];
        mean[N - 1 - d] = mean[N - 1 - h];
        dev[N - 1 - d] = dev[N - 1 - h];
    }
    std::vector<double> out(N);
    for (int k = 0; k < N; ++k)
        out[k] = std::max(x[k] - mean[k], 0.0) / dev[k];
    return out;
}

// The function-local statics set up one shared instance on the first call only, and every test
// reuses it; the first test shows these arguments give a half-width of 9 bands.
SpectralWhitening& initialised()
{
    static SpectralWhitening whitening;
    static const bool ok = whitening.init(kBins, 0.5f, 3);
    EXPECT_TRUE(ok);
    return whitening;
}
} // namespace

TEST(SpectralWhitening, WindowOfHalfAnOctave)
{
    SpectralWhitening& whitening = initialised();
    EXPECT_EQ(whitening.getNumBins(), kBins);
    EXPECT_EQ(whitening.getHalfWidth(), 9);
    ASSERT_EQ(whitening.getWindowLength(), 19);
    // With 19 taps, 0.54 * 19 = 10.26; the cosines over taps -9 to 8 cover a full period and sum
    // to 0, and the extra tap at +9 adds cos(pi) = -1, so W = 10.26 - 0.46 = 9.8.
    EXPECT_NEAR(whitening.getWindowSum(), 9.8f, 1e-5f);
    EXPECT_NEAR(whitening.getWindow()[0], 0.08f, 1e-6f);
    EXPECT_NEAR(whitening.getWindow()[18], 0.08f, 1e-6f);
    EXPECT_FLOAT_EQ(whitening.getWindow()[9], 1.f);
}

TEST(SpectralWhitening, MatchesDoublePrecisionReference)
{
    // A fixed seed keeps the random spectrum the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> level(0.f, 1.f);
    Vector<float> in(kBins), out(kBins);
    std::vector<double> x(kBins);
    for (int k = 0; k < kBins; ++k)
    {
        // A tilted spectrum with peaks: local level and scale both vary along it.
        in[k] = (1.f + 0.02f * static_cast<float>(k)) * level(rng) + (k % 12 == 0 ? 5.f : 0.f);
        x[k] = in[k];
    }
    SpectralWhitening& whitening = initialised();
    ASSERT_TRUE(whitening.process(out, in));
    // h = 9 matches getHalfWidth() from the first test.
    const std::vector<double> ref = referenceWhitening(x, 9);
    // The tolerance is absolute, 1e-4, near zero and relative for the large whitened peaks.
    for (int k = 0; k < kBins; ++k)
        EXPECT_NEAR(out[k], ref[k], 1e-4 * (1.0 + ref[k])) << "band " << k;
}

TEST(SpectralWhitening, ConstantSpectrumHasItsValueAsMeanAndWhitensToZero)
{
    const float c = 2.5f;
    Vector<float> in(kBins), mean(kBins), out(kBins);
    for (float& v : in)
        v = c;
    SpectralWhitening& whitening = initialised();

    // Before the edge replacement the edges see only part of the window.
    ASSERT_TRUE(whitening.computeSlidingMean(mean, in));
    // For band 0, b = k - h + j >= 0 needs j >= 9, so only taps 9 to 18 reach the spectrum.
    float fPartial = 0.f;
    for (int j = 9; j < 19; ++j)
        fPartial += whitening.getWindow()[j];
    EXPECT_NEAR(mean[0], c * fPartial / whitening.getWindowSum(), 1e-5f);
    // Band 90's window lies wholly inside the spectrum, so its mean is exactly c.
    EXPECT_NEAR(mean[90], c, 1e-5f);

    ASSERT_TRUE(whitening.process(out, in));
    for (int k = 0; k < kBins; ++k)
    {
        // getMean() reports the edge-replaced mean, so it is c at every band, and x - mean = 0
        // whitens to zero.
        EXPECT_NEAR(whitening.getMean()[k], c, 1e-5f) << k;
        EXPECT_EQ(out[k], 0.f) << k;
    }
}

TEST(SpectralWhitening, ZerosGiveZeroMeanMinimalDeviationAndZeroOutput)
{
    Vector<float> in(kBins), out(kBins);
    SpectralWhitening& whitening = initialised();
    ASSERT_TRUE(whitening.process(out, in));
    for (int k = 0; k < kBins; ++k)
    {
        // Zero input gives zero mean and zero variance, so the deviation sits exactly at the
        // FLT_MIN floor and 0 / FLT_MIN is 0.
        EXPECT_EQ(whitening.getMean()[k], 0.f);
        EXPECT_EQ(whitening.getStd()[k], FLT_MIN);
        EXPECT_EQ(out[k], 0.f);
    }
}

TEST(SpectralWhitening, SinglePeakStandsOutAndTheRestClipsToZero)
{
    const float p = 4.f;
    Vector<float> in(kBins), out(kBins);
    in[90] = p;
    SpectralWhitening& whitening = initialised();
    ASSERT_TRUE(whitening.process(out, in));
    const float W = whitening.getWindowSum();
    // At band 90 the centre tap weighs 1, so the mean is p / W and the output is (p - p / W) /
    // std; elsewhere the input is 0 and the mean is at least 0, so the output clips to 0.
    EXPECT_NEAR(out[90], (p - p / W) / whitening.getStd()[90], 1e-4f);
    EXPECT_GT(out[90], 0.f);
    for (int k = 0; k < kBins; ++k)
    {
        if (k != 90)
        {
            EXPECT_EQ(out[k], 0.f) << k;
        }
    }
}

TEST(SpectralWhitening, RefusesWhatItCannotHold)
{
    SpectralWhitening fresh;
    Vector<float> in(kBins), out(kBins), shortOut(kBins - 1), longIn(kBins + 1);
    EXPECT_FALSE(fresh.process(out, in)); // before init

    // A window of 19 bands does not fit 18 bands; nothing changes.
    EXPECT_FALSE(fresh.init(18, 0.5f, 3));
    // A refused init leaves the instance without bands.
    EXPECT_EQ(fresh.getNumBins(), 0);
    // A zero, NaN or huge second argument is refused, as is a zero third argument or zero bands.
    EXPECT_FALSE(fresh.init(kBins, 0.f, 3));
    EXPECT_FALSE(fresh.init(kBins, NAN, 3));
    EXPECT_FALSE(fresh.init(kBins, 1e30f, 3));
    EXPECT_FALSE(fresh.init(kBins, 0.5f, 0));
    EXPECT_FALSE(fresh.init(0, 0.5f, 3));
    // 19 bands exactly hold the 19-band window, the smallest accepted size.
    EXPECT_TRUE(fresh.init(19, 0.5f, 3));

    SpectralWhitening& whitening = initialised();
    // Vectors whose length differs from the band count are refused, whether too short or too long.
    EXPECT_FALSE(whitening.process(shortOut, in));
    EXPECT_FALSE(whitening.process(out, longIn));
    EXPECT_FALSE(whitening.computeSlidingMeanAndStd(longIn));
}
