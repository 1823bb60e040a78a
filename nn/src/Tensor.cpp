/*
 * Builds tensors of a shape, either zero-filled or from values whose count must equal the shape's
 * element count. It also maps a full set of indices to a row-major flat offset, throwing
 * out_of_range when the index count or any index does not fit the shape.
 */
#include "tervan/nn/Tensor.h"

#include <stdexcept>

#include "tervan/nn/Error.h"

namespace tervan::nn
{

Tensor::Tensor(Shape shape) : m_shape(std::move(shape)), m_values(m_shape.elementCount(), 0.0f) {}

Tensor::Tensor(Shape shape, std::vector<float> values) : m_shape(std::move(shape)), m_values(std::move(values))
{
    if (m_values.size() != m_shape.elementCount())
        throw Error("tensor of shape " + m_shape.toString() + " needs " + std::to_string(m_shape.elementCount())
                    + " values, got " + std::to_string(m_values.size()));
}

std::size_t Tensor::offset(const std::size_t* indices, std::size_t count) const
{
    if (count != m_shape.rank())
        throw std::out_of_range("tensor of rank " + std::to_string(m_shape.rank()) + " indexed with "
                                + std::to_string(count) + " indices");
    std::size_t at = 0;
    for (std::size_t axis = 0; axis < count; ++axis)
    {
        if (indices[axis] >= m_shape[axis])
            throw std::out_of_range("index " + std::to_string(indices[axis]) + " beyond axis " + std::to_string(axis)
                                    + " of shape " + m_shape.toString());
        // Row-major: for shape {2, 3} and indices {1, 2}, at becomes 0*2+1=1, then 1*3+2=5.
        at = at * m_shape[axis] + indices[axis];
    }
    return at;
}

} // namespace tervan::nn
