// Decodes one minute of beat activations (6000 frames of 10 ms: a beat every 50 frames, every
// fourth a downbeat, over deterministic noise) with the tracker's default configuration (60 to
// 240 BPM, 50 tempi asked for, meters {3, 4}: 18578 states, 38978 transitions) and prints the
// decoding time per minute of audio and per transition:
//   Structured   the tracker's path (re-ordered space, block frame update)
//   General      the reference recursion, state by state (space in enumeration order)
//   Constrained  the tracker's path with a known downbeat at 20 s, 120 BPM +- 4 BPM

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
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

nn::Tensor oneMinuteOfActivations()
{
    std::vector<float> values;
    uint32_t h = 12345;
    for (int t = 0; t < kFramesPerMinute; ++t)
    {
        h = h * 1664525u + 1013904223u;
        const float noise = 0.05f * static_cast<float>(h >> 8) / 16777216.f;
        float beat = noise, downbeat = 0.5f * noise;
        if (t % 50 == 0)
            (t % 200 == 0 ? downbeat : beat) += 0.8f;
        values.insert(values.end(), {beat, downbeat, 1.f - beat - downbeat});
    }
    return nn::Tensor(nn::Shape{kFramesPerMinute, 3}, std::move(values));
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

void report(benchmark::State& state, const Decoder& d)
{
    // One iteration decodes one minute: seconds per iteration = seconds per minute of audio.
    state.counters["s_per_min"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_transition"] = benchmark::Counter(
        1e-9 * kFramesPerMinute * d.transitions.getNumTransitions(),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Structured(benchmark::State& state)
{
    Decoder d(true);
    const nn::Tensor out = oneMinuteOfActivations();
    Vector<int> path;
    for (auto _ : state)
    {
        d.hmm.viterbi(out, path);
        benchmark::DoNotOptimize(path.data());
    }
    report(state, d);
}

void General(benchmark::State& state)
{
    Decoder d(false);
    const nn::Tensor out = oneMinuteOfActivations();
    Vector<int> path;
    for (auto _ : state)
    {
        d.hmm.viterbi(out, path);
        benchmark::DoNotOptimize(path.data());
    }
    report(state, d);
}

void Constrained(benchmark::State& state)
{
    Decoder d(true);
    const nn::Tensor out = oneMinuteOfActivations();
    KnownStates known({Lunvex::KnownDownbeat{20.f, 120.f, 4, 4.f}}, d.space, out);
    Vector<int> path;
    for (auto _ : state)
    {
        d.hmm.viterbi(out, path, known);
        benchmark::DoNotOptimize(path.data());
    }
    report(state, d);
}

BENCHMARK(Structured)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(General)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Constrained)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

BENCHMARK_MAIN();
