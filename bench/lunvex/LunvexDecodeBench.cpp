// Decodes one minute of beat activations (6000 frames of 10 ms: a beat every 50 frames, every
// fourth a downbeat, over deterministic noise) with the tracker's default configuration (60 to
// 240 BPM, 50 tempi asked for, meters {3, 4}: 18578 states, 38978 transitions) and prints the
// decoding time per minute of audio and per transition:
//   Structured      the tracker's path (re-ordered space, block frame update)
//   General         the reference recursion, state by state (space in enumeration order)
//   Constrained     the tracker's path with a known downbeat at 20 s, 120 BPM +- 4 BPM
//   StructuredHour  the tracker's path over 60 minutes (360 000 frames), once; the time is given
//                   per minute of audio. Its peak memory: run it alone under /usr/bin/time -v
//                   (--benchmark_filter=StructuredHour).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DownbeatObservationModel.h"
#include "HiddenMarkovModel.h"
#include "KnownStates.h"
#include "LunvexStateSpace.h"
#include "MeterTransitionModel.h"

namespace
{
using namespace tervan;

constexpr int kFramesPerMinute = 6000;

nn::Tensor activations(int numMinutes)
{
    const int numFrames = numMinutes * kFramesPerMinute;
    std::vector<float> values;
    values.reserve(static_cast<size_t>(numFrames) * 3);
    uint32_t h = 12345;
    for (int t = 0; t < numFrames; ++t)
    {
        h = h * 1664525u + 1013904223u;
        const float noise = 0.05f * static_cast<float>(h >> 8) / 16777216.f;
        float beat = noise, downbeat = 0.5f * noise;
        if (t % 50 == 0)
            (t % 200 == 0 ? downbeat : beat) += 0.8f;
        values.insert(values.end(), {beat, downbeat, 1.f - beat - downbeat});
    }
    return nn::Tensor(nn::Shape{static_cast<size_t>(numFrames), 3}, std::move(values));
}

struct Decoder
{
    explicit Decoder(bool bSorted)
        : space(10, 60.f, 240.f, 50, {3, 4}, bSorted), transitions(space, 180.f, 0.95f), observations(space, 40.f),
          hmm(transitions, observations)
    {
    }
    LunvexStateSpace space;
    MeterTransitionModel transitions;
    DownbeatObservationModel observations;
    HiddenMarkovModel hmm;
};

// Seconds per decoding (= per minute of audio) and transitions per decoding, by benchmark.
std::map<std::string, std::pair<double, double>> g_results;

template <typename Decode>
void timeDecoding(benchmark::State& state, const char* name, const Decoder& d, Decode decode, int numMinutes = 1)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        decode();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perMinute = seconds / static_cast<double>(state.iterations()) / numMinutes;
    state.counters["s_per_min"] = perMinute;
    g_results[name] = {perMinute, static_cast<double>(kFramesPerMinute) * d.transitions.getNumTransitions()};
}

void Structured(benchmark::State& state)
{
    Decoder d(true);
    const nn::Tensor out = activations(1);
    Vector<int> path;
    timeDecoding(state, "structured", d, [&] { d.hmm.viterbi(out, path); });
}

void General(benchmark::State& state)
{
    Decoder d(false);
    const nn::Tensor out = activations(1);
    Vector<int> path;
    timeDecoding(state, "general (reference)", d, [&] { d.hmm.viterbi(out, path); });
}

void Constrained(benchmark::State& state)
{
    Decoder d(true);
    const nn::Tensor out = activations(1);
    KnownStates known({Lunvex::KnownDownbeat{20.f, 120.f, 4, 4.f}}, d.space, out);
    Vector<int> path;
    timeDecoding(state, "constrained", d, [&] { d.hmm.viterbi(out, path, known); });
}

void StructuredHour(benchmark::State& state)
{
    Decoder d(true);
    const nn::Tensor out = activations(60);
    Vector<int> path;
    timeDecoding(state, "structured, 60 minutes", d, [&] { d.hmm.viterbi(out, path); }, 60);
}

BENCHMARK(Structured)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(General)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Constrained)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StructuredHour)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& r : g_results)
        std::printf("%-28s %.4f s per minute of audio, %.3f ns per transition\n", r.first.c_str(), r.second.first,
                    r.second.first * 1e9 / r.second.second);
    return 0;
}
