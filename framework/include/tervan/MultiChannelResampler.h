#pragma once
// Resample::MultiChannelResampler: one Resampler per channel, run on multichannel buffers.
// Prepare parameters: numChannels and the Resampler's (read through its declarations).
// Process parameters and the aux output are those of the Resampler, applied to every channel;
// prefillSamples refers to a multichannel buffer with one channel per resampler.

#include <memory>
#include <string>
#include <vector>

#include "tervan/Algorithm.h"
#include "tervan/MultiChannel.h"
#include "tervan/Parameter.h"
#include "tervan/ReferenceWrapper.h"
#include "tervan/Resampler.h"

namespace tervan
{
namespace Resample
{
class MultiChannelResampler : public Algorithm<MultiChannel<Vector<float> >, MultiChannel<Vector<float> > >
{
public:
    struct PrepareParameters
    {
        static const Parameter<int> numChannels; ///< > 0
    };
    struct ProcessParameters
    {
        static const Parameter<int> fixedBlockSize;
        static const Parameter<int> desiredNonFixedBlockSize;
        static const Parameter<float> fractionalInputBlockOffset;
        static const Parameter<ReferenceWrapper<const MultiChannel<Vector<float> > > > prefillSamples;
    };

    explicit MultiChannelResampler(const std::string& id);
    ~MultiChannelResampler() override;

    // Per channel the first channel resampler's requirement, as many channels as resamplers.
    // Before prepare they throw AlgorithmExceptions::InvalidState.
    Specification<MultiChannel<Vector<float> > > getMaxInputRequirements() const override;
    Specification<MultiChannel<Vector<float> > > getInputRequirements() const override;
    Specification<MultiChannel<Vector<float> > > getMaxOutputRequirements() const override;
    Specification<MultiChannel<Vector<float> > > getOutputRequirements() const override;

protected:
    void onPrepare(const Parameters& parameters) override;
    SetProcessParameterResult onSetProcessParameter(const std::string& key, const any& value) override;
    CanComputeAuxOutputResult onCanComputeAuxOutput(const std::string& name, const std::type_info* type) const override;
    any onComputeAuxOutput(const std::string& name) override;
    void onReset() override;
    void onReleaseResources() override;
    void onProcess(const MultiChannel<Vector<float> >& input, MultiChannel<Vector<float> >& output) override;

private:
    Specification<MultiChannel<Vector<float> > > perChannel(const Specification<Vector<float> >& channel) const;
    const Resampler& firstResampler() const;

    std::vector<std::unique_ptr<Resampler> > m_resamplers; // not registered as children
};

} // namespace Resample
} // namespace tervan
