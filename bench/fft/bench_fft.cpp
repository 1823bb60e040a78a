// Forward and inverse real FFT of the platform back-end (the one the start-up dispatch installs)
// against FFTW's r2c / c2r plans made with FFTW_MEASURE, at the sizes the analyses use. After the
// runs it prints our time over FFTW's for every size.
//   bench_fft [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "trvFFT_If.h"

namespace
{
// Deterministic input made of two sinusoids at unrelated frequencies, so every size and every run
// transforms the same non-trivial signal.
std::vector<float> testSignal(int n)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.05f * i) + 0.25f * std::cos(0.31f * i);
    return x;
}

// Owns one platform FFT instance of size n for a benchmark's lifetime; the destructor releases it.
struct PlatformFft
{
    explicit PlatformFft(int n)
    {
        // Rectangular window, so the transform is timed without windowing, like FFTW's plain r2c.
        trvfFFTCreateInstance_Accelerate(fft, n, 1, CtrvfFFT_If::kWindowRectangular);
    }
    ~PlatformFft() { trvfFFTDestroyInstance_Accelerate(fft); }
    CtrvfFFT_If* fft = nullptr;
};

void BM_PlatformForward(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PlatformFft p(n);
    std::vector<float> in = testSignal(n), out(n);
    for (auto _ : state)
    {
        p.fft->trvfFFT(out.data(), in.data());
        // DoNotOptimize plus ClobberMemory keep the compiler from dropping or hoisting a transform
        // whose output is never read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_PlatformInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PlatformFft p(n);
    std::vector<float> in = testSignal(n), spectrum(n), out(n);
    // The spectrum is built once, outside the loop; only the inverse is timed, repeated on that
    // same spectrum.
    p.fft->trvfFFT(spectrum.data(), in.data());
    for (auto _ : state)
    {
        p.fft->trvfIFFT(out.data(), spectrum.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_FftwForward(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(n);
    // An r2c output holds n/2+1 complex bins, e.g. 513 for n = 1024.
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const std::vector<float> x = testSignal(n);
    // FFTW_MEASURE may overwrite the arrays while planning, so the signal is copied in only after
    // the plan exists.
    std::memcpy(in, x.data(), n * sizeof(float));
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// FFTW_PRESERVE_INPUT: like ours, the inverse leaves its spectrum intact.
void BM_FftwInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* real = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    // ESTIMATE suffices here: this plan runs once, only to fill the spectrum.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, real, FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    const std::vector<float> x = testSignal(n);
    std::memcpy(real, x.data(), n * sizeof(float));
    // Runs after both plans are made, so MEASURE planning of the inverse cannot clobber the
    // spectrum it will read.
    fftwf_execute(forward);
    for (auto _ : state)
    {
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(real);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(spectrum);
}

// Shared by the registrations and printRatios; a size added here appears in both.
const std::vector<int64_t> kSizes = {1024, 2048, 4096};

BENCHMARK(BM_PlatformForward)->ArgsProduct({kSizes});
BENCHMARK(BM_FftwForward)->ArgsProduct({kSizes});
BENCHMARK(BM_PlatformInverse)->ArgsProduct({kSizes});
BENCHMARK(BM_FftwInverse)->ArgsProduct({kSizes});

// Console output as usual, plus the fastest time seen per benchmark name.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // Aggregate rows from --benchmark_repetitions are skipped, so only real repetitions
            // compete for the minimum.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Names look like "BM_FftwForward/1024", the form printRatios rebuilds from kSizes.
            const std::string name = run.benchmark_name();
            const double t = run.GetAdjustedRealTime();
            auto it = m_best.find(name);
            if (it == m_best.end() || t < it->second)
                m_best[name] = t;
        }
    }

    void printRatios() const
    {
        std::printf("\n%8s  %28s  %28s\n", "N", "forward ours/FFTW", "inverse ours/FFTW");
        for (int64_t n : kSizes)
        {
            const std::string s = "/" + std::to_string(n);
            const double pf = best("BM_PlatformForward" + s), ff = best("BM_FftwForward" + s);
            const double pi = best("BM_PlatformInverse" + s), fi = best("BM_FftwInverse" + s);
            // Below 1 means ours is faster, e.g. 800 / 1000 ns = 0.80.
            std::printf("%8lld  %8.0f / %8.0f ns = %4.2f  %8.0f / %8.0f ns = %4.2f\n", static_cast<long long>(n), pf, ff, pf / ff, pi, fi,
                        pi / fi);
        }
    }

private:
    double best(const std::string& name) const
    {
        auto it = m_best.find(name);
        // NaN for a benchmark that never ran (e.g. filtered out), so its ratio prints as nan.
        return it == m_best.end() ? NAN : it->second;
    }
    std::map<std::string, double> m_best;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Flags the library did not consume end the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // The custom reporter prints the usual console table and records minima on the way.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only after every run, so each recorded minimum is final.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
