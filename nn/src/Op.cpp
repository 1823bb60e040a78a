/*
 * Reports an op's errors under its label, runs an op on all of one item's frames fetched at once,
 * and fills blocks of rows with a bias by repeated doubling.
 */
#include "Op.h"

#include <algorithm>
#include <cstring>

#include "tervan/nn/Error.h"

namespace tervan::nn::detail
{

void Op::fail(const std::string& what) const { throw Error(m_label + ": " + what); }

void Op::runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const
{
    // An empty shape asks for zero frames.
    run(fetch(0, inShape.empty() ? 0 : inShape[0]), inShape, 1, out, scratch);
}

void fillRows(float* out, std::size_t rows, std::size_t cols, const std::vector<float>& bias)
{
    if (bias.empty())
    {
        std::fill(out, out + rows * cols, 0.0f);
        return;
    }
    if (rows == 0)
        return;
    // The rows filled so far copied after themselves: few large copies instead of one per row.
    std::memcpy(out, bias.data(), cols * sizeof(float));
    for (std::size_t done = 1; done < rows;)
    {
        // With five rows, the copies move 1, 2 and 1 rows, reaching 2, 4 and 5 rows done.
        const std::size_t more = std::min(done, rows - done);
        std::memcpy(out + done * cols, out, more * cols * sizeof(float));
        done += more;
    }
}

} // namespace tervan::nn::detail
