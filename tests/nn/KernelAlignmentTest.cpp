// The kernels' results must not depend on where their buffers sit or on how the work is cut:
// the same values at another address, or the same rows in other blocks, give the same bits.
// Otherwise predict, predictRows and SequenceStream, whose buffers come from different
// allocations, round their outputs differently. The build runs these for every kernel level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "NnTestSupport.h"
#include "kernels/KernelSet.h"

using tervan::nn::detail::Activation;
using tervan::nn::detail::KernelSet;
using tervan::nn::detail::LstmRun;

namespace
{
constexpr std::size_t kMaxShift = 16;  // floats: every offset from a 64-byte boundary

using nntest::randomValues;

/// Floats starting shift floats past a 64-byte boundary.
struct ShiftedBuffer
{
    ShiftedBuffer(std::size_t n, std::size_t shift) : storage(n + kMaxShift + 16)
    {
        float* base = storage.data();
        while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0)
            ++base;
        data = base + shift;
    }
    std::vector<float> storage;
    float* data = nullptr;
};


TEST(KernelAlignment, ActivationsGiveTheSameBitsAtAnyAddressAndCut)
{
    const Activation activations[] = {Activation::Sigmoid, Activation::Tanh, Activation::Softmax,
                                      Activation::HardSigmoid, Activation::Relu};
    constexpr std::size_t rows = 9, cols = 37;
    const std::vector<float> values = randomValues(rows * cols, 5, 12.0f);  // sigmoid takes another formula below -9
    const KernelSet* k = &tervan::nn::detail::kernels();
    for (Activation a : activations)
    {
        std::vector<float> expected = values;
        k->activate(a, expected.data(), rows, cols);
        for (std::size_t shift = 0; shift < kMaxShift; ++shift)
        {
            ShiftedBuffer buffer(values.size(), shift);
            std::copy(values.begin(), values.end(), buffer.data);
            // Rows in two calls, as blocks of frames.
            const std::size_t split = 1 + shift % (rows - 1);
            k->activate(a, buffer.data, split, cols);
            k->activate(a, buffer.data + split * cols, rows - split, cols);
            EXPECT_EQ(std::memcmp(buffer.data, expected.data(), values.size() * sizeof(float)), 0)
                << k->name << " activation " << static_cast<int>(a) << ", shifted by " << shift << " floats";
        }
    }
}

TEST(KernelAlignment, ProductsGiveTheSameBitsAtAnyAddress)
{
    struct Case
    {
        std::size_t m, n, k, ldb, ldc;
    };
    // An LSTM's input projections (one direction, or beside the other's outputs) and a
    // time-distributed dense layer of 3 units.
    const Case cases[] = {{512, 100, 320, 200, 100}, {389, 100, 320, 200, 125}, {512, 100, 50, 200, 100},
                          {389, 100, 50, 100, 100}, {901, 3, 50, 3, 3}, {7, 24, 9, 24, 30}};
    const KernelSet* k = &tervan::nn::detail::kernels();
    for (const Case& c : cases)
    {
        const std::vector<float> a = randomValues(c.m * c.k, 1, 1.0f), b = randomValues(c.k * c.ldb, 2, 1.0f);
        const std::vector<float> bias = randomValues(c.n, 3, 1.0f);
        std::vector<float> expected;
        for (std::size_t shift = 0; shift < kMaxShift; ++shift)
        {
            ShiftedBuffer x(a.size(), (shift * 3) % kMaxShift), w(b.size(), (shift * 7) % kMaxShift);
            ShiftedBuffer y(c.m * c.ldc, shift);
            std::copy(a.begin(), a.end(), x.data);
            std::copy(b.begin(), b.end(), w.data);
            std::vector<float> out;
            for (std::size_t r = 0; r < c.m; ++r)
                std::copy(bias.begin(), bias.end(), y.data + r * c.ldc);
            k->gemm(c.m, c.n, c.k, x.data, c.k, w.data, c.ldb, y.data, c.ldc);
            for (std::size_t r = 0; r < c.m; ++r)
                out.insert(out.end(), y.data + r * c.ldc, y.data + r * c.ldc + c.n);
            if (expected.empty())
                expected = out;
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
                << k->name << ", " << c.m << " x " << c.n << " x " << c.k << ", output shifted by " << shift << " floats";
        }
    }
}

TEST(KernelAlignment, LstmGivesTheSameBitsWithItsStateAtAnyAddress)
{
    constexpr std::size_t units = 25, steps = 7, gates = 4 * units;
    const std::vector<float> projection = randomValues(steps * gates, 7, 12.0f);  // saturated gates too
    const std::vector<float> recurrent = randomValues(units * gates, 8, 0.5f);
    const KernelSet* k = &tervan::nn::detail::kernels();
    std::vector<float> expected;
    for (std::size_t shift = 0; shift < kMaxShift; ++shift)
    {
        ShiftedBuffer state(6 * units, shift);
        ShiftedBuffer output(steps * units, (shift * 5) % kMaxShift);
        LstmRun run{};
        run.projection = projection.data();
        run.projectionStride = gates;
        run.recurrent = recurrent.data();
        run.output = output.data;
        run.outputStride = units;
        run.steps = steps;
        run.units = units;
        run.activation = Activation::Tanh;
        run.recurrentActivation = Activation::Sigmoid;
        run.scratch = state.data;
        k->lstm(run);
        const std::vector<float> out(output.data, output.data + steps * units);
        if (expected.empty())
            expected = out;
        EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
            << k->name << ", state shifted by " << shift << " floats";
    }
}
} // namespace
