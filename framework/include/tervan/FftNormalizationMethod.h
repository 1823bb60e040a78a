#pragma once
// How the Fft block scales its analysis window before the transform.

namespace tervan
{
namespace FftNormalizationMethod
{
enum Enum
{
    /// The window as given.
    kNone = 0,
    /// Times 2 / (sum of the window): a sinusoid at a bin centre gets its amplitude as magnitude.
    kWindowSum = 1,
    /// Times 2 / sqrt(zeroPadFactor x blockSize x sum of the squared window).
    kWindowEnergy = 2
};
} // namespace FftNormalizationMethod
} // namespace tervan
