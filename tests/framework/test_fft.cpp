// The Fft block against a double-precision DFT, its windows and normalisations, and its
// refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ComplexVector.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Fft.h"
#include "tervan/WindowGenerator.h"
#include "trvVecLib.h"

using namespace tervan;

namespace
{
// Builds prepare parameters; the defaults give no zero padding and no normalisation.
Parameters fftParameters(int blockSize, AnalysisWindowFunction window, int zeroPadFactor = 1,
                         FftNormalizationMethod::Enum method = FftNormalizationMethod::kNone)
{
    Parameters p;
    p.set(Fft::PrepareParameters::blockSize, blockSize);
    p.set(Fft::PrepareParameters::analysisWindow, window);
    p.set(Fft::PrepareParameters::zeroPadFactor, zeroPadFactor);
    p.set(Fft::PrepareParameters::normalizationMethod, method);
    return p;
}

// A window function fills the given Vector in place; the samples are copied out for comparison.
std::vector<float> windowOf(AnalysisWindowFunction window, int n)
{
    Vector<float> w(n);
    window(w);
    return std::vector<float>(w.begin(), w.end());
}

// Both the sum and the energy are zero, so no normalisation can divide by them.
void zeroWindow(Vector<float>& w)
{
    for (float& x : w)
        x = 0.f;
}

// For an even length the sum is 0 (eight +1 and eight -1 for 16 samples), while the energy is the
// length; only sum normalisation is refused.
void alternatingWindow(Vector<float>& w)
{
    for (int i = 0; i < w.size(); ++i)
        w[i] = (i % 2) ? -1.f : 1.f;
}
} // namespace

TEST(Fft, MatchesADoublePrecisionDft)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.f, 1.f);
    struct Case
    {
        int blockSize;
        int zeroPadFactor;
    };
    for (const Case c : {Case{1024, 1}, Case{2048, 1}, Case{4096, 1}, Case{512, 2}})
    {
        // The transform length includes the zero padding; a real transform of n points gives n/2+1
        // bins, while the input stays blockSize long.
        const int n = c.blockSize * c.zeroPadFactor;
        Fft fft("f");
        fft.prepare(fftParameters(c.blockSize, WindowGenerator::hann, c.zeroPadFactor), true);
        ASSERT_EQ(n / 2 + 1, fft.getOutputRequirements().getNumElements());
        EXPECT_EQ(c.blockSize, fft.getInputRequirements().getNumElements());
        EXPECT_EQ(&WindowGenerator::hann, fft.getPreparedAnalysisWindow());

        Vector<float> input(c.blockSize);
        for (float& x : input)
            x = dist(rng);
        ComplexVector spectrum(n / 2 + 1);
        fft.process(input, spectrum);

        const std::vector<float> w = windowOf(WindowGenerator::hann, c.blockSize);
        double peak = 0.0, worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> ref(0.0, 0.0);
            for (int j = 0; j < c.blockSize; ++j)
            {
                // The product j*k is taken in long long and reduced modulo n before scaling, which
                // keeps the angle within one turn; padded samples are zero, so the sum stops at
                // blockSize.
                const double phase = -2.0 * M_PI * static_cast<double>((static_cast<long long>(j) * k) % n) / n;
                ref += static_cast<double>(input[j]) * w[static_cast<size_t>(j)] * std::polar(1.0, phase);
            }
            const std::complex<float> got = spectrum[k];
            peak = std::max(peak, std::abs(ref));
            worst = std::max(worst, std::abs(std::complex<double>(got.real(), got.imag()) - ref));
        }
        // The error bound is relative to the largest reference magnitude, so it scales with the
        // input.
        EXPECT_LT(worst, 2e-5 * peak) << n;
        // DC and Nyquist are real.
        EXPECT_EQ(0.f, spectrum.getImagPointer()[0]);
        EXPECT_EQ(0.f, spectrum.getImagPointer()[n / 2]);
    }
}

// The spectrum left in place holds the same values as the one copied out, in the separate
// layout; the input is checked as for process.
TEST(Fft, SpectrumInPlaceEqualsTheCopiedOne)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.f, 1.f);
    for (int n : {8, 1024, 4096})
    {
        Fft copying("c"), lending("l");
        copying.prepare(fftParameters(n, WindowGenerator::hann), true);
        lending.prepare(fftParameters(n, WindowGenerator::hann), true);
        Vector<float> input(n);
        for (float& x : input)
            x = dist(rng);
        ComplexVector spectrum(n / 2 + 1);
        copying.process(input, spectrum);
        // The lent buffer holds the real parts of bins 0..n/2 first, then the imaginary part of
        // bin k at n/2+k for 0<k<n/2; DC and Nyquist have no stored imaginary part.
        const float* lent = lending.processInPlace(input);
        for (int k = 0; k <= n / 2; ++k)
        {
            ASSERT_EQ(spectrum.getRealPointer()[k], lent[k]) << n << " bin " << k;
            if (k > 0 && k < n / 2)
            {
                ASSERT_EQ(spectrum.getImagPointer()[k], lent[n / 2 + k]) << n << " bin " << k;
            }
        }
        EXPECT_TRUE(lending.processWasCalledAtLeastOnce());
    }

    Fft fft("f");
    Vector<float> input(64);
    // An unprepared block refuses, and so does a block prepared for 32 samples that is given 64.
    EXPECT_THROW(fft.processInPlace(input), AlgorithmExceptions::CannotProcess);
    fft.prepare(fftParameters(32, WindowGenerator::hann), true);
    EXPECT_THROW(fft.processInPlace(input), AlgorithmExceptions::CannotProcess);
}

TEST(Fft, NormalisationsScaleTheWindow)
{
    const int n = 64;
    Vector<float> ones(n);
    for (float& x : ones)
        x = 1.f;
    ComplexVector spectrum(n / 2 + 1);

    // With a rectangle of N points both rules scale every sample to 2/N: DC reads 2.
    for (FftNormalizationMethod::Enum method : {FftNormalizationMethod::kWindowSum, FftNormalizationMethod::kWindowEnergy})
    {
        Fft fft("f");
        fft.prepare(fftParameters(n, WindowGenerator::rectangle, 1, method), true);
        fft.process(ones, spectrum);
        // Sixty-four ones scaled by 2/64 give 2 at DC, and a rectangle leaks nothing into bin 1.
        EXPECT_NEAR(2.f, spectrum.getRealPointer()[0], 1e-5f) << method;
        EXPECT_NEAR(0.f, spectrum.getRealPointer()[1], 1e-5f) << method;
    }
    // A sinusoid at a bin centre through a hann window normalised by its sum: magnitude = amplitude.
    Vector<float> sine(n);
    for (int i = 0; i < n; ++i)
        sine[i] = 0.5f * static_cast<float>(std::cos(2.0 * M_PI * 8.0 * i / n));
    Fft fft("f");
    fft.prepare(fftParameters(n, WindowGenerator::hann, 1, FftNormalizationMethod::kWindowSum), true);
    fft.process(sine, spectrum);
    EXPECT_NEAR(0.5f, std::abs(static_cast<std::complex<float> >(spectrum[8])), 0.02f);
    // Without normalisation DC is the plain sum.
    Fft plain("p");
    plain.prepare(fftParameters(n, WindowGenerator::rectangle), true);
    plain.process(ones, spectrum);
    // Sixty-four ones summed give 64.
    EXPECT_FLOAT_EQ(64.f, spectrum.getRealPointer()[0]);
}

TEST(Fft, RefusalsLeaveTheBlockUnprepared)
{
    Fft fft("f1");
    Parameters onlyBlockSize;
    onlyBlockSize.set(Fft::PrepareParameters::blockSize, 1024);
    try
    {
        // Only blockSize is set, so the missing window is reported inside the prepare message,
        // with the block's type and name.
        fft.prepare(onlyBlockSize, true);
        FAIL();
    }
    catch (const AlgorithmExceptions::CannotPrepare& e)
    {
        EXPECT_EQ(std::string("[Fft] Cannot prepare instance: [Fft] f1: Missing required parameter: analysisWindow"),
                  e.what());
    }
    EXPECT_THROW(fft.prepare(fftParameters(0, WindowGenerator::hann), true), AlgorithmExceptions::CannotPrepare);
    // A null window is refused; canPrepare reports the violated condition without throwing.
    EXPECT_THROW(fft.prepare(fftParameters(8, nullptr), true), AlgorithmExceptions::CannotPrepare);
    EXPECT_EQ("[Fft] f1: value: 0; violated condition: != 0",
              fft.canPrepare(fftParameters(8, nullptr)).getAggregatedErrors());

    // Sizes the back-end refuses.
    try
    {
        // The back-end refuses this size with a std::runtime_error rather than a CannotPrepare.
        fft.prepare(fftParameters(1000, WindowGenerator::hann), true);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string("Could not instantiate FFT!"), e.what());
    }
    // A failed prepare leaves nothing half set: there is no prepared window and no fixed input
    // size.
    EXPECT_FALSE(fft.isPrepared());
    EXPECT_THROW(fft.getPreparedAnalysisWindow(), AlgorithmExceptions::InvalidState);
    EXPECT_FALSE(fft.getInputRequirements().specifiesFixedNumElements());

    // Windows that cannot be normalised.
    EXPECT_THROW(fft.prepare(fftParameters(16, zeroWindow, 1, FftNormalizationMethod::kWindowSum), true),
                 AlgorithmExceptions::InvalidArgument);
    EXPECT_THROW(fft.prepare(fftParameters(16, alternatingWindow, 1, FftNormalizationMethod::kWindowSum), true),
                 AlgorithmExceptions::InvalidArgument);
    EXPECT_THROW(fft.prepare(fftParameters(16, zeroWindow, 1, FftNormalizationMethod::kWindowEnergy), true),
                 AlgorithmExceptions::InvalidArgument);
    EXPECT_FALSE(fft.isPrepared());
    // The alternating window's energy is 16, so energy normalisation is accepted.
    fft.prepare(fftParameters(16, alternatingWindow, 1, FftNormalizationMethod::kWindowEnergy), true);
    EXPECT_TRUE(fft.isPrepared());

    // A wrong block size at process.
    Vector<float> shortBlock(8);
    ComplexVector bins(9);
    // The block is prepared for 16 samples, so an 8-sample input is refused.
    EXPECT_THROW(fft.process(shortBlock, bins), AlgorithmExceptions::CannotProcess);
}

TEST(Fft, RefusesASpectrumLayoutItCannotRead)
{
    Fft fft("f1");
    // With the generic set active, canPrepare refuses with a layout message; switching back to the
    // platform set makes it succeed again.
    trvVecLibDispatcher(kCPUExtensionGeneric);
    const Result r = fft.canPrepare(fftParameters(16, WindowGenerator::hann));
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_EQ("[Fft] f1: the active FFT back-end does not deliver the separate spectrum layout that the block reads",
              r.getAggregatedErrors());
    trvVecLibDispatcher(kCPUExtensionPlatform);
    ASSERT_TRUE(static_cast<bool>(fft.canPrepare(fftParameters(16, WindowGenerator::hann))));

    // An FFT object made by one set is released by that set after a switch (no leak).
    fft.prepare(fftParameters(16, WindowGenerator::hann), true);
    // The FFT object is created under the platform set and released under the generic one.
    trvVecLibDispatcher(kCPUExtensionGeneric);
    fft.releaseResources();
    trvVecLibDispatcher(kCPUExtensionPlatform);
}

TEST(WindowGenerator, WindowTable)
{
    // The 4-point Bartlett interior values are 2/3.
    const float third = 2.f / 3.f;
    struct Case
    {
        const char* what;
        AnalysisWindowFunction window;
        int n;
        std::vector<float> expected;
    };
    // Hann of 3 is 0.5, 1, 0.5, so its ends are not zero, unlike the Blackman and Bartlett ends.
    const Case cases[] = {
        {"hann 3", WindowGenerator::hann, 3, {0.5f, 1.f, 0.5f}},
        {"hann 1", WindowGenerator::hann, 1, {1.f}},
        {"rectangle 3", WindowGenerator::rectangle, 3, {1.f, 1.f, 1.f}},
        {"bartlett 5", WindowGenerator::bartlett, 5, {0.f, 0.5f, 1.f, 0.5f, 0.f}},
        {"bartlett 4", WindowGenerator::bartlett, 4, {0.f, third, third, 0.f}},
        {"welch 5", WindowGenerator::welch, 5, {0.f, 0.25f, 1.f, 0.25f, 0.f}},
        {"hamming 3", WindowGenerator::hamming, 3, {0.08f, 1.f, 0.08f}},
        {"blackman 3", WindowGenerator::blackman, 3, {0.f, 1.f, 0.f}},
        // One sample: 1, never a division by zero.
        {"hamming 1", WindowGenerator::hamming, 1, {1.f}},
        {"blackman 1", WindowGenerator::blackman, 1, {1.f}},
        {"bartlett 1", WindowGenerator::bartlett, 1, {1.f}},
        {"welch 1", WindowGenerator::welch, 1, {1.f}},
        {"bartlett 2", WindowGenerator::bartlett, 2, {0.f, 0.f}},
        {"hann 0", WindowGenerator::hann, 0, {}},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> w = windowOf(c.window, c.n);
        ASSERT_EQ(c.expected.size(), w.size()) << c.what;
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_NEAR(c.expected[i], w[i], 1e-6f) << c.what << " [" << i << "]";
    }

    // Long windows: symmetric, with the documented end values; hann never touches zero.
    for (int n : {16, 1023, 1024})
    {
        // Each window must be symmetric within 2e-6 for odd and even lengths alike.
        for (AnalysisWindowFunction window : {WindowGenerator::hamming, WindowGenerator::blackman, WindowGenerator::bartlett,
                                              WindowGenerator::welch, WindowGenerator::hann})
        {
            const std::vector<float> w = windowOf(window, n);
            for (int i = 0; i < n / 2; ++i)
                ASSERT_NEAR(w[static_cast<size_t>(i)], w[static_cast<size_t>(n - 1 - i)], 2e-6f) << n << " " << i;
        }
        // The Hamming end value and the Blackman start value stay fixed at every length; the Hann
        // minimum stays above zero.
        EXPECT_NEAR(0.08f, windowOf(WindowGenerator::hamming, n).back(), 1e-6f);
        EXPECT_NEAR(0.f, windowOf(WindowGenerator::blackman, n).front(), 1e-6f);
        const std::vector<float> hann = windowOf(WindowGenerator::hann, n);
        EXPECT_GT(*std::min_element(hann.begin(), hann.end()), 0.f);
    }
    // An empty Vector is accepted and stays empty.
    Vector<float> empty;
    WindowGenerator::rectangle(empty);
    EXPECT_EQ(0, empty.size());
}
