#pragma once
// Analysis windows. Each function fills all N elements of the vector in place (N = its current
// size; nothing happens for N < 1), in single precision. A one-sample window is 1.

#include "trvVector.h"

namespace tervan
{
class WindowGenerator
{
public:
    /// 1 everywhere.
    static void rectangle(Vector<float>& window);
    /// The Hann window of N + 2 points without its two zero end points: no sample is zero.
    static void hann(Vector<float>& window);
    /// 0.54 - 0.46 cos(2 pi n / (N - 1)); 0.08 at both ends.
    static void hamming(Vector<float>& window);
    /// 0.42 - 0.5 cos(2 pi n / (N - 1)) + 0.08 cos(4 pi n / (N - 1)); 0 at both ends.
    static void blackman(Vector<float>& window);
    /// A symmetric triangle, 0 at both ends.
    static void bartlett(Vector<float>& window);
    /// The square of the bartlett triangle.
    static void welch(Vector<float>& window);
};

} // namespace tervan
