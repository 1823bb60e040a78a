#pragma once
// Conv1DOp: Keras Conv1D on items of (steps, channels), as one matrix product over a chunk of
// output rows at a time. The items of a chunk are laid end to end (with their padding) so that
// a chunk may span many short items; patch rows are read in place when no padding or dilation
// asks for a copy.

#include <vector>

#include "Activation.h"
#include "Op.h"

namespace tervan::nn::detail
{

class Conv1DOp : public Op
{
public:
    enum class Padding
    {
        Valid,
        Same,  // TensorFlow's split: the odd zero goes to the right
        Causal // all zeros on the left
    };

    struct Config
    {
        std::size_t channels;
        std::size_t filters;
        std::size_t kernel;
        std::size_t stride;
        std::size_t dilation;
        Padding padding;
        Activation activation;
    };

    /// weights: filters x kernel x channels as the model format stores them; bias: filters
    /// values or empty.
    Conv1DOp(std::string label, const Config& config, const std::vector<float>& weights, std::vector<float> bias);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims&) const override { return false; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    std::size_t reach() const { return (m_config.kernel - 1) * m_config.dilation + 1; }
    std::size_t outLength(std::size_t length) const;
    std::size_t padLeft(std::size_t length) const;

    Config m_config;
    std::vector<float> m_weights; // (kernel x channels) x filters
    std::vector<float> m_bias;
};

} // namespace tervan::nn::detail
