#pragma once
// The instruction sets the tracker's hand-vectorised loops pick from at run time.

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tervan
{
/// Whether the CPU runs AVX2 code. Asked once, after the CPU model has been read: a check made
/// by a static initialiser could run before the run time reads it.
inline bool cpuHasAvx2()
{
    static const bool bHasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return bHasAvx2;
}

/// Whether the CPU runs AVX-512 code (foundation, vector lengths, bytes and words, double and
/// quad words) and the OS saves the registers it needs: the mask registers and all 512 bits of
/// the 32 vector registers (XCR0), without which such code would lose state at a task switch.
inline bool cpuHasAvx512()
{
    static const bool bHasAvx512 = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl")
            || !__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512dq"))
            return false;
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0)
            return false;
        unsigned uLow = 0, uHigh = 0;
        __asm__ volatile("xgetbv" : "=a"(uLow), "=d"(uHigh) : "c"(0));
        // SSE and AVX state (bits 1, 2), opmask (5), upper halves of zmm0-15 (6), zmm16-31 (7).
        constexpr unsigned kZmmState = 0xe6;
        return (uLow & kZmmState) == kZmmState;
#else
        return false;
#endif
    }();
    return bHasAvx512;
}
} // namespace tervan
