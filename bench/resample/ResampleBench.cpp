// Converts 60 s of audio (a 1 kHz sine over quiet noise) with our converter (half length 16,
// blocks of 1024 frames as the analysis front-ends feed it) and with libsamplerate's
// SINC_FASTEST, then prints the throughput ratios and the THD+N of a 1 kHz sine. The beat
// tracker's own conversion (tracker/) is timed on its own.

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SignalUtil.h"
#include "trvResample.h"

namespace
{
constexpr int kBlock = 1024;
constexpr double kSeconds = 60.0;

struct Conversion
{
    const char* name;
    float in, out;
};
const Conversion kConversions[] = {{"44100to5512", 44100, 5512}, {"48000to5512", 48000, 5512}, {"48000to44100", 48000, 44100}};

std::vector<float> testSignal(float rate, double seconds, double toneAmplitude, double noiseAmplitude)
{
    const size_t n = static_cast<size_t>(rate * seconds);
    auto x = signal_util::sine(n, 1000.0, rate, toneAmplitude);
    const auto noise = signal_util::noise(n, 1, noiseAmplitude);
    for (size_t i = 0; i < n; ++i)
        x[i] += noise[i];
    return x;
}

std::vector<float> convertWith(const std::vector<float>& x, float in, float out, int halfLength, bool phaseTable)
{
    CResampleBase* h = nullptr;
    ResampleCreateInstance(&h, halfLength, kBlock, 1, kResampleFloat32, true);
    if (phaseTable)
        ResampleSetPhaseTable(h, 1);
    std::vector<float> y(static_cast<size_t>(x.size() * static_cast<double>(out) / in) + 2 * kBlock);
    size_t produced = 0;
    for (size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock)
        produced += static_cast<size_t>(Resample(h, x.data() + pos, y.data() + produced, in, out, 1, kBlock));
    ResampleDestroyInstance(&h);
    y.resize(produced);
    return y;
}

std::vector<float> convertOurs(const std::vector<float>& x, float in, float out)
{
    return convertWith(x, in, out, 16, false);
}

// The beat tracker's conversion: half length 3, the filter read from the phase table.
std::vector<float> convertTracker(const std::vector<float>& x, float in, float out)
{
    return convertWith(x, in, out, 3, true);
}

std::vector<float> convertSincFastest(const std::vector<float>& x, float in, float out)
{
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_FASTEST, 1, &error);
    std::vector<float> y(static_cast<size_t>(x.size() * static_cast<double>(out) / in) + 2 * kBlock);
    size_t produced = 0;
    for (size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock)
    {
        SRC_DATA d{};
        d.data_in = x.data() + pos;
        d.input_frames = kBlock;
        d.data_out = y.data() + produced;
        d.output_frames = static_cast<long>(y.size() - produced);
        d.src_ratio = static_cast<double>(out) / in;
        src_process(state, &d);
        produced += static_cast<size_t>(d.output_frames_gen);
    }
    src_delete(state);
    y.resize(produced);
    return y;
}

template <std::vector<float> (*Convert)(const std::vector<float>&, float, float)>
void BM_Convert(benchmark::State& state, Conversion c)
{
    const auto x = testSignal(c.in, kSeconds, 0.5, 0.01);
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(x, c.in, c.out));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

// THD+N of a pure 1 kHz sine at w radians per output frame, after the first 10 ms.
double thdnDb(const std::vector<float>& y, double w, float out)
{
    std::vector<double> yd(y.begin(), y.end());
    const size_t skip = static_cast<size_t>(0.01 * out);
    return signal_util::fitSine(yd, skip, yd.size() - 64, w).thdnDb();
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // The fastest repetition of each benchmark, or its median when only aggregates are reported.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const std::string name = run.run_name.str();
            const double t = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    m_seconds[name] = t;
            }
            else if (!m_seconds.count(name) || t < m_seconds[name])
                m_seconds[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds(const std::string& name) const
    {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};
} // namespace

int main(int argc, char** argv)
{
    for (const auto& c : kConversions)
    {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), BM_Convert<convertOurs>, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("sinc_fastest/") + c.name).c_str(), BM_Convert<convertSincFastest>, c)
            ->Unit(benchmark::kMillisecond);
    }
    // The tracker's 48 kHz files, alone: throughput only (its short filter is no match for the others).
    benchmark::RegisterBenchmark("tracker/48000to44100", BM_Convert<convertTracker>, kConversions[2])
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-14s %22s %18s %18s\n", "conversion", "speed (ours / fastest)", "THD+N ours", "THD+N fastest");
    for (const auto& c : kConversions)
    {
        const double ours = reporter.seconds(std::string("ours/") + c.name);
        const double theirs = reporter.seconds(std::string("sinc_fastest/") + c.name);
        const auto tone = signal_util::sine(static_cast<size_t>(c.in * 2.0), 1000.0, c.in, 0.5);
        // Our output frame j lies at input frame j x (1 / r) with r in float; libsamplerate
        // steps by the exact ratio.
        const double wOurs = 2.0 * signal_util::kPi * 1000.0 * static_cast<double>(1.f / (c.out / c.in)) / c.in;
        const double wFastest = 2.0 * signal_util::kPi * 1000.0 / c.out;
        std::printf("%-14s %21.2fx %15.1f dB %15.1f dB\n", c.name, ours > 0.0 ? theirs / ours : 0.0,
                    thdnDb(convertOurs(tone, c.in, c.out), wOurs, c.out),
                    thdnDb(convertSincFastest(tone, c.in, c.out), wFastest, c.out));
    }
    benchmark::Shutdown();
    return 0;
}
