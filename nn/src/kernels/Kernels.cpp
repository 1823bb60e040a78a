/*
 * Chooses, once per process, the KernelSet the code runs with. When built with the x86 levels it
 * detects the CPU's feature level, and the TERVAN_NN_ISA environment variable may only lower it.
 * The level then maps to a kernel set. kernels() caches the result, so later environment changes
 * have no effect.
 */
#include <cstdlib>
#include <cstring>

#include "kernels/KernelSet.h"
#include "tervan/nn/Model.h"

namespace tervan::nn
{
namespace detail
{
namespace
{

enum Level
{
    kGeneric,
    kAvx2,
    kAvx512
};

Level cpuLevel()
{
#if defined(TERVAN_NN_X86_LEVELS)
    __builtin_cpu_init();
    // The same feature sets as -march=x86-64-v3 and x86-64-v4, which the levels are built with.
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2")
                    && __builtin_cpu_supports("f16c") && __builtin_cpu_supports("movbe");
    const bool v4 = v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                    && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return v4 ? kAvx512 : v3 ? kAvx2 : kGeneric;
#else
    return kGeneric;
#endif
}

Level cappedLevel(Level level)
{
    const char* cap = std::getenv("TERVAN_NN_ISA");
    if (cap == nullptr)
        return level;
    if (std::strcmp(cap, "generic") == 0)
        return kGeneric;
    // A cap of "avx2" on a generic CPU leaves it generic, and unrecognised values are ignored.
    if (std::strcmp(cap, "avx2") == 0 && level > kAvx2)
        return kAvx2;
    return level;
}

const KernelSet& select()
{
    switch (cappedLevel(cpuLevel()))
    {
#if defined(TERVAN_NN_X86_LEVELS)
    case kAvx512:
        return avx512Kernels();
    case kAvx2:
        return avx2Kernels();
#endif
    default:
        return genericKernels();
    }
}

} // namespace

const KernelSet& kernels()
{
    // The static is initialised on the first call only, and C++11 makes that initialisation
    // thread-safe.
    static const KernelSet& chosen = select();
    return chosen;
}

} // namespace detail

const char* activeInstructionSet() { return detail::kernels().name; }

} // namespace tervan::nn
