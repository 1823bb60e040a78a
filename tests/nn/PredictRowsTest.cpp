// predictRows: the input's rows taken from a source on demand. The output must equal predict's
// on the gathered input, while a first layer that works row by row, or an LSTM that reads its
// input in blocks, never asks for much of the input at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using tervan::nn::Model;
using tervan::nn::readModelFromString;
using tervan::nn::Shape;
using tervan::nn::Tensor;

namespace
{
struct RowsCase
{
    const char* fixture;
    std::vector<std::size_t> rowShape;  // the input without its first axis
    std::size_t rows;
    bool bStreamed;  // the first layer reads its input a block at a time
};

// A streamed source is asked for at most this many floats at a time; the streamed cases are
// larger than that.
constexpr std::size_t kMaxBlockFloats = std::size_t(1) << 20;

const RowsCase kRowsCases[] = {
    {"beat_like", {8}, 140011, true},       // an LSTM's input projection first
    {"td_frames", {16, 1}, 70000, true},    // time-distributed convolutions
    {"seq_conv", {3}, 5000, false},         // a convolution along the rows: gathered first
};

class PredictRowsTest : public ::testing::TestWithParam<RowsCase>
{
};

TEST_P(PredictRowsTest, EqualsPredictOnTheGatheredInput)
{
    const RowsCase& c = GetParam();
    const Model model = readModelFromString(nntest::fixture(c.fixture), false);
    std::vector<std::size_t> sizes{c.rows};
    sizes.insert(sizes.end(), c.rowShape.begin(), c.rowShape.end());
    std::vector<float> values(Shape(sizes).elementCount());
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& v : values)
        v = uniform(random);
    const std::size_t rowSize = values.size() / c.rows;

    std::vector<std::pair<std::size_t, std::size_t>> requests;
    const Tensor fromRows = model.predictRows(Shape(sizes), [&](std::size_t first, std::size_t count, float* out) {
        requests.emplace_back(first, count);
        std::copy(values.begin() + static_cast<std::ptrdiff_t>(first * rowSize),
                  values.begin() + static_cast<std::ptrdiff_t>((first + count) * rowSize), out);
    });
    const Tensor whole = model.predict({Tensor(Shape(sizes), values)})[0];
    ASSERT_EQ(fromRows.shape(), whole.shape());
    EXPECT_EQ(fromRows.values(), whole.values());

    // Every row asked for; a streamed input a bounded block at a time, a gathered one at once.
    std::vector<bool> asked(c.rows, false);
    std::size_t largest = 0;
    for (const auto& r : requests)
    {
        ASSERT_LE(r.first + r.second, c.rows);
        std::fill(asked.begin() + static_cast<std::ptrdiff_t>(r.first),
                  asked.begin() + static_cast<std::ptrdiff_t>(r.first + r.second), true);
        largest = std::max(largest, r.second);
    }
    EXPECT_EQ(std::count(asked.begin(), asked.end(), false), 0);
    if (c.bStreamed)
        EXPECT_LE(largest * rowSize, kMaxBlockFloats);
    else
        EXPECT_EQ(requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PredictRowsTest, ::testing::ValuesIn(kRowsCases),
                         [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.fixture); });

TEST(PredictRows, RefusesWhatPredictRefuses)
{
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    const auto source = [](std::size_t, std::size_t, float*) {};
    EXPECT_THROW(model.predictRows(Shape{10, 9}, source), tervan::nn::Error);
    EXPECT_THROW(model.predictRows(Shape{10, 8}, nullptr), tervan::nn::Error);
    EXPECT_EQ(model.predictRows(Shape{0, 8}, source).shape(), (Shape{0, 3}));
}
} // namespace
