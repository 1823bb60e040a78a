#pragma once
// Fixed-point indexing shared by the converters: the read position carries 15 fractional bits,
// table indices 7 (1/128 entry), and a wing's table index grows by the table step per tap.

#include <cstdint>

// The AVX2/FMA phase-table kernel is built (with a function target, no flag) on x86-64 GCC and
// Clang; the converter takes it when the CPU reports both.
#if defined(__x86_64__) && defined(__GNUC__)
#define RESAMPLE_WIDE_PHASE_KERNEL 1
#endif

namespace resample_indexing
{
constexpr int kPhaseBits = 15;
constexpr double kPhaseScale = 32768.0;
constexpr int kPhaseMask = 0x7FFF;
constexpr int kFracBits = 7;
constexpr int kFracMask = 127;
constexpr float kFracScale = 1.f / 128.f;

/// Where one output's two wings start: the left wing reads input frame `frame` and earlier, the
/// right wing frame + 1 and later; `left` and `right` are their first table indices (1/128 entries).
struct Wings
{
    int64_t frame;
    int left, right;
};

/// The wings of the output at read position t with table step s.
inline Wings wingsAt(double t, int s)
{
    Wings w;
    const int64_t T = static_cast<int64_t>(t * kPhaseScale);
    w.frame = T >> kPhaseBits;
    const int phase = static_cast<int>(T & kPhaseMask);
    w.left = (phase * s) >> kPhaseBits;
    const int phaseRight = static_cast<int>((-T) & kPhaseMask);
    // The centre tap belongs to the left wing.
    w.right = ((phaseRight * s) >> kPhaseBits) + (phaseRight == 0 ? s : 0);
    return w;
}

/// End of the left wing in the table (exclusive, 1/128 entries); the right wing ends one entry
/// earlier.
inline int leftWingEnd(int iTableLength)
{
    return iTableLength << kFracBits;
}

inline int rightWingEnd(int iTableLength)
{
    return (iTableLength - 1) << kFracBits;
}

/// The last input frame the right wing of the output at read position t reads.
inline int64_t lastRightFrame(double t, int s, int iTableLength)
{
    const Wings w = wingsAt(t, s);
    const int end = rightWingEnd(iTableLength);
    return w.frame + (w.right < end ? (end - w.right + s - 1) / s : 0);
}
} // namespace resample_indexing
