/*
 * Builds tensor shapes, rejects ranks above kMaxRank, and counts their elements through checkedMul
 * products.
 */
#include "tervan/nn/Shape.h"

#include "Dims.h"
#include "tervan/nn/Error.h"

namespace tervan::nn
{

Shape::Shape(std::initializer_list<std::size_t> sizes) : Shape(std::vector<std::size_t>(sizes)) {}

Shape::Shape(std::vector<std::size_t> sizes) : m_sizes(std::move(sizes))
{
    if (m_sizes.size() > kMaxRank)
        throw Error("tensor rank " + std::to_string(m_sizes.size()) + " is above the highest, "
                    + std::to_string(kMaxRank));
}

std::size_t Shape::elementCount() const
{
    // Starting at 1 gives a rank-0 shape one element, and any zero size gives zero.
    std::size_t n = 1;
    for (std::size_t s : m_sizes)
        n = detail::checkedMul(n, s);
    return n;
}

std::string Shape::toString() const { return detail::toString(m_sizes); }

} // namespace tervan::nn
