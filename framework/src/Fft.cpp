/*
 * Wraps a vector-library FFT as an Algorithm block. The constructor registers four prepare
 * parameters, onPrepare builds an Impl (an FftBase holding the transform, window and spectrum
 * buffer), and onReleaseResources drops it. Input and output requirements come from the prepared
 * Impl, and are default specifications before prepare. processInPlace and onProcess both run the
 * transform into the Impl's buffer: processInPlace hands that buffer back in the back-end's own
 * layout, while onProcess copies it into a ComplexVector. onCanPrepare refuses a back-end whose
 * spectrum layout differs from the one that copy reads.
 */
#include "tervan/Fft.h"

#include <exception>

#include "FftBase.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Validators.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;
} // namespace

// Adds nothing to FftBase beyond its constructors; Fft reaches fft, outputBuffer and
// windowFunction through it.
class Fft::Impl : public FftBase
{
public:
    using FftBase::FftBase;
};

const Parameter<int> Fft::PrepareParameters::blockSize("blockSize", IsGreaterThan<int>(0));
// Defaults to 1, which makes the FFT length equal to blockSize.
const OptionalParameter<int> Fft::PrepareParameters::zeroPadFactor("zeroPadFactor", 1, IsGreaterThan<int>(0));
const Parameter<AnalysisWindowFunction> Fft::PrepareParameters::analysisWindow(
    "analysisWindow", IsNotEqualTo<AnalysisWindowFunction>(nullptr));
// With kNone, FftBase leaves scale at 1 and installs the window unscaled.
const OptionalParameter<FftNormalizationMethod::Enum> Fft::PrepareParameters::normalizationMethod(
    "normalizationMethod", FftNormalizationMethod::kNone);

Fft::Fft(const std::string& id) : Algorithm("Fft", id)
{
    registerSupportedPrepareParameter(PrepareParameters::blockSize);
    registerSupportedPrepareParameter(PrepareParameters::zeroPadFactor);
    registerSupportedPrepareParameter(PrepareParameters::analysisWindow);
    registerSupportedPrepareParameter(PrepareParameters::normalizationMethod);
}

Fft::~Fft() = default;

Specification<Vector<float> > Fft::getInputRequirements() const
{
    // m_pImpl is empty before prepare and after onReleaseResources.
    if (!m_pImpl)
        return Specification<Vector<float> >();
    return Specification<Vector<float> >(m_pImpl->fft->getBlockSize());
}

Specification<ComplexVector> Fft::getOutputRequirements() const
{
    if (!m_pImpl)
        return Specification<ComplexVector>();
    // For example, blockSize 512 with zeroPadFactor 2 gives N = 1024 and 513 bins.
    return Specification<ComplexVector>(m_pImpl->getNumFftBins());
}

AnalysisWindowFunction Fft::getPreparedAnalysisWindow() const
{
    if (!m_pImpl)
        throw AlgorithmExceptions::InvalidState(this, "was not prepared");
    return m_pImpl->windowFunction;
}

Result Fft::onCanPrepare(const Parameters& parameters) const
{
    Result result = Algorithm::onCanPrepare(parameters);
    // copyFftOutputFrom reads real parts 0..N/2, then imaginary parts 1..N/2-1.
    const int pairs = 8;
    // Probes the layout with 8 pairs (N = 16): the real part of bin 1 must sit at index 1 and its
    // imaginary part at index 9. This error is added to the base class's checks, so all failures
    // are reported together.
    if (trvReIdx(1, pairs) != 1 || trvImIdx(1, pairs) != pairs + 1)
        result.addError("the active FFT back-end does not deliver the separate spectrum layout that the block reads");
    return result;
}

void Fft::onPrepare(const Parameters& parameters)
{
    const int blockSize = parameters.get(PrepareParameters::blockSize, this);
    const int zeroPadFactor = parameters.get(PrepareParameters::zeroPadFactor, this);
    const AnalysisWindowFunction window = parameters.get(PrepareParameters::analysisWindow, this);
    const FftNormalizationMethod::Enum method = parameters.get(PrepareParameters::normalizationMethod, this);
    // The old Impl is freed before the new one is built. If the Impl constructor throws, m_pImpl
    // stays empty rather than keeping the previous transform.
    onReleaseResources();
    m_pImpl.reset(new Impl(blockSize, zeroPadFactor, window, method));
}

void Fft::onReleaseResources()
{
    m_pImpl.reset();
}

const float* Fft::processInPlace(const Vector<float>& input)
{
    // The texts of a refusal are built only when the block is not one the transform takes.
    if (!isPrepared() || !m_pImpl || input.size() != m_pImpl->fft->getBlockSize())
    {
        Result check(true);
        if (!isPrepared())
            check = Result(false, "was not prepared");
        else
        {
            // Preparation succeeded but the size differs, so the compatibility check writes the
            // message; an exception while building it becomes the refusal text.
            try
            {
                check.merge("invalid input", getInputRequirements().isInstanceCompatible(input));
            }
            catch (const std::exception& e)
            {
                check = Result(false, e.what());
            }
        }
        if (!check)
            throw AlgorithmExceptions::CannotProcess(this, check.getAggregatedErrors());
    }
    float* spectrum = m_pImpl->outputBuffer.data();
    // The returned pointer aims into the Impl's buffer, so it stays valid only until the next
    // transform, a re-prepare or a release.
    m_pImpl->fft->trvfFFT(spectrum, const_cast<float*>(input.data()));
    setProcessWasCalledAtLeastOnce(true);
    return spectrum;
}

void Fft::onProcess(const Vector<float>& input, ComplexVector& output)
{
    float* spectrum = m_pImpl->outputBuffer.data();
    // The transform copies its input before working in place on the output buffer.
    m_pImpl->fft->trvfFFT(spectrum, const_cast<float*>(input.data()));
    // Passes the FFT length N, not the bin count, so the copy can find the imaginary parts behind
    // the real ones.
    output.copyFftOutputFrom(spectrum, m_pImpl->fft->getFftSize());
}

} // namespace tervan
