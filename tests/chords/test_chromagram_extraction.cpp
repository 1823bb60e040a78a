/*
 * Tests the chromagram front-end by feeding mono or stereo recordings through process in blocks,
 * closing with finishProcess, and then reading the per-frame band values, the standardised network
 * input, the silent frames and the tuning. Results are checked against references built here, or
 * against runs that differ only in block partition, announced length, sample scale or damaged
 * samples. The references are a converter run on its own and a double-precision windowed DFT
 * through the object's own filter bank. Input must come before finishProcess, which adds one flush
 * frame and after which process is refused. Two allocator hooks share global counters so that
 * construction fails after a chosen number of allocations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "CResampleBase.h"
#include "ChromagramExtraction.h"
#include "trvAllocator.h"
#include "trvResample.h"

namespace
{
constexpr float kRate = 44100.f;
// Band count, hop and frame length come from the class itself, so the references below follow what
// it defines; the tests read the hop as 551 converted samples and the frame as 1024, centred, so
// 512 of them precede the frame's time.
constexpr int kBands = ChromagramExtraction::kNumOfBands;
constexpr int kHop = ChromagramExtraction::kDefaultHop;
constexpr int kFrame = ChromagramExtraction::kFrameLength;

// A stereo test recording: tones and noise, different on each side, so that any misplaced
// sample or channel shows in the spectra.
struct Stereo
{
    // Both channels are filled to the same length; size() reports the left one.
    std::vector<float> left, right;
    int size() const { return static_cast<int>(left.size()); }
};

// The generator has a fixed seed, so every call with the same n returns identical samples, which
// lets separate objects be compared bit for bit.
Stereo makeStereo(int n)
{
    Stereo s;
    s.left.resize(static_cast<size_t>(n));
    s.right.resize(static_cast<size_t>(n));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / static_cast<double>(kRate);
        // Left: 440 Hz at 0.5 plus 1234 Hz at 0.2. The noise draws alternate between the channels
        // from the one generator, so the two sides get different noise.
        s.left[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * t) + 0.2 * std::sin(2 * M_PI * 1234.0 * t)) + noise(rng);
        // The phase 196·t·(1 + 0.2t) makes the right channel sweep upward: its instantaneous
        // frequency is 196·(1 + 0.4t) Hz, about 274 Hz after one second.
        s.right[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 196.0 * t * (1.0 + 0.2 * t))) + noise(rng);
    }
    return s;
}

// Feeds [from, from + n) of a stereo recording.
bool feed(ChromagramExtraction& front, const Stereo& s, int from, int n)
{
    // The pointers start at sample from; the caller keeps from + n within the recording.
    const float* channels[2] = {s.left.data() + from, s.right.data() + from};
    return front.process(channels, n);
}

// Cycles through blockSizes by index modulo its length and clips the last block to what remains;
// an entry of 0 sends an empty block. An ASSERT failure here returns from this helper only, so the
// calling test goes on with a partly fed object.
void feedInBlocks(ChromagramExtraction& front, const Stereo& s, const std::vector<int>& blockSizes)
{
    int from = 0;
    for (size_t b = 0; from < s.size(); ++b)
    {
        // For sizes {1, 17} on 20 samples the blocks are 1, 17, 1 and 1.
        const int n = std::min(blockSizes[b % blockSizes.size()], s.size() - from);
        ASSERT_TRUE(feed(front, s, from, n));
        from += n;
    }
}

// The converter's output for the front-end's mono mixture, with the per-block counts. With
// bToInputEnd, zeros then push out what the converter holds back, and the result ends with the
// last output j that lies within the input (j x step < input length).
std::vector<float> referenceConversion(const Stereo& s, int blockSize, std::vector<int>& counts, bool bToInputEnd = false)
{
    // Each call creates its own converter, so every reference starts from an unused converter
    // state and repeated calls agree.
    CResampleBase* converter = nullptr;
    EXPECT_EQ(ResampleCreateInstance(&converter, 16, 16384, 1, kResampleFloat32, true), 0);
    std::vector<float> converted, mono(static_cast<size_t>(blockSize)), out(static_cast<size_t>(blockSize));
    for (int from = 0; from < s.size(); from += blockSize)
    {
        const int n = std::min(blockSize, s.size() - from);
        for (int i = 0; i < n; ++i)
            mono[static_cast<size_t>(i)] = (0.f + s.left[static_cast<size_t>(from + i)] + s.right[static_cast<size_t>(from + i)]) * 0.5f;
        // Resample returns how many outputs it produced for these n inputs. The converter holds
        // some input back, so the count can fall short of n × 5512 / 44100: the first 1024-sample
        // block gives 111 rather than 128.
        const int k = Resample(converter, mono.data(), out.data(), kRate, 5512.f, 1, static_cast<unsigned>(n));
        counts.push_back(k);
        converted.insert(converted.end(), out.begin(), out.begin() + k);
    }
    if (bToInputEnd)
    {
        // Input samples per output, 44100 / 5512 ≈ 8.0007, formed in float and then widened.
        const double step = static_cast<double>(1.f / (5512.f / kRate));
        size_t within = 0;
        // Counts the outputs j with j × step below the input length. For 40960 inputs, 40960 /
        // 8.0007 ≈ 5119.5, so j = 0 .. 5119 qualify and within ends at 5120.
        while (static_cast<double>(within) * step < s.size())
            ++within;
        const std::vector<float> zeros(1024, 0.f);
        std::vector<float> tail(1024);
        // Feeds 1024 zeros per call until at least within outputs exist. After the 40 blocks of
        // the centring test there are 111 + 39 × 128 = 5103, and one call passes 5120.
        while (converted.size() < within)
        {
            const int k = Resample(converter, zeros.data(), tail.data(), kRate, 5512.f, 1, 1024);
            converted.insert(converted.end(), tail.begin(), tail.begin() + k);
        }
        // Trims outputs that lie past the input end.
        converted.resize(within);
    }
    ResampleDestroyInstance(&converter);
    return converted;
}

// Band values of frame i in double precision: converted samples i x hop - 512 .. i x hop + 511
// (zeros outside), Hann window, DFT magnitudes, the bank's weights.
std::vector<double> referenceBands(const std::vector<float>& x, int frame, const ChromagramExtraction::FilterBank& bank)
{
    // Builds the expected bands of one frame without the object's own transform, sharing only its
    // filter weights.
    std::vector<double> windowed(kFrame);
    for (int j = 0; j < kFrame; ++j)
    {
        // The frame is centred on frame × hop, so frame 0 reads positions -512 .. 511 and takes
        // the negative half as zeros.
        const long pos = static_cast<long>(frame) * kHop - kFrame / 2 + j;
        const double v = pos >= 0 && pos < static_cast<long>(x.size()) ? x[static_cast<size_t>(pos)] : 0.0;
        // Hann window over kFrame + 1 intervals using j + 1, so neither end weight is zero; j = 0
        // gives (1 - cos(2π/1025)) / 2.
        windowed[static_cast<size_t>(j)] = v * (1.0 - std::cos(2 * M_PI * (j + 1) / (kFrame + 1))) * 0.5;
    }
    std::vector<double> magnitude(kFrame / 2, 0.0);
    // Bin 0 stays zero; bins 1 .. kFrame/2 - 1 get a direct DFT in double precision.
    for (int k = 1; k < kFrame / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < kFrame; ++j)
        {
            // Reducing j × k modulo kFrame keeps the angle within one turn, so cos and sin get
            // small, precise arguments. The value is unchanged because both functions are
            // periodic.
            const double phase = 2 * M_PI * ((static_cast<long>(j) * k) % kFrame) / kFrame;
            re += windowed[static_cast<size_t>(j)] * std::cos(phase);
            im -= windowed[static_cast<size_t>(j)] * std::sin(phase);
        }
        magnitude[static_cast<size_t>(k)] = std::sqrt(re * re + im * im);
    }
    std::vector<double> bands(kBands, 0.0);
    for (int f = 0; f < kBands; ++f)
    {
        // Each band's weights cover consecutive bins from getStartBin(f); the band value is their
        // dot product with the magnitudes.
        const Vector<float>& w = *bank.getFilter(f);
        for (int j = 0; j < w.size(); ++j)
            bands[static_cast<size_t>(f)] += w[j] * magnitude[static_cast<size_t>(bank.getStartBin(f) + j)];
    }
    return bands;
}

// Predicts how many full frames exist after iConverted converted samples. The 512 leading zeros
// count towards the first frame, and each further frame needs one more hop. After block 0, 111
// samples give 623 < 1024, so no frame; after all 40 blocks, 5103 give (5615 - 1024) / 551 + 1 =
// 9.
int framesFor(int iConverted)
{
    const int available = kFrame / 2 + iConverted;
    return available < kFrame ? 0 : (available - kFrame) / kHop + 1;
}

// Concatenates every observation's kBands values, frame after frame, so two objects compare with
// one exact vector equality.
std::vector<float> rows(const ChromagramExtraction& front)
{
    std::vector<float> all;
    for (int t = 0; t < front.getNumObservations(); ++t)
        all.insert(all.end(), front.getFrameInput(t), front.getFrameInput(t) + kBands);
    return all;
}

// Notes of the middle register (C4 to G5) with four partials halving in level, all tuned to
// concert A = fA. Below C4 the spectrum's bins are wider than a band, which biases the estimate
// by up to about 1.5 Hz depending on the tuning; these notes stay within 1 Hz.
std::vector<float> harmonicTones(float fA, float fRate, double seconds)
{
    // n samples at fRate; 3 s at 22050 Hz gives 66150.
    const int n = static_cast<int>(seconds * fRate);
    std::vector<float> x(static_cast<size_t>(n), 0.f);
    const int notes[] = {-9, -5, -2, 0, 3, 7, 10}; // semitones from A4: C4 E4 G4 A4 C5 E5 G5
    for (int note : notes)
    {
        // Equal temperament about fA: with fA = 440, note -9 gives 440 × 2^(-9/12) ≈ 261.63 Hz.
        const double f0 = fA * std::pow(2.0, note / 12.0);
        double level = 0.05;
        // Partials 1 to 4 at levels 0.05, 0.025, 0.0125 and 0.00625, all summed into one buffer.
        for (int partial = 1; partial <= 4; ++partial, level *= 0.5)
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t>(i)] += static_cast<float>(level * std::sin(2 * M_PI * f0 * partial * i / fRate));
    }
    return x;
}
// Allocations failingMalloc still grants before it returns null.
int g_iAllocationsLeft = 0;
// Blocks granted through failingMalloc and not yet passed to countingFree; zero after a run means
// every granted block was released.
int g_iLiveBlocks = 0;

void* failingMalloc(int iSizeInBytes, trvAlloc::MemoryAlignment_t alignment)
{
    // Post-decrement: a budget of 0 fails the first request, and a budget of 3 grants three and
    // fails the fourth.
    if (g_iAllocationsLeft-- <= 0)
        return nullptr;
    void* p = trvAllocator::defaultMalloc(iSizeInBytes, alignment);
    // Only granted blocks are counted, and countingFree ignores null, so the count stays balanced.
    if (p)
        ++g_iLiveBlocks;
    return p;
}

void countingFree(void* p)
{
    if (p)
        --g_iLiveBlocks;
    trvAllocator::defaultFree(p);
}
} // namespace

// One set of constructor arguments together with the exact exception message it must produce, the
// name of the refused argument.
struct BadArguments
{
    float fSampleRate;
    int iFileSizeInFrames;
    int iNumOfChannels;
    const char* name;
};

class ChromagramExtractionRefuses : public ::testing::TestWithParam<BadArguments>
{
};

// The constructor must throw std::invalid_argument whose what() equals the expected name.
// Returning normally fails the test, and any other exception type escapes and fails it too.
TEST_P(ChromagramExtractionRefuses, NamesTheArgument)
{
    const BadArguments& a = GetParam();
    try
    {
        ChromagramExtraction front(a.fSampleRate, a.iFileSizeInFrames, a.iNumOfChannels);
        FAIL() << "accepted";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_EQ(std::string(e.what()), a.name);
    }
}

// Each case breaks one argument and keeps the others valid (44100 Hz, 1000 frames, 2 channels), so
// the message can name only that one.
INSTANTIATE_TEST_SUITE_P(
    Constructor, ChromagramExtractionRefuses,
    ::testing::Values(BadArguments{0.f, 1000, 2, "fSampleRate"}, BadArguments{-44100.f, 1000, 2, "fSampleRate"},
                      BadArguments{NAN, 1000, 2, "fSampleRate"}, BadArguments{INFINITY, 1000, 2, "fSampleRate"},
                      BadArguments{1e-3f, 1000, 2, "fSampleRate"},  // converter output would not fit an int
                      BadArguments{1e8f, 1000, 2, "fSampleRate"},   // beyond the converter's down-sampling reach
                      BadArguments{44100.f, 0, 2, "iFileSizeInFrames"}, BadArguments{44100.f, 1000, 0, "iNumOfChannels"}));

// Raises the allocation budget from 0 until construction succeeds. Each failed attempt must throw
// std::bad_alloc and leave no granted block unfreed. The successful attempt destroys its object at
// the end of the try block, so its count must also return to zero.
TEST(ChromagramExtraction, RunningOutOfMemoryWhileBuildingLeavesNothing)
{
    for (int budget = 0;; ++budget)
    {
        g_iAllocationsLeft = budget;
        g_iLiveBlocks = 0;
        trvAllocatorIf::setCustomAllocator(failingMalloc);
        trvAllocatorIf::setCustomDeallocator(countingFree);
        bool bThrew = false;
        try
        {
            ChromagramExtraction front(kRate, 44100, 2);
        }
        catch (const std::bad_alloc&)
        {
            bThrew = true;
        }
        // The count is read and the default allocator restored before asserting. A failed ASSERT
        // leaves the test at once and would otherwise keep the hooks installed.
        const int live = g_iLiveBlocks;
        trvAllocatorIf::setCustomAllocator(trvAllocator::defaultMalloc);
        trvAllocatorIf::setCustomDeallocator(trvAllocator::defaultFree);
        ASSERT_EQ(live, 0) << "budget " << budget;
        if (!bThrew)
        {
            // Success must take more than ten allocations, so the loop has covered at least that
            // many failure points.
            EXPECT_GT(budget, 10);
            break;
        }
    }
}

TEST(ChromagramExtraction, Constants)
{
    ChromagramExtraction front(kRate, 1000, 2);
    // Expected: 180 bands and 5512 / 551 ≈ 10.0036 frames per second. Before finishProcess the
    // tuning reads 0 and there is no network input. The first band sits at C2, 65.40639 Hz.
    EXPECT_EQ(front.getNumBins(), 180);
    EXPECT_NEAR(front.getFps(), 10.003629f, 1e-5f);
    EXPECT_EQ(front.getInterpolationFactor(), 2);
    EXPECT_EQ(front.getTuningFrequency(), 0.f);
    EXPECT_EQ(front.getNetworkInput(), nullptr);
    EXPECT_NEAR(front.getFilterBank().getFirstBinFreq(), 65.40639f, 1e-4f);

    // Hop lengths in seconds convert at 5512 Hz. 0.2 s is 1102 samples, more than a 1024-sample
    // frame, so it is refused; 0.05 s is 275.6, which becomes 276.
    EXPECT_FALSE(front.setHopsizeInS(0.f));
    EXPECT_FALSE(front.setHopsizeInS(0.2f)); // 1102 samples: more than a frame
    EXPECT_FALSE(front.setHopsizeInS(NAN));
    // The refused calls left the default of 551 in place.
    EXPECT_EQ(front.getHopSize(), 551);
    EXPECT_TRUE(front.setHopsizeInS(0.05f));
    EXPECT_EQ(front.getHopSize(), 276);
}

TEST(ChromagramExtraction, RefusedBlocksChangeNothing)
{
    const Stereo s = makeStereo(16385);
    ChromagramExtraction front(kRate, s.size(), 2);
    const float* channels[2] = {s.left.data(), s.right.data()};
    const float* withNull[2] = {s.left.data(), nullptr};
    // 16384 is accepted below and 16385 is refused here. A negative count, a null channel array
    // and a null channel pointer are refused too, while a 0-sample block is accepted.
    EXPECT_FALSE(front.process(channels, 16385));
    EXPECT_FALSE(front.process(channels, -1));
    EXPECT_FALSE(front.process(nullptr, 100));
    EXPECT_FALSE(front.process(withNull, 100));
    EXPECT_TRUE(front.process(channels, 0));

    // The refused calls left no trace: the result equals that of a fresh object.
    ChromagramExtraction fresh(kRate, s.size(), 2);
    // Equal rows show that no refused call consumed input or changed state.
    ASSERT_TRUE(front.process(channels, 16384));
    ASSERT_TRUE(fresh.process(channels, 16384));
    EXPECT_GT(front.getNumObservations(), 0);
    EXPECT_EQ(rows(front), rows(fresh));

    front.finishProcess();
    // After finishProcess further input is refused.
    EXPECT_FALSE(front.process(channels, 100));
}

TEST(ChromagramExtraction, FramesAreCentredOnTheConvertedSignal)
{
    const Stereo s = makeStereo(40 * 1024);
    std::vector<int> counts;
    // The reference is taken up to the input end so that the flush frame can be checked as well.
    const std::vector<float> converted = referenceConversion(s, 1024, counts, true);
    ASSERT_EQ(converted.size(), 5120u); // 40960 / 8.0007 input frames per output, rounded up
    // The converter holds input back at first, so block 0 yields 111 outputs; each later block
    // yields 128, since 1024 / 8.0007 ≈ 127.99.
    ASSERT_EQ(counts[0], 111);
    for (size_t b = 1; b < counts.size(); ++b)
        ASSERT_EQ(counts[b], 128) << "block " << b;

    ChromagramExtraction front(kRate, s.size(), 2);
    int iConverted = 0;
    for (int b = 0; b < 40; ++b)
    {
        ASSERT_TRUE(feed(front, s, b * 1024, 1024));
        iConverted += counts[static_cast<size_t>(b)];
        // Frames must appear as soon as they fill: the count after each block matches framesFor.
        ASSERT_EQ(front.getNumObservations(), framesFor(iConverted)) << "block " << b;
    }
    EXPECT_EQ(front.getNumObservations(), 9);
    // The timestamp is frames × hop / 5512 Hz, here 9 × 551 / 5512 ≈ 0.8997 s.
    EXPECT_NEAR(front.getCurrentTimeStamp(), 9 * 551 / 5512.f, 1e-6f);

    // Frame 0: 512 zeros, then the first 512 converted samples.
    for (int t = 0; t < front.getNumObservations(); ++t)
    {
        const std::vector<double> ref = referenceBands(converted, t, front.getFilterBank());
        // The tolerance scales with the frame's loudest reference band.
        const double scale = *std::max_element(ref.begin(), ref.end());
        for (int f = 0; f < kBands; ++f)
            ASSERT_NEAR(front.getFrameInput(t)[f], ref[static_cast<size_t>(f)], 1e-5 * scale) << "frame " << t << " band " << f;
    }

    // The flush frame holds the samples still waiting and those the converter held back, up to
    // the end of the input, then zeros.
    front.finishProcess();
    // finishProcess adds exactly one frame.
    ASSERT_EQ(front.getNumObservations(), 10);
    ASSERT_EQ(front.getNumNetworkFrames(), 10);
    std::vector<std::vector<double>> ref;
    // lo and hi are the smallest and largest reference band values over all ten frames, which the
    // object must report as its min and max.
    double lo = 1e30, hi = -1e30;
    for (int t = 0; t < 10; ++t)
    {
        ref.push_back(referenceBands(converted, t, front.getFilterBank()));
        lo = std::min(lo, *std::min_element(ref.back().begin(), ref.back().end()));
        hi = std::max(hi, *std::max_element(ref.back().begin(), ref.back().end()));
    }
    EXPECT_NEAR(front.getMinValue(), lo, 1e-5 * hi);
    EXPECT_NEAR(front.getMaxValue(), hi, 1e-5 * hi);
    const float* input = front.getNetworkInput();
    ASSERT_NE(input, nullptr);
    for (int t = 0; t < 10; ++t)
        for (int f = 0; f < kBands; ++f)
        {
            const float v = input[t * kBands + f];
            ASSERT_GE(v, -7.f);
            ASSERT_LE(v, 0.f);
            // Compared where the standardisation is linear: log10 magnifies rounding near -7.
            const double expected = (ref[static_cast<size_t>(t)][static_cast<size_t>(f)] - lo) / (hi - lo) * 0.9999999 + 1e-7;
            ASSERT_NEAR(std::pow(10.0, v), expected, 2e-5) << "frame " << t << " band " << f;
        }
}

TEST(ChromagramExtraction, BlockPartitionDoesNotMatter)
{
    const Stereo s = makeStereo(3 * 44100);
    // irregular announces a length of 1, so it also has to grow its storage.
    ChromagramExtraction regular(kRate, s.size(), 2), irregular(kRate, 1, 2);
    feedInBlocks(regular, s, {1024});
    // The pattern mixes 1-sample, empty and 16384-sample blocks. Rows must match bit for bit
    // before and after finishProcess, and the tuning must match too.
    feedInBlocks(irregular, s, {1, 17, 1023, 0, 16384, 300, 4096, 2});
    ASSERT_EQ(regular.getNumObservations(), irregular.getNumObservations());
    EXPECT_EQ(rows(regular), rows(irregular));
    regular.finishProcess();
    irregular.finishProcess();
    EXPECT_EQ(regular.getTuningFrequency(), irregular.getTuningFrequency());
    EXPECT_EQ(rows(regular), rows(irregular));
}

namespace
{
// An A major chord (A3, C#4, E4, four partials each) that sounds to the last sample.
std::vector<float> sustainedChord(float fRate, int n)
{
    std::vector<float> x(static_cast<size_t>(n), 0.f);
    // Fundamentals of A3, C#4 and E4 in Hz, each with four partials at 0.1, 0.05, 0.025 and
    // 0.0125.
    for (double f0 : {220.0, 277.1826, 329.6276})
    {
        double level = 0.1;
        for (int partial = 1; partial <= 4; ++partial, level *= 0.5)
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t>(i)] += static_cast<float>(level * std::sin(2 * M_PI * f0 * partial * i / fRate));
    }
    return x;
}

struct PartitionCase
{
    float fRate;
    int iLength;
    std::vector<std::vector<int>> partitions; // block sizes, repeated; the first is the reference
};
} // namespace

class ChromagramExtractionPartition : public ::testing::TestWithParam<PartitionCase>
{
};

// Each partition leaves the converter a different fraction of an output at the end of the input;
// the result, up to the last frame and the tuning, must not show it.
TEST_P(ChromagramExtractionPartition, SustainedEndGivesTheSameResult)
{
    // One mono object per partition, each fed the same chord and finished. Every later object must
    // equal the first exactly in rows, silent frames and tuning.
    const PartitionCase& c = GetParam();
    const std::vector<float> x = sustainedChord(c.fRate, c.iLength);
    std::vector<std::unique_ptr<ChromagramExtraction>> fronts;
    for (const std::vector<int>& blocks : c.partitions)
    {
        fronts.push_back(std::make_unique<ChromagramExtraction>(c.fRate, c.iLength, 1));
        // Block sizes repeat by index modulo the pattern length; the last block is clipped to what
        // remains.
        for (int from = 0, b = 0; from < c.iLength; ++b)
        {
            const int n = std::min(blocks[static_cast<size_t>(b) % blocks.size()], c.iLength - from);
            const float* mono = x.data() + from;
            ASSERT_TRUE(fronts.back()->process(&mono, n));
            from += n;
        }
        fronts.back()->finishProcess();
    }
    const ChromagramExtraction& ref = *fronts[0];
    // More than 20 observations and no silent frame in the reference, so the comparison covers a
    // sounding end.
    ASSERT_GT(ref.getNumObservations(), 20);
    ASSERT_TRUE(ref.getSilentFrames().empty()); // the chord sounds into the flush frame
    for (size_t p = 1; p < fronts.size(); ++p)
    {
        const ChromagramExtraction& other = *fronts[p];
        ASSERT_EQ(other.getNumObservations(), ref.getNumObservations()) << "partition " << p;
        EXPECT_EQ(rows(other), rows(ref)) << "partition " << p;
        EXPECT_EQ(other.getSilentFrames(), ref.getSilentFrames()) << "partition " << p;
        EXPECT_EQ(other.getTuningFrequency(), ref.getTuningFrequency()) << "partition " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChromagramExtractionPartition,
    ::testing::Values(PartitionCase{44100.f, 3 * 44100, {{1024}, {7}, {441}, {1, 17, 1023, 0, 16384, 300, 4096, 2}}},
                      PartitionCase{44100.f, 100000, {{1024}, {7}, {16384}}},
                      PartitionCase{48000.f, 150007, {{1024}, {7}, {441}, {4096}, {16384}}},
                      PartitionCase{48000.f, 100000, {{1024}, {7}, {4096}}},
                      // 32 to 64 kHz: the converter's look-ahead is tight there (outputs wait for input).
                      PartitionCase{32000.f, 96001,
                                    {{1024}, {7}, {441}, {4096}, {16384}, {1, 17, 1023, 0, 16384, 300, 4096, 2}}},
                      PartitionCase{32000.f, 100000, {{1024}, {7}, {16384}}},
                      PartitionCase{37800.f, 113401, {{1024}, {7}, {441}, {4096}, {16384}}},
                      PartitionCase{44056.f, 132168, {{1024}, {7}, {441}, {4096}, {16384}}},
                      PartitionCase{64000.f, 192001, {{1024}, {7}, {441}, {4096}, {16384}}}),
    [](const ::testing::TestParamInfo<PartitionCase>& info) {
        // Names a case from its rate and length, e.g. 48000Hz_150007. Cases are told apart only by
        // this pair, so no two may share it.
        return std::to_string(static_cast<int>(info.param.fRate)) + "Hz_" + std::to_string(info.param.iLength);
    });

TEST(ChromagramExtraction, DigitalSilence)
{
    // Two seconds of zeros, mono, in 1024-sample blocks.
    const int n = 2 * 44100;
    const std::vector<float> zeros(static_cast<size_t>(n), 0.f);
    ChromagramExtraction front(kRate, n, 1);
    for (int from = 0; from < n; from += 1024)
    {
        const float* mono = zeros.data() + from;
        ASSERT_TRUE(front.process(&mono, std::min(1024, n - from)));
    }
    front.finishProcess();

    const int T = front.getNumObservations();
    ASSERT_GT(T, 10);
    // Every frame, the flush frame included, must be listed as silent, in order 0 .. T-1.
    ASSERT_EQ(static_cast<int>(front.getSilentFrames().size()), T);
    for (int t = 0; t < T; ++t)
        EXPECT_EQ(front.getSilentFrames()[static_cast<size_t>(t)], t);
    // A min value of 0 and an all-zero whitened sum show that only zeros entered the statistics.
    EXPECT_EQ(front.getMinValue(), 0.f);
    for (float v : front.getWhitenedSum())
        EXPECT_EQ(v, 0.f);
    EXPECT_TRUE(std::isfinite(front.getTuningFrequency()));
    // With nothing to estimate from, the tuning comes out as 440 Hz and not as a non-finite value.
    EXPECT_NEAR(front.getTuningFrequency(), 440.f, 0.001f);

    // Filled with 1 first, so the -7 checks prove that the copy wrote every element.
    std::vector<float> shifted(static_cast<size_t>(T) * kBands, 1.f);
    ASSERT_TRUE(front.copyShiftedNetworkInput(shifted.data(), shifted.size()));
    for (int i = 0; i < T * kBands; ++i)
    {
        // Silence standardises to -7 in both the stored input and the shifted copy.
        ASSERT_EQ(front.getNetworkInput()[i], -7.f) << i;
        ASSERT_EQ(shifted[static_cast<size_t>(i)], -7.f) << i;
    }
}

TEST(ChromagramExtraction, EmptyRecordingStillHasTheFlushFrame)
{
    ChromagramExtraction front(kRate, 1000, 2);
    // Finishing without any input still yields the single flush frame, silent and all -7.
    front.finishProcess();
    ASSERT_EQ(front.getNumNetworkFrames(), 1);
    EXPECT_EQ(front.getSilentFrames(), std::vector<int>{0});
    for (int f = 0; f < kBands; ++f)
        EXPECT_EQ(front.getNetworkInput()[f], -7.f);
    // A second finish changes nothing.
    front.finishProcess();
    EXPECT_EQ(front.getNumNetworkFrames(), 1);
}

class ChromagramExtractionTuning : public ::testing::TestWithParam<float>
{
};

TEST_P(ChromagramExtractionTuning, HarmonicTonesGiveTheirConcertA)
{
    const float fA = GetParam();
    const float fRate = 22050.f;
    // Three seconds of the seven tones at 22050 Hz, fed in 4096-sample blocks; the estimate must
    // lie within 1 Hz of fA.
    const std::vector<float> x = harmonicTones(fA, fRate, 3.0);
    ChromagramExtraction front(fRate, static_cast<int>(x.size()), 1);
    for (size_t from = 0; from < x.size(); from += 4096)
    {
        const float* mono = x.data() + from;
        ASSERT_TRUE(front.process(&mono, static_cast<int>(std::min<size_t>(4096, x.size() - from))));
    }
    front.finishProcess();
    EXPECT_NEAR(front.getTuningFrequency(), fA, 1.f);
}

// Concert pitches from 432 to 450 Hz.
INSTANTIATE_TEST_SUITE_P(ConcertA, ChromagramExtractionTuning, ::testing::Values(432.f, 435.f, 440.f, 445.f, 450.f));

TEST(ChromagramExtraction, FixedTuningIsKeptAndSkipsTheEstimate)
{
    const std::vector<float> x = harmonicTones(445.f, 22050.f, 1.0);
    ChromagramExtraction front(22050.f, static_cast<int>(x.size()), 1);
    // Values outside the accepted range, and NaN, are refused and leave estimation switched on.
    EXPECT_FALSE(front.setTuningFrequency(427.47f));
    EXPECT_FALSE(front.setTuningFrequency(452.9f));
    EXPECT_FALSE(front.setTuningFrequency(NAN));
    EXPECT_TRUE(front.isTuningEstimated());
    // A fixed tuning switches estimation off, and finishProcess keeps it unchanged.
    EXPECT_TRUE(front.setTuningFrequency(440.f));
    EXPECT_FALSE(front.isTuningEstimated());
    const float* mono = x.data();
    ASSERT_TRUE(front.process(&mono, 16384));
    front.finishProcess();
    EXPECT_EQ(front.getTuningFrequency(), 440.f);
    // Set after the estimate, a tuning replaces it.
    EXPECT_TRUE(front.setTuningFrequency(450.f));
    EXPECT_EQ(front.getTuningFrequency(), 450.f);
}

struct ShiftCase
{
    float fTuning;
    int iShift;
};

class TuningShift : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(TuningShift, MovesTheInputByThirdsOfASemitone)
{
    const ShiftCase& c = GetParam();
    // computeTuningShift maps a concert A to a whole number of bands. 440 gives 0, 445 gives +1
    // and 432 gives -1. Zero, NaN, infinite or negative input gives 0.
    EXPECT_EQ(ChromagramExtraction::computeTuningShift(c.fTuning), c.iShift);

    float in[kBands], out[kBands];
    // A ramp with a distinct value per band shows which input each output came from.
    for (int b = 0; b < kBands; ++b)
        in[b] = -static_cast<float>(b) / kBands;
    ChromagramExtraction::shiftBands(in, out, kBands, c.iShift);
    for (int b = 0; b < kBands; ++b)
    {
        // out[b] takes in[b + shift], and positions beyond either edge get -7; with shift +1,
        // out[0] = in[1] and out[179] = -7.
        const int from = b + c.iShift;
        EXPECT_EQ(out[b], from >= 0 && from < kBands ? in[from] : -7.f) << "band " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TuningShift,
                         ::testing::Values(ShiftCase{440.f, 0}, ShiftCase{445.f, 1}, ShiftCase{432.f, -1},
                                           ShiftCase{427.5f, -2}, ShiftCase{452.8f, 1}, ShiftCase{0.f, 0},
                                           ShiftCase{NAN, 0}, ShiftCase{INFINITY, 0}, ShiftCase{-440.f, 0}));

TEST(ChromagramExtraction, ShiftedCopyLeavesTheStoredInputAlone)
{
    const Stereo s = makeStereo(44100);
    ChromagramExtraction front(kRate, s.size(), 2);
    std::vector<float> dest(1);
    // Refused while there is no network input.
    EXPECT_FALSE(front.copyShiftedNetworkInput(dest.data(), dest.size())); // no input yet
    feedInBlocks(front, s, {1024});
    // 445 Hz gives a shift of +1, as in the TuningShift table.
    ASSERT_TRUE(front.setTuningFrequency(445.f));
    front.finishProcess();
    const int T = front.getNumNetworkFrames();
    const std::vector<float> stored = rows(front);

    dest.assign(static_cast<size_t>(T) * kBands - 1, 0.f);
    // One element short of T × kBands is refused.
    EXPECT_FALSE(front.copyShiftedNetworkInput(dest.data(), dest.size()));
    dest.resize(static_cast<size_t>(T) * kBands);
    // Two passes give the same result, so copying neither accumulates nor moves the stored rows,
    // which the last check confirms.
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE(front.copyShiftedNetworkInput(dest.data(), dest.size()));
        for (int t = 0; t < T; ++t)
        {
            for (int b = 0; b < kBands - 1; ++b)
                ASSERT_EQ(dest[static_cast<size_t>(t * kBands + b)], stored[static_cast<size_t>(t * kBands + b + 1)]);
            ASSERT_EQ(dest[static_cast<size_t>(t * kBands + kBands - 1)], -7.f);
        }
    }
    EXPECT_EQ(rows(front), stored);
}

TEST(ChromagramExtraction, StandardizedSpectrogramRoundTrip)
{
    const Stereo s = makeStereo(44100);
    ChromagramExtraction front(kRate, s.size(), 2);
    CTimeSeries<float> notYet;
    notYet.initialize(0, kBands, 0);
    // Refused before any network input exists.
    EXPECT_FALSE(front.getStandardizedSpectrogram(notYet));
    feedInBlocks(front, s, {1024});
    front.finishProcess();
    const int T = front.getNumNetworkFrames();

    CTimeSeries<float> chroma, wrongCapacity, series;
    // chroma has 24 bands instead of kBands. wrongCapacity differs from series only by T + 1 in
    // its first argument. Both are refused, and series must be empty: once filled, a second export
    // is refused.
    chroma.initialize(T, 24, T);
    wrongCapacity.initialize(T + 1, kBands, T);
    series.initialize(T, kBands, T);
    EXPECT_FALSE(front.getStandardizedSpectrogram(chroma));
    EXPECT_FALSE(front.getStandardizedSpectrogram(wrongCapacity));
    ASSERT_TRUE(front.getStandardizedSpectrogram(series));
    EXPECT_FALSE(front.getStandardizedSpectrogram(series)); // no longer empty
    ASSERT_EQ(series.getNumFrames(), T);
    for (int t = 0; t < T; ++t)
    {
        // Frame t carries the time 551 × t / 5512 s.
        EXPECT_FLOAT_EQ(series.getTime(t), static_cast<float>(551 * t) / 5512.f);
        for (int b = 0; b < kBands; ++b)
            ASSERT_EQ(series.getValue(t, b), front.getNetworkInput()[t * kBands + b]);
    }

    ChromagramExtraction restored(kRate, 1000, 2);
    // Importing the 24-band series is refused and leaves no network input.
    EXPECT_FALSE(restored.setStandardizedSpectrogram(chroma));
    EXPECT_EQ(restored.getNetworkInput(), nullptr);
    // An import sets both the network frames and the observations to T and copies the values
    // exactly. It marks no frame silent and ends input, so process is refused afterwards.
    ASSERT_TRUE(restored.setStandardizedSpectrogram(series));
    EXPECT_EQ(restored.getNumNetworkFrames(), T);
    EXPECT_EQ(restored.getNumObservations(), T);
    EXPECT_EQ(rows(restored), rows(front));
    EXPECT_TRUE(restored.getSilentFrames().empty());
    const float* channels[2] = {s.left.data(), s.right.data()};
    EXPECT_FALSE(restored.process(channels, 1024));
}

TEST(ChromagramExtraction, LongerRecordingThanAnnouncedGrowsTheMatrix)
{
    const Stereo s = makeStereo(5 * 44100);
    // understated announces one sample, so its frame storage must grow; its rows must still equal
    // those of the correctly announced object.
    ChromagramExtraction announced(kRate, s.size(), 2), understated(kRate, 1, 2);
    feedInBlocks(announced, s, {8192});
    feedInBlocks(understated, s, {8192});
    EXPECT_EQ(rows(announced), rows(understated));
}

// Samples that are not finite count as silence: the analysis is that of the recording with
// zeros in their place, and the channel beside them keeps its own samples.
TEST(ChromagramExtraction, NonFiniteSamplesCountAsSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Stereo s = makeStereo(2 * 44100);
    Stereo damaged = s, zeroed = s;
    // Writes the bad value into damaged and 0 into zeroed at the same place, choosing the channel
    // by pointer to member.
    const auto damage = [&](std::vector<float> Stereo::*channel, int at, float value) {
        (damaged.*channel)[static_cast<size_t>(at)] = value;
        (zeroed.*channel)[static_cast<size_t>(at)] = 0.f;
    };
    damage(&Stereo::left, 1000, inf);
    damage(&Stereo::right, 30000, -inf);
    damage(&Stereo::left, 50000, nan);
    // Both channels are damaged at one index here; a run of 2000 NaNs on the right follows the
    // single bad samples.
    damage(&Stereo::left, 60000, inf);
    damage(&Stereo::right, 60000, -inf);
    for (int at = 70000; at < 72000; ++at)
        damage(&Stereo::right, at, nan);

    ChromagramExtraction front(kRate, s.size(), 2), reference(kRate, s.size(), 2);
    feedInBlocks(front, damaged, {1024});
    feedInBlocks(reference, zeroed, {1024});
    front.finishProcess();
    reference.finishProcess();
    EXPECT_EQ(rows(front), rows(reference));
    EXPECT_EQ(front.getTuningFrequency(), reference.getTuningFrequency());
}

// Samples scaled by a power of two far beyond full scale (a float file scaled by mistake) are
// analysed exactly as the unscaled ones: no square of the spectrum overflows. Beyond the clip
// level the input is still finite.
TEST(ChromagramExtraction, HugeSamplesKeepTheirSpectrum)
{
    const Stereo s = makeStereo(2 * 44100);
    ChromagramExtraction reference(kRate, s.size(), 2);
    feedInBlocks(reference, s, {1024});
    reference.finishProcess();

    // Multiplying by a power of two is exact. The largest product, 2^109 × 0.75 ≈ 4.9e32, stays
    // below float max, so rows must match bit for bit, and the tuning may differ by 0.01 Hz.
    for (const float fScale : {0x1p40f, 0x1p60f, 0x1p100f, 0x1p109f})
    {
        SCOPED_TRACE(fScale);
        Stereo scaled = s;
        for (float& x : scaled.left)
            x *= fScale;
        for (float& x : scaled.right)
            x *= fScale;
        ChromagramExtraction front(kRate, s.size(), 2);
        feedInBlocks(front, scaled, {1024});
        front.finishProcess();
        EXPECT_EQ(rows(front), rows(reference));
        EXPECT_EQ(front.getSilentFrames(), reference.getSilentFrames());
        EXPECT_NEAR(front.getTuningFrequency(), reference.getTuningFrequency(), 0.01f);
    }

    const float fMax = std::numeric_limits<float>::max();
    for (const float fLevel : {1e35f, fMax})
    {
        SCOPED_TRACE(fLevel);
        Stereo square = s;
        for (size_t i = 0; i < s.left.size(); ++i)
            square.left[i] = square.right[i] = (i / 50) % 2 ? fLevel : -fLevel;
        ChromagramExtraction front(kRate, s.size(), 2);
        feedInBlocks(front, square, {1024});
        front.finishProcess();
        for (float v : rows(front))
            ASSERT_TRUE(v >= ChromagramExtraction::kMinNetworkInput && v <= 0.f) << v;
        EXPECT_TRUE(std::isfinite(front.getTuningFrequency()));
    }
}
