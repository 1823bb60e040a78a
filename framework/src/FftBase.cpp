/*
 * Builds the prepared state of an Fft block: it sizes the spectrum buffer, creates a back-end FFT
 * instance, computes the analysis window, scales it by the chosen normalisation and installs it in
 * the instance. The instance is always destroyed through the destroy function captured before it
 * was made, both when construction fails after creation and in the destructor.
 */
#include "FftBase.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "tervan/AlgorithmExceptions.h"
#include "trvVecLib.h"

namespace tervan
{
FftBase::FftBase(int blockSize, int zeroPadFactor, AnalysisWindowFunction window, FftNormalizationMethod::Enum method)
    : windowFunction(window), normalizationMethod(method)
{
    // The product is taken in 64 bits so that a large blockSize × zeroPadFactor cannot overflow
    // int; out-of-range sizes leave the buffer unallocated.
    const int64_t fftSize = static_cast<int64_t>(blockSize) * zeroPadFactor;
    if (fftSize > 0 && fftSize <= INT_MAX)
        outputBuffer.reallocate(static_cast<int>(fftSize));

    // Destroyed by the back-end that made it, even if the dispatcher switches sets meanwhile.
    destroyFft = trvfFFTDestroyInstance;
    // The instance gets no window of its own; the computed window is installed at the end of the
    // try block.
    if (trvfFFTCreateInstance(fft, blockSize, zeroPadFactor, CtrvfFFT_If::kWindowNone) != 0 || !fft)
        throw std::runtime_error("Could not instantiate FFT!");
    try
    {
        Vector<float> analysisWindow(blockSize);
        windowFunction(analysisWindow);
        float rms = 0.f;
        trvfRealCalcRMS(analysisWindow.data(), &rms, blockSize);

        if (method == FftNormalizationMethod::kWindowSum)
        {
            float sum = 0.f;
            for (int i = 0; i < blockSize; ++i)
                sum += analysisWindow[i];
            // For example, four samples of 1 give a sum of 4 and a scale of 0.5. A zero sum gives
            // infinity, which the finiteness check refuses.
            scale = static_cast<float>(2.0 / sum);
        }
        else if (method == FftNormalizationMethod::kWindowEnergy)
        {
            const float z = static_cast<float>(zeroPadFactor);
            const float b = static_cast<float>(blockSize);
            // b·rms² is the window's sum of squares, so the energy is zeroPadFactor × blockSize ×
            // that sum. For example, four ones with z = 1 give 16 and a scale of 0.5.
            const float energy = z * b * (b * rms * rms);
            scale = static_cast<float>(2.0 / std::sqrt(energy));
        }
        if (method == FftNormalizationMethod::kWindowSum || method == FftNormalizationMethod::kWindowEnergy)
        {
            if (!std::isfinite(scale))
                throw AlgorithmExceptions::InvalidArgument(
                    this, "the analysis window cannot be normalised: its sum or its energy is zero");
            trvfRealMulC_I(analysisWindow.data(), scale, blockSize);
        }
        fft->trvfSetWindow(analysisWindow.data());
    }
    catch (...)
    {
        // A constructor that throws does not run its own destructor, so the instance made above
        // must be destroyed here.
        destroyFft(fft);
        throw;
    }
}

FftBase::~FftBase()
{
    if (fft)
        destroyFft(fft);
}

int FftBase::getNumFftBins() const
{
    // Integer division: N = 1024 gives 513 bins, and N = 15 gives 8.
    return fft->getFftSize() / 2 + 1;
}

} // namespace tervan
