// 4-lane SSE2 kernels of the fast real FFT (the x86-64 baseline).
#include "trvRealFftKernels.h"

#if defined(__SSE2__)
const trvRealFftKernels kTrvRealFftKernelsSSE2 = makeKernels<trvVecSSE2>();
#else
const trvRealFftKernels kTrvRealFftKernelsSSE2 = makeKernels<trvVecScalar>();
#endif
