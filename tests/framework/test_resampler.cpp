// The resampler block: block sizes and their limits, process parameters, prefill, aux output,
// and the multichannel form.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CResampleBase.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannelResampler.h"
#include "tervan/Resampler.h"
#include "tervan/SurroundChannelLayout.h"
#include "trvResample.h"

using namespace tervan;
using tervan::Resample::MultiChannelResampler;
using tervan::Resample::Resampler;

namespace
{
// Checks a sample-rate converter block and its multichannel form. In fixed-input mode the block
// size is the input count and the output count follows from the rate ratio; in the other mode the
// block size is the output count and the input count follows. Process parameters change the block
// size, ask for an output count, or set a fractional start offset or prefill samples, the last two
// only right after a reset. Refusals come back as Result texts, and the multichannel block is
// checked sample for sample against one single-channel block per channel.
typedef MultiChannel<Vector<float> > Buffer;

// halfLength becomes interpolatorLength, which prepare accepts within [1, 120]; maxBlock caps
// every later fixedBlockSize.
Parameters resamplerParameters(float in, float out, bool fixedInput, int maxBlock, int halfLength = 16)
{
    Parameters p;
    p.set(Resampler::PrepareParameters::inputSampleRate, in);
    p.set(Resampler::PrepareParameters::outputSampleRate, out);
    p.set(Resampler::PrepareParameters::useFixedInputBlockSize, fixedInput);
    p.set(Resampler::PrepareParameters::maxFixedBlockSize, maxBlock);
    p.set(Resampler::PrepareParameters::interpolatorLength, halfLength);
    return p;
}

// Calls the internal setter directly, one key at a time, and returns its Result.
Result setOne(AlgorithmBase& algorithm, const std::string& key, const any& value)
{
    return algorithm.setProcessParameterInternal(key, value);
}

// Offers a value to the block's own hook: the tree interface drops the texts of refusals that
// are forwarded, the hook's answer keeps them.
class TestResampler : public Resampler
{
public:
    using Resampler::Resampler;
    // Exposes the protected hook, so that a refusal text shows even where the setter's Result
    // drops it.
    Result offer(const std::string& key, const any& value) { return onSetProcessParameter(key, value); }
};

// Current output count; it throws InvalidState before prepare.
int outputCount(const Resampler& r)
{
    return r.getOutputRequirements().getNumElements();
}

int inputCount(const Resampler& r)
{
    return r.getInputRequirements().getNumElements();
}
} // namespace

TEST(Resampler, FixedInputBlockSizes)
{
    TestResampler r("r1");
    r.prepare(resamplerParameters(48000.f, 44100.f, true, 1024), true);
    // From 48000 to 44100, 1024 input frames give 1024 × 44100 / 48000 = 940.8 output frames, and
    // the declared maximum of 942 lies above that.
    EXPECT_EQ(942, r.getMaxOutputRequirements().getNumElements());
    EXPECT_EQ(1024, r.getMaxInputRequirements().getNumElements());
    EXPECT_EQ(1024, inputCount(r));

    // 1025 is above maxFixedBlockSize 1024, so it is refused and the input count stays at 1024.
    const Result refused = setOne(r, "fixedBlockSize", any(1025));
    EXPECT_FALSE(static_cast<bool>(refused));
    EXPECT_EQ("fixedBlockSize is greater than the specified maxFixedBlockSize", refused.getAggregatedErrors());
    EXPECT_EQ(1024, inputCount(r));

    ASSERT_TRUE(static_cast<bool>(setOne(r, "fixedBlockSize", any(512))));
    EXPECT_EQ(512, inputCount(r));
    // The converter's own count for 512 frames, from a converter set up the same way.
    CResampleBase* oracle = nullptr;
    // The reference converter gets the same interpolator length 16 and maximum 1024 as the block;
    // creation returns 0 on success and must be destroyed afterwards.
    ASSERT_EQ(0, ResampleCreateInstance(&oracle, 16, 1024, 1, kResampleFloat32, true));
    oracle->Reset(0.f, 48000.f, 44100.f);
    EXPECT_EQ(oracle->GetNumOfOutputSamples(512, 48000.f, 44100.f), outputCount(r));
    ResampleDestroyInstance(&oracle);

    // Declared constraints and types apply.
    EXPECT_EQ("value: 0; violated condition: > 0", setOne(r, "fixedBlockSize", any(0)).getAggregatedErrors());
    EXPECT_EQ("invalid type: f; expected: i", setOne(r, "fixedBlockSize", any(5.f)).getAggregatedErrors());
    // Refused values leave the count at 512.
    EXPECT_EQ(512, inputCount(r));

    // A desired output count sets the input block to what yields at least that many frames.
    ASSERT_TRUE(static_cast<bool>(setOne(r, "desiredNonFixedBlockSize", any(300))));
    EXPECT_GE(outputCount(r), 300);
    const int before = inputCount(r);
    // 943 is above the maximum output of 942, so it is refused outright.
    EXPECT_EQ("desiredNonFixedBlockSize is greater than the maximum output block size",
              r.offer("desiredNonFixedBlockSize", any(943)).getAggregatedErrors());
    EXPECT_FALSE(static_cast<bool>(setOne(r, "desiredNonFixedBlockSize", any(943))));
    // 942 outputs would need more than 1024 input frames on the first call: refused, and the
    // block size stays as it was.
    EXPECT_EQ("desiredNonFixedBlockSize leads to input block size greater than the maximum input block size",
              r.offer("desiredNonFixedBlockSize", any(942)).getAggregatedErrors());
    // The setter's Result carries no error for this refusal while the hook's answer does; the
    // input count below shows that nothing changed.
    EXPECT_EQ(0, setOne(r, "desiredNonFixedBlockSize", any(942)).getNumErrors());
    EXPECT_EQ(before, inputCount(r));
    EXPECT_LE(inputCount(r), 1024);

    // Through the tree interface: a refusal that is not forwarded keeps its text.
    Parameters tooBig;
    tooBig.set(Resampler::ProcessParameters::fixedBlockSize, 2000);
    // This refusal comes from the block itself rather than being forwarded, so the tree interface
    // keeps its text.
    EXPECT_EQ("fixedBlockSize is greater than the specified maxFixedBlockSize",
              r.setProcessParameters(tooBig).getAggregatedErrors());
}

TEST(Resampler, UnityGainAndProcessing)
{
    Resampler r("r");
    // With equal rates the output count follows the input, and a constant input of ones settles
    // within a few blocks.
    r.prepare(resamplerParameters(44100.f, 44100.f, true, 256), true);
    Vector<float> ones(256);
    for (float& x : ones)
        x = 1.f;
    float last = 0.f;
    for (int block = 0; block < 4; ++block)
    {
        Vector<float> out(outputCount(r));
        r.process(ones, out);
        if (out.size() > 0)
            last = out[out.size() - 1];
    }
    EXPECT_NEAR(1.f, last, 1e-3f); // the library default would give 0.99

    Vector<float> wrong(100), out(outputCount(r));
    // 100 input samples against a fixed block size of 256 are refused with CannotProcess.
    EXPECT_THROW(r.process(wrong, out), AlgorithmExceptions::CannotProcess);
}

// The tracker's converter: 48 kHz to 44.1 kHz with a short filter, read from the phase table
// when asked, gives the default outputs up to interpolation rounding.
TEST(Resampler, PhaseTableOutputsFollowTheDefaultOnes)
{
    std::vector<std::vector<float> > outputs;
    for (bool phaseTable : {false, true})
    {
        // Both runs use the short interpolator of 3; only the phase table flag differs.
        Parameters p = resamplerParameters(48000.f, 44100.f, true, 1024, 3);
        if (phaseTable)
            p.set(Resampler::PrepareParameters::usePhaseTable, true);
        Resampler r("r");
        r.prepare(p, true);
        // Both runs draw the same seeded sequence, so their inputs match sample for sample.
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> sample(-1.f, 1.f);
        Vector<float> in(1024);
        std::vector<float> all;
        for (int block = 0; block < 20; ++block)
        {
            for (float& x : in)
                x = sample(gen);
            Vector<float> out(outputCount(r));
            r.process(in, out);
            all.insert(all.end(), out.begin(), out.end());
        }
        outputs.push_back(all);
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    // 20 blocks of 1024 at this ratio give about 20480 × 44100 / 48000 ≈ 18816 outputs, so more
    // than 18000 are expected even with the look-ahead held back.
    ASSERT_GT(outputs[0].size(), 18000u);
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-4f) << "output " << i;
}

TEST(Resampler, OffsetAndPrefillOnlyRightAfterAReset)
{
    TestResampler r("r");
    r.prepare(resamplerParameters(48000.f, 44100.f, true, 512), true);
    // The prefill count comes from the prepared converter; the next test lists it for other
    // ratios.
    EXPECT_EQ(34, r.computeAuxOutput(Resampler::AuxOutputs::numberOfPrefillSamples));

    // Right after prepare the offset can be set; 1.5 lies outside [0, 1] and is refused.
    ASSERT_TRUE(static_cast<bool>(setOne(r, "fractionalInputBlockOffset", any(0.25f))));
    EXPECT_EQ("value: 1.5; violated condition: in [0, 1]",
              r.offer("fractionalInputBlockOffset", any(1.5f)).getAggregatedErrors());
    EXPECT_FALSE(static_cast<bool>(setOne(r, "fractionalInputBlockOffset", any(1.5f))));

    Vector<float> shortPrefill(33), prefill(34);
    // Prefill must have exactly the announced 34 samples, so 33 is refused.
    EXPECT_EQ("Number of samples must be the same as returned by Resampler::AuxOutputs::numberOfPrefillSamples",
              r.offer("prefillSamples", any(ReferenceWrapper<const Vector<float> >(shortPrefill))).getAggregatedErrors());
    EXPECT_FALSE(static_cast<bool>(setOne(r, "prefillSamples", any(ReferenceWrapper<const Vector<float> >(shortPrefill)))));
    ASSERT_TRUE(static_cast<bool>(setOne(r, "prefillSamples", any(ReferenceWrapper<const Vector<float> >(prefill)))));
    // A plain int is refused by type; the expected type is a wrapper that refers to a const
    // Vector.
    EXPECT_EQ("invalid type: i; expected: N6tervan16ReferenceWrapperIK6VectorIfEEE",
              r.offer("prefillSamples", any(3)).getAggregatedErrors());

    Vector<float> in(512), out(outputCount(r));
    // One process call ends the just-reset state, so both offset and prefill are refused until the
    // next reset.
    r.process(in, out);
    EXPECT_EQ("fractionalInputBlockOffset can only be set when instance was just reset",
              r.offer("fractionalInputBlockOffset", any(0.5f)).getAggregatedErrors());
    EXPECT_EQ("prefillSamples can only be set when instance was just reset",
              r.offer("prefillSamples", any(ReferenceWrapper<const Vector<float> >(prefill))).getAggregatedErrors());
    r.reset();
    EXPECT_TRUE(static_cast<bool>(setOne(r, "fractionalInputBlockOffset", any(0.5f))));

    // Unknown keys are not accepted.
    EXPECT_FALSE(static_cast<bool>(setOne(r, "somethingElse", any(1))));
}

TEST(Resampler, NumberOfPrefillSamplesTable)
{
    struct Case
    {
        float in, out;
        int expected;
    };
    // Equal rates and 48000 to 44100 both give 34, while the strong down-conversion from 44100 to
    // 5512 needs 137.
    for (const Case& c : {Case{44100.f, 44100.f, 34}, Case{48000.f, 44100.f, 34}, Case{44100.f, 5512.f, 137}})
    {
        Resampler r("r");
        r.prepare(resamplerParameters(c.in, c.out, true, 256), true);
        EXPECT_EQ(c.expected, r.computeAuxOutput(Resampler::AuxOutputs::numberOfPrefillSamples)) << c.in << " " << c.out;
    }
}

TEST(Resampler, UnpreparedAndRefusedPreparation)
{
    Resampler r("r1");
    // Before prepare every requirement query throws InvalidState, aux output throws its own type,
    // and a parameter set returns the text instead of throwing.
    EXPECT_THROW(r.getInputRequirements(), AlgorithmExceptions::InvalidState);
    EXPECT_THROW(r.getOutputRequirements(), AlgorithmExceptions::InvalidState);
    EXPECT_THROW(r.getMaxOutputRequirements(), AlgorithmExceptions::InvalidState);
    try
    {
        r.computeAuxOutput(Resampler::AuxOutputs::numberOfPrefillSamples);
        FAIL();
    }
    catch (const AlgorithmExceptions::CannotComputeAuxOutput& e)
    {
        EXPECT_EQ(std::string("[Resample::Resampler] Instance cannot compute aux output: was not prepared"), e.what());
    }
    EXPECT_EQ("is not prepared", setOne(r, "fixedBlockSize", any(4)).getAggregatedErrors());

    // An interpolatorLength of 0 fails [1, 120], and an input rate of 0 fails > 0.
    EXPECT_EQ("[Resampler] r1: value: 0; violated condition: in [1, 120]",
              r.canPrepare(resamplerParameters(48000.f, 44100.f, true, 512, 0)).getAggregatedErrors());
    EXPECT_EQ("[Resampler] r1: value: 0; violated condition: > 0",
              r.canPrepare(resamplerParameters(0.f, 44100.f, true, 512)).getAggregatedErrors());
    // A ratio beyond what the converter can hold is refused at prepare, not at process.
    EXPECT_THROW(r.prepare(resamplerParameters(1000000.f, 10.f, true, 64), true), AlgorithmExceptions::InvalidArgument);
    EXPECT_FALSE(r.isPrepared());

    r.prepare(resamplerParameters(48000.f, 44100.f, true, 512), true);
    // After releaseResources the block answers queries as if it had never been prepared.
    r.releaseResources();
    EXPECT_THROW(r.getInputRequirements(), AlgorithmExceptions::InvalidState);
}

TEST(Resampler, OutputCountsStayWithinTheDeclaredMaximum)
{
    std::mt19937 rng(5);
    const int maxBlock = 1024;
    // 96 and 192 kHz: outputs at times wait for input (the filter's look-ahead is tight there).
    for (float inputRate : {8000.f, 22050.f, 48000.f, 96000.f, 192000.f})
    {
        Resampler r("r");
        r.prepare(resamplerParameters(inputRate, 44100.f, true, maxBlock, 3), true);
        // The maximum announced at prepare must bound every count produced later, whatever block
        // size is set.
        const int maxOutput = r.getMaxOutputRequirements().getNumElements();
        Vector<float> input(maxBlock), output(maxOutput);
        for (int i = 0; i < maxBlock; ++i)
            input[i] = std::sin(0.01f * static_cast<float>(i));
        // Each call picks a random input size in [1, 1024], sets it, and runs one block of exactly
        // that size with an output of the announced count.
        std::uniform_int_distribution<int> size(1, maxBlock);
        long long totalIn = 0, totalOut = 0;
        for (int call = 0; call < 400; ++call)
        {
            const int n = size(rng);
            ASSERT_TRUE(static_cast<bool>(setOne(r, "fixedBlockSize", any(n))));
            const int produced = outputCount(r);
            ASSERT_GE(produced, 0);
            ASSERT_LE(produced, maxOutput) << inputRate << " call " << call << " n " << n;
            // Sections view the leading n input samples and the leading produced output samples of
            // buffers allocated once at their maximum.
            const Vector<float>::Section in(input, 0, n);
            Vector<float>::Section out(output, 0, produced);
            r.process(in, out);
            totalIn += n;
            totalOut += produced;
        }
        // The stream keeps its rate (up to the look-ahead held back).
        EXPECT_NEAR(static_cast<double>(totalOut), totalIn * 44100.0 / inputRate, 64.0) << inputRate;
    }
}

TEST(Resampler, FixedOutputMode)
{
    std::mt19937 rng(11);
    for (float inputRate : {8000.f, 48000.f, 96000.f, 192000.f})
    {
        Resampler r("r");
        // false selects fixed output: 512 is now the output count, and the input count follows
        // from the ratio.
        r.prepare(resamplerParameters(inputRate, 44100.f, false, 512, 3), true);
        const int maxInput = r.getMaxInputRequirements().getNumElements();
        EXPECT_EQ(512, r.getMaxOutputRequirements().getNumElements());
        EXPECT_EQ(512, outputCount(r));
        Vector<float> input(maxInput), output(512);
        std::uniform_int_distribution<int> size(1, 512);
        for (int call = 0; call < 200; ++call)
        {
            // Random output sizes in [1, 512]; the input each one needs must stay within the
            // maximum announced at prepare.
            ASSERT_TRUE(static_cast<bool>(setOne(r, "fixedBlockSize", any(size(rng)))));
            const int needed = inputCount(r);
            ASSERT_LE(needed, maxInput) << inputRate << " call " << call;
            const Vector<float>::Section in(input, 0, needed);
            Vector<float>::Section out(output, 0, outputCount(r));
            r.process(in, out);
        }
        // In this mode the limit of 512 applies to the output count.
        EXPECT_EQ("fixedBlockSize is greater than the specified maxFixedBlockSize",
                  setOne(r, "fixedBlockSize", any(513)).getAggregatedErrors());
    }
}

TEST(MultiChannelResampler, RunsOneResamplerPerChannel)
{
    MultiChannelResampler multi("m");
    // Before prepare the multichannel block throws InvalidState like the single one.
    EXPECT_THROW(multi.getInputRequirements(), AlgorithmExceptions::InvalidState);
    Parameters p = resamplerParameters(48000.f, 44100.f, true, 256);
    // numChannels is added to the single-channel prepare parameters.
    p.set(MultiChannelResampler::PrepareParameters::numChannels, 2);
    multi.prepare(p, true);
    // The prefill count is the same as for a single resampler at this ratio.
    EXPECT_EQ(34, multi.computeAuxOutput(Resampler::AuxOutputs::numberOfPrefillSamples));

    // Two single-channel reference blocks, prepared and fed the same as the two channels.
    Resampler left("l"), right("r");
    left.prepare(resamplerParameters(48000.f, 44100.f, true, 256), true);
    right.prepare(resamplerParameters(48000.f, 44100.f, true, 256), true);

    Buffer prefill(SurroundChannelLayout::stereo, Specification<Vector<float> >(34));
    prefill.setAll(0.25f);
    Vector<float> monoPrefill(34);
    for (float& x : monoPrefill)
        x = 0.25f;
    Parameters pre;
    // The multichannel block takes the prefill as a stereo buffer and the single ones take a
    // wrapper to a Vector; all hold 0.25.
    pre.set(MultiChannelResampler::ProcessParameters::prefillSamples, prefill);
    ASSERT_TRUE(static_cast<bool>(multi.setProcessParameters(pre)));
    ASSERT_TRUE(static_cast<bool>(setOne(left, "prefillSamples", any(ReferenceWrapper<const Vector<float> >(monoPrefill)))));
    ASSERT_TRUE(static_cast<bool>(setOne(right, "prefillSamples", any(ReferenceWrapper<const Vector<float> >(monoPrefill)))));
    Buffer mono(SurroundChannelLayout::mono, Specification<Vector<float> >(34));
    Parameters wrongChannels;
    wrongChannels.set(MultiChannelResampler::ProcessParameters::prefillSamples, mono);
    // A mono prefill for a two-channel block is refused.
    EXPECT_FALSE(static_cast<bool>(multi.setProcessParameters(wrongChannels)));

    // The block size changes between calls, and each change goes to all three blocks so that their
    // states stay in step.
    for (int block : {256, 100, 37})
    {
        Parameters size;
        size.set(MultiChannelResampler::ProcessParameters::fixedBlockSize, block);
        ASSERT_TRUE(static_cast<bool>(multi.setProcessParameters(size)));
        ASSERT_TRUE(static_cast<bool>(setOne(left, "fixedBlockSize", any(block))));
        ASSERT_TRUE(static_cast<bool>(setOne(right, "fixedBlockSize", any(block))));
        const Specification<Buffer> inSpec = multi.getInputRequirements();
        const Specification<Buffer> outSpec = multi.getOutputRequirements();
        EXPECT_EQ(2, inSpec.getNumChannelsSpecification().getNumElements());
        EXPECT_EQ(block, inSpec.getElementSpecification().getNumElements());
        // The input count per channel equals the block; the output count is read back from the
        // multichannel block and used for all three.
        const int produced = outSpec.getElementSpecification().getNumElements();

        Buffer in(SurroundChannelLayout::stereo, Specification<Vector<float> >(block));
        Vector<float> l(block), rr(block);
        for (int i = 0; i < block; ++i)
        {
            in(0, i) = l[i] = std::sin(0.05f * static_cast<float>(i));
            in(1, i) = rr[i] = std::cos(0.03f * static_cast<float>(i));
        }
        Buffer out(SurroundChannelLayout::stereo, Specification<Vector<float> >(produced));
        Vector<float> lo(produced), ro(produced);
        // All three blocks get the same inputs, and the multichannel output must equal the single
        // ones exactly, not just nearly.
        multi.process(in, out);
        left.process(l, lo);
        right.process(rr, ro);
        for (int i = 0; i < produced; ++i)
        {
            ASSERT_EQ(lo[i], out(0, i));
            ASSERT_EQ(ro[i], out(1, i));
        }
        Buffer wrong(SurroundChannelLayout::lcr, Specification<Vector<float> >(block));
        // Three channels against two are refused with CannotProcess.
        EXPECT_THROW(multi.process(wrong, out), AlgorithmExceptions::CannotProcess);
    }
    multi.releaseResources();
    // After releaseResources the output requirements throw again.
    EXPECT_THROW(multi.getOutputRequirements(), AlgorithmExceptions::InvalidState);
}
