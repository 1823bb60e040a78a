/*
 * Wraps a sample-rate converter as a one-channel float Algorithm that runs in one of two modes:
 * fixed input block size or fixed output block size. onPrepare reads the prepare parameters, sizes
 * the largest input and output blocks, and builds and checks the converter. The requirement
 * getters derive both block sizes from m_iCurrentBlockSize, which holds the fixed side's size.
 * onSetProcessParameter can change that size, or, only between onReset and the next onProcess, set
 * a fractional start offset or prefill samples. onProcess hands each block to the converter call
 * that matches the mode.
 */
#include "tervan/Resampler.h"

#include <climits>
#include <cmath>

#include "CResampleBase.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Validators.h"
#include "trvResample.h"
#include "trvVecLib.h"

namespace tervan
{
namespace Resample
{
namespace
{
// Before the declarations below, as the converter's tables use the vector library.
const trvVecLibStartupDispatch s_startupDispatch;

// The library default is 0.99; the framework passes the signal through at unity gain.
const float kUnityGain = 1.f;
} // namespace

const Parameter<float> Resampler::PrepareParameters::inputSampleRate("inputSampleRate", IsGreaterThan<float>(0.f));
const Parameter<float> Resampler::PrepareParameters::outputSampleRate("outputSampleRate", IsGreaterThan<float>(0.f));
const Parameter<bool> Resampler::PrepareParameters::useFixedInputBlockSize("useFixedInputBlockSize");
const Parameter<int> Resampler::PrepareParameters::maxFixedBlockSize("maxFixedBlockSize", IsGreaterThan<int>(0));
// Optional: when absent the value is 16. It is passed as the filter argument of every
// ResampleCreateInstance call in onPrepare.
const OptionalParameter<int> Resampler::PrepareParameters::interpolatorLength("interpolatorLength", 16,
                                                                              IsInRange<int>(1, 120, true));
const OptionalParameter<bool> Resampler::PrepareParameters::usePhaseTable("usePhaseTable", false);
const Parameter<int> Resampler::ProcessParameters::fixedBlockSize("fixedBlockSize", IsGreaterThan<int>(0));
const Parameter<int> Resampler::ProcessParameters::desiredNonFixedBlockSize("desiredNonFixedBlockSize",
                                                                            IsGreaterThan<int>(0));
// Checked against 0 to 1 here; onSetProcessParameter applies it only right after a reset, through
// the converter's Reset.
const Parameter<float> Resampler::ProcessParameters::fractionalInputBlockOffset("fractionalInputBlockOffset",
                                                                                IsInRange<float>(0.f, 1.f, true));
const Parameter<ReferenceWrapper<const Vector<float> > > Resampler::ProcessParameters::prefillSamples("prefillSamples");
const Parameter<int> Resampler::AuxOutputs::numberOfPrefillSamples("numberOfPrefillSamples");

// The base class only learns of these keys through registration; onSetProcessParameter also
// compares keys against desiredNonFixedBlockSize.
Resampler::Resampler(const std::string& id) : Algorithm("Resampler", id)
{
    registerSupportedPrepareParameter(PrepareParameters::inputSampleRate);
    registerSupportedPrepareParameter(PrepareParameters::outputSampleRate);
    registerSupportedPrepareParameter(PrepareParameters::useFixedInputBlockSize);
    registerSupportedPrepareParameter(PrepareParameters::maxFixedBlockSize);
    registerSupportedPrepareParameter(PrepareParameters::interpolatorLength);
    registerSupportedPrepareParameter(PrepareParameters::usePhaseTable);
    registerSupportedProcessParameter(ProcessParameters::fixedBlockSize);
    registerSupportedProcessParameter(ProcessParameters::fractionalInputBlockOffset);
    registerSupportedProcessParameter(ProcessParameters::prefillSamples);
    registerSupportedAuxOutput(AuxOutputs::numberOfPrefillSamples);
}

Resampler::~Resampler()
{
    destroyConverter();
}

// Called from the destructor, from onReleaseResources, and at the start of each onPrepare before a
// new converter is built.
void Resampler::destroyConverter()
{
    if (m_pConverter)
        ResampleDestroyInstance(&m_pConverter);
}

// m_pConverter is the only prepared marker; onPrepare assigns it after every check has passed.
void Resampler::throwIfNotPrepared() const
{
    if (!m_pConverter)
        throw AlgorithmExceptions::InvalidState(this, "was not prepared");
}

Specification<Vector<float> > Resampler::getMaxInputRequirements() const
{
    throwIfNotPrepared();
    return Specification<Vector<float> >(m_iMaxInputBlockSize);
}

// With fixed input, m_iCurrentBlockSize is the input block itself. With fixed output it is the
// output block, and the converter reports how many input frames that output needs.
Specification<Vector<float> > Resampler::getInputRequirements() const
{
    throwIfNotPrepared();
    if (m_bFixedInput)
        return Specification<Vector<float> >(m_iCurrentBlockSize);
    return Specification<Vector<float> >(
        GetNumFramesNeededFixedOutput(m_pConverter, m_iCurrentBlockSize, m_fInputRate, m_fOutputRate));
}

Specification<Vector<float> > Resampler::getMaxOutputRequirements() const
{
    throwIfNotPrepared();
    return Specification<Vector<float> >(m_iMaxOutputBlockSize);
}

// The mirror of getInputRequirements: with fixed input the output length is computed from the
// input block; with fixed output it is m_iCurrentBlockSize.
Specification<Vector<float> > Resampler::getOutputRequirements() const
{
    throwIfNotPrepared();
    if (m_bFixedInput)
        return Specification<Vector<float> >(
            m_pConverter->GetNumOfOutputSamples(m_iCurrentBlockSize, m_fInputRate, m_fOutputRate));
    return Specification<Vector<float> >(m_iCurrentBlockSize);
}

// maxFixedBlockSize limits the fixed side. The other side's maximum is derived from the rates, so
// the requirement getters never exceed what the converter was built for.
void Resampler::onPrepare(const Parameters& parameters)
{
    const float inputRate = parameters.get(PrepareParameters::inputSampleRate, this);
    const float outputRate = parameters.get(PrepareParameters::outputSampleRate, this);
    const bool fixedInput = parameters.get(PrepareParameters::useFixedInputBlockSize, this);
    const int halfLength = parameters.get(PrepareParameters::interpolatorLength, this);
    const int maxBlock = parameters.get(PrepareParameters::maxFixedBlockSize, this);
    destroyConverter();

    int maxInput = maxBlock;
    int maxOutput = maxBlock;
    if (fixedInput)
    {
        // Rounds the output count for a full input block and adds one frame of slack. For 44100 to
        // 48000 Hz and 512 frames: 48000/44100*512 = 557.28; adding 0.5 and truncating gives 557;
        // plus one gives 558.
        const double frames = std::trunc(static_cast<double>(outputRate) / static_cast<double>(inputRate) * maxBlock + 0.5) + 1.0;
        // Written as a negated <= so that an infinite or NaN result is refused as well as one
        // above INT_MAX.
        if (!(frames <= static_cast<double>(INT_MAX)))
            throw AlgorithmExceptions::InvalidArgument(this, "the output block for maxFixedBlockSize is too large");
        maxOutput = static_cast<int>(frames);
    }
    else
    {
        // A converter of the same filter answers how much input the first call needs.
        CResampleBase* probe = nullptr;
        // A second converter is only asked for a size here, so it is built with an input block of
        // 1 and destroyed right after.
        if (ResampleCreateInstance(&probe, halfLength, 1, 1, kResampleFloat32, true) != kTrvNoError || !probe)
            throw AlgorithmExceptions::InvalidArgument(this, "the sample-rate converter cannot be created");
        // In this mode maxBlock bounds the output, so the input maximum is the number of frames
        // needed to produce maxBlock output frames.
        maxInput = GetNumFramesNeededFixedOutput(probe, maxBlock, inputRate, outputRate);
        ResampleDestroyInstance(&probe);
    }

    CResampleBase* converter = nullptr;
    // The real converter is sized for the largest input block of either mode.
    if (ResampleCreateInstance(&converter, halfLength, maxInput, 1, kResampleFloat32, true) != kTrvNoError || !converter)
        throw AlgorithmExceptions::InvalidArgument(this, "the sample-rate converter cannot be created");
    // The converter refuses ratios beyond its look-back reserve; find out now, not in process.
    if (converter->Reset(0.f, inputRate, outputRate) != kTrvNoError)
    {
        // Destroyed before throwing, so the rejected converter is not left allocated.
        ResampleDestroyInstance(&converter);
        throw AlgorithmExceptions::InvalidArgument(this, "the converter does not support these sample rates");
    }
    converter->Reset();
    ResampleSetScalingFactor(converter, kUnityGain);
    // The boolean prepare parameter becomes the converter's integer flag, 1 or 0.
    ResampleSetPhaseTable(converter, parameters.get(PrepareParameters::usePhaseTable, this) ? 1 : 0);

    // The fields are written only after every check above has passed.
    m_pConverter = converter;
    m_fInputRate = inputRate;
    m_fOutputRate = outputRate;
    m_bFixedInput = fixedInput;
    m_iMaxInputBlockSize = maxInput;
    m_iMaxOutputBlockSize = maxOutput;
    // Until a process parameter changes it, the current block is the full maximum of the fixed
    // side.
    m_iCurrentBlockSize = maxBlock;
    // A fresh preparation does not count as a reset, so the offset and prefill need an onReset
    // first.
    m_bJustReset = false;
}

// Restarts the converter with offset 0 at the prepared rates. It then opens the window in which
// fractionalInputBlockOffset and prefillSamples are accepted.
void Resampler::onReset()
{
    m_pConverter->Reset(0.f, m_fInputRate, m_fOutputRate);
    m_bJustReset = true;
}

void Resampler::onReleaseResources()
{
    destroyConverter();
    m_bJustReset = false;
}

void Resampler::onProcess(const Vector<float>& input, Vector<float>& output)
{
    // Any processed block closes the window for offset and prefill.
    m_bJustReset = false;
    const unsigned int numIn = static_cast<unsigned int>(input.size());
    // With fixed input, every input sample is consumed. With fixed output, the converter fills
    // exactly output.size() samples from the numIn available.
    if (m_bFixedInput)
        ::Resample(m_pConverter, input.data(), output.data(), m_fInputRate, m_fOutputRate, 1, numIn);
    else
        ResampleFixedOutput(m_pConverter, input.data(), output.data(), 1, numIn, output.size(), m_fInputRate,
                            m_fOutputRate);
}

// Each recognised key is validated, then checked against the prepared maxima or the reset window.
// A refusal returns an unsuccessful Result and leaves the state unchanged. Unknown keys are
// reported as not consumed.
AlgorithmBase::SetProcessParameterResult Resampler::onSetProcessParameter(const std::string& key, const any& value)
{
    typedef SetProcessParameterResult Answer;
    auto refuse = [](const char* text, bool forward) { return Answer::wasConsumed(Result(false, text), forward); };
    const Answer accepted = Answer::wasConsumed(Result(true), true);

    if (key == ProcessParameters::fixedBlockSize.getName())
    {
        const Result valid = ProcessParameters::fixedBlockSize.validate(value);
        if (!valid)
            return Answer::wasConsumed(valid, false);
        const int size = any_cast<int>(value);
        // The limit belongs to the fixed side. With fixed output and maxFixedBlockSize 512, any
        // fixedBlockSize above 512 is refused.
        const int limit = m_bFixedInput ? m_iMaxInputBlockSize : m_iMaxOutputBlockSize;
        if (size > limit)
            return refuse("fixedBlockSize is greater than the specified maxFixedBlockSize", false);
        m_iCurrentBlockSize = size;
        return accepted;
    }
    // The size given is the non-fixed side's. It is converted into the fixed side's block, which
    // must fit that side's maximum before it replaces m_iCurrentBlockSize.
    if (key == ProcessParameters::desiredNonFixedBlockSize.getName())
    {
        const Result valid = ProcessParameters::desiredNonFixedBlockSize.validate(value);
        if (!valid)
            return Answer::wasConsumed(valid, true);
        const int size = any_cast<int>(value);
        // A refused size leaves the current block size as it was.
        if (m_bFixedInput)
        {
            if (size > m_iMaxOutputBlockSize)
                return refuse("desiredNonFixedBlockSize is greater than the maximum output block size", true);
            // With fixed input the requested size is an output block, so the input needed to
            // produce it becomes the new current block.
            const int needed = ResampleGetSamplesNeeded(m_pConverter, size, m_fInputRate, m_fOutputRate);
            if (needed > m_iMaxInputBlockSize)
                return refuse("desiredNonFixedBlockSize leads to input block size greater than the maximum input block "
                              "size",
                              true);
            m_iCurrentBlockSize = needed;
        }
        else
        {
            if (size > m_iMaxInputBlockSize)
                return refuse("desiredNonFixedBlockSize is greater than the maximum input block size", true);
            // With fixed output the requested size is an input block, so the output it yields
            // becomes the new current block.
            const int produced = m_pConverter->GetNumOfOutputSamples(size, m_fInputRate, m_fOutputRate);
            if (produced > m_iMaxOutputBlockSize)
                return refuse("desiredNonFixedBlockSize leads to output block size greater than the maximum output "
                              "block size",
                              true);
            m_iCurrentBlockSize = produced;
        }
        return accepted;
    }
    if (key == ProcessParameters::fractionalInputBlockOffset.getName())
    {
        const Result valid = ProcessParameters::fractionalInputBlockOffset.validate(value);
        if (!valid)
            return Answer::wasConsumed(valid, true);
        if (!m_bJustReset)
            return refuse("fractionalInputBlockOffset can only be set when instance was just reset", true);
        // Restarts the converter at the given offset; the rates are unchanged.
        m_pConverter->Reset(any_cast<float>(value), m_fInputRate, m_fOutputRate);
        return accepted;
    }
    if (key == ProcessParameters::prefillSamples.getName())
    {
        const Result valid = ProcessParameters::prefillSamples.validate(value);
        if (!valid)
            return Answer::wasConsumed(valid, true);
        if (!m_bJustReset)
            return refuse("prefillSamples can only be set when instance was just reset", true);
        // The converter decides how many samples it expects; the caller must pass exactly that
        // many, no more and no fewer.
        const int needed = computeAuxOutput(AuxOutputs::numberOfPrefillSamples);
        const Vector<float>& samples = any_cast<ReferenceWrapper<const Vector<float> > >(value).get();
        if (samples.size() != needed)
            return refuse("Number of samples must be the same as returned by Resampler::AuxOutputs::numberOfPrefillSamples",
                          true);
        // Loads the samples into the converter as one channel.
        m_pConverter->FillPreBuffer(samples.data(), 1, static_cast<unsigned int>(needed));
        return accepted;
    }
    return Answer::wasNotConsumed(true);
}

// The prefill count is the only supported aux output. Before preparation it is reported as
// supported but not computable.
AlgorithmBase::CanComputeAuxOutputResult Resampler::onCanComputeAuxOutput(const std::string& name,
                                                                          const std::type_info*) const
{
    if (name != AuxOutputs::numberOfPrefillSamples.getName())
        return CanComputeAuxOutputResult::notSupported();
    if (!m_pConverter)
        return CanComputeAuxOutputResult::supported(Result(false, "was not prepared"));
    return CanComputeAuxOutputResult::supported(Result(true));
}

// Unknown names give an empty any; the prefill count throws if the converter has not been
// prepared.
any Resampler::onComputeAuxOutput(const std::string& name)
{
    if (name != AuxOutputs::numberOfPrefillSamples.getName())
        return any();
    throwIfNotPrepared();
    return any(m_pConverter->GetNumOfFillPreBufferSamples(m_fInputRate, m_fOutputRate));
}

} // namespace Resample
} // namespace tervan
