// A process whose table nobody has dispatched yet: -1 until the first call; a first call with 0
// installs the portable set with the interleaved layout.
#include <cstdio>

#include "trvVecLib.h"

int main()
{
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok)
        {
            std::printf("FAILED: %s\n", what);
            ++failures;
        }
    };
    check(trvVecLibGetCPUType() == -1, "CPU type is -1 before any dispatch");
    float a[2] = {1.f, 2.f};
    trvfRealAddC_I(a, 1.f, 2); // the constant-initialised table is usable before a dispatch
    check(a[1] == 3.f, "table usable before dispatch");
    trvVecLibDispatcher(kCPUExtensionGeneric);
    check(trvVecLibGetCPUType() == 0, "code 0 after a portable dispatch");
    check(trvReIdx(3, 512) == 6 && trvImIdx(3, 512) == 7, "interleaved index functions");
    std::printf("%d passed, %d failed\n", 4 - failures, failures);
    return failures == 0 ? 0 : 1;
}
