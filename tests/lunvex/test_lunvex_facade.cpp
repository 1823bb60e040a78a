// The tracker's facade and driver: argument and call-order codes, the down-mix, decoding a
// hand-built network output, known downbeats, tracking parameters, reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Lunvex.h"
#include "LunvexImpl.h"
#include "LunvexTestSupport.h"
#include "trvVecLib.h"

namespace
{
using tervan::Lunvex;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// Noise in [-amplitude, amplitude).
std::vector<float> noise(size_t n, float amplitude, uint32_t seed)
{
    std::vector<float> x(n);
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
    }
    return x;
}

/// Pushes channels (all of one length) in blocks of blockSize.
int push(Lunvex& tracker, const std::vector<std::vector<float>>& channels, size_t blockSize)
{
    for (size_t i = 0; i < channels[0].size(); i += blockSize)
    {
        // One pointer per channel, each advanced by the same offset i, because preProcess takes
        // one array of channel pointers.
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back(c.data() + i);
        const int n = static_cast<int>(std::min(blockSize, channels[0].size() - i));
        if (const int code = tracker.preProcess(pointers.data(), n))
            return code;
    }
    return Lunvex::kNoError;
}

/// A tracker whose network output is the given activations, restored from a chunk.
void restore(Lunvex& tracker, const tervan::nn::Tensor& activations)
{
    const std::vector<unsigned char> chunk = lunvextest::chunkOf(activations);
    ASSERT_EQ(tracker.setDataChunk(chunk.data(), chunk.size()), Lunvex::kNoError);
}

TEST(LunvexFacade, InitializeChecksItsArguments)
{
    struct Case
    {
        float sampleRate;
        int channels, maxBlockSize;
        float minTempo, maxTempo;
        std::vector<int> meters;
        int expected;
    };
    // Each row breaks one argument and checks which code reports it. Sample rates run from 11025
    // to 768000 Hz, there must be at least one channel and one sample per block, tempi run from 50
    // to 250 BPM with the minimum strictly below the maximum, and meters run from 1 to 10. The
    // first two rows sit on the accepted limits.
    const Case cases[] = {
        {11025.f, 1, 1, 50.f, 250.f, {}, Lunvex::kNoError},
        {768000.f, 2, 1024, 60.f, 240.f, {1, 10}, Lunvex::kNoError},
        {11024.9f, 1, 1024, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {768000.1f, 1, 1024, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {kNaN, 1, 1024, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {kInf, 1, 1024, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {44100.f, 0, 1024, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {44100.f, 1, 0, 60.f, 240.f, {}, Lunvex::kInvalidArgument},
        {44100.f, 1, 1024, 49.9f, 240.f, {}, Lunvex::kInvalidTempo},
        {44100.f, 1, 1024, 60.f, 250.1f, {}, Lunvex::kInvalidTempo},
        {44100.f, 1, 1024, 100.f, 100.f, {}, Lunvex::kInvalidTempo},
        {44100.f, 1, 1024, kNaN, 240.f, {}, Lunvex::kInvalidTempo},
        {44100.f, 1, 1024, 60.f, kInf, {}, Lunvex::kInvalidTempo},
        {44100.f, 1, 1024, 60.f, 240.f, {0}, Lunvex::kInvalidMeter},
        {44100.f, 1, 1024, 60.f, 240.f, {4, 11}, Lunvex::kInvalidMeter},
    };
    for (const Case& c : cases)
    {
        Lunvex tracker;
        EXPECT_EQ(tracker.initialize(c.sampleRate, c.channels, c.maxBlockSize, c.minTempo, c.maxTempo, c.meters), c.expected)
            << c.sampleRate << " Hz, " << c.channels << " channels, block " << c.maxBlockSize << ", " << c.minTempo << " to "
            << c.maxTempo << " BPM";
        // isInitialized becomes true only when initialize returns kNoError.
        EXPECT_EQ(tracker.isInitialized(), c.expected == Lunvex::kNoError);
    }
}

TEST(LunvexFacade, AnEmptyMeterListMeansThreeAndFour)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    restore(tracker, lunvextest::peakActivations(1000, 60, 4, 10));
    // With no meters given, known downbeats in bars of 3 or 4 are accepted and a bar of 5 is not.
    EXPECT_EQ(tracker.setKnownDownbeats({{2.5f, 100.f, 3, 5.f}}), Lunvex::kNoError);
    EXPECT_EQ(tracker.setKnownDownbeats({{2.5f, 100.f, 4, 5.f}}), Lunvex::kNoError);
    EXPECT_EQ(tracker.setKnownDownbeats({{2.5f, 100.f, 5, 5.f}}), Lunvex::kInvalidMeter);
}

TEST(LunvexFacade, EveryCallWithoutInitializeAnswersNotInitialized)
{
    Lunvex tracker;
    EXPECT_FALSE(tracker.isInitialized());
    EXPECT_STREQ(Lunvex::getVersion(), "4.1.0+224ea88");
    EXPECT_STREQ(Lunvex::getBuildDate(), "Jul 22 2022");
    const float* channel = nullptr;
    // The out-parameters start with distinct values, so the last three checks show that the
    // refused calls leave them untouched.
    std::vector<Lunvex::Beat> beats(2);
    float tempo = 7.f;
    uint64_t size = 3;
    unsigned char chunk[16] = {};
    // Even a null channel pointer answers kNotInitialized here, ahead of any argument error.
    EXPECT_EQ(tracker.preProcess(&channel, 1), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.process(), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.reset(), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.setKnownDownbeats({}), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.clearKnownDownbeats(), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 200.f, {4}), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.getOverallTempo(tempo), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.getResult(beats), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.getDataChunk(chunk), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.setDataChunk(chunk, sizeof(chunk)), Lunvex::kNotInitialized);
    EXPECT_EQ(tracker.setDataChunk(chunk), Lunvex::kNotInitialized);
    EXPECT_EQ(beats.size(), 2u);
    EXPECT_EQ(tempo, 7.f);
    EXPECT_EQ(size, 3u);
}

TEST(LunvexFacade, CallOrderCodes)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    std::vector<Lunvex::Beat> beats;
    float tempo = 0.f;
    uint64_t size = 0;
    std::vector<unsigned char> chunk(64);
    // With no audio, finishing answers kNoAudio. Processing and exporting need a finished
    // analysis, and the result getters need a process.
    EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoAudio);
    EXPECT_EQ(tracker.process(), Lunvex::kNotPreProcessed);
    EXPECT_EQ(tracker.getResult(beats), Lunvex::kNoResult);
    EXPECT_EQ(tracker.getOverallTempo(tempo), Lunvex::kNoResult);
    // Known downbeats need the analysed length, which exists only after preprocessing; clearing
    // them needs nothing.
    EXPECT_EQ(tracker.setKnownDownbeats({}), Lunvex::kNotPreProcessed);
    EXPECT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNotPreProcessed);
    EXPECT_EQ(tracker.getDataChunk(chunk.data()), Lunvex::kNotPreProcessed);
    EXPECT_EQ(tracker.clearKnownDownbeats(), Lunvex::kNoError);

    const std::vector<float> audio = noise(44100, 0.3f, 1);
    ASSERT_EQ(push(tracker, {audio}, 1024), Lunvex::kNoError);
    // Pushed audio alone is not enough: process needs finishPreProcessing first.
    EXPECT_EQ(tracker.process(), Lunvex::kNotPreProcessed);
    ASSERT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
    ASSERT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNoError);
    // One second at 100 frames per second plus the flush gives 12 + 12 × 101 = 1224 bytes.
    EXPECT_EQ(size, 12u + 12u * 101u);  // the second's frames and the flush's
    chunk.resize(size);
    ASSERT_EQ(tracker.getDataChunk(chunk.data()), Lunvex::kNoError);

    // Blocks after the network has run are refused until reset; finishing again changes nothing.
    EXPECT_EQ(push(tracker, {audio}, 1024), Lunvex::kNotPreProcessed);
    // A second finish is accepted and leaves the exported bytes exactly as they were.
    EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
    std::vector<unsigned char> again(size);
    ASSERT_EQ(tracker.getDataChunk(again.data()), Lunvex::kNoError);
    EXPECT_EQ(again, chunk);
    // process still runs on the kept output after the refused blocks.
    EXPECT_EQ(tracker.process(), Lunvex::kNoError);

    ASSERT_EQ(tracker.reset(), Lunvex::kNoError);
    // reset drops the analysis and the result, so the tracker wants audio again and takes blocks.
    EXPECT_EQ(tracker.getResult(beats), Lunvex::kNoResult);
    EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoAudio);
    EXPECT_EQ(push(tracker, {audio}, 1024), Lunvex::kNoError);
}

TEST(LunvexFacade, PreProcessChecksTheBlock)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 2, 256, 60.f, 240.f, {}), Lunvex::kNoError);
    std::vector<float> left(257, 0.1f), right(257, 0.2f);
    const float* both[2] = {left.data(), right.data()};
    const float* oneMissing[2] = {left.data(), nullptr};
    EXPECT_EQ(tracker.preProcess(both, 256), Lunvex::kNoError);
    // 257 exceeds the maxBlockSize of 256 given to initialize. Zero samples, a null channel array
    // and a null channel are refused too.
    EXPECT_EQ(tracker.preProcess(both, 257), Lunvex::kInvalidArgument);
    EXPECT_EQ(tracker.preProcess(both, 0), Lunvex::kInvalidArgument);
    EXPECT_EQ(tracker.preProcess(nullptr, 16), Lunvex::kInvalidArgument);
    EXPECT_EQ(tracker.preProcess(oneMissing, 16), Lunvex::kInvalidArgument);
}

// Channels are averaged: (x, 0) is analysed as 0.5 x; samples that are not numbers as silence.
TEST(LunvexFacade, BlocksAreMixedDownToMono)
{
    const std::vector<float> x = noise(20000, 0.6f, 4);
    std::vector<float> half(x), silent(x.size(), 0.f);
    for (float& v : half)
        v *= 0.5f;
    Lunvex stereo, mono;
    ASSERT_EQ(stereo.initialize(44100.f, 2, 512, 60.f, 240.f, {}), Lunvex::kNoError);
    ASSERT_EQ(mono.initialize(44100.f, 1, 512, 60.f, 240.f, {}), Lunvex::kNoError);
    // Keeping the feature frames makes getRawFeatureValues available for an exact comparison of
    // what each tracker analysed.
    stereo.getImpl()->setKeepFeatureFrames(true);
    mono.getImpl()->setKeepFeatureFrames(true);
    // Left x with a silent right channel averages to 0.5 x, which is exactly what the mono tracker
    // receives.
    ASSERT_EQ(push(stereo, {x, silent}, 512), Lunvex::kNoError);
    ASSERT_EQ(push(mono, {half}, 512), Lunvex::kNoError);
    const auto features = [](Lunvex& tracker) {
        return tracker.getImpl()->algorithm().getRawFeatureValues();
    };
    EXPECT_EQ(features(stereo), features(mono));

    // NaN and -inf at two samples must give the same features as zeros at those samples.
    std::vector<float> poisoned(half);
    poisoned[5000] = kNaN;
    poisoned[9000] = -kInf;
    std::vector<float> zeroed(half);
    zeroed[5000] = zeroed[9000] = 0.f;
    Lunvex a, b;
    ASSERT_EQ(a.initialize(44100.f, 1, 512, 60.f, 240.f, {}), Lunvex::kNoError);
    ASSERT_EQ(b.initialize(44100.f, 1, 512, 60.f, 240.f, {}), Lunvex::kNoError);
    a.getImpl()->setKeepFeatureFrames(true);
    b.getImpl()->setKeepFeatureFrames(true);
    ASSERT_EQ(push(a, {poisoned}, 512), Lunvex::kNoError);
    ASSERT_EQ(push(b, {zeroed}, 512), Lunvex::kNoError);
    EXPECT_EQ(features(a), features(b));
}

// The mean of any number of channels is, bit for bit, that of the vector functions' passes: zero,
// add each channel in order, times 1 / channels, then anything not a number as silence; signed
// zeros, infinities and sums that overflow included.
TEST(LunvexFacade, ChannelMeanEqualsTheVectorFunctionPasses)
{
    // Each tracker gets 9000 samples in blocks of 1000, nine full blocks.
    for (int channels : {1, 2, 3, 5})
    {
        std::vector<std::vector<float>> data;
        for (int c = 0; c < channels; ++c)
        {
            data.push_back(noise(9000, 0.5f, static_cast<uint32_t>(20 + c)));
            // Each channel carries a negative zero and an infinity at the channel's own index 200
            // + c, with alternating sign. With more than one channel it also carries 3e38 at index
            // 300, where two or more such values sum past the float maximum.
            data.back()[100] = -0.f;
            data.back()[200 + c] = c % 2 ? kInf : -kInf;
            if (channels > 1)
                data.back()[300] = 3e38f;  // the sum overflows
        }
        // The NaN is only in the first channel; it makes the sum NaN, which the last pass turns
        // into zero.
        data[0][400] = kNaN;
        std::vector<float> mean(data[0].size());
        trvfSetZero(mean.data(), static_cast<int>(mean.size()));
        for (auto& channel : data)
            trvfRealAdd_I(mean.data(), channel.data(), static_cast<int>(mean.size()));
        // Multiplying by the float 1 / channels is not always bit-equal to dividing by channels
        // (three channels, for one). The reference therefore follows the order of passes exactly.
        trvfRealMulC_I(mean.data(), static_cast<float>(1.0 / channels), static_cast<int>(mean.size()));
        // Infinities, including those from overflow, and NaN become 0 in this last pass.
        for (float& v : mean)
            v = std::isfinite(v) ? v : 0.f;

        Lunvex tracker, reference;
        ASSERT_EQ(tracker.initialize(44100.f, channels, 1000, 60.f, 240.f, {}), Lunvex::kNoError);
        ASSERT_EQ(reference.initialize(44100.f, 1, 1000, 60.f, 240.f, {}), Lunvex::kNoError);
        tracker.getImpl()->setKeepFeatureFrames(true);
        reference.getImpl()->setKeepFeatureFrames(true);
        ASSERT_EQ(push(tracker, data, 1000), Lunvex::kNoError);
        ASSERT_EQ(push(reference, {mean}, 1000), Lunvex::kNoError);
        // The multi-channel tracker must analyse exactly what the mono tracker analyses from the
        // precomputed mean.
        EXPECT_EQ(tracker.getImpl()->algorithm().getRawFeatureValues(), reference.getImpl()->algorithm().getRawFeatureValues())
            << channels << " channels";
    }
}

// Network output with a beat every 0.6 s (100 BPM), every fourth a downbeat.
TEST(LunvexFacade, HandBuiltOutputAtHundredBpmInFourFour)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 2, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    // 3000 frames at 100 frames per second last 30 s. The beats expected below lie at 0.3 + 0.6 i
    // s, a 60-frame period starting at frame 30.
    restore(tracker, lunvextest::peakActivations(3000, 60, 4, 30));
    ASSERT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);  // keeps the restored output
    ASSERT_EQ(tracker.process(), Lunvex::kNoError);
    std::vector<Lunvex::Beat> beats;
    ASSERT_EQ(tracker.getResult(beats), Lunvex::kNoError);
    // 30 s at one beat per 0.6 s is 50 beats; at least 45 must be found, all on the grid.
    ASSERT_GE(beats.size(), 45u);
    for (size_t i = 0; i < beats.size(); ++i)
    {
        // 0.0101 s allows about one 10 ms frame either way.
        EXPECT_NEAR(beats[i].timeInS, 0.3f + 0.6f * static_cast<float>(i), 0.0101f) << "beat " << i;
        // Beats count 1, 2, 3, 4 from the first one on, so the first decoded beat is a downbeat.
        EXPECT_EQ(beats[i].numberInBar, static_cast<int>(i % 4) + 1) << "beat " << i;
        EXPECT_EQ(beats[i].beatsInBar, 4) << "beat " << i;
    }
    float tempo = 0.f;
    ASSERT_EQ(tracker.getOverallTempo(tempo), Lunvex::kNoError);
    // 60 s divided by 0.6 s per beat gives 100 BPM.
    EXPECT_NEAR(tempo, 100.f, 0.5f);
}

TEST(LunvexFacade, KnownDownbeatChecks)
{
    Lunvex tracker;
    // Meters 3 and 4 only, and tempi of 60 to 240 BPM, are the limits the cases below test
    // against.
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {3, 4}), Lunvex::kNoError);
    restore(tracker, lunvextest::peakActivations(1000, 50, 4, 0));  // 10.000001 s
    struct Case
    {
        std::vector<Lunvex::KnownDownbeat> list;
        int expected;
    };
    // At 120 BPM in four a bar is 2 s, so downbeats 2 s apart pass. Downbeats 1 s apart or at
    // equal times are too close, and descending ones are not ascending. Times must lie in [0,
    // analysed length) and not be NaN. A tempo outside 60 to 240 or NaN, a meter outside {3, 4},
    // and a negative or infinite fourth value are refused.
    const Case cases[] = {
        {{}, Lunvex::kNoError},
        {{{1.f, 120.f, 4, 4.f}, {3.f, 120.f, 4, 4.f}}, Lunvex::kNoError},
        {{{1.f, 120.f, 4, 4.f}, {2.f, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatsTooClose},  // a bar is 2 s
        {{{1.f, 120.f, 4, 4.f}, {1.f, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatsTooClose},
        {{{3.f, 120.f, 4, 4.f}, {1.f, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatsNotAscending},
        {{{-0.01f, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatOutOfRange},
        {{{10.000001f, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatOutOfRange},  // the analysed length
        {{{kNaN, 120.f, 4, 4.f}}, Lunvex::kKnownDownbeatOutOfRange},
        {{{1.f, 59.f, 4, 4.f}}, Lunvex::kInvalidTempo},
        {{{1.f, 241.f, 4, 4.f}}, Lunvex::kInvalidTempo},
        {{{1.f, kNaN, 4, 4.f}}, Lunvex::kInvalidTempo},
        {{{1.f, 120.f, 5, 4.f}}, Lunvex::kInvalidMeter},
        {{{1.f, 120.f, 4, -1.f}}, Lunvex::kInvalidArgument},
        {{{1.f, 120.f, 4, kInf}}, Lunvex::kInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.setKnownDownbeats(c.list), c.expected) << "list of " << c.list.size();
    // Clearing succeeds even though the last list was refused.
    EXPECT_EQ(tracker.clearKnownDownbeats(), Lunvex::kNoError);
}

// A known downbeat off the decoded bars moves them; a refused list keeps the one before.
TEST(LunvexFacade, KnownDownbeatsConstrainTheNextProcess)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    restore(tracker, lunvextest::peakActivations(1200, 60, 4, 10));
    // Runs process and collects the downbeats as frame indices, rounding time × 100 frames per
    // second.
    const auto downbeatTimes = [&tracker]() {
        std::vector<int> frames;
        std::vector<Lunvex::Beat> beats;
        EXPECT_EQ(tracker.process(), Lunvex::kNoError);
        EXPECT_EQ(tracker.getResult(beats), Lunvex::kNoError);
        for (const Lunvex::Beat& b : beats)
            if (b.numberInBar == 1)
                frames.push_back(static_cast<int>(std::lround(b.timeInS * 100.f)));
        return frames;
    };
    const std::vector<int> free = downbeatTimes();
    ASSERT_FALSE(free.empty());
    // Bars are 4 × 60 = 240 frames starting at frame 10, so every free downbeat lies at 10 mod
    // 240.
    EXPECT_EQ(free.front() % 240, 10);
    // The second beat of the pattern as a downbeat.
    ASSERT_EQ(tracker.setKnownDownbeats({{3.1f, 100.f, 4, 5.f}}), Lunvex::kNoError);
    // 3.1 s is frame 310 = 250 + 60, the beat right after the free downbeat at frame 250.
    const std::vector<int> constrained = downbeatTimes();
    EXPECT_NE(std::find(constrained.begin(), constrained.end(), 310), constrained.end());
    EXPECT_EQ(tracker.setKnownDownbeats({{3.1f, 100.f, 5, 5.f}}), Lunvex::kInvalidMeter);
    // The refused list (meter 5 is not among the default 3 and 4) leaves the accepted constraint
    // in place.
    EXPECT_EQ(downbeatTimes(), constrained);
    ASSERT_EQ(tracker.clearKnownDownbeats(), Lunvex::kNoError);
    // Clearing brings back the unconstrained decoding exactly.
    EXPECT_EQ(downbeatTimes(), free);
}

TEST(LunvexFacade, TrackingParameters)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    // The tempo limits are those of initialize: the minimum strictly below the maximum, within 50
    // to 250 BPM. Meters may go up to 10. Unlike initialize, an empty meter list is refused here.
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 60.f, {4}), Lunvex::kInvalidTempo);
    EXPECT_EQ(tracker.setBeatTrackingParameters(49.f, 200.f, {4}), Lunvex::kInvalidTempo);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 250.5f, {4}), Lunvex::kInvalidTempo);
    EXPECT_EQ(tracker.setBeatTrackingParameters(kNaN, 200.f, {4}), Lunvex::kInvalidTempo);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 200.f, {11}), Lunvex::kInvalidMeter);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 200.f, {}), Lunvex::kInvalidMeter);

    // Three beats per bar only: the four-four pattern is read in threes.
    restore(tracker, lunvextest::peakActivations(1200, 60, 4, 10));
    // 80 to 120 BPM still contains the pattern's 100 BPM.
    ASSERT_EQ(tracker.setBeatTrackingParameters(80.f, 120.f, {3}), Lunvex::kNoError);
    ASSERT_EQ(tracker.process(), Lunvex::kNoError);
    std::vector<Lunvex::Beat> beats;
    ASSERT_EQ(tracker.getResult(beats), Lunvex::kNoError);
    for (const Lunvex::Beat& b : beats)
        EXPECT_EQ(b.beatsInBar, 3);

    // Known downbeats must fit a new range and new meters.
    ASSERT_EQ(tracker.setKnownDownbeats({{3.1f, 100.f, 3, 5.f}}), Lunvex::kNoError);
    // The accepted known downbeat (100 BPM, bar of 3) must stay valid. 110 to 200 BPM excludes 100
    // and meters {4} exclude 3, so both are refused, while 60 to 200 with {3, 4} keeps it.
    EXPECT_EQ(tracker.setBeatTrackingParameters(110.f, 200.f, {3}), Lunvex::kInvalidTempo);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 200.f, {4}), Lunvex::kInvalidMeter);
    EXPECT_EQ(tracker.setBeatTrackingParameters(60.f, 200.f, {3, 4}), Lunvex::kNoError);

    // Both survive a reset.
    ASSERT_EQ(tracker.reset(), Lunvex::kNoError);
    // reset discards the imported output, so the output is restored again before a known downbeat
    // can be set.
    restore(tracker, lunvextest::peakActivations(1200, 60, 4, 10));
    EXPECT_EQ(tracker.setKnownDownbeats({{3.1f, 100.f, 4, 5.f}}), Lunvex::kNoError);
    // 50 BPM lies outside the 60 to 200 BPM kept through the reset, while meter 4 is accepted from
    // the kept {3, 4}.
    EXPECT_EQ(tracker.setKnownDownbeats({{3.1f, 50.f, 4, 5.f}}), Lunvex::kInvalidTempo);
}

TEST(LunvexFacade, DecoderWeightsBehindTheFacade)
{
    // The implementation behind the facade takes the decoder's weights (tools measure them);
    // the defaults given explicitly decode as the facade does, a refused value changes nothing.
    const tervan::nn::Tensor activations = lunvextest::peakActivations(3000, 60, 4, 30);
    const std::vector<unsigned char> chunk = lunvextest::chunkOf(activations);
    // Imports, processes and packs each beat as time + 1000 × numberInBar, so one exact vector
    // comparison checks both times and bar positions.
    const auto decode = [&](Lunvex::LunvexImpl& impl) {
        std::vector<Lunvex::Beat> beats;
        EXPECT_EQ(impl.setDataChunk(chunk.data(), chunk.size()), Lunvex::kNoError);
        EXPECT_EQ(impl.process(), Lunvex::kNoError);
        EXPECT_EQ(impl.getBeatResult(beats), Lunvex::kNoError);
        std::vector<float> times;
        for (const Lunvex::Beat& b : beats)
            times.push_back(b.timeInS + 1000.f * static_cast<float>(b.numberInBar));
        return times;
    };
    // LunvexImpl is built directly with the facade's initialize arguments, meters 3 and 4.
    Lunvex::LunvexImpl plain(44100.f, 1, 1024, 60.f, 240.f, {3, 4});
    const std::vector<float> expected = decode(plain);
    ASSERT_GE(expected.size(), 45u);

    Lunvex::LunvexImpl weighted(44100.f, 1, 1024, 60.f, 240.f, {3, 4});
    const struct
    {
        float transition, sameMeter, observation;
    } refused[] = {{-1.f, 0.95f, 40.f}, {kNaN, 0.95f, 40.f},  {kInf, 0.95f, 40.f}, {180.f, -0.01f, 40.f},
                   {180.f, 1.01f, 40.f}, {180.f, kNaN, 40.f}, {180.f, 0.95f, 1.f},  {180.f, 0.95f, 0.5f},
                   {180.f, 0.95f, kNaN}, {180.f, 0.95f, kInf}};
    // Refused weights are a negative, NaN or infinite transition weight, a same-meter weight
    // outside [0, 1] or NaN, and an observation weight of 1, 0.5, NaN or infinity.
    for (const auto& r : refused)
        EXPECT_EQ(weighted.setDecoderWeights(r.transition, r.sameMeter, r.observation), Lunvex::kInvalidArgument)
            << r.transition << " " << r.sameMeter << " " << r.observation;
    // After ten refusals the decoder still decodes exactly as the plain one.
    EXPECT_EQ(decode(weighted), expected);
    ASSERT_EQ(weighted.setDecoderWeights(180.f, 0.95f, 40.f), Lunvex::kNoError);
    // Setting 180, 0.95 and 40 explicitly gives the plain decoding again.
    EXPECT_EQ(decode(weighted), expected);
    // A no-beat position a million times less likely than a beat: the decoder is rebuilt and
    // puts beats between the peaks too.
    ASSERT_EQ(weighted.setDecoderWeights(180.f, 0.95f, 1e6f), Lunvex::kNoError);
    // The new weight must give more than 1.5 times as many beats as the plain decoding.
    EXPECT_GT(decode(weighted).size(), expected.size() * 3 / 2);
}

TEST(LunvexFacade, FailedReinitializeKeepsTheResult)
{
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    restore(tracker, lunvextest::peakActivations(1200, 60, 4, 10));
    ASSERT_EQ(tracker.process(), Lunvex::kNoError);
    std::vector<Lunvex::Beat> before, after;
    ASSERT_EQ(tracker.getResult(before), Lunvex::kNoError);
    // Both refused calls (a sample rate below 11025 Hz, a meter of 0) leave the earlier result
    // readable.
    EXPECT_EQ(tracker.initialize(11024.9f, 1, 1024, 60.f, 240.f, {}), Lunvex::kInvalidArgument);
    EXPECT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {0}), Lunvex::kInvalidMeter);
    ASSERT_EQ(tracker.getResult(after), Lunvex::kNoError);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].timeInS, before[i].timeInS);
    // A successful one starts afresh.
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    // The successful initialize dropped the result, so getResult answers kNoResult.
    EXPECT_EQ(tracker.getResult(after), Lunvex::kNoResult);
}

// Too short a recording for two beats: no beats, or one, and no tempo either way.
TEST(LunvexFacade, NoTempoFromFewerThanTwoBeats)
{
    // 1 frame and 40 frames (0.4 s) of output, each with its peak in the middle frame.
    for (int frames : {1, 40})
    {
        Lunvex tracker;
        ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
        restore(tracker, lunvextest::peakActivations(frames, 100, 4, frames / 2));
        ASSERT_EQ(tracker.process(), Lunvex::kNoError);
        // Starts with three entries. With kNoBeats only the code is checked; with kNoError at most
        // one beat may come back.
        std::vector<Lunvex::Beat> beats(3);
        float tempo = -1.f;
        const int code = tracker.getResult(beats);
        ASSERT_TRUE(code == Lunvex::kNoError || code == Lunvex::kNoBeats) << code;
        ASSERT_LE(code == Lunvex::kNoError ? beats.size() : 0u, 1u);
        // The overall tempo needs two beats, so it answers kNoBeats and tempo stays at -1.
        EXPECT_EQ(tracker.getOverallTempo(tempo), Lunvex::kNoBeats);
        EXPECT_EQ(tempo, -1.f);
    }
}

// A second of output with beats 0.33 s apart and a downbeat only on the last: the decoding is a
// bar of four whose downbeat lies before the recording (both recursions agree, every step a
// transition), so the first three beats count up into the downbeat, in a bar of four, instead of
// each being numbered 1 by the count of the one-beat bar the end cuts off.
TEST(LunvexFacade, ARecordingEndingOnItsFirstDownbeatCountsUpIntoIt)
{
    // 101 frames of no-beat (third column 0.98). Beats sit at frames 1, 34 and 67 in the first
    // column, and a downbeat at frame 100 in the second.
    std::vector<std::vector<float>> rows(101, std::vector<float>{0.01f, 0.01f, 0.98f});
    for (int t : {1, 34, 67})
        rows[static_cast<size_t>(t)] = {0.9f, 0.05f, 0.05f};
    rows[100] = {0.05f, 0.9f, 0.05f};
    const tervan::nn::Tensor activations = lunvextest::outputOf(rows);

    lunvextest::Decoder d;
    Vector<int> path;
    // A plain Viterbi run and one with emission logging switched on must give the same path.
    d.hmm.viterbi(activations, path);
    const std::vector<int> structured = lunvextest::toVector(path);
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(activations, path);
    ASSERT_EQ(lunvextest::toVector(path), structured);
    lunvextest::expectConnected(d, structured);
    // The path gives beats at frames 1, 34, 67 and 100, with only 100 a downbeat, and it ends in a
    // bar of four.
    EXPECT_EQ(lunvextest::framesOf(d.space.stateSequenceToBeatsInS(path)), (std::vector<int>{1, 34, 67, 100}));
    EXPECT_EQ(lunvextest::framesOf(d.space.stateSequenceToDownbeatsInS(path)), std::vector<int>{100});
    EXPECT_EQ(d.space.state(structured.back()).numBeatsPerBar(), 4);

    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    restore(tracker, activations);
    ASSERT_EQ(tracker.process(), Lunvex::kNoError);
    std::vector<Lunvex::Beat> beats;
    ASSERT_EQ(tracker.getResult(beats), Lunvex::kNoError);
    ASSERT_EQ(beats.size(), 4u);
    for (size_t i = 0; i < beats.size(); ++i)
    {
        // (i + 1) % 4 + 1 gives 2, 3, 4, 1, so the three beats before the downbeat count up into
        // it.
        EXPECT_EQ(beats[i].numberInBar, static_cast<int>(i + 1) % 4 + 1) << "beat " << i;
        EXPECT_EQ(beats[i].beatsInBar, 4) << "beat " << i;
    }
}

// Clean beats at tempi whose beat lasts a whole number of frames that a grid of 50 log-spaced
// tempi over 60 to 240 BPM skips (50 frames is 120 BPM): the beats keep that tempo instead of
// halving or doubling it.
TEST(LunvexFacade, EveryWholeFrameCountOfTheRangeIsATempo)
{
    // At 100 frames per second a period of p frames is 6000 / p BPM. 41 frames is about 146 BPM
    // and 99 frames about 61 BPM, both inside 60 to 240 BPM (25 to 100 frames).
    for (int period : {41, 50, 63, 68, 76, 99})
    {
        std::vector<std::vector<float>> rows(static_cast<size_t>(period * 24 + 20), std::vector<float>{0.001f, 0.001f, 0.998f});
        // There are 24 beats from frame 10, every fourth a downbeat, with near-certain no-beat
        // everywhere else and 20 frames of tail.
        for (int beat = 0; beat < 24; ++beat)
            rows[static_cast<size_t>(10 + beat * period)] = beat % 4 == 0 ? std::vector<float>{0.05f, 0.9f, 0.05f}
                                                                          : std::vector<float>{0.9f, 0.05f, 0.05f};
        Lunvex tracker;
        ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
        restore(tracker, lunvextest::outputOf(rows));
        ASSERT_EQ(tracker.process(), Lunvex::kNoError);
        std::vector<Lunvex::Beat> beats;
        ASSERT_EQ(tracker.getResult(beats), Lunvex::kNoError);
        ASSERT_GE(beats.size(), 24u) << period;
        int onBeat = 0;
        for (const auto& beat : beats)
        {
            // This is each beat's offset from the nearest multiple of the period, counted from
            // frame 10. Within 1.5 frames the beat counts as on the grid.
            const float frames = beat.timeInS * 100.f - 10.f;
            const float offset = frames - std::round(frames / static_cast<float>(period)) * static_cast<float>(period);
            onBeat += std::fabs(offset) <= 1.5f;
        }
        // At least 23 beats must be on the grid and at most 26 found in all. Halving the tempo
        // would give about 12 beats, and doubling it about 48.
        EXPECT_GE(onBeat, 23) << period;
        EXPECT_LE(beats.size(), 26u) << period;
    }
}

// Audio through the whole chain: the network's frames cover the recording and the flush.
// Whether the feature frames are kept for diagnostics or go into the network as they come, the
// network output (the data chunk) and the beats are the same, bit for bit.
TEST(LunvexFacade, KeepingTheFeatureFramesChangesNoResult)
{
    std::vector<float> left = noise(44100 * 9, 0.2f, 6);
    // 22050 samples is 0.5 s at 44.1 kHz. Each click adds 0.7 to 100 samples of the left channel
    // only.
    for (size_t i = 0; i < left.size(); i += 22050)  // a click every 0.5 s
        for (size_t j = i; j < std::min(left.size(), i + 100); ++j)
            left[j] += 0.7f;
    const std::vector<float> right = noise(left.size(), 0.2f, 7);
    struct Run
    {
        std::vector<unsigned char> chunk;
        std::vector<Lunvex::Beat> beats;
    };
    // The flag decides whether the feature frames are kept, and after finishing featureFramesKept
    // must report the same.
    const auto run = [&](bool bKeep) {
        Lunvex tracker;
        EXPECT_EQ(tracker.initialize(44100.f, 2, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
        tracker.getImpl()->setKeepFeatureFrames(bKeep);
        EXPECT_EQ(push(tracker, {left, right}, 1024), Lunvex::kNoError);
        EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
        EXPECT_EQ(tracker.getImpl()->algorithm().featureFramesKept(), bKeep);
        Run r;
        uint64_t size = 0;
        EXPECT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNoError);
        r.chunk.resize(static_cast<size_t>(size));
        EXPECT_EQ(tracker.getDataChunk(r.chunk.data()), Lunvex::kNoError);
        EXPECT_EQ(tracker.process(), Lunvex::kNoError);
        EXPECT_EQ(tracker.getResult(r.beats), Lunvex::kNoError);
        return r;
    };
    const Run kept = run(true), streamed = run(false);
    // Both the chunk bytes and every beat field must be identical, not just close.
    EXPECT_EQ(streamed.chunk, kept.chunk);
    ASSERT_EQ(streamed.beats.size(), kept.beats.size());
    ASSERT_GE(kept.beats.size(), 5u);
    for (size_t i = 0; i < kept.beats.size(); ++i)
    {
        EXPECT_EQ(streamed.beats[i].timeInS, kept.beats[i].timeInS) << "beat " << i;
        EXPECT_EQ(streamed.beats[i].numberInBar, kept.beats[i].numberInBar) << "beat " << i;
        EXPECT_EQ(streamed.beats[i].beatsInBar, kept.beats[i].beatsInBar) << "beat " << i;
    }
}

TEST(LunvexFacade, AudioThroughTheWholeChain)
{
    // 3 s of stereo noise at three rates. Whatever the rate, the output comes out at 100 frames
    // per second, so 300 frames plus at most 6 for the flush.
    for (float rate : {44100.f, 48000.f, 22050.f})
    {
        Lunvex tracker;
        ASSERT_EQ(tracker.initialize(rate, 2, 1000, 60.f, 240.f, {}), Lunvex::kNoError);
        const std::vector<float> left = noise(static_cast<size_t>(rate * 3), 0.3f, 2), right = noise(left.size(), 0.3f, 3);
        ASSERT_EQ(push(tracker, {left, right}, 1000), Lunvex::kNoError);
        ASSERT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
        ASSERT_EQ(tracker.process(), Lunvex::kNoError);
        uint64_t size = 0;
        ASSERT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNoError);
        // The frame count follows from the chunk size: (size - 12) / 12.
        const uint64_t frames = (size - 12) / 12;
        EXPECT_GE(frames, 300u) << rate;
        EXPECT_LE(frames, 306u) << rate;
        std::vector<Lunvex::Beat> beats;
        const int code = tracker.getResult(beats);
        // Noise may decode to no beats at all. Any beats found must lie in [0, 3.1) s and number
        // no more than beatsInBar.
        EXPECT_TRUE(code == Lunvex::kNoError || code == Lunvex::kNoBeats);
        for (const Lunvex::Beat& b : beats)
        {
            EXPECT_GE(b.timeInS, 0.f);
            EXPECT_LT(b.timeInS, 3.1f);
            EXPECT_GE(b.numberInBar, 0);
            EXPECT_LE(b.numberInBar, b.beatsInBar);
        }
    }
}

/// A click track at 44.1 kHz: a 1 kHz burst every 0.5 s (120 BPM), every fourth louder.
std::vector<float> clickTrack(double seconds)
{
    std::vector<float> x(static_cast<size_t>(seconds * 44100.0), 0.f);
    // Each click is 441 samples (10 ms) of a 1 kHz sine decaying with a time constant of 88.2
    // samples (2 ms), one every 22050 samples. Beats 0, 4, 8 and so on are at 0.8, the rest at
    // 0.5.
    for (size_t beat = 0; beat * 22050 < x.size(); ++beat)
        for (size_t i = 0; i < 441 && beat * 22050 + i < x.size(); ++i)
            x[beat * 22050 + i] = (beat % 4 == 0 ? 0.8f : 0.5f) * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0) *
                                                                                      std::exp(-static_cast<double>(i) / 88.2));
    return x;
}

// Codes left at -1 mark steps that track never reached, since it returns at the first failure.
struct Tracked
{
    // The code of finishPreProcessing on the first tracker.
    int finishCode = -1;
    int importCode = -1;   // of the exported chunk, into a fresh tracker
    int resultCode = -1;   // of the fresh tracker
    int tempoCode = -1;
    std::vector<Lunvex::Beat> beats;
};

/// One channel through the whole chain; its chunk is decoded by a second tracker.
Tracked track(const std::vector<float>& x)
{
    Tracked r;
    Lunvex tracker;
    // If initialize or a block fails, every code stays at -1 and beats stays empty.
    if (tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}) != Lunvex::kNoError || push(tracker, {x}, 1024) != Lunvex::kNoError)
        return r;
    r.finishCode = tracker.finishPreProcessing();
    uint64_t size = 0;
    if (r.finishCode != Lunvex::kNoError || tracker.getDataChunkSizeInBytes(size) != Lunvex::kNoError)
        return r;
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    if (tracker.getDataChunk(chunk.data()) != Lunvex::kNoError)
        return r;
    Lunvex restored;
    if (restored.initialize(44100.f, 1, 1024, 60.f, 240.f, {}) != Lunvex::kNoError)
        return r;
    // The export goes into a second tracker, so the import's checks also run on output computed
    // from audio.
    r.importCode = restored.setDataChunk(chunk.data(), chunk.size());
    if (r.importCode != Lunvex::kNoError || restored.process() != Lunvex::kNoError)
        return r;
    r.resultCode = restored.getResult(r.beats);
    float tempo = 0.f;
    r.tempoCode = restored.getOverallTempo(tempo);
    return r;
}

// Samples far beyond full scale (a float file scaled by up to 1e38) give the beats of the
// unscaled recording, and a network output that the tracker's own import takes.
TEST(LunvexFacade, HugeSamplesGiveTheBeatsOfTheUnscaledRecording)
{
    const std::vector<float> clicks = clickTrack(8.0);
    // The unscaled click track must decode to beats 0.5 s apart, within 0.02 s.
    const Tracked plain = track(clicks);
    ASSERT_EQ(plain.resultCode, Lunvex::kNoError);
    ASSERT_GE(plain.beats.size(), 14u);
    for (size_t i = 1; i < plain.beats.size(); ++i)
        EXPECT_NEAR(plain.beats[i].timeInS - plain.beats[i - 1].timeInS, 0.5f, 0.02f);
    // The largest scale keeps samples finite: 0.8 × 1e38 is below the float maximum of about
    // 3.4e38.
    for (float scale : {1e6f, 1e12f, 1e18f, 1e30f, 1e38f})
    {
        std::vector<float> x(clicks);
        for (float& v : x)
            v *= scale;
        const Tracked huge = track(x);
        EXPECT_EQ(huge.finishCode, Lunvex::kNoError) << scale;
        // The fresh tracker must accept the exported output, so the probabilities computed from
        // huge samples pass its range and sum checks.
        EXPECT_EQ(huge.importCode, Lunvex::kNoError) << scale;
        ASSERT_EQ(huge.resultCode, Lunvex::kNoError) << scale;
        // The same number of beats, each within 0.02 s of its unscaled counterpart.
        ASSERT_EQ(huge.beats.size(), plain.beats.size()) << scale;
        for (size_t i = 0; i < plain.beats.size(); ++i)
            EXPECT_NEAR(huge.beats[i].timeInS, plain.beats[i].timeInS, 0.02f) << scale << " beat " << i;
    }
}

// A recording without a beat gets none: no result beats, no tempo (7), rather than the bar
// pointer's steady beat through it.
TEST(LunvexFacade, ARecordingWithoutBeatsHasNone)
{
    struct Case
    {
        const char* name;
        std::vector<float> x;
    };
    std::vector<float> chord(441000);
    // 10 s of three sines with 0.1 amplitude each.
    for (size_t i = 0; i < chord.size(); ++i)
        chord[i] = 0.1f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 44100.0) + std::sin(2.0 * M_PI * 277.18 * i / 44100.0) +
                                             std::sin(2.0 * M_PI * 329.63 * i / 44100.0));
    // Every case runs 441000 samples, 10 s at 44.1 kHz, starting at the first sample.
    const std::vector<Case> cases = {
        {"digital silence", std::vector<float>(441000, 0.f)},
        {"white noise from the first sample", noise(441000, 0.5f, 11)},
        {"a chord held from the first sample", chord},
    };
    for (const Case& c : cases)
    {
        const Tracked r = track(c.x);
        EXPECT_EQ(r.finishCode, Lunvex::kNoError) << c.name;
        // kNoBeats is required for both the result and the tempo; the beat count is printed on
        // failure.
        EXPECT_EQ(r.resultCode, Lunvex::kNoBeats) << c.name << ": " << r.beats.size() << " beats";
        EXPECT_EQ(r.tempoCode, Lunvex::kNoBeats) << c.name;
    }
}

// The last frame's centre may lie past the last sample (here 10 samples before the centre of
// frame 600, at 6 s): no beat lies past the recording, even when the last click is heard there.
TEST(LunvexFacade, NoBeatLiesPastTheEndOfTheRecording)
{
    for (size_t lead : {size_t{20}, size_t{60}, size_t{200}})
    {
        // Clicks 0.5 s apart, the last one starting lead samples before the end.
        const size_t length = 264590;
        const std::vector<float> clicks = clickTrack(7.0);
        // Cuts length samples ending lead samples after the click at 264600 = 12 × 22050, so the
        // last click starts lead samples before the end. The start index is 264600 - length + lead
        // = 10 + lead.
        const std::vector<float> x(clicks.begin() + static_cast<long>(264600 - (length - lead)),
                                   clicks.begin() + static_cast<long>(264600 + lead));
        Lunvex tracker;
        ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
        ASSERT_EQ(push(tracker, {x}, 1024), Lunvex::kNoError);
        ASSERT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
        ASSERT_EQ(tracker.process(), Lunvex::kNoError);
        std::vector<Lunvex::Beat> beats;
        ASSERT_EQ(tracker.getResult(beats), Lunvex::kNoError);
        for (const Lunvex::Beat& b : beats)
        {
            EXPECT_GE(b.timeInS, 0.f);
            // length / 44100 is about 5.99977 s, before the centre of the last frame.
            EXPECT_LE(static_cast<double>(b.timeInS), static_cast<double>(length) / 44100.0) << lead;
        }
    }
}
} // namespace

// A 48 kHz recording goes through the converter (from a table of filter phases), a 44.1 kHz
// one does not: the same click track at both rates gives the same beats, to the frame.
TEST(LunvexFacade, ClickTrackAt48kHzBeatsLikeAt44100Hz)
{
    // Ten seconds of quiet noise plus 19 clicks at c × 0.5 s, each 20 ms of a 1 kHz sine decaying
    // with a 4 ms time constant. Clicks c = 1, 5, 9 and so on are accented. They are built for
    // each rate, so their times match in seconds.
    const auto clicks = [](float rate) {
        std::vector<float> x = noise(static_cast<size_t>(rate * 10), 0.05f, 4);
        for (int c = 1; c < 20; ++c)  // 120 BPM from 0.5 s on, every fourth click accented
        {
            const size_t start = static_cast<size_t>(std::lround(c * 0.5 * rate));
            const float level = c % 4 == 1 ? 0.9f : 0.3f;
            for (size_t j = 0; j < static_cast<size_t>(rate * 0.02f) && start + j < x.size(); ++j)
                x[start + j] += level * std::exp(-static_cast<float>(j) / (rate * 0.004f)) *
                                std::sin(2.f * 3.14159265f * 1000.f * static_cast<float>(j) / rate);
        }
        return x;
    };
    const auto beatsAt = [&](float rate) {
        Lunvex tracker;
        EXPECT_EQ(tracker.initialize(rate, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
        EXPECT_EQ(push(tracker, {clicks(rate)}, 1024), Lunvex::kNoError);
        EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
        EXPECT_EQ(tracker.process(), Lunvex::kNoError);
        std::vector<Lunvex::Beat> beats;
        EXPECT_EQ(tracker.getResult(beats), Lunvex::kNoError);
        return beats;
    };
    const std::vector<Lunvex::Beat> reference = beatsAt(44100.f), converted = beatsAt(48000.f);
    ASSERT_GE(reference.size(), 15u);
    ASSERT_EQ(converted.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
    {
        // 0.0105 s allows about one 10 ms frame of difference; bar positions must be identical.
        EXPECT_NEAR(converted[i].timeInS, reference[i].timeInS, 0.0105f) << "beat " << i;
        EXPECT_EQ(converted[i].numberInBar, reference[i].numberInBar) << "beat " << i;
    }
}
