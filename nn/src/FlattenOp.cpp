/*
 * Copies the n items' floats unchanged; flattening only changes the shape.
 */
#include "FlattenOp.h"

#include <algorithm>

namespace tervan::nn::detail
{

void FlattenOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch&) const
{
    std::copy(in, in + checkedMul(n, product(inShape)), out);
}

} // namespace tervan::nn::detail
