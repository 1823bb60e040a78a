// The kernels against plain computations: the LSTM recurrence on padded weights against the
// same recurrence on the weights as stored (same bits) and against a step-by-step double
// computation, the pooling against a window-by-window maximum. The build runs these for every
// kernel level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "NnTestSupport.h"
#include "kernels/KernelSet.h"

using tervan::nn::detail::Activation;
using tervan::nn::detail::KernelSet;
using tervan::nn::detail::LstmRun;
using tervan::nn::detail::lstmGateStride;

namespace
{
using nntest::randomValues;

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

namespace
{
// The row format written bit by bit from its description: per float the step of the nine
// sign-and-exponent bits against the same column of the row before (zeros before the first),
// as the codes below for steps -3 .. 3, else 111 and the nine bits; then the 23 mantissa bits;
// numbers low bit first, bits filling each byte from its lowest.
std::vector<uint8_t> bitWriterPack(const std::vector<uint32_t>& rows, std::size_t count, std::size_t columns,
                                   std::size_t stride)
{
    // Step -3 .. 3: the code as a string of bits in stream order.
    const char* const codes[7] = {"11000", "11010", "100", "0", "101", "11001", "11011"};
    std::vector<bool> bits;
    const auto put = [&](uint32_t value, unsigned n) {
        for (unsigned b = 0; b < n; ++b)
            bits.push_back(((value >> b) & 1u) != 0);
    };
    for (std::size_t r = 0; r < count; ++r)
        for (std::size_t c = 0; c < columns; ++c)
        {
            const uint32_t x = rows[r * stride + c];
            const uint32_t before = r > 0 ? rows[(r - 1) * stride + c] : 0u;
            const int step = static_cast<int>(x >> 23) - static_cast<int>(before >> 23);
            if (step >= -3 && step <= 3)
            {
                for (const char* b = codes[step + 3]; *b != '\0'; ++b)
                    bits.push_back(*b == '1');
            }
            else
            {
                put(7u, 3);
                put(x >> 23, 9);
            }
            put(x & 0x7fffffu, 23);
        }
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (std::size_t b = 0; b < bits.size(); ++b)
        if (bits[b])
            bytes[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    return bytes;
}

TEST(KernelOracle, RowPackingMatchesABitWriterBothWays)
{
    struct Case
    {
        std::size_t count, columns, stride;
    };
    // Column counts around the vector code's eight columns and its chunks of 64, the beat
    // network's 125, rows with gaps between them, single rows.
    const Case cases[] = {{1, 1, 1},  {3, 7, 7},    {4, 8, 8},    {5, 9, 12},    {2, 63, 63},  {3, 64, 64},
                          {3, 65, 70}, {6, 125, 125}, {2, 130, 133}, {9, 16, 16}, {1, 200, 200}};
    const KernelSet& k = tervan::nn::detail::kernels();
    std::mt19937 random(77);
    for (const Case& c : cases)
    {
        // Every code: a row's values step the row before's sign-and-exponent bits by -3 .. 3,
        // flip the sign, jump far, or are zeros, subnormals, infinities and not-a-numbers.
        std::vector<uint32_t> rows(c.count * c.stride, 0xdeadbeefu);
        for (std::size_t r = 0; r < c.count; ++r)
            for (std::size_t col = 0; col < c.columns; ++col)
            {
                const uint32_t before = r > 0 ? rows[(r - 1) * c.stride + col] : 0x3f800000u;
                const uint32_t mantissa = random() & 0x7fffffu;
                uint32_t signExp = before >> 23;
                const unsigned kind = random() % 12;
                if (kind < 7)
                    signExp = (signExp + kind - 3) & 511u;
                else if (kind == 7)
                    signExp ^= 256u;
                else if (kind == 8)
                    signExp = random() & 511u;
                else if (kind == 9)
                    signExp &= 256u;  // zero or subnormal
                else if (kind == 10)
                    signExp |= 255u;  // infinity or not-a-number
                else
                    signExp = (signExp + 4) & 511u;
                rows[r * c.stride + col] = signExp << 23 | mantissa;
            }
        std::vector<float> values(rows.size());
        std::memcpy(values.data(), rows.data(), rows.size() * sizeof(float));
        const std::vector<float> zeros(c.columns, 0.0f);
        const std::vector<uint8_t> expected = bitWriterPack(rows, c.count, c.columns, c.stride);

        std::vector<uint8_t> out(expected.size() + 64, 0xa5);
        const std::size_t written = k.packRows(values.data(), c.count, c.columns, c.stride, zeros.data(), out.data());
        ASSERT_EQ(written, expected.size()) << k.name << ", " << c.count << " x " << c.columns;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), expected)
            << k.name << ", " << c.count << " x " << c.columns;
        for (std::size_t i = written + 8; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xa5) << k.name << ": stored beyond the padding at byte " << i;

        // The bit writer's bytes read back: every column's bits, the gaps between rows untouched.
        std::vector<uint8_t> packed = expected;
        packed.resize(expected.size() + 8, 0x5a);
        std::vector<float> back(rows.size());
        std::memset(back.data(), 0x77, back.size() * sizeof(float));
        k.unpackRows(packed.data(), c.count, c.columns, back.data(), c.stride, zeros.data());
        for (std::size_t r = 0; r < c.count; ++r)
            for (std::size_t col = 0; col < c.stride; ++col)
            {
                uint32_t got;
                std::memcpy(&got, &back[r * c.stride + col], sizeof(got));
                const uint32_t want = col < c.columns ? rows[r * c.stride + col] : 0x77777777u;
                ASSERT_EQ(got, want) << k.name << ", " << c.count << " x " << c.columns << ", row " << r << " column " << col;
            }
    }
}
} // namespace
