#pragma once
// FftBase: what a prepared Fft block holds: the vector library's FFT object with the block's
// analysis window installed (scaled by the normalisation), and the buffer the transform writes
// its spectrum into.

#include "tervan/AlgorithmExtensions.h"
#include "tervan/FftNormalizationMethod.h"
#include "trvFFT_If.h"
#include "trvVecLib.h"
#include "trvVector.h"

namespace tervan
{
class FftBase
{
public:
    /// Throws std::runtime_error "Could not instantiate FFT!" for sizes the FFT back-end
    /// refuses, AlgorithmExceptions::InvalidArgument when the normalisation cannot scale the
    /// window (its sum or its energy is zero), std::bad_alloc when memory runs out.
    FftBase(int blockSize, int zeroPadFactor, AnalysisWindowFunction window, FftNormalizationMethod::Enum method);
    virtual ~FftBase();
    FftBase(const FftBase&) = delete;
    FftBase& operator=(const FftBase&) = delete;

    /// N/2 + 1 for the FFT length N = blockSize x zeroPadFactor.
    int getNumFftBins() const;

    CtrvfFFT_If* fft = nullptr;
    trvfFFTDestroy_t destroyFft = nullptr; // of the back-end that made fft

    Vector<float> outputBuffer; // N floats in the active spectrum layout
    AnalysisWindowFunction windowFunction;
    FftNormalizationMethod::Enum normalizationMethod;
    float scale = 1.f;
};

} // namespace tervan
