#pragma once
// Tensor: a shape and its float values, row-major (last axis fastest). A value type: copies
// copy the values, moves move them.

#include <array>
#include <cstddef>
#include <vector>

#include "tervan/nn/Shape.h"

namespace tervan::nn
{

class Tensor
{
public:
    Tensor() = default;
    /// Zero-filled tensor of the given shape.
    explicit Tensor(Shape shape);
    /// Takes the values over; throws Error unless values.size() == shape.elementCount().
    Tensor(Shape shape, std::vector<float> values);

    const Shape& shape() const { return m_shape; }
    const std::vector<float>& values() const { return m_values; }
    /// For filling in place; the size is fixed by the shape.
    float* data() { return m_values.data(); }
    const float* data() const { return m_values.data(); }

    /// Element at (i0, i1, ...), one index per axis; throws std::out_of_range for a wrong count
    /// of indices or an index beyond its axis.
    template <typename... Index>
    float get(Index... indices) const
    {
        const std::array<std::size_t, sizeof...(Index)> list{static_cast<std::size_t>(indices)...};
        return m_values[offset(list.data(), list.size())];
    }

private:
    std::size_t offset(const std::size_t* indices, std::size_t count) const;

    Shape m_shape;
    std::vector<float> m_values;
};

} // namespace tervan::nn
