// Plain-float kernels of the fast real FFT: sizes too small for the vector kernels.
#include "trvRealFftKernels.h"

const trvRealFftKernels kTrvRealFftKernelsScalar = makeKernels<trvVecScalar>();
