// Placeholder FFT factories until the back-ends land: every creation is refused.
#include "trvErrorCodes.h"
#include "trvFFT_If.h"

// Defines a create and destroy pair for one suffix. Create sets instance to null and returns
// kTrvErrInvalidArgument, and destroy returns the same code.
#define TRV_FFT_STUB(S)                                                                                     \
    int trvfFFTCreateInstance_##S(CtrvfFFT_If*& instance, int, int, CtrvfFFT_If::_Fft_Windows_)         \
    {                                                                                                       \
        instance = nullptr;                                                                                 \
        return kTrvErrInvalidArgument;                                                                      \
    }                                                                                                       \
    int trvfFFTDestroyInstance_##S(CtrvfFFT_If*&) { return kTrvErrInvalidArgument; }

// Generates the Generic, pffft and Accelerate pairs, which are the names the back-end files
// define.
TRV_FFT_STUB(Generic)
TRV_FFT_STUB(pffft)
TRV_FFT_STUB(Accelerate)
