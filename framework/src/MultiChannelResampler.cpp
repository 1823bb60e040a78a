/*
 * Runs one Resampler per channel over a MultiChannel buffer. onPrepare copies five Resampler
 * prepare parameters, builds and prepares a fresh Resampler for each of numChannels channels, and
 * installs the set only once all of them have prepared. Requirements are the first resampler's
 * per-channel specification with the channel count set to the number of resamplers. Process
 * parameters and reset are passed to every resampler, and onProcess runs each channel
 * independently through a view of its visible samples.
 */
#include "tervan/MultiChannelResampler.h"

#include "tervan/AlgorithmExceptions.h"
#include "tervan/Validators.h"

namespace tervan
{
namespace Resample
{
namespace
{
typedef MultiChannel<Vector<float> > Buffer;

// A view of the visible samples of one channel.
Vector<float>::Section channelView(const Buffer& buffer, int channel)
{
    // Spans only the visible elements. The pointer is made mutable for the view type, but this
    // helper only feeds inputs and prefill data, which are read.
    return Vector<float>::Section(const_cast<float*>(buffer.getChannelData(channel)), buffer.getNumElements());
}
} // namespace

const Parameter<int> MultiChannelResampler::PrepareParameters::numChannels("numChannels", IsGreaterThan<int>(0));
const Parameter<int> MultiChannelResampler::ProcessParameters::fixedBlockSize("fixedBlockSize", IsGreaterThan<int>(0));
const Parameter<int> MultiChannelResampler::ProcessParameters::desiredNonFixedBlockSize("desiredNonFixedBlockSize",
                                                                                        IsGreaterThan<int>(0));
// Validated by IsInRange with the bounds 0 and 1.
const Parameter<float> MultiChannelResampler::ProcessParameters::fractionalInputBlockOffset(
    "fractionalInputBlockOffset", IsInRange<float>(0.f, 1.f, true));
// Carries no validator; it wraps a reference to the caller's buffer, one channel per resampler.
const Parameter<ReferenceWrapper<const Buffer> > MultiChannelResampler::ProcessParameters::prefillSamples("prefillSamples");

MultiChannelResampler::MultiChannelResampler(const std::string& id) : Algorithm("MultiChannelResampler", id) {}

MultiChannelResampler::~MultiChannelResampler() = default;

const Resampler& MultiChannelResampler::firstResampler() const
{
    // m_resamplers is empty before prepare and after onReleaseResources, so every requirement
    // query throws InvalidState then.
    if (m_resamplers.empty())
        throw AlgorithmExceptions::InvalidState(this, "was not prepared");
    return *m_resamplers.front();
}

Specification<Buffer> MultiChannelResampler::perChannel(const Specification<Vector<float> >& channel) const
{
    // For example, with 2 resamplers and a per-channel specification of 256 elements, this yields
    // 2 channels of 256 elements each.
    return Specification<Buffer>(channel, NumElementsSpecification(static_cast<int>(m_resamplers.size())));
}

Specification<Buffer> MultiChannelResampler::getMaxInputRequirements() const
{
    return perChannel(firstResampler().getMaxInputRequirements());
}

Specification<Buffer> MultiChannelResampler::getInputRequirements() const
{
    return perChannel(firstResampler().getInputRequirements());
}

Specification<Buffer> MultiChannelResampler::getMaxOutputRequirements() const
{
    return perChannel(firstResampler().getMaxOutputRequirements());
}

Specification<Buffer> MultiChannelResampler::getOutputRequirements() const
{
    return perChannel(firstResampler().getOutputRequirements());
}

void MultiChannelResampler::onPrepare(const Parameters& parameters)
{
    typedef Resampler::PrepareParameters P;
    Parameters channelParameters;
    // get with this resolves an id-qualified key first, then a type-qualified one, then the plain
    // name; the values are then stored under plain names for the inner resamplers.
    channelParameters.set(P::inputSampleRate, parameters.get(P::inputSampleRate, this));
    channelParameters.set(P::outputSampleRate, parameters.get(P::outputSampleRate, this));
    channelParameters.set(P::useFixedInputBlockSize, parameters.get(P::useFixedInputBlockSize, this));
    channelParameters.set(P::maxFixedBlockSize, parameters.get(P::maxFixedBlockSize, this));
    channelParameters.set(P::interpolatorLength, parameters.get(P::interpolatorLength, this));
    const int numChannels = parameters.get(PrepareParameters::numChannels, this);

    std::vector<std::unique_ptr<Resampler> > resamplers;
    for (int c = 0; c < numChannels; ++c)
    {
        resamplers.emplace_back(new Resampler(""));
        resamplers.back()->prepare(channelParameters, true);
    }
    // The new set replaces the old one only after every prepare has returned. If one throws,
    // m_resamplers keeps its previous resamplers and the local vector frees the new ones.
    m_resamplers.swap(resamplers);
}

AlgorithmBase::SetProcessParameterResult MultiChannelResampler::onSetProcessParameter(const std::string& key,
                                                                                      const any& value)
{
    Result merged(true);
    if (key == ProcessParameters::prefillSamples.getName())
    {
        // Validation comes first so that the any_cast below sees the expected type.
        const Result valid = ProcessParameters::prefillSamples.validate(value);
        if (!valid)
            return SetProcessParameterResult::wasConsumed(valid, true);
        const Buffer& samples = any_cast<ReferenceWrapper<const Buffer> >(value).get();
        // For example, 2 resamplers and a 3-channel prefill are refused before any resampler is
        // touched.
        if (samples.getNumChannels() != static_cast<int>(m_resamplers.size()))
            return SetProcessParameterResult::wasConsumed(
                Result(false, "prefillSamples must have one channel per resampler"), true);
        for (size_t c = 0; c < m_resamplers.size(); ++c)
        {
            const Vector<float>::Section channel = channelView(samples, static_cast<int>(c));
            const ReferenceWrapper<const Vector<float> > reference(channel);
            // Each resampler receives a reference to its own channel's view. A failure on one
            // channel does not stop the others; all results are merged.
            merged.merge(m_resamplers[c]->setProcessParameterInternal(Resampler::ProcessParameters::prefillSamples.getName(),
                                                                      any(reference)));
        }
        return SetProcessParameterResult::wasConsumed(merged, true);
    }
    // These three keys are forwarded unchanged to every resampler.
    if (key == ProcessParameters::fixedBlockSize.getName() || key == ProcessParameters::desiredNonFixedBlockSize.getName() ||
        key == ProcessParameters::fractionalInputBlockOffset.getName())
    {
        for (const std::unique_ptr<Resampler>& resampler : m_resamplers)
            merged.merge(resampler->setProcessParameterInternal(key, value));
        return SetProcessParameterResult::wasConsumed(merged, true);
    }
    return SetProcessParameterResult::wasNotConsumed(true);
}

AlgorithmBase::CanComputeAuxOutputResult MultiChannelResampler::onCanComputeAuxOutput(const std::string& name,
                                                                                      const std::type_info*) const
{
    if (name != Resampler::AuxOutputs::numberOfPrefillSamples.getName())
        return CanComputeAuxOutputResult::notSupported();
    // The aux output is reported as supported even before prepare, but with a failed result.
    if (m_resamplers.empty())
        return CanComputeAuxOutputResult::supported(Result(false, "was not prepared"));
    return CanComputeAuxOutputResult::supported(Result(true));
}

any MultiChannelResampler::onComputeAuxOutput(const std::string& name)
{
    if (name != Resampler::AuxOutputs::numberOfPrefillSamples.getName())
        return any();
    // Called only for its throw when the block is unprepared; the first resampler's count then
    // stands for every channel, since all share one set of parameters.
    firstResampler();
    return any(m_resamplers.front()->computeAuxOutput(Resampler::AuxOutputs::numberOfPrefillSamples));
}

void MultiChannelResampler::onReset()
{
    for (const std::unique_ptr<Resampler>& resampler : m_resamplers)
        resampler->reset();
}

void MultiChannelResampler::onReleaseResources()
{
    m_resamplers.clear();
}

void MultiChannelResampler::onProcess(const Buffer& input, Buffer& output)
{
    for (size_t c = 0; c < m_resamplers.size(); ++c)
    {
        const Vector<float>::Section in = channelView(input, static_cast<int>(c));
        // The output view takes its length from the output's visible elements, not from the
        // input's.
        Vector<float>::Section out(output.getChannelData(static_cast<int>(c)), output.getNumElements());
        m_resamplers[c]->process(in, out);
    }
}

} // namespace Resample
} // namespace tervan
