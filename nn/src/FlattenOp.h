#pragma once
// FlattenOp: Keras Flatten, an item to one axis in row-major order; the memory stays as it is.

#include "Op.h"

namespace tervan::nn::detail
{

class FlattenOp : public Op
{
public:
    explicit FlattenOp(std::string label) : Op(std::move(label)) {}

    Dims outputShape(const Dims& in) const override { return {product(in)}; }
    bool frameLocal(const Dims&) const override { return false; }
    bool reshapeOnly() const override { return true; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;
};

} // namespace tervan::nn::detail
