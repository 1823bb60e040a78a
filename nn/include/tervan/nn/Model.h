#pragma once
// Model: a network read from the JSON model format (a Keras 2 functional model as a single chain
// of layers, its weights and optional stored test cases), ready to predict.
//
//   tervan::nn::Model model = tervan::nn::readModelFromString(text, false);
//   std::vector<tervan::nn::Tensor> out = model.predict({tervan::nn::Tensor(shape, values)});
//
// predict is const and keeps no state between calls; it runs on the caller's thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tervan/nn/Tensor.h"

namespace tervan::nn
{

/// Receives progress messages while a model loads; an empty function discards them.
using Logger = std::function<void(const std::string&)>;

/// Axis sizes as the model declares them; std::nullopt where any size is accepted.
using ShapePattern = std::vector<std::optional<std::size_t>>;

/// Supplies rows [first, first + count) of an input along its first axis: count rows of all the
/// input's other axes, row-major, into out. Rows may be asked for in any order and more than once.
using RowSource = std::function<void(std::size_t first, std::size_t count, float* out)>;

class Model
{
public:
    Model(Model&&) noexcept;
    Model& operator=(Model&&) noexcept;
    ~Model();
    // A model owns its weights; a copy would duplicate megabytes for no use.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    /// Runs the network on exactly one input tensor whose shape fits inputShape(); returns one
    /// tensor. Throws Error for a wrong count or shape of inputs (e.g. a sequence shorter than
    /// a convolution's kernel); std::bad_alloc when memory runs out.
    std::vector<Tensor> predict(const std::vector<Tensor>& inputs) const;
    /// predict on one input of the given shape whose rows the source supplies on demand, at most
    /// 2^20 floats (4 MB) at a time, so that a long input never has to be in memory whole. That
    /// holds when the first layer works row by row or is an LSTM (which reads its input in
    /// blocks, once per direction); otherwise the rows are gathered in one request first. The
    /// output equals predict's on the gathered input; throws as predict.
    Tensor predictRows(const Shape& inputShape, const RowSource& source) const;

    const ShapePattern& inputShape() const;
    const ShapePattern& outputShape() const;
    /// Names of the layers in order, the input layer first.
    std::vector<std::string> layerNames() const;

    /// The loaded network; defined inside the library only.
    struct Impl;

private:
    explicit Model(std::unique_ptr<Impl> impl);
    friend Model readModelFromString(std::string_view, bool, const Logger&, float);
    friend class SequenceStream;

    std::unique_ptr<Impl> m_impl;
};

/// Builds a model from its JSON text. With verify set, every stored test case is run and an
/// output differing from the stored one by more than tolerance (absolute) throws Error.
/// Throws Error, naming the layer, for malformed JSON or base64, a graph that is not a single
/// chain, an unknown layer kind or activation, a missing or wrongly sized parameter, a layer
/// without input features. Every size is checked against the weights and stored inputs the text
/// holds before it sizes memory, so std::bad_alloc means that memory ran out for what the text
/// really holds.
Model readModelFromString(std::string_view text, bool verify = true, const Logger& logger = {},
                          float tolerance = 1e-4f);

/// Instruction set the kernels run with: "avx512", "avx2" or "generic". The best one the CPU
/// offers is taken; the environment variable TERVAN_NN_ISA (same names) caps it.
const char* activeInstructionSet();

} // namespace tervan::nn
