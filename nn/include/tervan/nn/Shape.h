#pragma once
// Shape: the sizes of a tensor's axes without the batch axis, rank 0 to 5, last axis fastest.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace tervan::nn
{

class Shape
{
public:
    /// Highest rank the model format stores.
    static constexpr std::size_t kMaxRank = 5;

    Shape() = default;
    /// Throws Error for a rank above kMaxRank. Sizes may be 0 (an empty tensor).
    Shape(std::initializer_list<std::size_t> sizes);
    explicit Shape(std::vector<std::size_t> sizes);

    std::size_t rank() const { return m_sizes.size(); }
    std::size_t operator[](std::size_t axis) const { return m_sizes[axis]; }
    const std::vector<std::size_t>& sizes() const { return m_sizes; }
    /// Product of all sizes; throws Error when it does not fit in memory.
    std::size_t elementCount() const;

    bool operator==(const Shape& other) const { return m_sizes == other.m_sizes; }
    bool operator!=(const Shape& other) const { return m_sizes != other.m_sizes; }

    /// "(32, 180, 1)"
    std::string toString() const;

private:
    std::vector<std::size_t> m_sizes;
};

} // namespace tervan::nn
