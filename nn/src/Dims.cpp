/*
 * Implements the size arithmetic behind Dims. checkedMul bounds each product so that a float count
 * times sizeof(float) still fits size_t, product chains it over a range of axes, and toString
 * prints kUnknown as null.
 */
#include "Dims.h"

#include "tervan/nn/Error.h"

namespace tervan::nn::detail
{

namespace
{
// Largest float count one buffer may hold: keeps every byte count inside size_t.
constexpr std::size_t kMaxElements = std::numeric_limits<std::size_t>::max() / (4 * sizeof(float));
} // namespace

std::size_t checkedMul(std::size_t a, std::size_t b)
{
    // The division form tests whether a x b would pass kMaxElements without forming a product that
    // could wrap; a zero factor always passes.
    if (a != 0 && b > kMaxElements / a)
        throw Error("tensor size overflows: " + std::to_string(a) + " x " + std::to_string(b));
    return a * b;
}

std::size_t product(const Dims& dims, std::size_t first)
{
    std::size_t n = 1;
    for (std::size_t i = first; i < dims.size(); ++i)
    {
        // kUnknown returns at once, so it is never multiplied and cannot throw.
        if (dims[i] == kUnknown)
            return kUnknown;
        n = checkedMul(n, dims[i]);
    }
    return n;
}

std::string toString(const Dims& dims)
{
    std::string s = "(";
    for (std::size_t i = 0; i < dims.size(); ++i)
    {
        if (i > 0)
            s += ", ";
        s += dims[i] == kUnknown ? std::string("null") : std::to_string(dims[i]);
    }
    return s + ")";
}

} // namespace tervan::nn::detail
