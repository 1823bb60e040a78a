#include "DenseOp.h"

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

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
    fillRows(out, rows, m_units, m_bias);
    const KernelSet& k = kernels();
    k.gemm(rows, m_units, m_inputs, in, m_inputs, m_weights.data(), m_units, out, m_units);
    k.activate(m_activation, out, rows, m_units);
}

} // namespace tervan::nn::detail
