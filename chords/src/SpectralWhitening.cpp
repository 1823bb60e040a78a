/*
 * Implements the whitening with sliding dot products against a stored Hamming window. init checks
 * that the window fits, allocates the window and the mean, deviation and scratch vectors, and only
 * then assigns them. process runs computeSlidingMeanAndStd and then applyWhitening. The order
 * matters because the deviation is taken around m_Mean, so the mean must first be filled from the
 * same spectrum; applyWhitening reads whatever mean and deviation were stored last.
 */
#include "SpectralWhitening.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr float kTwoPi = 6.2831855f;
constexpr float kHammingOffset = 0.54f;
constexpr float kHammingAmplitude = 0.46f;
constexpr int kSemitonesPerOctave = 12;
} // namespace

SpectralWhitening::SpectralWhitening()
{
    trvVecLibDispatcher(kCPUExtensionBest);
}

float SpectralWhitening::computeHammingWindow(float x, float span)
{
    // Example: span 24 gives 1 at x = 0 and 0.54 - 0.46 = 0.08 at x = ±12, the outermost taps.
    return kHammingOffset + kHammingAmplitude * std::cos(kTwoPi * x / span);
}

bool SpectralWhitening::init(int numBins, float octaves, int binsPerSemitone)
{
    if (numBins < 1 || binsPerSemitone < 1 || !(octaves > 0.f) || !std::isfinite(octaves))
        return false;
    // Example: 2 octaves at 1 band per semitone span 24 bands, so h = trunc(12.5) = 12 and the
    // window has 25 taps, which needs numBins >= 25. A spectrum of 2h + 1 bands or more keeps
    // bands h and N - 1 - h inside it for replaceEdges.
    const float fSpan = static_cast<float>(binsPerSemitone) * (octaves * static_cast<float>(kSemitonesPerOctave));
    const float fHalf = fSpan * 0.5f + 0.5f;
    // The window has to fit into the spectrum: both edges are replaced by interior values.
    if (!std::isfinite(fHalf) || 2.f * std::trunc(fHalf) + 1.f > static_cast<float>(numBins))
        return false;

    // Everything is allocated before any member changes, so a thrown std::bad_alloc leaves the
    // object as it was.
    Vector<float> mean(numBins), deviation(numBins), scratch(numBins);
    allocateAndInitWhiteningWindow(octaves, binsPerSemitone);
    m_iNumOfBins = numBins;
    m_Mean = std::move(mean);
    m_Std = std::move(deviation);
    m_Scratch = std::move(scratch);
    return true;
}

void SpectralWhitening::allocateAndInitWhiteningWindow(float octaves, int binsPerSemitone)
{
    const float fSpan = static_cast<float>(binsPerSemitone) * (octaves * static_cast<float>(kSemitonesPerOctave));
    const int iHalfWidth = static_cast<int>(fSpan * 0.5f + 0.5f);
    const int iLength = 2 * iHalfWidth + 1;
    Vector<float> window(iLength);
    float fSum = 0.f;
    for (int k = 0; k < iLength; ++k)
    {
        window[k] = computeHammingWindow(static_cast<float>(k - iHalfWidth), fSpan);
        fSum += window[k];
    }
    m_Window = std::move(window);
    m_iHalfWidth = iHalfWidth;
    m_iWindowLength = iLength;
    m_fWindowSum = fSum;
}

void SpectralWhitening::computeSlidingWindowBoundaries(int& start, int& count, int k) const
{
    // Example: with N = 84 and h = 12, band 3 gives start 0 and count 16, and band 80 gives start
    // 68 and count 16.
    start = k - m_iHalfWidth > 0 ? k - m_iHalfWidth : 0;
    const int iEnd = k + m_iHalfWidth < m_iNumOfBins - 1 ? k + m_iHalfWidth : m_iNumOfBins - 1;
    count = iEnd - start + 1;
}

bool SpectralWhitening::computeSlidingMean(Vector<float>& out, const Vector<float>& in) const
{
    if (!fits(in) || !fits(out))
        return false;
    const int N = m_iNumOfBins;
    const int h = m_iHalfWidth;
    const int L = m_iWindowLength;
    float* x = const_cast<float*>(in.data());
    float* w = const_cast<float*>(m_Window.data());
    int start = 0, count = 0;
    // Left edge: the window's leading taps fall before band 0.
    for (int k = 0; k < h; ++k)
    {
        computeSlidingWindowBoundaries(start, count, k);
        // Near the left edge the last count taps meet bands 0 to count - 1. For k = 3 and h = 12
        // these are taps 9 to 24, and tap 9, three bands left of the centre, lands on band 0.
        trvfRealDotProduct(x, w + (L - count), &out[k], count);
    }
    for (int k = h; k < N - h; ++k)
        trvfRealDotProduct(x + (k - h), w, &out[k], L);
    // Right edge: the window's trailing taps fall past the last band.
    for (int k = N - h; k < N; ++k)
    {
        computeSlidingWindowBoundaries(start, count, k);
        // Near the right edge the first count taps are used, starting at band k - h.
        trvfRealDotProduct(x + start, w, &out[k], count);
    }
    trvfRealMulC_I(out.data(), 1.f / m_fWindowSum, N);
    return true;
}

bool SpectralWhitening::computeSlidingStd(const Vector<float>& in)
{
    if (!fits(in))
        return false;
    const int N = m_iNumOfBins;
    // The squared deviation from m_Mean goes through the same windowed average, which gives the
    // variance; m_Mean must already hold the mean of this spectrum.
    std::copy(in.begin(), in.end(), m_Scratch.begin());
    trvfRealSub_I(m_Scratch.data(), m_Mean.data(), N);
    trvfRealMul_I(m_Scratch.data(), m_Scratch.data(), N);
    computeSlidingMean(m_Std, m_Scratch);
    // Rounding can leave tiny or negative variances; the floor keeps the later division finite.
    trvfRealLThresh_I(m_Std.data(), FLT_MIN, 0.f, N);
    trvfRealSqrt_I(m_Std.data(), N);
    trvfRealLThresh_I(m_Std.data(), FLT_MIN, FLT_MIN, N);
    return true;
}

void SpectralWhitening::replaceEdges()
{
    const int N = m_iNumOfBins;
    const int h = m_iHalfWidth;
    for (int d = 0; d < h; ++d)
    {
        // Example: with N = 84 and h = 12, bands 0 to 11 take band 12's values and bands 72 to 83
        // take band 71's.
        m_Mean[d] = m_Mean[h];
        m_Std[d] = m_Std[h];
        m_Mean[N - 1 - d] = m_Mean[N - 1 - h];
        m_Std[N - 1 - d] = m_Std[N - 1 - h];
    }
}

bool SpectralWhitening::computeSlidingMeanAndStd(const Vector<float>& in)
{
    if (!computeSlidingMean(m_Mean, in) || !computeSlidingStd(in))
        return false;
    replaceEdges();
    return true;
}

bool SpectralWhitening::applyWhitening(Vector<float>& out, const Vector<float>& in)
{
    if (!fits(in) || out.size() < m_iNumOfBins)
        return false;
    const int N = m_iNumOfBins;
    std::copy(in.begin(), in.end(), out.begin());
    trvfRealSub_I(out.data(), m_Mean.data(), N);
    // Bands below their local mean become 0 before the division.
    trvfRealLThresh_I(out.data(), 0.f, 0.f, N);
    trvfRealDiv_I(out.data(), m_Std.data(), N);
    return true;
}

bool SpectralWhitening::process(Vector<float>& out, const Vector<float>& in)
{
    if (!fits(in) || out.size() < m_iNumOfBins)
        return false;
    // in has already been checked, so this call cannot fail here; any values in out beyond
    // getNumBins() are left untouched.
    computeSlidingMeanAndStd(in);
    return applyWhitening(out, in);
}
