#include "DenseOp.h"

#include <algorithm>

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

namespace
{
// Floats of input and output rows per product: bounds the kernel's packing buffers (which
// otherwise grow with the rows, up to the size of the L3 cache), while the weights' packing is
// still paid over hundreds of rows.
constexpr std::size_t kChunkFloats = std::size_t(1) << 20;
constexpr std::size_t kMinChunkRows = 256;
} // namespace

DenseOp::DenseOp(std::string label, std::size_t inputs, std::size_t units, std::vector<float> weights,
                 std::vector<float> bias, Activation activation)
    : Op(std::move(label)), m_inputs(inputs), m_units(units), m_weights(std::move(weights)), m_bias(std::move(bias)),
      m_activation(activation)
{
}

Dims DenseOp::outputShape(const Dims& in) const
{
    if (in.empty())
        fail("needs an input of rank 1 or more");
    if (in.back() != m_inputs)
        fail("input " + toString(in) + " does not end in the " + std::to_string(m_inputs) + " features the weights take");
    Dims out = in;
    out.back() = m_units;
    return out;
}

void DenseOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch&) const
{
    const std::size_t rows = checkedMul(n, product(inShape) / m_inputs);
    const std::size_t chunk = std::max(kMinChunkRows, kChunkFloats / (m_inputs + m_units));
    const KernelSet& k = kernels();
    for (std::size_t r0 = 0; r0 < rows; r0 += chunk)
    {
        const std::size_t count = std::min(chunk, rows - r0);
        float* y = out + r0 * m_units;
        fillRows(y, count, m_units, m_bias);
        k.gemm(count, m_units, m_inputs, in + r0 * m_inputs, m_inputs, m_weights.data(), m_units, y, m_units);
        k.activate(m_activation, y, count, m_units);
    }
}

} // namespace tervan::nn::detail
