// Sizes a model text states are checked against what the text holds (weights, stored inputs)
// before they size memory: a short text never makes the reader or a prediction allocate more
// than the text and the input pay for. Each case runs under a 64 MB allocation limit, so an
// unchecked size shows as std::bad_alloc.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AllocationLimit.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using nlohmann::json;

namespace
{

constexpr std::size_t kLimit = std::size_t(64) << 20;
constexpr long long kHuge = 1LL << 24;  // the largest setting the reader accepts

struct Layer
{
    std::string kind;
    json config;
    json params;  // null: none
};

// A single chain: an input layer of the given shape (batch axis first), then the layers, named
// layer_1, layer_2, ...
std::string chain(json batchInputShape, const std::vector<Layer>& layers)
{
    json list = json::array();
    list.push_back({{"class_name", "InputLayer"},
                    {"name", "input"},
                    {"inbound_nodes", json::array()},
                    {"config", {{"batch_input_shape", std::move(batchInputShape)}}}});
    json params = json::object();
    std::string previous = "input";
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        const std::string name = "layer_" + std::to_string(i + 1);
        list.push_back({{"class_name", layers[i].kind},
                        {"name", name},
                        {"config", layers[i].config},
                        {"inbound_nodes", json::array({json::array({json::array({previous, 0, 0, json::object()})})})}});
        if (!layers[i].params.is_null())
            params[name] = layers[i].params;
        previous = name;
    }
    json root = {{"architecture",
                  {{"class_name", "Functional"},
                   {"config",
                    {{"layers", list},
                     {"input_layers", json::array({json::array({"input", 0, 0})})},
                     {"output_layers", json::array({json::array({previous, 0, 0})})}}}}},
                 {"trainable_params", params}};
    return root.dump();
}

// What reading the text under the limit gives: the Error's message, "bad_alloc", or "model".
std::string readUnderLimit(const std::string& text)
{
    const nntest::AllocationLimit limit(kLimit);
    try
    {
        tervan::nn::readModelFromString(text, true);
    }
    catch (const tervan::nn::Error& e)
    {
        return e.what();
    }
    catch (const std::bad_alloc&)
    {
        return "bad_alloc";
    }
    return "model";
}

const json kLstm = {{"units", 64}, {"return_sequences", true}};
const json kBidirectional = {{"merge_mode", "concat"}, {"layer", {{"class_name", "LSTM"}, {"config", kLstm}}}};

struct Case
{
    const char* name;
    std::string text;
    const char* expected;  // part of the message
};

std::vector<Case> cases()
{
    return {
        // The input projection of a wide input: 2^22 x 256 floats, before the missing weights.
        {"LSTM without weights", chain({nullptr, nullptr, 1 << 22}, {{"LSTM", kLstm, json::object()}}),
         "missing parameter 'weights'"},
        {"Bidirectional without weights",
         chain({nullptr, nullptr, 1 << 22}, {{"Bidirectional", kBidirectional, json::object()}}),
         "missing parameter 'forward_weights'"},
        // No weights pay for the units of a layer without inputs: a ten-step input would give
        // 10 x 2^24 outputs out of no values at all.
        {"Dense on no features",
         chain({nullptr, nullptr, 0}, {{"Dense", {{"units", kHuge}, {"use_bias", false}}, {{"weights", json::array()}}}}),
         "at least one"},
        {"Conv1D on no channels",
         chain({nullptr, nullptr, 0},
               {{"Conv1D", {{"filters", kHuge}, {"kernel_size", 1}, {"padding", "same"}, {"use_bias", false}}, {{"weights", json::array()}}}}),
         "at least one"},
        {"LSTM on no features",
         chain({nullptr, nullptr, 0},
               {{"LSTM", {{"units", 1}, {"return_sequences", true}},
                 {{"weights", json::array()}, {"recurrent_weights", {0.5, 0.5, 0.5, 0.5}}, {"bias", {0, 0, 0, 0}}}}}),
         "at least one"},
    };
}

TEST(SizeChecks, SizesThatTheTextDoesNotPayForAreErrors)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        const std::string message = readUnderLimit(c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_LT(c.text.size(), 1000u);
    }
}

// Naive Conv1D of one item (steps x channels), weights filters x kernel x channels, with the
// padding's left zeros as TensorFlow places them.
std::vector<float> convolve(const std::vector<float>& x, std::size_t length, std::size_t channels, const std::vector<float>& w,
                            std::size_t filters, std::size_t kernel, std::size_t stride, std::size_t dilation, const std::string& padding)
{
    const std::size_t reach = (kernel - 1) * dilation + 1;
    const std::size_t outLen = (length + stride - 1) / stride;
    std::size_t left = 0;
    if (padding == "causal")
        left = reach - 1;
    else if ((outLen - 1) * stride + reach > length)
        left = ((outLen - 1) * stride + reach - length) / 2;
    std::vector<float> y(outLen * filters, 0.f);
    for (std::size_t j = 0; j < outLen; ++j)
        for (std::size_t f = 0; f < filters; ++f)
            for (std::size_t m = 0; m < kernel; ++m)
            {
                const std::size_t v = j * stride + m * dilation;
                if (v < left || v - left >= length)
                    continue;
                for (std::size_t c = 0; c < channels; ++c)
                    y[j * filters + f] += w[(f * kernel + m) * channels + c] * x[(v - left) * channels + c];
            }
    return y;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], 1e-5f) << "at " << i;
}

// A stride or a dilation far beyond a short input: the result is the naive convolution's, and
// neither memory nor work grows with the setting.
TEST(SizeChecks, ConvolutionReachingFarBeyondItsInput)
{
    struct Conv
    {
        const char* name;
        std::size_t kernel, stride, dilation;
        const char* padding;
    };
    const Conv convs[] = {
        {"stride 2^24", 3, 1 << 24, 1, "same"},
        {"dilation 2^24", 2, 1, 1 << 24, "same"},
        {"causal dilation 2^24", 3, 1, 1 << 24, "causal"},
        {"stride and dilation", 3, 7, 1 << 20, "same"},
    };
    const std::size_t length = 10, channels = 2, filters = 3, items = 50;
    for (const Conv& conv : convs)
    {
        SCOPED_TRACE(conv.name);
        std::vector<float> w(filters * conv.kernel * channels);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = 0.1f * static_cast<float>(i % 5) - 0.2f;
        const json config = {{"filters", filters},   {"kernel_size", conv.kernel}, {"strides", conv.stride},
                             {"dilation_rate", conv.dilation}, {"padding", conv.padding}, {"use_bias", false}};
        std::vector<float> x(items * length * channels);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>((i * 7) % 11) - 5.f;

        // Once on one item, once over many items of a time-distributed layer.
        const std::string single = chain({nullptr, length, channels}, {{"Conv1D", config, {{"weights", w}}}});
        const std::string distributed =
            chain({nullptr, items, length, channels},
                  {{"TimeDistributed", {{"layer", {{"class_name", "Conv1D"}, {"config", config}}}}, {{"weights", w}}}});
        const nntest::AllocationLimit limit(kLimit);
        const auto start = std::chrono::steady_clock::now();
        const tervan::nn::Model one = tervan::nn::readModelFromString(single, false);
        const tervan::nn::Model many = tervan::nn::readModelFromString(distributed, false);
        const std::vector<float> first(x.begin(), x.begin() + static_cast<long>(length * channels));
        const auto outOne = one.predict({tervan::nn::Tensor(tervan::nn::Shape{length, channels}, first)});
        const auto outMany = many.predict({tervan::nn::Tensor(tervan::nn::Shape{items, length, channels}, x)});
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);

        expectNear(outOne[0].values(), convolve(first, length, channels, w, filters, conv.kernel, conv.stride, conv.dilation, conv.padding));
        std::vector<float> expected;
        for (std::size_t item = 0; item < items; ++item)
        {
            const std::vector<float> xi(x.begin() + static_cast<long>(item * length * channels),
                                        x.begin() + static_cast<long>((item + 1) * length * channels));
            const std::vector<float> yi = convolve(xi, length, channels, w, filters, conv.kernel, conv.stride, conv.dilation, conv.padding);
            expected.insert(expected.end(), yi.begin(), yi.end());
        }
        expectNear(outMany[0].values(), expected);
    }
}

} // namespace
