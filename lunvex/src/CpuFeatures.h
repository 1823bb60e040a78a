#pragma once
// The instruction sets the tracker's hand-vectorised loops pick from at run time.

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
} // namespace tervan
