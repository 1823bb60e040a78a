#include "Op.h"

#include <algorithm>
#include <cstring>

#include "tervan/nn/Error.h"

namespace tervan::nn::detail
{

void Op::fail(const std::string& what) const { throw Error(m_label + ": " + what); }

void Op::runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const
{
    run(fetch(0, inShape.empty() ? 0 : inShape[0]), inShape, 1, out, scratch);
}

void fillRows(float* out, std::size_t rows, std::size_t cols, const std::vector<float>& bias)
{
    if (bias.empty())
    {
        std::fill(out, out + rows * cols, 0.0f);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(out + r * cols, bias.data(), cols * sizeof(float));
}

} // namespace tervan::nn::detail
