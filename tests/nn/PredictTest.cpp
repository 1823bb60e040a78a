// predict on inputs other than the stored test cases: long inputs that cross the block and
// chunk boundaries, empty ones, wrong ones; and tensor access.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using tervan::nn::Error;
using tervan::nn::Model;
using tervan::nn::readModelFromString;
using tervan::nn::Shape;
using tervan::nn::Tensor;

namespace
{

Tensor randomTensor(Shape shape, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(shape.elementCount());
    for (float& v : values)
        v = uniform(random);
    return Tensor(std::move(shape), std::move(values));
}

Tensor slice(const Tensor& t, std::size_t first, std::size_t count)
{
    std::vector<std::size_t> sizes = t.shape().sizes();
    const std::size_t frame = t.shape().elementCount() / sizes[0];
    sizes[0] = count;
    return Tensor(Shape(sizes), std::vector<float>(t.values().begin() + first * frame,
                                                   t.values().begin() + (first + count) * frame));
}

// Frame-local layers on 20 000 frames run in several blocks and convolution chunks; every
// frame must come out as when it is run alone.
TEST(Predict, LongInputMatchesFrameByFrame)
{
    const Model model = readModelFromString(nntest::fixture("td_frames"), false);
    const std::size_t frames = 20000;
    const Tensor input = randomTensor(Shape{frames, 16, 1}, 3);
    const Tensor output = model.predict({input})[0];
    ASSERT_EQ(output.shape(), (Shape{frames, 3}));
    for (std::size_t t = 0; t < frames; t += 379)
    {
        const Tensor alone = model.predict({slice(input, t, 1)})[0];
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_NEAR(output.get(t, c), alone.get(0, c), 1e-6f) << "frame " << t;
    }
}

// The fixture's layers up to and including `last` (head), or the ones after it on an input of
// `width` features per frame (tail), as models of their own with the same weights.
std::string splitModel(const std::string& text, const std::string& last, bool head, std::size_t width)
{
    nlohmann::json model = nlohmann::json::parse(text);
    nlohmann::json& config = model["architecture"]["config"];
    nlohmann::json& params = model["trainable_params"];
    nlohmann::json kept = nlohmann::json::array();
    bool before = true;
    for (auto& layer : config["layers"])
    {
        const std::string name = layer["name"];
        const bool inHead = before;
        if (name == last)
            before = false;
        if (name == "input_1")
        {
            if (!head)
                layer["config"]["batch_input_shape"] = {nullptr, nullptr, width};
            kept.push_back(layer);
        }
        else if (inHead == head)
        {
            if (!head && layer["inbound_nodes"][0][0][0] == last)
                layer["inbound_nodes"][0][0][0] = "input_1";
            kept.push_back(layer);
        }
        else
            params.erase(name);
    }
    config["layers"] = kept;
    if (head)
    {
        config["output_layers"] = {{last, 0, 0}};
        model["output_shapes"] = {{nullptr, width}};
    }
    else
        model["input_shapes"] = {{nullptr, width}};
    model.erase("tests");
    return model.dump();
}

// Before an LSTM with fewer gate inputs than its input frames are wide, the frame-local layers
// hand it projections block by block; over several blocks the outputs must be those of the two
// halves run one after the other, where the LSTM reads plain frames.
TEST(Predict, LstmAfterWideFramesMatchesTheSplitModel)
{
    const std::string text = nntest::fixture("td_wide");
    const Model whole = readModelFromString(text, false);
    const Model head = readModelFromString(splitModel(text, "time_distributed_1", true, 60), false);
    const Model tail = readModelFromString(splitModel(text, "time_distributed_1", false, 60), false);
    const std::size_t frames = 40000;
    const Tensor input = randomTensor(Shape{frames, 12, 2}, 4);
    const Tensor features = head.predict({input})[0];
    ASSERT_EQ(features.shape(), (Shape{frames, 60}));
    const Tensor expected = tail.predict({features})[0];
    const Tensor output = whole.predict({input})[0];
    ASSERT_EQ(output.shape(), expected.shape());
    for (std::size_t t = 0; t < frames; ++t)
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_NEAR(output.get(t, c), expected.get(t, c), 1e-5f) << "frame " << t;
}

// Convolutions along time on a long sequence (several chunks): output t depends on inputs
// t - 5 ... t + 1 only, so a short window around t gives the same value.
TEST(Predict, LongSequenceConvolutionMatchesWindows)
{
    const Model model = readModelFromString(nntest::fixture("seq_conv"), false);
    const std::size_t steps = 60000;
    const Tensor input = randomTensor(Shape{steps, 3}, 5);
    const Tensor output = model.predict({input})[0];
    ASSERT_EQ(output.shape(), (Shape{steps, 2}));
    for (std::size_t t = 5; t + 1 < steps; t += 1013)
    {
        const Tensor window = model.predict({slice(input, t - 5, 7)})[0];
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_NEAR(output.get(t, c), window.get(5, c), 1e-6f) << "step " << t;
    }
}

TEST(Predict, EmptySequenceGivesEmptyOutput)
{
    const Model beat = readModelFromString(nntest::fixture("beat_like"), false);
    EXPECT_EQ(beat.predict({Tensor(Shape{0, 8})})[0].shape(), (Shape{0, 3}));
    const Model chroma = readModelFromString(nntest::fixture("td_conv"), false);
    EXPECT_EQ(chroma.predict({Tensor(Shape{0, 16, 1})})[0].shape(), (Shape{0, 4}));
    // Only the last step is returned: with no steps it is the zero initial state.
    const Model last = readModelFromString(nntest::fixture("recurrent"), false);
    EXPECT_EQ(last.predict({Tensor(Shape{0, 6})})[0].shape(), (Shape{3}));
}

TEST(Predict, SoftmaxRowsSumToOne)
{
    const Model model = readModelFromString(nntest::fixture("beat_like"), false);
    const Tensor out = model.predict({randomTensor(Shape{500, 8}, 9)})[0];
    for (std::size_t t = 0; t < 500; ++t)
        ASSERT_NEAR(out.get(t, 0) + out.get(t, 1) + out.get(t, 2), 1.0f, 1e-5f);
}

TEST(Predict, RefusesWrongInputs)
{
    const Model model = readModelFromString(nntest::fixture("td_conv"), false);
    EXPECT_THROW(model.predict({}), Error);
    EXPECT_THROW(model.predict({Tensor(Shape{4, 16, 1}), Tensor(Shape{4, 16, 1})}), Error);
    try
    {
        model.predict({Tensor(Shape{4, 15, 1})});
        FAIL();
    }
    catch (const Error& e)
    {
        EXPECT_STREQ(e.what(), "input of shape (4, 15, 1) does not fit the model's input (null, 16, 1)");
    }
}

TEST(Predict, DeclaredShapes)
{
    const Model model = readModelFromString(nntest::fixture("td_conv"), false);
    ASSERT_EQ(model.inputShape().size(), 3u);
    EXPECT_FALSE(model.inputShape()[0].has_value());
    EXPECT_EQ(model.inputShape()[1], 16u);
    ASSERT_EQ(model.outputShape().size(), 2u);
    EXPECT_EQ(model.outputShape()[1], 4u);
    EXPECT_EQ(model.layerNames().front(), "input_1");
}

TEST(Tensor, GetIsRowMajorAndChecked)
{
    const Tensor t(Shape{2, 3}, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(t.get(0, 2), 2.0f);
    EXPECT_EQ(t.get(1, 0), 3.0f);
    EXPECT_THROW(t.get(2, 0), std::out_of_range);
    EXPECT_THROW(t.get(1), std::out_of_range);
    EXPECT_THROW(Tensor(Shape{2, 3}, {1, 2}), Error);
    EXPECT_THROW(Shape({1, 1, 1, 1, 1, 1}), Error);
}

} // namespace
