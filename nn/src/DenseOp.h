#pragma once
// DenseOp: y = activation(x W + b) over the last axis (Keras Dense; also an LSTM's input
// projection for all frames at once).

#include <vector>

#include "Activation.h"
#include "Op.h"

namespace tervan::nn::detail
{

class DenseOp : public Op
{
public:
    /// weights: inputs x units, row-major; bias: units values or empty.
    DenseOp(std::string label, std::size_t inputs, std::size_t units, std::vector<float> weights,
            std::vector<float> bias, Activation activation);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims& in) const override { return in.size() >= 2; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    std::size_t m_inputs;
    std::size_t m_units;
    std::vector<float> m_weights;
    std::vector<float> m_bias;
    Activation m_activation;
};

} // namespace tervan::nn::detail
