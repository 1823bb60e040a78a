// The kernels against plain computations: the LSTM recurrence on padded weights against the
// same recurrence on the weights as stored (same bits) and against a step-by-step double
// computation, the pooling against a window-by-window maximum. The build runs these for every
// kernel level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernels/KernelSet.h"

using tervan::nn::detail::Activation;
using tervan::nn::detail::KernelSet;
using tervan::nn::detail::LstmRun;
using tervan::nn::detail::lstmGateStride;

namespace
{
std::vector<float> randomValues(std::size_t n, unsigned seed, float range)
{
    std::vector<float> values(n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-range, range);
    for (float& v : values)
        v = uniform(random);
    return values;
}

std::vector<float> padGates(const std::vector<float>& recurrent, std::size_t units)
{
    const std::size_t stride = lstmGateStride(units);
    std::vector<float> padded(units * 4 * stride, 0.0f);
    for (std::size_t j = 0; j < units; ++j)
        for (std::size_t g = 0; g < 4; ++g)
            for (std::size_t i = 0; i < units; ++i)
                padded[(j * 4 + g) * stride + i] = recurrent[j * 4 * units + g * units + i];
    return padded;
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// h of every step, in step order.
std::vector<double> naiveLstm(const std::vector<float>& projection, const std::vector<float>& recurrent, std::size_t units,
                              std::size_t steps, bool reverse)
{
    const std::size_t gates = 4 * units;
    std::vector<double> h(units, 0.0), c(units, 0.0), z(gates), out(steps * units);
    for (std::size_t s = 0; s < steps; ++s)
    {
        const std::size_t t = reverse ? steps - 1 - s : s;
        for (std::size_t i = 0; i < gates; ++i)
        {
            z[i] = projection[t * gates + i];
            for (std::size_t j = 0; j < units; ++j)
                z[i] += h[j] * recurrent[j * gates + i];
        }
        for (std::size_t i = 0; i < units; ++i)
        {
            c[i] = sigmoid(z[units + i]) * c[i] + sigmoid(z[i]) * std::tanh(z[2 * units + i]);
            h[i] = sigmoid(z[3 * units + i]) * std::tanh(c[i]);
            out[t * units + i] = h[i];
        }
    }
    return out;
}

TEST(KernelOracle, LstmOnPaddedWeightsMatchesTheStoredLayoutAndANaiveRecurrence)
{
    struct Case
    {
        std::size_t units, steps;
        bool reverse;
    };
    // Units below, at and above a gate's padding, the beat and chroma networks' sizes, and the
    // largest the padded path takes (127) and some beyond it.
    const Case cases[] = {{1, 5, false}, {3, 9, true},   {8, 4, false},  {15, 6, true},  {16, 7, false},
                          {17, 5, true}, {25, 11, false}, {25, 11, true}, {33, 3, false}, {64, 6, true},
                          {100, 3, false}, {127, 4, true}, {128, 2, false}, {257, 2, true}};
    const KernelSet& k = tervan::nn::detail::kernels();
    for (const Case& c : cases)
    {
        const std::size_t u = c.units, gates = 4 * u;
        const std::vector<float> projection = randomValues(c.steps * gates, 11 + static_cast<unsigned>(u), 12.0f);
        const std::vector<float> recurrent = randomValues(u * gates, 12 + static_cast<unsigned>(u), 2.0f / std::sqrt(u));
        const std::vector<float> padded = padGates(recurrent, u);
        const std::vector<double> naive = naiveLstm(projection, recurrent, u, c.steps, c.reverse);

        std::vector<float> outputs[2];
        for (int usePadded = 0; usePadded < 2; ++usePadded)
        {
            std::vector<float> state(6 * u), out(c.steps * u);
            LstmRun run{};
            run.projection = projection.data();
            run.projectionStride = gates;
            run.recurrent = recurrent.data();
            run.recurrentPadded = usePadded ? padded.data() : nullptr;
            run.units = u;
            run.reverse = c.reverse;
            run.activation = Activation::Tanh;
            run.recurrentActivation = Activation::Sigmoid;
            run.scratch = state.data();
            run.outputStride = u;
            // Two calls, the second resuming from the first's state, as blocks of a stream.
            const std::size_t first = c.steps / 2;
            const std::size_t firstStart = c.reverse ? c.steps - first : 0;
            const std::size_t secondStart = c.reverse ? 0 : first;
            run.projection = projection.data() + firstStart * gates;
            run.output = out.data() + firstStart * u;
            run.steps = first;
            k.lstm(run);
            run.projection = projection.data() + secondStart * gates;
            run.output = out.data() + secondStart * u;
            run.steps = c.steps - first;
            run.resume = first > 0;
            k.lstm(run);
            outputs[usePadded] = out;
        }
        EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof(float)), 0)
            << k.name << ", " << u << " units, " << c.steps << " steps";
        double worst = 0.0;
        for (std::size_t i = 0; i < naive.size(); ++i)
            worst = std::max(worst, std::fabs(naive[i] - outputs[1][i]));
        EXPECT_LT(worst, 1e-5) << k.name << ", " << u << " units, " << c.steps << " steps";
    }
}
} // namespace

namespace
{
TEST(KernelOracle, MaxPoolMatchesAWindowByWindowMaximum)
{
    struct Case
    {
        std::size_t items, length, channels, pool, stride, padLeft, outLength;
    };
    // The chroma network's pools, odd lengths and channel counts, overlapping and skipping
    // windows, windows reaching into the padding on both sides, and one wholly in it.
    const Case cases[] = {{3, 176, 32, 2, 2, 0, 88}, {2, 84, 64, 2, 2, 0, 42}, {1, 38, 64, 2, 2, 0, 19},
                          {2, 9, 5, 3, 1, 1, 9},     {1, 10, 7, 2, 3, 0, 3},   {2, 5, 3, 4, 2, 2, 4},
                          {1, 1, 1, 1, 1, 0, 1},     {1, 4, 17, 2, 2, 3, 4}};
    const KernelSet& k = tervan::nn::detail::kernels();
    for (const Case& c : cases)
    {
        std::vector<float> x = randomValues(c.items * c.length * c.channels, 31, 1.0f);
        x[0] = -0.0f;  // ties of signed zeros keep the earlier row's zero
        if (x.size() > c.channels)
            x[c.channels] = 0.0f;
        std::vector<float> y(c.items * c.outLength * c.channels, 99.0f);
        k.maxPool(x.data(), c.items, c.length, c.channels, c.pool, c.stride, c.padLeft, c.outLength, y.data());
        for (std::size_t item = 0; item < c.items; ++item)
            for (std::size_t j = 0; j < c.outLength; ++j)
                for (std::size_t ch = 0; ch < c.channels; ++ch)
                {
                    bool any = false;
                    float best = 0.0f;
                    for (std::size_t t = 0; t < c.pool; ++t)
                    {
                        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(j * c.stride + t) - static_cast<std::ptrdiff_t>(c.padLeft);
                        if (row < 0 || row >= static_cast<std::ptrdiff_t>(c.length))
                            continue;
                        const float v = x[(item * c.length + static_cast<std::size_t>(row)) * c.channels + ch];
                        best = any ? std::max(best, v) : v;
                        any = true;
                    }
                    const float got = y[(item * c.outLength + j) * c.channels + ch];
                    EXPECT_EQ(std::memcmp(&got, &best, sizeof(float)), 0)
                        << k.name << ", case " << c.length << " x " << c.channels << ", item " << item << " row " << j << " channel " << ch;
                }
    }
}
} // namespace
