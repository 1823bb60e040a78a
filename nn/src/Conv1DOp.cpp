#include "Conv1DOp.h"

#include <algorithm>
#include <cstring>

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

namespace
{
// Floats of one chunk's product and patches: small enough to stay in a core's L2 cache,
// large enough that the kernel's packing of the weights is paid over many rows.
constexpr std::size_t kChunkFloats = std::size_t(1) << 17;
// Fewest output rows per chunk, however wide the patches.
constexpr std::size_t kMinChunkRows = 16;
} // namespace

Conv1DOp::Conv1DOp(std::string label, const Config& config, const std::vector<float>& weights, std::vector<float> bias)
    : Op(std::move(label)), m_config(config), m_weights(weights.size()), m_bias(std::move(bias))
{
    const std::size_t patch = config.kernel * config.channels;
    for (std::size_t f = 0; f < config.filters; ++f)
        for (std::size_t i = 0; i < patch; ++i)
            m_weights[i * config.filters + f] = weights[f * patch + i];
}

std::size_t Conv1DOp::outLength(std::size_t length) const
{
    const std::size_t s = m_config.stride;
    switch (m_config.padding)
    {
    case Padding::Valid:
        return length < reach() ? 0 : (length - reach()) / s + 1;
    case Padding::Same:
    case Padding::Causal:
        return (length + s - 1) / s;
    }
    return 0;
}

std::size_t Conv1DOp::padLeft(std::size_t length) const
{
    switch (m_config.padding)
    {
    case Padding::Valid:
        return 0;
    case Padding::Causal:
        return reach() - 1;
    case Padding::Same:
    {
        const std::size_t out = outLength(length);
        const std::size_t needed = out == 0 ? 0 : (out - 1) * m_config.stride + reach();
        return needed > length ? (needed - length) / 2 : 0;
    }
    }
    return 0;
}

Dims Conv1DOp::outputShape(const Dims& in) const
{
    if (in.size() != 2)
        fail("needs an input of (steps, channels), got " + toString(in));
    if (in[1] != m_config.channels)
        fail("input " + toString(in) + " does not have the " + std::to_string(m_config.channels)
             + " channels the weights take");
    if (in[0] == kUnknown)
        return {kUnknown, m_config.filters};
    if (m_config.padding == Padding::Valid && in[0] < reach())
        fail("input of " + std::to_string(in[0]) + " steps is shorter than the kernel's reach of "
             + std::to_string(reach()));
    return {outLength(in[0]), m_config.filters};
}

void Conv1DOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const
{
    const Config& c = m_config;
    const std::size_t length = inShape[0];
    const std::size_t outLen = outLength(length);
    if (n == 0 || outLen == 0)
        return;
    const std::size_t left = padLeft(length);
    const std::size_t s = c.stride;
    const std::size_t patch = c.kernel * c.channels;
    const KernelSet& k = kernels();

    if (s > c.kernel || reach() > length)
    {
        // A stride beyond the kernel or a reach beyond the input: the window below would hold
        // mostly skipped or padding rows, and its rows between items would grow with the stride
        // or the dilation. The patches of the output rows are gathered instead, and the product
        // goes straight to the output, whose rows follow one another.
        const std::size_t outRows = checkedMul(n, outLen);
        const std::size_t chunk = std::max(kMinChunkRows, kChunkFloats / patch);
        scratch.resize(std::max(scratch.size(), chunk * patch));
        float* const patchBuf = scratch.data();
        for (std::size_t q0 = 0; q0 < outRows; q0 += chunk)
        {
            const std::size_t rows = std::min(chunk, outRows - q0);
            for (std::size_t r = 0; r < rows; ++r)
            {
                const std::size_t item = (q0 + r) / outLen;
                const std::size_t j = (q0 + r) % outLen;
                for (std::size_t m = 0; m < c.kernel; ++m)
                {
                    // Tap m of output j reads virtual row j s + m d, padding included.
                    const std::size_t v = j * s + m * c.dilation;
                    float* dst = patchBuf + r * patch + m * c.channels;
                    if (v >= left && v - left < length)
                        std::memcpy(dst, in + (item * length + v - left) * c.channels, c.channels * sizeof(float));
                    else
                        std::fill(dst, dst + c.channels, 0.0f);
                }
            }
            float* y = out + q0 * c.filters;
            fillRows(y, rows, c.filters, m_bias);
            k.gemm(rows, c.filters, patch, patchBuf, patch, m_weights.data(), c.filters, y, c.filters);
            k.activate(c.activation, y, rows, c.filters);
        }
        return;
    }

    // Each item takes itemRows virtual input rows (its padding included, rounded up to a
    // multiple of the stride), so output row q of the whole run starts at virtual row q s and
    // item i's outputs are rows i rowsPerItem ... + outLen - 1; the rows between are discarded.
    const std::size_t spanned = (outLen - 1) * s + reach();
    const std::size_t itemRows = (std::max(left + length, spanned) + s - 1) / s * s;
    const std::size_t rowsPerItem = itemRows / s;
    const std::size_t totalRows = checkedMul(n - 1, rowsPerItem) + outLen;
    const bool direct = left == 0 && itemRows == length && c.dilation == 1;

    const std::size_t perRow = c.filters + patch + (direct ? 0 : 2 * s * c.channels);
    const std::size_t chunk = std::max(kMinChunkRows, kChunkFloats / perRow);
    const std::size_t windowRows = (chunk - 1) * s + reach();
    const std::size_t productFloats = chunk * c.filters;
    const std::size_t window = direct ? 0 : windowRows * c.channels;
    const std::size_t patches = direct || c.dilation == 1 ? 0 : chunk * patch;
    scratch.resize(std::max(scratch.size(), productFloats + window + patches));
    float* const temp = scratch.data();
    float* const windowBuf = temp + productFloats;
    float* const patchBuf = windowBuf + window;

    for (std::size_t q0 = 0; q0 < totalRows; q0 += chunk)
    {
        const std::size_t rows = std::min(chunk, totalRows - q0);
        const float* a = in + q0 * s * c.channels;
        std::size_t lda = s * c.channels;
        if (!direct)
        {
            // Virtual rows [q0 s, q0 s + span) with zeros for padding.
            const std::size_t v0 = q0 * s;
            const std::size_t span = (rows - 1) * s + reach();
            // An item's input rows follow one another: each run of them is one copy.
            for (std::size_t r = 0; r < span;)
            {
                const std::size_t item = (v0 + r) / itemRows;
                const std::size_t local = (v0 + r) % itemRows;
                float* dst = windowBuf + r * c.channels;
                std::size_t count = 1;
                if (local >= left && local - left < length)
                {
                    count = std::min({span - r, left + length - local, itemRows - local});
                    std::memcpy(dst, in + (item * length + local - left) * c.channels, count * c.channels * sizeof(float));
                }
                else
                    std::fill(dst, dst + c.channels, 0.0f);
                r += count;
            }
            a = windowBuf;
            if (c.dilation > 1)
            {
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t m = 0; m < c.kernel; ++m)
                        std::memcpy(patchBuf + r * patch + m * c.channels, windowBuf + (r * s + m * c.dilation) * c.channels,
                                    c.channels * sizeof(float));
                a = patchBuf;
                lda = patch;
            }
        }
        fillRows(temp, rows, c.filters, m_bias);
        k.gemm(rows, c.filters, patch, a, lda, m_weights.data(), c.filters, temp, c.filters);
        k.activate(c.activation, temp, rows, c.filters);
        for (std::size_t q = q0; q < q0 + rows;)
        {
            const std::size_t item = q / rowsPerItem;
            const std::size_t j = q % rowsPerItem;
            if (j < outLen)
            {
                const std::size_t count = std::min(q0 + rows - q, outLen - j);
                std::memcpy(out + (item * outLen + j) * c.filters, temp + (q - q0) * c.filters, count * c.filters * sizeof(float));
                q += count;
            }
            else
                q += rowsPerItem - j;
        }
    }
}

} // namespace tervan::nn::detail
