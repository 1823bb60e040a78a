#pragma once
// Activation: the element-wise (and softmax, per row) functions a layer applies to its output.

#include <string>

namespace tervan::nn::detail
{

enum class Activation
{
    Linear,
    Relu,
    Sigmoid,
    HardSigmoid, // Keras 2: clamp(0.2 x + 0.5, 0, 1)
    Tanh,
    Softmax, // over the last axis
};

/// Keras name to activation; false for a name this layer does not know.
bool parseActivation(const std::string& name, Activation& activation);

} // namespace tervan::nn::detail
