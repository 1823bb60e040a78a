#pragma once
// Resample::Resampler: one mono sample-rate converter as a framework block. Fixed-input mode
// takes any number of input frames up to the maximum and delivers as many output frames as
// they yield; fixed-output mode delivers a set number of output frames and demands as many
// input frames as that needs. Rates in Hz, counts in frames (samples).

#include <string>

#include "tervan/Algorithm.h"
#include "tervan/Parameter.h"
#include "tervan/ReferenceWrapper.h"
#include "trvVector.h"

class CResampleBase;

namespace tervan
{
namespace Resample
{
class Resampler : public Algorithm<Vector<float>, Vector<float> >
{
public:
    struct PrepareParameters
    {
        static const Parameter<float> inputSampleRate;  ///< Hz, > 0
        static const Parameter<float> outputSampleRate; ///< Hz, > 0
        static const Parameter<bool> useFixedInputBlockSize;
        /// The largest input block (fixed-input mode) or output block (fixed-output mode), > 0.
        static const Parameter<int> maxFixedBlockSize;
        /// Half filter length in zero crossings, 1..120 [16].
        static const OptionalParameter<int> interpolatorLength;
        /// Read the filter from a table of precomputed phases [false]: several times cheaper
        /// for short filters, outputs equal to the default ones up to interpolation rounding.
        static const OptionalParameter<bool> usePhaseTable;
    };
    struct ProcessParameters
    {
        /// Frames per call on the fixed side, up to maxFixedBlockSize.
        static const Parameter<int> fixedBlockSize;
        /// Wanted frames on the other side; sets the fixed side to what that needs.
        static const Parameter<int> desiredNonFixedBlockSize;
        /// Right after a reset: the first output lies this many input frames (0..1) after the
        /// first input frame.
        static const Parameter<float> fractionalInputBlockOffset;
        /// Right after a reset: numberOfPrefillSamples samples that stand in front of the first
        /// input instead of zeros. Referred to, not copied; needed only during the call.
        static const Parameter<ReferenceWrapper<const Vector<float> > > prefillSamples;
    };
    struct AuxOutputs
    {
        /// How many samples prefillSamples takes for the prepared rates.
        static const Parameter<int> numberOfPrefillSamples;
    };

    explicit Resampler(const std::string& id);
    ~Resampler() override;

    // The requirements need a prepared converter: before prepare (or after release) they throw
    // AlgorithmExceptions::InvalidState.
    Specification<Vector<float> > getMaxInputRequirements() const override;
    Specification<Vector<float> > getInputRequirements() const override;
    Specification<Vector<float> > getMaxOutputRequirements() const override;
    Specification<Vector<float> > getOutputRequirements() const override;

protected:
    void onPrepare(const Parameters& parameters) override;
    SetProcessParameterResult onSetProcessParameter(const std::string& key, const any& value) override;
    CanComputeAuxOutputResult onCanComputeAuxOutput(const std::string& name, const std::type_info* type) const override;
    any onComputeAuxOutput(const std::string& name) override;
    void onReset() override;
    void onReleaseResources() override;
    void onProcess(const Vector<float>& input, Vector<float>& output) override;

private:
    void throwIfNotPrepared() const;
    void destroyConverter();

    bool m_bJustReset = false;
    float m_fInputRate = 0.f;
    float m_fOutputRate = 0.f;
    bool m_bFixedInput = true;
    int m_iMaxInputBlockSize = 0;
    int m_iMaxOutputBlockSize = 0;
    CResampleBase* m_pConverter = nullptr; // owned
    int m_iCurrentBlockSize = 0;           // frames per call on the fixed side
};

} // namespace Resample
} // namespace tervan
