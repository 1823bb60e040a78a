#pragma once
// Fft: turns one block of real samples into one windowed spectrum (bins 0..N/2 of an N-point
// real FFT, N = blockSize x zeroPadFactor), X[k] = sum w[j] x[j] e^(-2 pi i jk/N), unscaled
// apart from the window's normalisation. The window function comes from the caller, usually
// one of WindowGenerator's. processInPlace leaves the spectrum in the block's own buffer.

#include <memory>
#include <string>

#include "ComplexVector.h"
#include "tervan/Algorithm.h"
#include "tervan/AlgorithmExtensions.h"
#include "tervan/FftNormalizationMethod.h"
#include "tervan/Parameter.h"
#include "trvVector.h"

namespace tervan
{
class Fft : public Algorithm<Vector<float>, ComplexVector>, public AlgorithmExtensions::AppliesAnalysisWindow
{
public:
    struct PrepareParameters
    {
        /// Input samples per block (> 0; the FFT back-ends take powers of two from 4 on).
        static const Parameter<int> blockSize;
        /// FFT length / blockSize [1] (> 0, a power of two).
        static const OptionalParameter<int> zeroPadFactor;
        /// The window function (not null).
        static const Parameter<AnalysisWindowFunction> analysisWindow;
        /// [FftNormalizationMethod::kNone]
        static const OptionalParameter<FftNormalizationMethod::Enum> normalizationMethod;
    };

    explicit Fft(const std::string& id);
    ~Fft() override;

    /// Fixed to the block size once prepared; unbounded before.
    Specification<Vector<float> > getInputRequirements() const override;
    /// Fixed to N/2 + 1 bins once prepared; unbounded before.
    Specification<ComplexVector> getOutputRequirements() const override;
    /// Throws AlgorithmExceptions::InvalidState when not prepared.
    AnalysisWindowFunction getPreparedAnalysisWindow() const override;

    /// process without the copy into a ComplexVector: the spectrum of the block stays in the
    /// block's own buffer, N floats in the separate layout [Re 0..N/2, Im 1..N/2-1] (the
    /// imaginary parts of bins 0 and N/2 are 0), read only and valid until the next call or
    /// release. The same values as process; throws as process does for its input.
    const float* processInPlace(const Vector<float>& input);

protected:
    /// Also refuses when the active FFT back-end does not deliver the separate spectrum layout
    /// that the block reads.
    Result onCanPrepare(const Parameters& parameters) const override;
    /// Throws std::runtime_error "Could not instantiate FFT!" for sizes the back-end refuses.
    void onPrepare(const Parameters& parameters) override;
    void onReleaseResources() override;
    void onProcess(const Vector<float>& input, ComplexVector& output) override;

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl; // null while not prepared
};

} // namespace tervan
