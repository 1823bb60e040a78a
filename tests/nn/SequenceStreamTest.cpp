// SequenceStream: a model whose first layer is a bidirectional LSTM, fed row by row. Its output
// must equal predict's on the whole input value for value, for any number of rows (a block of
// the op's projections more or less, several chunks), and it must refuse other models.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "AllocationLimit.h"
#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"
#include "tervan/nn/SequenceStream.h"

using tervan::nn::Model;
using tervan::nn::readModelFromString;
using tervan::nn::SequenceStream;
using tervan::nn::Shape;
using tervan::nn::Tensor;

namespace
{
std::vector<float> randomRows(std::size_t rows, std::size_t rowSize, unsigned seed)
{
    std::vector<float> values(rows * rowSize);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& v : values)
        v = uniform(random);
    return values;
}

Tensor streamed(SequenceStream& stream, const std::vector<float>& values)
{
    for (std::size_t i = 0; i < values.size(); i += stream.rowSize())
        stream.append(values.data() + i);
    return stream.finish();
}

Tensor predicted(const Model& model, const std::vector<float>& values, std::size_t rowSize)
{
    return model.predict({Tensor(Shape{values.size() / rowSize, rowSize}, values)})[0];
}

TEST(SequenceStream, EqualsPredictForAnyNumberOfRows)
{
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    struct Case
    {
        std::size_t rows;
        std::size_t chunkBytes;
    };
    // The op forms its projections in blocks of 512 rows; a chunk of 1 byte holds one block.
    const Case cases[] = {{0, SequenceStream::kDefaultChunkBytes}, {1, SequenceStream::kDefaultChunkBytes},
                          {511, SequenceStream::kDefaultChunkBytes}, {512, SequenceStream::kDefaultChunkBytes},
                          {513, SequenceStream::kDefaultChunkBytes}, {5000, SequenceStream::kDefaultChunkBytes},
                          {1024, 1}, {2600, 1}, {5000, 40000}};
    for (const Case& c : cases)
    {
        SequenceStream stream(model, c.chunkBytes);
        ASSERT_EQ(stream.rowSize(), 8u);
        const std::vector<float> values = randomRows(c.rows, 8, static_cast<unsigned>(c.rows));
        const Tensor expected = predicted(model, values, 8);
        for (std::size_t i = 0; i < values.size(); i += 8)
            stream.append(values.data() + i);
        EXPECT_EQ(stream.numRows(), c.rows);
        const Tensor out = stream.finish();
        EXPECT_EQ(out.shape(), expected.shape()) << c.rows << " rows";
        EXPECT_EQ(out.values(), expected.values()) << c.rows << " rows, chunks of " << c.chunkBytes << " bytes";
        EXPECT_EQ(stream.numRows(), 0u);
    }
}

TEST(SequenceStream, EqualsPredictForRowsOfAnyMagnitude)
{
    // The kept rows are packed by sign and exponent against the row before: values that jump
    // by many octaves, flip signs, repeat, or are zero or subnormal must come back bit for bit.
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> exponent(-140, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::vector<float> values(1300 * 8);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const int k = kind(random);
        if (k == 0)
            values[i] = 0.0f;
        else if (k == 1 && i >= 8)
            values[i] = values[i - 8];  // the same as the row before
        else if (k == 2)
            values[i] = std::ldexp(mantissa(random), -140);  // subnormal
        else
            values[i] = std::ldexp(mantissa(random), exponent(random));
    }
    SequenceStream stream(model, 1);
    const Tensor expected = predicted(model, values, 8);
    EXPECT_EQ(streamed(stream, values).values(), expected.values());
}

TEST(SequenceStream, StartsAfreshAfterFinishAndClear)
{
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    SequenceStream stream(model, 1);
    const std::vector<float> first = randomRows(700, 8, 1), second = randomRows(1300, 8, 2);
    EXPECT_EQ(streamed(stream, first).values(), predicted(model, first, 8).values());
    EXPECT_EQ(streamed(stream, second).values(), predicted(model, second, 8).values());
    for (std::size_t i = 0; i < first.size(); i += 8)
        stream.append(first.data() + i);
    stream.clear();
    EXPECT_EQ(stream.numRows(), 0u);
    EXPECT_EQ(streamed(stream, second).values(), predicted(model, second, 8).values());
}

TEST(SequenceStream, OnlyForABidirectionalLstmReturningConcatenatedSequences)
{
    struct Case
    {
        const char* fixture;
        bool bStreams;
    };
    const Case cases[] = {
        {"beat_like", true},
        {"recurrent", false},  // a single direction first
        {"seq_conv", false},
        {"td_frames", false},
    };
    for (const Case& c : cases)
    {
        const Model model = readModelFromString(nntest::fixture(c.fixture), false);
        EXPECT_EQ(SequenceStream::supports(model), c.bStreams) << c.fixture;
        if (!c.bStreams)
        {
            EXPECT_THROW(SequenceStream stream(model), tervan::nn::Error) << c.fixture;
        }
    }
}

// Out of memory: a row that cannot be kept is not appended; a finish that fails loses the rows,
// and the stream says so until it is cleared.
TEST(SequenceStream, FailuresLeaveAStreamThatSaysWhatHappened)
{
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    const std::vector<float> values = randomRows(2000, 8, 3);
    {
        SequenceStream stream(model, 1 << 20);
        for (std::size_t t = 0; t < 511; ++t)
            stream.append(values.data() + 8 * t);
        {
            // The row that completes a block needs room for the block's record.
            const nntest::AllocationLimit limit(0);
            EXPECT_THROW(stream.append(values.data() + 8 * 511), std::bad_alloc);
        }
        EXPECT_EQ(stream.numRows(), 511u);
        for (std::size_t t = 511; t < 2000; ++t)
            stream.append(values.data() + 8 * t);
        EXPECT_EQ(stream.finish().values(), predicted(model, values, 8).values());
    }
    SequenceStream stream(model, 1);
    for (std::size_t t = 0; t < 2000; ++t)
        stream.append(values.data() + 8 * t);
    {
        // The layer's output, 2000 x 6 floats, cannot be allocated.
        const nntest::AllocationLimit limit(40000);
        EXPECT_THROW(stream.finish(), std::bad_alloc);
    }
    EXPECT_THROW(stream.finish(), tervan::nn::Error);
    EXPECT_THROW(stream.append(values.data()), tervan::nn::Error);
    stream.clear();
    EXPECT_EQ(streamed(stream, values).values(), predicted(model, values, 8).values());
}
} // namespace
