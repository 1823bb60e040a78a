// The beat tracker's analysis on one minute of stereo audio (noise with a click every 0.6 s), in
// blocks of 1024 frames as a host pushes them through the facade, on one core; prints seconds per
// minute of audio:
//   Features/44100   down-mix, hopping, three FFTs, filter banks, logarithms (no converter; the
//                    frames kept, so that no part of the network runs)
//   Features/48000   the same with the converter to 44 100 Hz in front
//   Converter/48000  the converter alone on the same minute (the difference of the two above)
//   Network          the beat network over the minute's 6000 frames (and the flush's), fed frame by
//                    frame as the tracker does (its first layer's forward direction runs then)
//   NetworkWhole     the same network over all kept frames at once (the diagnostics' way)
//   Decoding         decoding those frames and numbering the beats
// Times are the thread's CPU seconds. lunvex_analysis_bench --peak-hour [RATE]: the whole
// analysis of one hour in a fresh process (audio made block by block, never held); prints each
// stage's time and the peak resident memory.

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Lunvex.h"
#include "LunvexAlgorithm.h"
#include "LunvexImpl.h"
#include "../ProcessStatus.h"
#include "LunvexResources.h"
#include "tervan/nn/SequenceStream.h"
#include "tervan/Resampler.h"
#include "trvVecLib.h"

namespace
{
using namespace tervan;

constexpr int kBlockFrames = 1024;
constexpr int kChannels = 2;

/// Block b of a stereo recording: noise in both channels, a click every 0.6 s.
void makeBlock(float rate, int64_t first, int n, std::vector<std::vector<float>>& channels)
{
    for (int c = 0; c < kChannels; ++c)
    {
        channels[static_cast<size_t>(c)].resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const int64_t s = first + i;
            uint32_t h = static_cast<uint32_t>(s * 2654435761u) ^ static_cast<uint32_t>(c * 40503u);
            h = h * 1664525u + 1013904223u;
            float v = 0.05f * (static_cast<float>(h >> 8) / 8388608.f - 1.f);
            const int64_t period = static_cast<int64_t>(0.6 * rate);
            if (s % period < 64)
                v += 0.5f * std::exp(-static_cast<float>(s % period) / 16.f);
            channels[static_cast<size_t>(c)][static_cast<size_t>(i)] = v;
        }
    }
}

std::unique_ptr<LunvexAlgorithm> preparedAlgorithm(float rate)
{
    auto algorithm = std::make_unique<LunvexAlgorithm>("");
    Parameters parameters;
    parameters.set(LunvexAlgorithm::PrepareParameters::sampleRate, rate);
    parameters.set(LunvexAlgorithm::PrepareParameters::maxBlockSize, kBlockFrames);
    algorithm->prepare(parameters, true);
    return algorithm;
}

/// One minute of stereo blocks at the rate, made once.
const std::vector<std::vector<std::vector<float>>>& minuteOf(float rate)
{
    static std::map<float, std::vector<std::vector<std::vector<float>>>> cache;
    auto& blocks = cache[rate];
    if (blocks.empty())
    {
        const int64_t total = static_cast<int64_t>(rate) * 60;
        for (int64_t first = 0; first < total; first += kBlockFrames)
        {
            blocks.emplace_back(kChannels);
            makeBlock(rate, first, static_cast<int>(std::min<int64_t>(kBlockFrames, total - first)), blocks.back());
        }
    }
    return blocks;
}

std::map<std::string, double> g_secondsPerMinute;

/// CPU seconds of this thread: on a busy machine wall time also counts the time others run.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Pointers to the channels of a block.
std::vector<const float*> pointersOf(const std::vector<std::vector<float>>& block)
{
    std::vector<const float*> pointers;
    for (const auto& channel : block)
        pointers.push_back(channel.data());
    return pointers;
}

void initializeTracker(Lunvex& tracker, float rate, bool bKeepFeatureFrames = false)
{
    if (tracker.initialize(rate, kChannels, kBlockFrames, 60.f, 240.f, {}) != Lunvex::kNoError)
        std::abort();
    tracker.getImpl()->setKeepFeatureFrames(bKeepFeatureFrames);
}

void Features(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    const auto& blocks = minuteOf(rate);
    Lunvex tracker;
    initializeTracker(tracker, rate, true);
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        tracker.reset();
        state.ResumeTiming();
        const double start = cpuSeconds();
        for (const auto& block : blocks)
            if (tracker.preProcess(pointersOf(block).data(), static_cast<int>(block[0].size())) != Lunvex::kNoError)
                std::abort();
        seconds += cpuSeconds() - start;
    }
    g_secondsPerMinute["features at " + std::to_string(state.range(0)) + " Hz"] = seconds / static_cast<double>(state.iterations());
}

void Converter(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    const auto& blocks = minuteOf(rate);
    Resample::Resampler resampler("");
    Parameters parameters;
    parameters.set(Resample::Resampler::PrepareParameters::inputSampleRate, rate);
    parameters.set(Resample::Resampler::PrepareParameters::outputSampleRate, 44100.f);
    parameters.set(Resample::Resampler::PrepareParameters::useFixedInputBlockSize, true);
    parameters.set(Resample::Resampler::PrepareParameters::maxFixedBlockSize, kBlockFrames);
    parameters.set(Resample::Resampler::PrepareParameters::interpolatorLength, 3);
    resampler.prepare(parameters, true);
    Vector<float> mono(kBlockFrames);
    std::unique_ptr<Vector<float>> out = resampler.getMaxOutputRequirements().createInstance();
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        resampler.reset();
        state.ResumeTiming();
        const double start = cpuSeconds();
        for (const auto& block : blocks)
        {
            const int n = static_cast<int>(block[0].size());
            std::memcpy(mono.data(), block[0].data(), sizeof(float) * static_cast<size_t>(n));
            resampler.setProcessParameterInternal(Resample::Resampler::ProcessParameters::fixedBlockSize, any(n));
            Vector<float>::Section view(*out, 0, resampler.getOutputRequirements().getNumElements());
            resampler.process(Vector<float>::Section(mono, 0, n), view);
        }
        seconds += cpuSeconds() - start;
    }
    g_secondsPerMinute["converter alone at " + std::to_string(state.range(0)) + " Hz"] =
        seconds / static_cast<double>(state.iterations());
}

/// The minute analysed once at 44 100 Hz, up to the network's output; its frames kept.
Lunvex& analysedMinute()
{
    static Lunvex tracker;
    if (!tracker.isInitialized())
    {
        initializeTracker(tracker, 44100.f, true);
        for (const auto& block : minuteOf(44100.f))
            if (tracker.preProcess(pointersOf(block).data(), static_cast<int>(block[0].size())) != Lunvex::kNoError)
                std::abort();
        if (tracker.finishPreProcessing() != Lunvex::kNoError)
            std::abort();
    }
    return tracker;
}

void Network(benchmark::State& state)
{
    const std::vector<float> features = analysedMinute().getImpl()->algorithm().getRawFeatureValues();
    const nn::Model model = nn::readModelFromString(Lunvex_resources::FdeepModel, false);
    nn::SequenceStream stream(model);
    const size_t rowSize = stream.rowSize();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = cpuSeconds();
        for (size_t i = 0; i < features.size(); i += rowSize)
            stream.append(features.data() + i);
        benchmark::DoNotOptimize(stream.finish());
        seconds += cpuSeconds() - start;
    }
    state.counters["frames"] = static_cast<double>(features.size() / rowSize);
    g_secondsPerMinute["network"] = seconds / static_cast<double>(state.iterations());
}

void NetworkWhole(benchmark::State& state)
{
    const std::vector<float> features = analysedMinute().getImpl()->algorithm().getRawFeatureValues();
    auto algorithm = preparedAlgorithm(44100.f);
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The minute's frames; the flush adds its few.
        algorithm->setRawFeatureValues(features);
        state.ResumeTiming();
        const double start = cpuSeconds();
        algorithm->computeBeatProbabilities();
        seconds += cpuSeconds() - start;
    }
    state.counters["frames"] = static_cast<double>(algorithm->getCurrentNumFrames());
    g_secondsPerMinute["network over kept frames"] = seconds / static_cast<double>(state.iterations());
}

void Decoding(benchmark::State& state)
{
    Lunvex& minute = analysedMinute();
    std::vector<Lunvex::Beat> beats;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = cpuSeconds();
        if (minute.process() != Lunvex::kNoError || minute.getResult(beats) != Lunvex::kNoError)
            std::abort();
        seconds += cpuSeconds() - start;
    }
    g_secondsPerMinute["decoding and numbering"] = seconds / static_cast<double>(state.iterations());
}

BENCHMARK(Features)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Converter)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Network)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NetworkWhole)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Decoding)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int peakHour(float rate)
{
    const auto now = [] { return cpuSeconds(); };
    const auto since = [](double t) { return cpuSeconds() - t; };
    Lunvex tracker;
    initializeTracker(tracker, rate);
    std::vector<std::vector<float>> channels(kChannels);
    const int64_t total = static_cast<int64_t>(rate) * 3600;
    double makeSeconds = 0.0;
    double start = now();
    for (int64_t first = 0; first < total; first += kBlockFrames)
    {
        const int n = static_cast<int>(std::min<int64_t>(kBlockFrames, total - first));
        const double made = now();
        makeBlock(rate, first, n, channels);
        makeSeconds += since(made);
        if (tracker.preProcess(pointersOf(channels).data(), n) != Lunvex::kNoError)
            std::abort();
    }
    const double features = since(start) - makeSeconds;
    const long afterFeatures = processStatusKb("VmHWM:");
    start = now();
    if (tracker.finishPreProcessing() != Lunvex::kNoError)
        std::abort();
    const double network = since(start);
    const long afterNetwork = processStatusKb("VmHWM:");
    start = now();
    std::vector<Lunvex::Beat> beats;
    if (tracker.process() != Lunvex::kNoError || tracker.getResult(beats) != Lunvex::kNoError)
        std::abort();
    const double decoding = since(start);
    uint64_t chunkSize = 0;
    tracker.getDataChunkSizeInBytes(chunkSize);
    std::printf("one hour of stereo at %.0f Hz, %llu frames, %zu beats\n", static_cast<double>(rate),
                static_cast<unsigned long long>((chunkSize - 12) / 12), beats.size());
    std::printf("blocks (features and the network's first forward direction) %.2f s, the rest of the network %.2f s, "
                "decoding and numbering %.2f s (%.4f s per minute of audio)\n", features, network, decoding, decoding / 60.0);
    std::printf("peak resident memory: %.0f MB after the blocks, %.0f MB after the network, %.0f MB in all\n",
                afterFeatures / 1024.0, afterNetwork / 1024.0, processStatusKb("VmHWM:") / 1024.0);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--peak-hour") == 0)
        return peakHour(argc >= 3 ? std::stof(argv[2]) : 44100.f);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& r : g_secondsPerMinute)
        std::printf("%-28s %.4f s per minute of audio\n", r.first.c_str(), r.second);
    return 0;
}
