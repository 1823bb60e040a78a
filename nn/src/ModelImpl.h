#pragma once
// Model::Impl: what a loaded model holds; shared by the reader that builds it and Model.

#include <string>
#include <vector>

#include "Chain.h"
#include "tervan/nn/Model.h"

namespace tervan::nn
{

struct Model::Impl
{
    Impl(std::vector<std::string> names, detail::Dims input, detail::Dims output, std::vector<std::unique_ptr<detail::Op>> ops)
        : layerNames(std::move(names)), inputDims(std::move(input)), outputDims(std::move(output)), chain(std::move(ops))
    {
        for (std::size_t d : inputDims)
            inputShape.push_back(d == detail::kUnknown ? std::nullopt : std::optional<std::size_t>(d));
        for (std::size_t d : outputDims)
            outputShape.push_back(d == detail::kUnknown ? std::nullopt : std::optional<std::size_t>(d));
    }

    /// Checks the input against the declared shape and runs the chain.
    Tensor predict(const Tensor& input) const;
    Tensor predictRows(const Shape& inputShape, const RowSource& source) const;
    /// Throws Error unless the shape fits the declared input.
    void checkInputShape(const Shape& shape) const;

    std::vector<std::string> layerNames;
    detail::Dims inputDims;
    detail::Dims outputDims;
    ShapePattern inputShape;
    ShapePattern outputShape;
    detail::Chain chain;
};

} // namespace tervan::nn
