#pragma once
// Dims: the axis sizes of one item (a tensor without the batch axis) inside the inference
// layer. While a model loads, sizes the model leaves open are kUnknown.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace tervan::nn::detail
{

using Dims = std::vector<std::size_t>;

constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();

/// Product of sizes [first, end); throws Error past what a float buffer can hold. kUnknown in
/// the range gives kUnknown.
std::size_t product(const Dims& dims, std::size_t first = 0);

/// a * b; throws Error past what a float buffer can hold.
std::size_t checkedMul(std::size_t a, std::size_t b);

/// "(null, 180, 1)"
std::string toString(const Dims& dims);

} // namespace tervan::nn::detail
