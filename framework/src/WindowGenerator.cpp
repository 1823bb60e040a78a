/*
 * Fills a caller-sized float vector in place with a window shape; the length is always the
 * vector's size. Hamming, blackman, bartlett and welch leave an empty vector untouched and set a
 * one-sample vector to 1, because their formulas divide by N - 1. Hann divides by N + 1 and so
 * needs no special case. Bartlett and welch share the triangle helper, and rectangle uses the
 * vector library to write ones.
 */
#include "tervan/WindowGenerator.h"

#include <cmath>

#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

const float kTwoPi = 6.2831855f;

// The formulas divide by N - 1; a single sample is simply passed through unchanged.
bool fillSingleSample(Vector<float>& window)
{
    if (window.size() != 1)
        return false;
    window[0] = 1.f;
    return true;
}

// w[j] = w[N-1-j] = 1 - (h - j) / h, h = (N - 1) / 2; squared for welch.
void triangle(Vector<float>& window, bool squared)
{
    const int n = window.size();
    if (n < 1 || fillSingleSample(window))
        return;
    const float h = static_cast<float>(n - 1) * 0.5f;
    // Writes each mirrored pair once; for odd n the middle sample is its own pair. For n = 5, h =
    // 2 and t = 0, 0.5, 1 gives [0, 0.5, 1, 0.5, 0], or [0, 0.25, 1, 0.25, 0] when squared. For n
    // = 4 it gives [0, 0.667, 0.667, 0].
    for (int j = 0; j < (n + 1) / 2; ++j)
    {
        const float t = 1.f - (h - static_cast<float>(j)) / h;
        const float w = squared ? t * t : t;
        window[j] = w;
        window[n - 1 - j] = w;
    }
}
} // namespace

// An empty vector or one without data is left unwritten. Otherwise it is zeroed, then 1 is added
// to every sample.
void WindowGenerator::rectangle(Vector<float>& window)
{
    if (window.size() < 1 || !window.data())
        return;
    trvfSetZero(window.data(), window.size());
    trvfRealAddC_I(window.data(), 1.f, window.size());
}

// Evaluated at (i + 1) / (N + 1), so neither end is 0. For n = 3 the result is [0.5, 1, 0.5]; for
// n = 1 it is [1].
void WindowGenerator::hann(Vector<float>& window)
{
    const int n = window.size();
    const float denominator = static_cast<float>(n) + 1.f;
    for (int i = 0; i < n; ++i)
        window[i] = (1.f - std::cos(((static_cast<float>(i) + 1.f) * kTwoPi) / denominator)) * 0.5f;
}

void WindowGenerator::hamming(Vector<float>& window)
{
    const int n = window.size();
    if (n < 1 || fillSingleSample(window))
        return;
    const float denominator = static_cast<float>(n - 1);
    // 0.54 - 0.46 cos: both ends come to 0.08 and the centre of an odd-length window to 1.
    for (int i = 0; i < n; ++i)
        window[i] = std::cos((static_cast<float>(i) * kTwoPi) / denominator) * -0.46f + 0.54f;
}

void WindowGenerator::blackman(Vector<float>& window)
{
    const int n = window.size();
    if (n < 1 || fillSingleSample(window))
        return;
    const float denominator = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(i);
        // 0.42 - 0.5 cos + 0.08 cos of twice the angle: the ends come to 0, within float rounding,
        // and the centre of an odd-length window to 1.
        window[i] = std::cos(((x + x) * kTwoPi) / denominator) * 0.08f +
                    (std::cos((x * kTwoPi) / denominator) * -0.5f + 0.42f);
    }
}

void WindowGenerator::bartlett(Vector<float>& window)
{
    triangle(window, false);
}

void WindowGenerator::welch(Vector<float>& window)
{
    triangle(window, true);
}

} // namespace tervan
