#pragma once
// The creation and destruction rules every FFT back-end shares, as templates over the back-end
// class (which needs a (blockSize, zeroPadFactor, window) constructor).

#include <climits>

#include "trvErrorCodes.h"
#include "trvFFT_If.h"

inline bool trvFFTArgumentsValid(int blockSize, int zeroPadFactor, int window)
{
    const bool bBlockOk = blockSize >= 4 && (blockSize & (blockSize - 1)) == 0;
    const bool bPadOk = zeroPadFactor >= 1 && (zeroPadFactor & (zeroPadFactor - 1)) == 0;
    if (!bBlockOk || !bPadOk)
        return false;
    if (static_cast<long long>(blockSize) * zeroPadFactor > INT_MAX)
        return false;
    return window >= CtrvfFFT_If::kWindowRectangular && window <= CtrvfFFT_If::kWindowNone;
}

template <class TBackEnd>
int trvFFTCreate(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window)
{
    instance = nullptr;
    if (!trvFFTArgumentsValid(blockSize, zeroPadFactor, static_cast<int>(window)))
        return kTrvErrInvalidArgument;
    TBackEnd* fft = new TBackEnd(blockSize, zeroPadFactor, window);
    try
    {
        fft->Init();
    }
    catch (...)
    {
        delete fft; // the destructors release whatever Init got before it failed
        throw;
    }
    instance = fft;
    return kTrvNoError;
}

template <class TBackEnd>
int trvFFTDestroy(CtrvfFFT_If*& instance)
{
    TBackEnd* fft = dynamic_cast<TBackEnd*>(instance);
    if (!fft)
        return kTrvErrInvalidArgument;
    delete fft;
    instance = nullptr;
    return kTrvNoError;
}
