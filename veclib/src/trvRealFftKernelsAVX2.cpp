// 8-lane AVX2/FMA kernels of the fast real FFT. This file alone is built with -mavx2 -mfma; the
// setup only picks these kernels when the CPU reports both extensions.
#include "trvRealFftKernels.h"

#if defined(TRV_SIMD_HAVE_AVX2)
const trvRealFftKernels kTrvRealFftKernelsAVX2 = makeKernels<trvVecAVX2>();
#else
const trvRealFftKernels kTrvRealFftKernelsAVX2 = {0, nullptr, nullptr, nullptr};
#endif
