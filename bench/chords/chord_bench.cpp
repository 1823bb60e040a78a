// chord_bench [benchmark flags]: the chord analysis of four minutes of audio (the committed
// example recording, looped) with vocabularies 0 and 3, on one core:
//   WholeAnalysis  initialize, every block, finishPreProcess, process without beats, getResult
//   Decode         process without beats on the kept chroma (decoder construction, scoring,
//                  forward pass), as a change of vocabulary repeats it
//   DecodeBeats    the same on the example's beats, subdivided, as the demonstration runs it
//   Result         getResult after a decode without beats
// Counters: s_per_min = seconds per minute of audio; ns_per_transition = decode time over
// frames x states^2, the pairs a pair-by-pair decoder asks the transition model for.
//
// chord_bench --peak VOCABULARY MINUTES: one whole analysis of MINUTES of the looped example in
// this process; prints the peak resident memory (VmHWM), then that of a second processing run on
// the kept chroma (Linux: the mark is reset through /proc/self/clear_refs).

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ProcessStatus.h"
#include "Veska.h"

namespace
{
using tervan::Veska;

constexpr int kBlock = 1024;
constexpr double kBenchMinutes = 4.0;
constexpr int kBeatsInBar = 4;

struct Example
{
    std::vector<float> samples;  // mono
    float fRate = 0.f;
    std::vector<VeskaGlobals::Beat> beats;  // one loop
};

const Example& example()
{
    static const Example e = [] {
        Example out;
        SF_INFO info{};
        SNDFILE* file = sf_open(TERVAN_EXAMPLE_WAV, SFM_READ, &info);
        if (!file || info.frames <= 0 || info.channels <= 0)
            throw std::runtime_error("cannot read " TERVAN_EXAMPLE_WAV);
        std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        const sf_count_t n = sf_readf_float(file, interleaved.data(), info.frames);
        sf_close(file);
        out.samples.resize(static_cast<size_t>(n));
        for (sf_count_t i = 0; i < n; ++i)
            out.samples[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i) * static_cast<size_t>(info.channels)];
        out.fRate = static_cast<float>(info.samplerate);

        std::ifstream beats(TERVAN_EXAMPLE_BEATS);
        float fTime = 0.f;
        int iNumber = 0;
        while (beats >> fTime >> iNumber)
            out.beats.push_back(VeskaGlobals::Beat{fTime, iNumber, kBeatsInBar});
        return out;
    }();
    return e;
}

int64_t framesFor(double dMinutes)
{
    return static_cast<int64_t>(dMinutes * 60.0 * static_cast<double>(example().fRate));
}

std::vector<VeskaGlobals::Beat> loopedBeats(double dMinutes)
{
    const Example& e = example();
    const double dLoop = static_cast<double>(e.samples.size()) / e.fRate;
    std::vector<VeskaGlobals::Beat> beats;
    for (double dOffset = 0.0; dOffset < dMinutes * 60.0; dOffset += dLoop)
        for (VeskaGlobals::Beat beat : e.beats)
        {
            beat.timeInS = static_cast<float>(dOffset + beat.timeInS);
            if (beat.timeInS < dMinutes * 60.0)
                beats.push_back(beat);
        }
    return beats;
}

void check(int code, const char* call)
{
    if (code != Veska::kNoError)
    {
        std::fprintf(stderr, "%s failed with code %d\n", call, code);
        std::exit(1);
    }
}

// Initialises and pre-processes dMinutes of the looped example, block by block.
void preProcess(Veska& veska, int iVocabulary, double dMinutes)
{
    const Example& e = example();
    const int64_t iNumOfFrames = framesFor(dMinutes);
    check(veska.initialize(e.fRate, static_cast<int>(iNumOfFrames), 1), "initialize");
    check(veska.setChordDictionaryType(static_cast<Veska::ChordDictionaryType>(iVocabulary)), "setChordDictionaryType");
    std::vector<float> block(kBlock);
    const size_t loop = e.samples.size();
    size_t pos = 0;
    for (int64_t done = 0; done < iNumOfFrames;)
    {
        const int n = static_cast<int>(std::min<int64_t>(kBlock, iNumOfFrames - done));
        for (int i = 0; i < n; ++i, pos = (pos + 1) % loop)
            block[static_cast<size_t>(i)] = e.samples[pos];
        const float* channels[1] = {block.data()};
        check(veska.preProcess(channels, n), "preProcess");
        done += n;
    }
    check(veska.finishPreProcess(), "finishPreProcess");
}

int numStates(int iVocabulary)
{
    static const int aiStates[] = {25, 73, 133, 157};
    return aiStates[iVocabulary];
}

// Chroma frames of kBenchMinutes: read back from the checkpoint-1 chunk header (word 3).
int64_t chromaFrames(const Veska& veska)
{
    uint64_t iSize = 0;
    check(veska.getDataChunkSizeInBytes(iSize, Veska::kDataChunkChroma), "getDataChunkSizeInBytes");
    std::vector<unsigned char> chunk(static_cast<size_t>(iSize));
    check(veska.getDataChunk(chunk.data(), Veska::kDataChunkChroma), "getDataChunk");
    return (int64_t(chunk[12]) << 24) | (int64_t(chunk[13]) << 16) | (int64_t(chunk[14]) << 8) | int64_t(chunk[15]);
}

void setCounters(benchmark::State& state, int64_t iFrames, int iVocabulary, bool bTransitions)
{
    state.counters["s_per_min"] = benchmark::Counter(kBenchMinutes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (bTransitions)
    {
        const double n = numStates(iVocabulary);
        state.counters["ns_per_transition"] =
            benchmark::Counter(static_cast<double>(iFrames) * n * n * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

void WholeAnalysis(benchmark::State& state)
{
    const int iVocabulary = static_cast<int>(state.range(0));
    size_t iElements = 0;
    for (auto _ : state)
    {
        Veska veska;
        preProcess(veska, iVocabulary, kBenchMinutes);
        check(veska.process(false), "process");
        std::vector<Veska::ChordSequenceElement> result;
        check(veska.getResult(result, false), "getResult");
        iElements = result.size();
    }
    setCounters(state, 0, iVocabulary, false);
    state.counters["chords"] = static_cast<double>(iElements);
}

// One pre-processed analysis per vocabulary, its chroma computed by a first run.
Veska& prepared(int iVocabulary)
{
    static Veska analyses[4];
    Veska& veska = analyses[iVocabulary];
    if (!veska.isInitialized())
    {
        preProcess(veska, iVocabulary, kBenchMinutes);
        check(veska.process(false), "process");
    }
    return veska;
}

void Decode(benchmark::State& state)
{
    const int iVocabulary = static_cast<int>(state.range(0));
    Veska& veska = prepared(iVocabulary);
    for (auto _ : state)
        check(veska.process(false), "process");
    setCounters(state, chromaFrames(veska), iVocabulary, true);
}

void DecodeBeats(benchmark::State& state)
{
    const int iVocabulary = static_cast<int>(state.range(0));
    Veska& veska = prepared(iVocabulary);
    const std::vector<VeskaGlobals::Beat> beats = loopedBeats(kBenchMinutes);
    for (auto _ : state)
        check(veska.process(beats, true, false), "process");
    setCounters(state, chromaFrames(veska), iVocabulary, true);
    state.counters["beats"] = static_cast<double>(beats.size());
}

void Result(benchmark::State& state)
{
    const int iVocabulary = static_cast<int>(state.range(0));
    Veska& veska = prepared(iVocabulary);
    check(veska.process(false), "process");
    for (auto _ : state)
    {
        std::vector<Veska::ChordSequenceElement> result;
        check(veska.getResult(result, false), "getResult");
        benchmark::DoNotOptimize(result.data());
    }
    setCounters(state, 0, iVocabulary, false);
}

// With --benchmark_repetitions the fastest repetition is reported too: on a shared machine it
// is the figure closest to the code's own cost.
double fastest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

BENCHMARK(WholeAnalysis)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", fastest);
BENCHMARK(Decode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeBeats)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
BENCHMARK(Result)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);

int peak(int iVocabulary, double dMinutes)
{
    Veska veska;
    preProcess(veska, iVocabulary, dMinutes);
    const long iAfterPreProcess = processStatusKb("VmHWM:");
    check(veska.process(false), "process");
    std::vector<Veska::ChordSequenceElement> result;
    check(veska.getResult(result, false), "getResult");
    const long iPeak = processStatusKb("VmHWM:");
    std::cout << "vocabulary " << iVocabulary << ", " << dMinutes << " min: " << result.size() << " chords; peak resident "
              << iAfterPreProcess / 1024.0 << " MB after pre-processing, " << iPeak / 1024.0 << " MB in all\n";

    // A second run decodes the kept chroma: its own peak, with the high-water mark reset first.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long iBefore = processStatusKb("VmRSS:");
    result.clear();
    check(veska.process(false), "process");
    check(veska.getResult(result, false), "getResult");
    std::cout << "decoding again: resident " << iBefore / 1024.0 << " MB before, peak " << processStatusKb("VmHWM:") / 1024.0 << " MB\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0)
    {
        const int iVocabulary = std::atoi(argv[2]);
        if (iVocabulary < 0 || iVocabulary > 3)
        {
            std::cerr << "vocabulary 0 .. 3\n";
            return 2;
        }
        return peak(iVocabulary, std::atof(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
