// nn_bench CHROMA.json BEAT.json [benchmark flags]: time of predict on one minute of audio
// (600 chroma frames, 6000 beat frames) with achieved GFLOP/s, the beat network fed row by row
// as the tracker streams it, and the chroma model's load time.
// nn_bench --peak CHROMA.json FRAMES: one prediction on FRAMES chroma frames in a fresh
// process; prints the time and the process's peak resident memory.
//
// The input is the hash sequence of bench/nn/torch_bench.py, so both see the same values.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "../ProcessStatus.h"
#include "tervan/nn/Model.h"
#include "tervan/nn/SequenceStream.h"

namespace
{

using tervan::nn::Model;
using tervan::nn::Shape;
using tervan::nn::Tensor;

std::string g_chromaPath;
std::string g_beatPath;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return s.str();
}

/// Value i: a multiplicative hash scaled to [-1, 1); exact in any language.
Tensor hashInput(Shape shape)
{
    Tensor t(std::move(shape));
    for (std::size_t i = 0; i < t.values().size(); ++i)
    {
        const std::uint32_t h = static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * 2654435761u) & 0xffffffffu);
        t.data()[i] = static_cast<float>(static_cast<double>(h) / 4294967296.0 * 2.0 - 1.0);
    }
    return t;
}

// Multiply-adds per frame, from the layer tables.
constexpr double kChromaConvMacs = 178.0 * 32 * 3 * 1 + 176.0 * 32 * 3 * 32 + 86.0 * 64 * 3 * 32 + 84.0 * 64 * 3 * 64
                                   + 40.0 * 64 * 3 * 64 + 38.0 * 64 * 3 * 64;
constexpr double kChromaMacs = kChromaConvMacs + 2.0 * (1216 + 64) * 256 + 2.0 * (128 + 64) * 256 + 128.0 * 24;
constexpr double kBeatMacs = 2.0 * (320 + 25) * 100 + 2 * 2.0 * (50 + 25) * 100 + 50.0 * 3;

void runModel(benchmark::State& state, const std::string& path, Shape shape, double macsPerFrame)
{
    const Model model = tervan::nn::readModelFromString(readFile(path), false);
    std::vector<Tensor> inputs;
    inputs.push_back(hashInput(shape));
    double mean = 0.0;
    for (auto _ : state)
    {
        const std::vector<Tensor> out = model.predict(inputs);
        benchmark::DoNotOptimize(out[0].data());
        mean = 0.0;
        for (float v : out[0].values())
            mean += v;
        mean /= static_cast<double>(out[0].values().size());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * macsPerFrame * static_cast<double>(shape[0]) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["out_mean"] = mean;
    state.SetLabel(tervan::nn::activeInstructionSet());
}

void ChromaOneMinute(benchmark::State& state) { runModel(state, g_chromaPath, Shape{600, 180, 1}, kChromaMacs); }
void BeatOneMinute(benchmark::State& state) { runModel(state, g_beatPath, Shape{6000, 320}, kBeatMacs); }

// The beat network fed row by row, as the tracker does while the audio arrives: the first
// layer's forward direction per block of rows, what it keeps packed, the rest at finish.
void BeatStreamedOneMinute(benchmark::State& state)
{
    const Model model = tervan::nn::readModelFromString(readFile(g_beatPath), false);
    const Tensor input = hashInput(Shape{6000, 320});
    tervan::nn::SequenceStream stream(model);
    for (auto _ : state)
    {
        for (std::size_t t = 0; t < 6000; ++t)
            stream.append(input.data() + t * 320);
        const Tensor out = stream.finish();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * kBeatMacs * 6000.0 * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(tervan::nn::activeInstructionSet());
}

void ChromaLoad(benchmark::State& state)
{
    const std::string text = readFile(g_chromaPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(tervan::nn::readModelFromString(text, false));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(ChromaOneMinute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BeatOneMinute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BeatStreamedOneMinute)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ChromaLoad)->Unit(benchmark::kMillisecond);

int peak(const std::string& path, std::size_t frames)
{
    Model model = tervan::nn::readModelFromString(readFile(path), false);
    // The input list is built once, as the libraries keep it; a braced list would copy it.
    std::vector<Tensor> inputs;
    inputs.push_back(hashInput(Shape{frames, 180, 1}));
    const long before = processStatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Tensor> out = model.predict(inputs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "chroma " << frames << " frames (" << tervan::nn::activeInstructionSet() << "): " << seconds
              << " s, " << 2.0 * kChromaMacs * static_cast<double>(frames) / seconds * 1e-9 << " GFLOP/s\n"
              << "resident before predict " << before / 1024.0 << " MB (model and input), peak "
              << processStatusKb("VmHWM:") / 1024.0 << " MB\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0)
        return peak(argv[2], std::stoul(argv[3]));
    if (argc < 3)
    {
        std::cerr << "usage: nn_bench CHROMA.json BEAT.json [benchmark flags] | nn_bench --peak CHROMA.json FRAMES\n";
        return 2;
    }
    g_chromaPath = argv[1];
    g_beatPath = argv[2];
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
