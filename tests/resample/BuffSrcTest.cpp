// The ring buffer and the block source that frames caller blocks of any length.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CBuffSrc.h"
#include "CRingBuffer.h"

namespace
{
TEST(RingBuffer, CapacityIsAPowerOfTwoAndOneEntryStaysFree)
{
    // Each pair is a requested size and the size GetSize must report: requests round up to a power
    // of two, and both 0 and 1 give 1.
    for (auto c : {std::pair<unsigned, unsigned>{1000, 1024}, {1024, 1024}, {1, 1}, {0, 1}, {3, 4}})
    {
        CRingBuffer<float>* ring = nullptr;
        EXPECT_EQ(CRingBuffer<float>::CreateInstanceWithoutReset(ring, c.first), 0);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->GetSize(), c.second) << c.first;
        CRingBuffer<float>::DestroyInstance(ring);
        // DestroyInstance also sets the caller's pointer to null.
        EXPECT_EQ(ring, nullptr);
    }
    CRingBuffer<float>* ring = nullptr;
    CRingBuffer<float>::CreateInstanceWithoutReset(ring, 8);
    // The ring was created without reset, so its indices are set here before the first Put.
    ring->SetIndices(0, 0);
    std::vector<float> in(8, 1.f), out(8);
    // In a ring of size 8, eight entries would bring the write index round to the read index, so
    // only seven fit and any further Put is refused.
    EXPECT_FALSE(ring->Put(in.data(), 8));
    EXPECT_TRUE(ring->Put(in.data(), 7));
    EXPECT_EQ(ring->GetNumStored(), 7u);
    EXPECT_FALSE(ring->Put(in.data(), 1));
    // Peek and Advance both refuse more than the seven stored entries.
    EXPECT_FALSE(ring->Peek(out.data(), 8));
    EXPECT_FALSE(ring->Advance(8));
    CRingBuffer<float>::DestroyInstance(ring);
}

TEST(BuffSrc, LeadingZerosThenCallerFrames)
{
    CBuffSrc src;
    // One channel, 1024-frame blocks and 512 zeros ahead of the first caller frame.
    ASSERT_TRUE(src.Init(1, 1024, 512, true));
    std::vector<float> block(600);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(i + 1);
    const float* in[] = {block.data()};
    ASSERT_TRUE(src.SetDataPtr(in, 600));
    // 512 leading zeros plus the 600 caller frames.
    EXPECT_EQ(src.GetSamplesBuffered(), 1112);
    std::vector<float> frame(1024, -1.f);
    float* out[] = {frame.data()};
    ASSERT_TRUE(src.GetBlock(out, 1024));
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(frame[i], 0.f) << i;
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(frame[512 + i], block[i]) << i;

    // Hop past the ring's 512 frames: the rest comes from the caller's block.
    ASSERT_TRUE(src.IncrementIndex(551));
    EXPECT_EQ(src.GetSamplesBuffered(), 1112 - 551);
    ASSERT_TRUE(src.GetBlock(out, 1));
    // Position 551 in the zero-prefixed stream is caller frame 551 - 512 = 39.
    EXPECT_EQ(frame[0], block[39]);

    // More than available: refused, output untouched, nothing consumed.
    frame.assign(1024, -1.f);
    // Only 561 frames remain, so a 562-frame request is refused.
    EXPECT_FALSE(src.GetBlock(out, 562));
    EXPECT_EQ(frame[0], -1.f);
    EXPECT_FALSE(src.IncrementIndex(562));
    EXPECT_EQ(src.GetSamplesBuffered(), 561);

    // Releasing the caller's block keeps its 561 unread frames buffered, so the count does not
    // change.
    ASSERT_TRUE(src.ReleaseDataPtr());
    EXPECT_EQ(src.GetSamplesBuffered(), 561);
    // FlushBuffer returns all that is left, caller frames 39 through 599, and empties the source.
    EXPECT_EQ(src.FlushBuffer(out), 561);
    EXPECT_EQ(frame[0], block[39]);
    EXPECT_EQ(frame[560], block[599]);
    EXPECT_EQ(src.GetSamplesBuffered(), 0);
}

TEST(BuffSrc, RefusesWhatTheRingsCannotHold)
{
    CBuffSrc src;
    // A lead of 1024 or more is refused, as are a negative lead, zero channels and zero length.
    EXPECT_FALSE(src.Init(1, 1024, 1024, true));
    EXPECT_FALSE(src.Init(1, 1024, -1, true));
    EXPECT_FALSE(src.Init(0, 1024, 0, true));
    EXPECT_FALSE(src.Init(1, 0, 0, true));
    std::vector<float> block(1024, 1.f);
    const float* in[] = {block.data()};
    EXPECT_FALSE(src.SetDataPtr(in, 10)); // before Init

    ASSERT_TRUE(src.Init(1, 1024, 0, true));
    EXPECT_EQ(src.GetMaxOutLength(), 1024);
    // 1024 leftovers would fill the ring to its size, which reads as empty.
    ASSERT_TRUE(src.SetDataPtr(in, 1024));
    EXPECT_FALSE(src.ReleaseDataPtr());
    EXPECT_EQ(src.GetSamplesBuffered(), 1024);
    // The next block is refused while the old one cannot be released.
    EXPECT_FALSE(src.SetDataPtr(in, 10));
    // Consuming one frame leaves 1023 leftovers, which fit, so the release now succeeds.
    ASSERT_TRUE(src.IncrementIndex(1));
    ASSERT_TRUE(src.ReleaseDataPtr());
    EXPECT_EQ(src.GetSamplesBuffered(), 1023);
    const float* none[] = {nullptr};
    // A null channel pointer and a null pointer array are both refused.
    EXPECT_FALSE(src.SetDataPtr(none, 10));
    EXPECT_FALSE(src.SetDataPtr(nullptr, 10));
    EXPECT_TRUE(src.Reset(false));
    EXPECT_EQ(src.GetSamplesBuffered(), 0);
    // Reset(true) also clears the channel count; Reset(false) only dropped the buffered frames.
    EXPECT_TRUE(src.Reset(true));
    EXPECT_EQ(src.GetNumOfChannels(), 0);
}

TEST(BuffSrc, DownmixIsTheChannelMean)
{
    CBuffSrc src;
    // Two channels, 16-frame blocks and 4 leading zeros; 12 outputs cover the zeros and all 8
    // caller frames.
    ASSERT_TRUE(src.Init(2, 16, 4, true));
    std::vector<float> a(8, 1.f), b(8, 3.f), out(12, -1.f);
    const float* in[] = {a.data(), b.data()};
    ASSERT_TRUE(src.SetDataPtr(in, 8));
    // The mean of 1 and 3 gives 2 on the caller frames and 0 on the leading zeros; the call then
    // advances past all 12 frames it read.
    ASSERT_TRUE(src.GetDownmixedBlockPostIncrement(out.data(), 12));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], 0.f);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(out[i], 2.f);
    EXPECT_EQ(src.GetSamplesBuffered(), 0);
}

// Framing with random caller block sizes yields, block for block, the slices of the stream that
// the leading zeros precede: frame i starts at i x hop - 512.
TEST(BuffSrc, FramingEqualsSlicesOfTheZeroPrefixedStream)
{
    const int kChannels = 2, kLength = 1024, kHop = 551, kLead = 512, kTotal = 30000;
    std::vector<std::vector<float>> stream(kChannels, std::vector<float>(kTotal));
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> value(-1.f, 1.f);
    for (auto& s : stream)
        for (auto& v : s)
            v = value(gen);
    // Negative positions are the leading zeros.
    auto expectedAt = [&](int c, long pos) { return pos < 0 ? 0.f : stream[c][static_cast<size_t>(pos)]; };

    CBuffSrc src;
    ASSERT_TRUE(src.Init(kChannels, kLength, kLead, true));
    std::vector<float> f0(kLength), f1(kLength), mono(kLength);
    float* out[] = {f0.data(), f1.data()};
    std::uniform_int_distribution<int> size(1, 3000);
    std::vector<float> lent0, lent1;
    int frames = 0;
    for (int pos = 0; pos < kTotal;)
    {
        // Caller blocks of 1 to 3000 frames, with the last one cut to what is left.
        const int n = std::min(kTotal - pos, size(gen));
        // The caller's copy lives only until the block is released.
        lent0.assign(stream[0].begin() + pos, stream[0].begin() + pos + n);
        lent1.assign(stream[1].begin() + pos, stream[1].begin() + pos + n);
        const float* in[] = {lent0.data(), lent1.data()};
        ASSERT_TRUE(src.SetDataPtr(in, n));
        // Frames are taken as long as a whole 1024-frame block is buffered.
        while (src.GetBlock(out, kLength))
        {
            ASSERT_TRUE(src.GetDownmixedBlock(mono.data(), kLength));
            const long start = static_cast<long>(frames) * kHop - kLead;
            for (int i = 0; i < kLength; ++i)
            {
                ASSERT_EQ(f0[i], expectedAt(0, start + i)) << frames << " " << i;
                ASSERT_EQ(f1[i], expectedAt(1, start + i)) << frames << " " << i;
                // The comparison is exact, so the downmix must equal each channel halved and then
                // summed, in that order.
                ASSERT_EQ(mono[i], expectedAt(0, start + i) / 2.f + expectedAt(1, start + i) / 2.f);
            }
            ASSERT_TRUE(src.IncrementIndex(kHop));
            ++frames;
        }
        ASSERT_TRUE(src.ReleaseDataPtr());
        // Had 1024 or more frames stayed, the loop above would have taken another frame.
        ASSERT_LT(src.GetSamplesBuffered(), kLength);
        // Overwriting the released copy makes any later read from it show up as 99.
        std::fill(lent0.begin(), lent0.end(), 99.f);
        std::fill(lent1.begin(), lent1.end(), 99.f);
        pos += n;
    }
    // (30000 + 512 - 1024) / 551 + 1 = 53 + 1 = 54 frames.
    EXPECT_EQ(frames, (kTotal + kLead - kLength) / kHop + 1);
}
} // namespace
