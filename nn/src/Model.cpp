/*
 * Model is a move-only handle that passes every call to a Model::Impl built by the reader. predict
 * accepts exactly one tensor and returns its result as a one-element list. predictRows streams
 * rows from a source through the same chain. Both paths first check the input against the declared
 * input dimensions, where an unknown axis accepts any size. The chain reports the output sizes,
 * and the result tensor is built from them.
 */
#include "tervan/nn/Model.h"

#include "ModelImpl.h"
#include "tervan/nn/Error.h"

namespace tervan::nn
{

Model::Model(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

std::vector<Tensor> Model::predict(const std::vector<Tensor>& inputs) const
{
    // Zero or two or more tensors are refused with the count in the message, so callers must wrap
    // their single input in a list.
    if (inputs.size() != 1)
        throw Error("the model takes 1 input tensor, got " + std::to_string(inputs.size()));
    std::vector<Tensor> outputs;
    outputs.push_back(m_impl->predict(inputs[0]));
    return outputs;
}

Tensor Model::predictRows(const Shape& inputShape, const RowSource& source) const
{
    return m_impl->predictRows(inputShape, source);
}

const ShapePattern& Model::inputShape() const { return m_impl->inputShape; }
const ShapePattern& Model::outputShape() const { return m_impl->outputShape; }
// Returns a copy, so callers may keep or change it without touching the model.
std::vector<std::string> Model::layerNames() const { return m_impl->layerNames; }

void Model::Impl::checkInputShape(const Shape& shape) const
{
    const detail::Dims& dims = shape.sizes();
    // Ranks must match before any axis is compared, and the loop stops at the first mismatch. For
    // example, declared (unknown, 8) accepts (5, 8) but refuses (5, 9) and the rank-1 shape (8).
    bool fits = dims.size() == inputDims.size();
    for (std::size_t i = 0; fits && i < dims.size(); ++i)
        fits = inputDims[i] == detail::kUnknown || inputDims[i] == dims[i];
    if (!fits)
        throw Error("input of shape " + shape.toString() + " does not fit the model's input " + detail::toString(inputDims));
}

Tensor Model::Impl::predict(const Tensor& input) const
{
    checkInputShape(input.shape());
    detail::Dims outDims;
    // chain.run fills outDims with the output sizes, and those sizes shape the returned tensor.
    std::vector<float> values = chain.run(input.data(), input.shape().sizes(), outDims);
    return Tensor(Shape(outDims), std::move(values));
}

Tensor Model::Impl::predictRows(const Shape& inputShape, const RowSource& source) const
{
    checkInputShape(inputShape);
    // The shape is checked before this test. A rank-0 shape has no rows to stream, and an empty
    // source has nothing to stream from.
    if (inputShape.rank() == 0 || !source)
        throw Error("predictRows needs an input with rows and a source of them");
    detail::Dims outDims;
    std::vector<float> values = chain.run(source, inputShape.sizes(), outDims);
    return Tensor(Shape(outDims), std::move(values));
}

} // namespace tervan::nn
