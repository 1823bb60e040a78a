// The conversion engine: output counts, timing against a direct evaluation, independence of the
// block partition, pre-fill and offset, reset, fixed-output mode and the int16 path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "SignalUtil.h"
#include "TestConverter.h"

namespace
{
template <typename T>
bool bitIdentical(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The same output frames, bit for bit. A call ends its output up to a frame beyond the input it
// has consumed (the read position's fraction is not counted), so after the last call the two
// streams may differ in length by the outputs of one input frame.
template <typename T>
::testing::AssertionResult sameStream(const std::vector<T>& a, const std::vector<T>& b, float fIn, float fOut)
{
    const size_t slack = static_cast<size_t>(std::ceil(fOut / fIn));
    const size_t n = std::min(a.size(), b.size());
    if (std::max(a.size(), b.size()) - n > slack)
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    for (size_t j = 0; j < n; ++j)
        if (std::memcmp(&a[j], &b[j], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "frame " << j << ": " << a[j] << " vs " << b[j];
    return ::testing::AssertionSuccess();
}

std::vector<int16_t> toInt16(const std::vector<float>& x)
{
    std::vector<int16_t> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = static_cast<int16_t>(std::lrint(x[i] * 32767.f));
    return y;
}

TEST(ResampleEngine, CountTraceAt5512Hz)
{
    TestConverter conv;
    EXPECT_EQ(conv->GetLookBackFrames(), 34);
    const auto x = signal_util::noise(1024, 1, 0.5);
    std::vector<float> out(256);
    int first127 = 0;
    for (int call = 1; call <= 200; ++call)
    {
        const int expected = conv->GetNumOfOutputSamples(1024, 44100, 5512);
        const int k = Resample(conv.get(), x.data(), out.data(), 44100, 5512, 1, 1024);
        ASSERT_EQ(k, expected);
        if (call == 1)
        {
            EXPECT_EQ(k, 111);
            EXPECT_EQ(conv->GetLookBackFrames(), 137);
        }
        else
            ASSERT_TRUE(k == 128 || k == 127) << call;
        if (k == 127 && first127 == 0)
            first127 = call;
    }
    EXPECT_EQ(first127, 153);
}

TEST(ResampleEngine, ChannelsAreConvertedAlike)
{
    // Interleaved stereo against each channel converted alone.
    const int kFrames = 6000;
    const auto left = signal_util::noise(kFrames, 5, 0.5);
    const auto right = signal_util::sine(kFrames, 440.0, 44100, 0.7);
    std::vector<float> stereo(2 * kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    for (float out : {5512.f, 48000.f, 14700.f})
    {
        TestConverter both(kResampleFloat32, 16, 1024, 2), one, other;
        const auto y = both.convert(stereo, 44100, out, randomBlocks(kFrames, 1024, 4), 2);
        const auto yl = one.convert(left, 44100, out, equalBlocks(kFrames, 1000));
        const auto yr = other.convert(right, 44100, out, equalBlocks(kFrames, 1000));
        const size_t n = std::min(y.size() / 2, std::min(yl.size(), yr.size()));
        ASSERT_GT(n, 700u);
        for (size_t j = 0; j < n; ++j)
        {
            ASSERT_NEAR(y[2 * j], yl[j], 1e-6) << out << " " << j;
            ASSERT_NEAR(y[2 * j + 1], yr[j], 1e-6) << out << " " << j;
        }
    }
}

TEST(ResampleEngine, ShortFirstBlockKeepsWithholding)
{
    // Blocks shorter than the look-back yield nothing until together they cover it; the outputs
    // then are those of one long first block.
    TestConverter a, b(kResampleFloat32, 16, 2048);
    const std::vector<float> x(100, 0.5f);
    EXPECT_EQ(a.convert(x, 44100, 5512, {100}).size(), 0u);
    EXPECT_EQ(a->GetNumOfOutputSamples(1024, 44100, 5512), b->GetNumOfOutputSamples(1124, 44100, 5512));
}

TEST(ResampleEngine, CountQueryMatchesProcessOverRandomCalls)
{
    const float rates[] = {5512, 8000, 11025, 22050, 44100, 48000, 96000};
    for (int type : {kResampleFloat32, kResampleInt16})
    {
        TestConverter conv(type, 16, 2048, 2);
        std::mt19937 gen(42 + type);
        std::uniform_int_distribution<int> rate(0, 6), block(0, 2048);
        std::vector<float> in(2 * 2048, 0.25f), out(2 * 40000);
        std::vector<int16_t> in16(2 * 2048, 8000), out16(2 * 40000);
        const void* pIn = type == kResampleFloat32 ? static_cast<const void*>(in.data()) : in16.data();
        void* pOut = type == kResampleFloat32 ? static_cast<void*>(out.data()) : out16.data();
        float fIn = 44100, fOut = 5512;
        for (int call = 0; call < 400; ++call)
        {
            // Mostly one rate pair, now and then another one.
            if (call % 37 == 0)
            {
                fIn = rates[rate(gen)];
                fOut = rates[rate(gen)];
            }
            const int n = block(gen);
            const int expected = conv->GetNumOfOutputSamples(n, fIn, fOut);
            ASSERT_NE(expected, kTrvErrInvalidArgument);
            ASSERT_EQ(Resample(conv.get(), pIn, pOut, fIn, fOut, 2, static_cast<unsigned>(n)), expected)
                << "call " << call << " " << fIn << " -> " << fOut;
        }
    }
}

// Direct evaluation of the interpolation formula on the whole signal (zeros before it): output j
// lies at input frame offset + j x dt; the kernel is the table's sinc x Kaiser in double, without
// the table's linear interpolation.
double kaiserSinc(double x, int half, double cutoff)
{
    const int tableLength = 256 * half;
    const double ax = std::fabs(x);
    if (ax * 256.0 > tableLength - 1)
        return 0.0;
    auto i0 = [](double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (v / 2.0 / k) * (v / 2.0 / k);
            sum += term;
        }
        return sum;
    };
    const double q = ax * 256.0 / (tableLength - 1);
    const double w = i0(9.0 * std::sqrt(1.0 - q * q)) / i0(9.0);
    const double s = ax == 0.0 ? cutoff : std::sin(signal_util::kPi * cutoff * ax) / (signal_util::kPi * ax);
    return s * w;
}

// Linear interpolation between table entries 1/256 zero crossing apart errs by at most
// (1/256)^2 / 8 x max|h''| (about 5e-6) per tap; with up to 40 taps of a signal within +-0.5
// the worst case stays below 1e-4. A misplaced or stale input frame costs far more.
constexpr double kTableTolerance = 1e-4;

std::vector<double> directConversion(const std::vector<float>& x, float fIn, float fOut, size_t count, int half,
                                     double offset = 0.0)
{
    const float r = fOut / fIn;
    const double dt = static_cast<double>(1.f / r);
    // The kernel is stretched by the table step, which is r rounded to 1/32768.
    const double stretch = r < 1.f ? std::floor(256.f * r * 128.f + 0.5f) / 32768.0 : 1.0;
    const double gain = 0.99 * (r < 1.f ? r : 1.0);
    const double cutoff = half * 0.025 * 0.03125 + 0.9;
    const double reach = half / stretch + 1;
    std::vector<double> y(count);
    for (size_t j = 0; j < count; ++j)
    {
        // The converter reads positions with 15 fractional bits.
        const double u = std::floor((offset + static_cast<double>(j) * dt) * 32768.0) / 32768.0;
        double sum = 0.0;
        for (long i = std::max(0L, static_cast<long>(u - reach)); i <= static_cast<long>(u + reach) && i < static_cast<long>(x.size()); ++i)
            sum += x[static_cast<size_t>(i)] * kaiserSinc((u - static_cast<double>(i)) * stretch, half, cutoff);
        y[j] = gain * sum;
    }
    return y;
}

struct RatePair
{
    float in, out;
};

class RatePairTest : public ::testing::TestWithParam<RatePair>
{
};

TEST_P(RatePairTest, MatchesDirectEvaluation)
{
    const RatePair p = GetParam();
    TestConverter conv;
    const auto x = signal_util::noise(12000, 17, 0.5);
    const auto y = conv.convert(x, p.in, p.out, randomBlocks(12000, 1024, 3));
    ASSERT_GT(y.size(), 100u);
    const auto ref = directConversion(x, p.in, p.out, y.size(), 16);
    for (size_t j = 0; j < y.size(); ++j)
        ASSERT_NEAR(y[j], ref[j], kTableTolerance) << j;
}

TEST_P(RatePairTest, OutputIndependentOfBlockPartition)
{
    const RatePair p = GetParam();
    const int kTotal = 20000;
    const auto x = signal_util::noise(kTotal, 23, 0.9);
    const auto x16 = toInt16(x);
    for (uint32_t seed : {1u, 2u, 3u})
    {
        // Short blocks, first blocks below the look-back and single frames included.
        const auto blocks = randomBlocks(kTotal, seed == 3 ? 40 : 1024, seed);
        TestConverter a, b, a16(kResampleInt16), b16(kResampleInt16);
        EXPECT_TRUE(sameStream(a.convert(x, p.in, p.out, equalBlocks(kTotal, 1024)), b.convert(x, p.in, p.out, blocks),
                               p.in, p.out))
            << seed;
        EXPECT_TRUE(sameStream(a16.convert(x16, p.in, p.out, equalBlocks(kTotal, 1024)),
                               b16.convert(x16, p.in, p.out, blocks), p.in, p.out))
            << seed;
    }
}

TEST_P(RatePairTest, FixedOutputDeliversAskedCountsOfTheSameStream)
{
    const RatePair p = GetParam();
    const int kTotal = 30000;
    const auto x = signal_util::noise(kTotal, 29, 0.5);
    TestConverter fixedIn, fixedOut(kResampleFloat32, 16, 4096);
    const auto reference = fixedIn.convert(x, p.in, p.out, equalBlocks(kTotal, 1024));

    std::mt19937 gen(5);
    // Requests whose input fits the maximum block.
    const int kMaxWanted = std::min(1500, static_cast<int>(3000 * p.out / p.in));
    std::uniform_int_distribution<int> wanted(1, kMaxWanted);
    std::vector<float> y, out(1500);
    size_t pos = 0;
    for (;;)
    {
        const int n = wanted(gen);
        const int need = GetNumFramesNeededFixedOutput(fixedOut.get(), n, p.in, p.out);
        ASSERT_GE(need, 0);
        ASSERT_LE(need, 4096);
        if (pos + static_cast<size_t>(need) > x.size())
            break;
        ASSERT_EQ(ResampleFixedOutput(fixedOut.get(), x.data() + pos, out.data(), 1, static_cast<unsigned>(need), n, p.in,
                                      p.out),
                  n);
        pos += static_cast<size_t>(need);
        y.insert(y.end(), out.begin(), out.begin() + n);
    }
    ASSERT_GT(y.size(), 1000u);
    ASSERT_LE(y.size(), reference.size());
    EXPECT_EQ(0, std::memcmp(y.data(), reference.data(), y.size() * sizeof(float)));
}

INSTANTIATE_TEST_SUITE_P(Rates, RatePairTest,
                         ::testing::Values(RatePair{44100, 5512}, RatePair{48000, 44100}, RatePair{44100, 48000},
                                           RatePair{16000, 44100}, RatePair{44100, 14700}, RatePair{32000, 5512},
                                           RatePair{37800, 5512}, RatePair{44056, 5512}, RatePair{64000, 5512}),
                         [](const ::testing::TestParamInfo<RatePair>& info) {
                             return std::to_string(static_cast<int>(info.param.in)) + "to" +
                                    std::to_string(static_cast<int>(info.param.out));
                         });

// At some ratios the look-ahead behind an output's last tap is only a frame or two (16000, 32000,
// 37800, 44056 and 64000 Hz to 5512 Hz with 16 zero crossings, 96000 and 192000 Hz to 44100 Hz
// with 3); a tap reading a frame not yet delivered shows as samples that change with the blocks.
struct PartitionCase
{
    float in, out;
    int half;
};

class PartitionTest : public ::testing::TestWithParam<PartitionCase>
{
};

TEST_P(PartitionTest, SameSamplesWhateverTheBlocks)
{
    // Float samples only: the int16 path adds a double step, whose rounding depends on where the
    // calls subtract whole frames, so over long runs its read phase can differ in the last bit.
    const PartitionCase c = GetParam();
    const int kMaxBlock = 16384;
    // A hundred thousand frames, or enough for 2500 outputs.
    const int kTotal = std::max(100000, static_cast<int>(2500.f * c.in / c.out));
    const auto x = signal_util::noise(static_cast<size_t>(kTotal), 47, 0.9);
    TestConverter ref(kResampleFloat32, c.half, kMaxBlock);
    const auto y = ref.convert(x, c.in, c.out, equalBlocks(kTotal, 1024));
    ASSERT_GT(y.size(), 2400u);
    // The count after the same input depends on where the calls ended (a call's outputs run over
    // the frames it advances from its first read position; the whole frames it runs past are
    // made up later): up to one output more than sameStream allows.
    const size_t slack = static_cast<size_t>(std::ceil(c.out / c.in)) + 1;
    for (int maxBlock : {kMaxBlock, 4096, 1024, 257, 40, 3})
        for (uint32_t seed : {1u, 2u, 3u})
        {
            TestConverter a(kResampleFloat32, c.half, kMaxBlock);
            const auto z = a.convert(x, c.in, c.out, randomBlocks(kTotal, maxBlock, seed));
            const size_t n = std::min(y.size(), z.size());
            EXPECT_LE(std::max(y.size(), z.size()) - n, slack) << maxBlock << " " << seed;
            EXPECT_EQ(0, std::memcmp(y.data(), z.data(), n * sizeof(float))) << maxBlock << " " << seed;
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, PartitionTest,
                         ::testing::Values(PartitionCase{16000, 5512, 16}, PartitionCase{32000, 5512, 16},
                                           PartitionCase{37800, 5512, 16},
                                           PartitionCase{44056, 5512, 16}, PartitionCase{64000, 5512, 16},
                                           PartitionCase{44100, 5512, 16}, PartitionCase{48000, 5512, 16},
                                           PartitionCase{22050, 5512, 16}, PartitionCase{96000, 5512, 16},
                                           PartitionCase{2000000, 5512, 16}, PartitionCase{16000, 44100, 16},
                                           PartitionCase{96000, 44100, 3}, PartitionCase{192000, 44100, 3},
                                           PartitionCase{48000, 44100, 3}),
                         [](const ::testing::TestParamInfo<PartitionCase>& info) {
                             return std::to_string(static_cast<int>(info.param.in)) + "to" +
                                    std::to_string(static_cast<int>(info.param.out)) + "h" +
                                    std::to_string(info.param.half);
                         });

TEST(ResampleEngine, RatioDropMidStreamReadsOnlyStoredInput)
{
    // The look-back widens at the switch; the frames it adds are withheld, so the wider filter
    // never reaches past the stored input, whatever the blocks.
    const int kFirst = 6000, kTotal = 16000;
    const float kIn = 44100, kOut1 = 48000, kOut2 = 8000;
    const auto x = signal_util::noise(kTotal, 31, 0.5);
    const std::vector<float> head(x.begin(), x.begin() + kFirst), tail(x.begin() + kFirst, x.end());
    // A long first block after the switch, and one too short to withhold the frames added.
    for (int block : {1000, 11})
    {
        TestConverter conv;
        auto y = conv.convert(head, kIn, kOut1, equalBlocks(kFirst, 1000));
        const size_t switchIndex = y.size();
        std::vector<int> blocks = randomBlocks(kTotal - kFirst - block, 1000, 9);
        blocks.insert(blocks.begin(), block);
        const auto rest = conv.convert(tail, kIn, kOut2, blocks);
        y.insert(y.end(), rest.begin(), rest.end());
        EXPECT_EQ(conv->GetLookBackFrames(), 94);

        // Outputs after the switch continue one old step behind the last one, with the new step.
        const auto before = directConversion(x, kIn, kOut1, switchIndex, 16);
        const double step = static_cast<double>(1.f / (kOut2 / kIn));
        const double start = static_cast<double>(switchIndex) * static_cast<double>(1.f / (kOut1 / kIn));
        const auto after = directConversion(x, kIn, kOut2, y.size() - switchIndex, 16, start);
        // The first outputs after the switch reach back into history that the narrower window had
        // already dropped (it reads as zeros): skip those whose left wing passes the old look-back.
        const size_t blind = static_cast<size_t>(std::ceil((16.0 * step - 34.0) / step)) + 1;
        for (size_t j = 0; j < y.size(); ++j)
        {
            if (j < switchIndex)
            {
                ASSERT_NEAR(y[j], before[j], kTableTolerance) << block << " " << j;
            }
            else if (j >= switchIndex + blind)
            {
                ASSERT_NEAR(y[j], after[j - switchIndex], kTableTolerance) << block << " " << j;
            }
        }
    }
}

struct PreFillCase
{
    float in, out, offset;
    int skipped; // outputs of the plain stream that lie in the pre-fill
};

class PreFillTest : public ::testing::TestWithParam<PreFillCase>
{
};

TEST_P(PreFillTest, PreFilledHistoryContinuesTheStream)
{
    // Converter A gets the first P frames as pre-fill and the rest as stream; converter B gets all
    // of it as stream. A's first output lies P + offset frames into B's stream.
    const PreFillCase c = GetParam();
    TestConverter a, b;
    ASSERT_EQ(a->Reset(c.offset, c.in, c.out), kTrvNoError);
    const int P = a->GetNumOfFillPreBufferSamples(c.in, c.out);
    const auto x = signal_util::noise(8000, 37, 0.5);
    EXPECT_EQ(a->FillPreBuffer(x.data(), 1, static_cast<unsigned>(P)), P);
    const auto ya = a.convert(std::vector<float>(x.begin() + P, x.end()), c.in, c.out, equalBlocks(8000 - P, 1000));
    const auto yb = b.convert(x, c.in, c.out, equalBlocks(8000, 1000));
    ASSERT_GT(ya.size(), 100u);
    ASSERT_GE(yb.size(), ya.size() + c.skipped - 1);
    for (size_t j = 0; j + 1 < ya.size(); ++j)
        ASSERT_EQ(ya[j], yb[j + static_cast<size_t>(c.skipped)]) << j;
}

// Cases where P + offset is a whole number of output steps.
INSTANTIATE_TEST_SUITE_P(Offsets, PreFillTest,
                         ::testing::Values(PreFillCase{44100, 44100, 0.f, 34},  // P = 34
                                           PreFillCase{44100, 22050, 1.f, 18}), // P = 35, 36 = 2 x 18
                         [](const ::testing::TestParamInfo<PreFillCase>& info) {
                             return std::to_string(static_cast<int>(info.param.in)) + "to" +
                                    std::to_string(static_cast<int>(info.param.out));
                         });

TEST(ResampleEngine, OffsetShiftsTheFirstOutput)
{
    TestConverter conv;
    ASSERT_EQ(conv->Reset(0.25f, 48000, 44100), kTrvNoError);
    const auto x = signal_util::noise(6000, 43, 0.5);
    const auto y = conv.convert(x, 48000, 44100, equalBlocks(6000, 1000));
    const auto ref = directConversion(x, 48000, 44100, y.size(), 16, 0.25);
    for (size_t j = 0; j < y.size(); ++j)
        ASSERT_NEAR(y[j], ref[j], kTableTolerance) << j;
}

TEST(ResampleEngine, PreFillAndOffsetRefusals)
{
    TestConverter conv;
    std::vector<float> x(200, 0.f), out(400);
    EXPECT_EQ(conv->Reset(1.5f, 44100, 48000), kTrvErrInvalidArgument);
    EXPECT_EQ(conv->Reset(-0.5f, 44100, 48000), kTrvErrInvalidArgument);
    EXPECT_EQ(conv->Reset(0.f, 44100, 40), kTrvErrInvalidArgument);
    EXPECT_EQ(conv->GetNumOfFillPreBufferSamples(44100, 5512), 137);
    EXPECT_EQ(conv->GetNumOfFillPreBufferSamples(48000, 44100), 34);
    EXPECT_EQ(conv->FillPreBuffer(x.data(), 1, 35), kTrvErrInvalidArgument); // P is 34
    EXPECT_EQ(conv->FillPreBuffer(x.data(), 2, 34), kTrvErrInvalidArgument); // created with one channel
    EXPECT_EQ(conv->FillPreBuffer(x.data(), 1, 34), 34);
    ASSERT_GE(Resample(conv.get(), x.data(), out.data(), 44100, 48000, 1, 200), 0);
    EXPECT_EQ(conv->FillPreBuffer(x.data(), 1, 34), kTrvErrInvalidArgument); // conversion has started
}

TEST(ResampleEngine, ResetRestoresTheCreatedState)
{
    TestConverter a, b;
    const auto x = signal_util::noise(5000, 41, 0.5);
    a.convert(x, 44100, 5512, equalBlocks(5000, 1000));
    a.convert(x, 44100, 48000, equalBlocks(5000, 700));
    std::vector<float> out(2000);
    ResampleFixedOutput(a.get(), x.data(), out.data(), 1, 1000, 100, 44100, 48000);
    EXPECT_GT(a->GetFifoFrames(), 0);
    EXPECT_EQ(ResampleReset(a.get()), kTrvNoError);
    EXPECT_EQ(a->GetFifoFrames(), 0);
    EXPECT_EQ(a->GetLookBackFrames(), 34);
    EXPECT_TRUE(bitIdentical(a.convert(x, 48000, 44100, equalBlocks(5000, 1000)),
                             b.convert(x, 48000, 44100, equalBlocks(5000, 1000))));
}

TEST(ResampleEngine, FixedOutputQueue)
{
    TestConverter conv(kResampleFloat32, 16, 4096);
    EXPECT_EQ(conv->GetFifoCapacity(), 512);
    std::vector<float> x(4096, 0.25f), out(4096);
    // Too little input: fewer frames than asked, and the queue is used up.
    const int available = conv->GetNumOfOutputSamples(100, 44100, 48000);
    ASSERT_LT(available, 200);
    EXPECT_EQ(ResampleFixedOutput(conv.get(), x.data(), out.data(), 1, 100, 200, 44100, 48000), available);
    EXPECT_EQ(conv->GetFifoFrames(), 0);
    // A large request grows the queue to the request plus its margin before converting.
    const int need = GetNumFramesNeededFixedOutput(conv.get(), 2000, 44100, 48000);
    EXPECT_EQ(ResampleFixedOutput(conv.get(), x.data(), out.data(), 1, static_cast<unsigned>(need), 2000, 44100, 48000), 2000);
    EXPECT_EQ(conv->GetFifoCapacity(), 2000 + 256);
    // Far more input than the query asked for: the queue grows to what the call writes.
    const int big = ResampleFixedOutput(conv.get(), x.data(), out.data(), 1, 1024, 10, 11025, 44100);
    EXPECT_EQ(big, 10);
    EXPECT_GE(conv->GetFifoCapacity(), conv->GetFifoFrames() + 10);
    EXPECT_GT(conv->GetFifoFrames(), 4000);
    EXPECT_EQ(ResampleFixedOutput(conv.get(), x.data(), out.data(), 1, 0, -1, 44100, 48000), kTrvErrInvalidArgument);
}

TEST(ResampleEngine, Int16OutputSaturates)
{
    // A full-scale square wave rings above full scale after band-limiting: those outputs clip
    // at the limits instead of wrapping to the other sign.
    TestConverter conv16(kResampleInt16), conv(kResampleFloat32);
    ASSERT_EQ(ResampleSetScalingFactor(conv16.get(), 1.f), kTrvNoError);
    ASSERT_EQ(ResampleSetScalingFactor(conv.get(), 1.f), kTrvNoError);
    std::vector<int16_t> x16(4410);
    std::vector<float> x(4410);
    for (size_t i = 0; i < x.size(); ++i)
    {
        x16[i] = (i / 50) % 2 ? INT16_MIN + 1 : INT16_MAX;
        x[i] = x16[i] / 32768.f;
    }
    const auto y16 = conv16.convert(x16, 44100, 48000, equalBlocks(4410, 1024));
    const auto y = conv.convert(x, 44100, 48000, equalBlocks(4410, 1024));
    ASSERT_EQ(y.size(), y16.size());
    int clipped = 0;
    for (size_t j = 0; j < y.size(); ++j)
    {
        const float expected = std::min(32767.f, std::max(-32768.f, y[j] * 32768.f));
        ASSERT_NEAR(y16[j], expected, 24.f) << j;
        clipped += std::fabs(y[j]) > 1.001f;
    }
    EXPECT_GT(clipped, 50);
}
} // namespace
