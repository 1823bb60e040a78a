/*
 * Tests an estimator that reads the tuning frequency from the phase of a 180-band spectrum on a
 * log-frequency grid of 3 bands per semitone. The complex basis, which rotates once every three
 * bands, is checked directly. Combs on each third of a semitone give the three grid tunings,
 * Gaussian bumps at fractional detunings check the values in between, and an empty spectrum gives
 * 440 Hz. The phase-to-frequency map is held within a quarter tone of 440, and bad setups are
 * refused by initialize with false and by the constructor with invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "TuningFrequencyEstimation.h"

namespace
{
// 99 bands are 33 semitones, and 440 * 2^(-33/12) = 440 / 6.727 = 65.406 Hz.
constexpr float kC2 = 65.40639f; // band 0: 99 bands below A440
constexpr int kBins = 180;

// Equal peaks on every third band from band r on.
Vector<float> combFrom(int r)
{
    Vector<float> x(kBins);
    for (int k = r; k < kBins; k += 3)
        x[k] = 1.f;
    return x;
}

// Gaussian bumps (one band wide, so that sampling them adds no phase error of its own)
// centred 3 d bands off every semitone of A440 (d in semitones): the band
// spectrum of well-defined notes detuned by d.
Vector<float> detunedBumps(double d)
{
    Vector<float> x(kBins);
    for (int semitone = -30; semitone < 90; ++semitone)
    {
        // Semitones -30 to 89 put centres from band -90 to band 267, past both ends of the 180
        // bands, so edge bands also see their neighbouring bumps.
        const double centre = 3.0 * (semitone + d);
        for (int k = 0; k < kBins; ++k)
            x[k] += static_cast<float>(std::exp(-0.5 * std::pow((k - centre) / 1.0, 2.0)));
    }
    return x;
}
} // namespace

TEST(TuningFrequencyEstimation, ReferencePhaseAndHelpers)
{
    TuningFrequencyEstimation estimator(kC2, 3, kBins);
    EXPECT_NEAR(estimator.getReferencePhase(), -3.141571f, 1e-4f);
    // 440 Hz lands 33 semitones, or 99 bands, above band 0.
    EXPECT_NEAR(estimator.frequency2BinIndex(440.f), 99.f, 1e-4f);
    // The test shows wrap(4) = 4 - pi = 0.858407, and wrap(-4) is its mirror.
    EXPECT_NEAR(TuningFrequencyEstimation::wrap(-4.f), -0.858407f, 1e-5f);
    EXPECT_NEAR(TuningFrequencyEstimation::wrap(4.f), 0.858407f, 1e-5f);
    // m_fLog2 is the natural log of 2.
    EXPECT_FLOAT_EQ(TuningFrequencyEstimation::m_fLog2, 0.6931472f);

    const ComplexVector& basis = estimator.getBasis();
    ASSERT_EQ(basis.size(), kBins);
    for (int k = 0; k < 6; ++k)
    {
        const std::complex<float> z = basis[k];
        EXPECT_NEAR(z.real(), std::cos(2.0 * M_PI * k / 3.0), 1e-6);
        // basis[k] = exp(-i * 2 * pi * k / 3), which repeats every 3 bands, that is, once per
        // semitone.
        EXPECT_NEAR(z.imag(), -std::sin(2.0 * M_PI * k / 3.0), 1e-6);
    }
}

struct CombCase
{
    int iFirstBand;
    float fExpectedHz;
};

class TuningFromComb : public ::testing::TestWithParam<CombCase>
{
};

TEST_P(TuningFromComb, EnergyEveryThirdBandGivesTheGridTuning)
{
    TuningFrequencyEstimation estimator(kC2, 3, kBins);
    EXPECT_NEAR(estimator.estimateTuningFrequency(combFrom(GetParam().iFirstBand)), GetParam().fExpectedHz, 0.01f);
}

// A comb from band 1 reads as a third of a semitone sharp, 440 * 2^(1/36) = 448.55 Hz, and one
// from band 2 as a third flat, 440 * 2^(-1/36) = 431.61 Hz.
INSTANTIATE_TEST_SUITE_P(ThirdsOfASemitone, TuningFromComb,
                         ::testing::Values(CombCase{0, 440.f}, CombCase{1, 448.55f}, CombCase{2, 431.61f}));

TEST(TuningFrequencyEstimation, FollowsDetuningBetweenGridPoints)
{
    TuningFrequencyEstimation estimator(kC2, 3, kBins);
    for (double cents : {-45.0, -30.0, -12.0, 0.0, 7.0, 20.0, 45.0})
    {
        // For example, 20 cents gives 440 * 2^(20/1200) = 445.11 Hz; d is cents / 100 semitones.
        const double expected = 440.0 * std::pow(2.0, cents / 1200.0);
        EXPECT_NEAR(estimator.estimateTuningFrequency(detunedBumps(cents / 100.0)), expected, 0.05) << cents << " cents";
    }
}

TEST(TuningFrequencyEstimation, EmptySpectrumGives440)
{
    TuningFrequencyEstimation estimator(kC2, 3, kBins);
    const Vector<float> zeros(kBins);
    const float f = estimator.estimateTuningFrequency(zeros);
    EXPECT_NEAR(f, 440.f, 0.001f);
    EXPECT_TRUE(std::isfinite(f));
}

TEST(TuningFrequencyEstimation, ResultStaysWithinAQuarterTone)
{
    TuningFrequencyEstimation estimator(kC2, 3, kBins);
    for (float theta = -3.1415927f; theta <= 3.1415927f; theta += 0.01f)
    {
        const float f = estimator.phase2TuningFreq(theta);
        // The bounds are 440 * 2^(-1/24) = 427.47 and 440 * 2^(1/24) = 452.90, a quarter tone
        // either way.
        EXPECT_GE(f, 427.47f);
        EXPECT_LE(f, 452.90f);
    }
}

TEST(TuningFrequencyEstimation, RefusesInvalidSetups)
{
    TuningFrequencyEstimation estimator;
    EXPECT_FALSE(estimator.initialize(0.f, 3, kBins));
    EXPECT_FALSE(estimator.initialize(NAN, 3, kBins));
    EXPECT_FALSE(estimator.initialize(kC2, 0, kBins));
    EXPECT_FALSE(estimator.initialize(kC2, 3, -1));
    // Refused setups leave the estimator without bands.
    EXPECT_EQ(estimator.getNumBins(), 0);
    EXPECT_TRUE(estimator.initialize(kC2, 3, kBins));
    EXPECT_EQ(estimator.getBasis().size(), kBins);
    EXPECT_THROW(TuningFrequencyEstimation(-1.f, 3, kBins), std::invalid_argument);
    EXPECT_THROW(TuningFrequencyEstimation(kC2, 0, kBins), std::invalid_argument);
}
