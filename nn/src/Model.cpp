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
    if (inputs.size() != 1)
        throw Error("the model takes 1 input tensor, got " + std::to_string(inputs.size()));
    std::vector<Tensor> outputs;
    outputs.push_back(m_impl->predict(inputs[0]));
    return outputs;
}

const ShapePattern& Model::inputShape() const { return m_impl->inputShape; }
const ShapePattern& Model::outputShape() const { return m_impl->outputShape; }
std::vector<std::string> Model::layerNames() const { return m_impl->layerNames; }

Tensor Model::Impl::predict(const Tensor& input) const
{
    const detail::Dims& dims = input.shape().sizes();
    bool fits = dims.size() == inputDims.size();
    for (std::size_t i = 0; fits && i < dims.size(); ++i)
        fits = inputDims[i] == detail::kUnknown || inputDims[i] == dims[i];
    if (!fits)
        throw Error("input of shape " + input.shape().toString() + " does not fit the model's input "
                    + detail::toString(inputDims));
    detail::Dims outDims;
    std::vector<float> values = chain.run(input.data(), dims, outDims);
    return Tensor(Shape(outDims), std::move(values));
}

} // namespace tervan::nn
