// Hopping: frames from hops.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeAlgorithms.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Hopping.h"

using namespace tervan;

namespace
{
// Checks a block that turns fixed-size hops into overlapping frames: each call shifts the frame
// left by one hop and appends the new hop at the end, so the frame is zero-filled until enough
// hops have arrived. The helpers build the prepare parameters, copy a std::vector hop into a
// Vector, run process and return the frame, and fetch the text of a refused prepare. The tests
// follow latency and the buffered-sample count hop by hop, compare the in-place path with the
// copying one, and list the parameters prepare refuses.
Parameters hoppingParameters(int blockSize, int hopSize)
{
    Parameters p;
    p.set(Hopping::PrepareParameters::blockSize, blockSize);
    p.set(Hopping::PrepareParameters::hopSize, hopSize);
    return p;
}

// The frame is sized from getBlockSize, so the block must be prepared before this is called; the
// hop's length is passed on unchanged.
std::vector<float> run(Hopping& hopping, const std::vector<float>& hop)
{
    Vector<float> in(static_cast<int>(hop.size()));
    for (int i = 0; i < in.size(); ++i)
        in[i] = hop[static_cast<size_t>(i)];
    Vector<float> out(hopping.getBlockSize());
    hopping.process(in, out);
    return std::vector<float>(out.begin(), out.end());
}

// An accepted parameter set yields an empty string, as the last check of RefusedParameters shows.
std::string prepareError(Hopping& hopping, const Parameters& p)
{
    return fake::cannotPrepareText(hopping, p, true);
}
} // namespace

TEST(Hopping, FramesFromHops)
{
    Hopping hopping("h1");
    // Before prepare the input requirement reports zero elements.
    EXPECT_EQ(0, hopping.getInputRequirements().getNumElements());
    hopping.prepare(hoppingParameters(4, 2), true);
    // Latency is blockSize minus hopSize: 4 - 2 = 2 here, and 4096 - 441 = 3655 in the next test.
    EXPECT_EQ(2, hopping.getLatencyInSamples());
    EXPECT_EQ(0, hopping.getNumSamplesInBuffer());
    struct Step
    {
        std::vector<float> hop;
        std::vector<float> frame;
        int samplesInBuffer;
    };
    // Trace with block 4 and hop 2: the first frame is two zeros followed by 1, 2, with 2 samples
    // buffered; from the second hop on the frame is full, so each hop drops the oldest two samples
    // and the count stays at 4.
    const Step steps[] = {
        {{1, 2}, {0, 0, 1, 2}, 2},
        {{3, 4}, {1, 2, 3, 4}, 4},
        {{5, 6}, {3, 4, 5, 6}, 4},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(s.frame, run(hopping, s.hop));
        EXPECT_EQ(s.samplesInBuffer, hopping.getNumSamplesInBuffer());
    }

    // After a reset the frame starts from zeros again; the hop count goes on.
    hopping.reset();
    EXPECT_EQ((std::vector<float>{0, 0, 7, 8}), run(hopping, {7, 8}));
    EXPECT_EQ(4, hopping.getNumSamplesInBuffer());

    // Sizes are enforced.
    Vector<float> wrongHop(3), frame(4);
    // A hop of 3 against hopSize 2 throws CannotProcess even though the frame has the right size
    // of 4.
    EXPECT_THROW(hopping.process(wrongHop, frame), AlgorithmExceptions::CannotProcess);
}

TEST(Hopping, BlockEqualToHopAndUnevenRatios)
{
    Hopping same("h");
    // With block equal to hop there is no overlap: latency is 0 and each frame is just the hop.
    same.prepare(hoppingParameters(3, 3), true);
    EXPECT_EQ(0, same.getLatencyInSamples());
    EXPECT_EQ((std::vector<float>{1, 2, 3}), run(same, {1, 2, 3}));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), run(same, {4, 5, 6}));

    // 441 into 4096: the buffer counts whole hops until the frame is full.
    Hopping beat("b");
    beat.prepare(hoppingParameters(4096, 441), true);
    std::vector<float> hop(441, 1.f);
    // 441 does not divide 4096: after 9 hops 3969 samples are buffered, and a tenth hop would make
    // 4410, so the count stops at the block size 4096.
    for (int k = 1; k <= 10; ++k)
    {
        run(beat, hop);
        EXPECT_EQ(k < 10 ? k * 441 : 4096, beat.getNumSamplesInBuffer()) << k;
    }
    EXPECT_EQ(4096 - 441, beat.getLatencyInSamples());
}

// The frame lent out in place equals the copied one, hop after hop, also after the frame has
// moved through the block's whole buffer several times and after a reset.
TEST(Hopping, FramesInPlaceEqualCopiedFrames)
{
    struct Case
    {
        int blockSize;
        int hopSize;
    };
    // The cases cover a ratio that does not divide, half overlap, no overlap, and a hop of one
    // sample.
    for (const Case c : {Case{4096, 441}, Case{4, 2}, Case{3, 3}, Case{7, 1}})
    {
        Hopping copying("c"), lending("l");
        copying.prepare(hoppingParameters(c.blockSize, c.hopSize), true);
        lending.prepare(hoppingParameters(c.blockSize, c.hopSize), true);
        Vector<float> hop(c.hopSize), frame(c.blockSize);
        // Twenty frame lengths' worth of hops plus three; for block 4 and hop 2 that is 43 hops,
        // so the lent frame goes round the buffer many times, and the reset falls at hop 21.
        const int hops = 20 * c.blockSize / c.hopSize + 3;
        for (int k = 0; k < hops; ++k)
        {
            if (k == hops / 2)
            {
                copying.reset();
                lending.reset();
            }
            for (int i = 0; i < c.hopSize; ++i)
                hop[i] = static_cast<float>(k * c.hopSize + i + 1);
            copying.process(hop, frame);
            // The lent section is compared right away, before the next processInPlace call.
            const Vector<float>::Section lent = lending.processInPlace(hop);
            ASSERT_EQ(lent.size(), c.blockSize);
            ASSERT_TRUE(std::equal(frame.begin(), frame.end(), lent.begin())) << c.blockSize << "/" << c.hopSize << " hop " << k;
            ASSERT_EQ(lending.getNumSamplesInBuffer(), copying.getNumSamplesInBuffer());
        }
    }

    Hopping unprepared("u");
    Vector<float> hop(2);
    // Unprepared, processInPlace throws; after preparing with hop 3, a hop of 2 is refused as
    // well, and neither failed call counts as a process call.
    EXPECT_THROW(unprepared.processInPlace(hop), AlgorithmExceptions::CannotProcess);
    unprepared.prepare(hoppingParameters(4, 3), true);
    EXPECT_THROW(unprepared.processInPlace(hop), AlgorithmExceptions::CannotProcess);
    EXPECT_FALSE(unprepared.processWasCalledAtLeastOnce());
}

TEST(Hopping, RefusedParameters)
{
    Hopping hopping("h1");
    struct Case
    {
        Parameters parameters;
        const char* error;
    };
    Parameters onlyBlock;
    onlyBlock.set("blockSize", 4);
    // Each text carries the class tag twice and the instance id; a missing hopSize is caught even
    // though blockSize alone is valid.
    const Case cases[] = {
        {hoppingParameters(4, 5), "[Hopping] Cannot prepare instance: [Hopping] h1: hopSize must not be greater than blockSize"},
        {hoppingParameters(0, 1), "[Hopping] Cannot prepare instance: [Hopping] h1: value: 0; violated condition: > 0"},
        {hoppingParameters(4, -2), "[Hopping] Cannot prepare instance: [Hopping] h1: value: -2; violated condition: > 0"},
        {onlyBlock, "[Hopping] Cannot prepare instance: [Hopping] h1: Missing required parameter: hopSize"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.error, prepareError(hopping, c.parameters));
        // A refused prepare leaves the block unprepared, also after several refusals in a row.
        EXPECT_FALSE(hopping.isPrepared());
    }
    // A hop equal to the block is accepted, and releaseResources then brings the block size back
    // to zero.
    EXPECT_EQ("", prepareError(hopping, hoppingParameters(4, 4)));
    hopping.releaseResources();
    EXPECT_EQ(0, hopping.getBlockSize());
}
