// Prints the version of every library built so far.
#include <cstdio>

#include "trvVecLib.h"

int main()
{
    trvVecLibDispatcher(kCPUExtensionBest);
    std::printf("vector library %s (%s), CPU set %d\n", trvVecLibGetVersion(), trvVecLibGetBuildDate(), trvVecLibGetCPUType());
    return 0;
}
