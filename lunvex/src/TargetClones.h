#pragma once
// Marks a function to be built for AVX2 as well as for the baseline, the copy picked by the CPU
// at load time. The pick runs in an ifunc resolver before any sanitizer run time has started,
// which ThreadSanitizer does not survive: its build defines TERVAN_NO_TARGET_CLONES and keeps
// the baseline copy only.

#if defined(TERVAN_NO_TARGET_CLONES)
#define TERVAN_CLONES_FOR_AVX2
#else
#define TERVAN_CLONES_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
