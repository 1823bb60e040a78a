// libFuzzer target for the network model reader. Every input is read as a model text with
// verification on (the stored test cases run); it must give a model or tervan::nn::Error. A model
// then predicts once more on an input of ten steps wherever its input size is open, which must
// give a tensor of the declared output shape or an Error. Run with -rss_limit_mb: a size taken
// from the text that the text does not pay for shows as a huge allocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

namespace
{
// Sizes the model leaves open get this many elements: a short sequence, as in a real call.
constexpr std::size_t kOpenSize = 10;
// Larger inputs are not built: the reader's checks, not the kernels' speed, are what is fuzzed.
constexpr std::size_t kMaxInputElements = std::size_t(1) << 16;

void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void predictOnce(const tervan::nn::Model& model)
{
    std::vector<std::size_t> sizes;
    std::size_t count = 1;
    for (const auto& size : model.inputShape())
    {
        sizes.push_back(size ? *size : kOpenSize);
        count *= sizes.back();
        if (count > kMaxInputElements)
            return;
    }
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i % 7) * 0.25f - 0.75f;
    const std::vector<tervan::nn::Tensor> outputs = model.predict({tervan::nn::Tensor(tervan::nn::Shape(sizes), values)});
    check(outputs.size() == 1);
    const tervan::nn::ShapePattern& declared = model.outputShape();
    check(outputs[0].shape().rank() == declared.size());
    for (std::size_t axis = 0; axis < declared.size(); ++axis)
        check(!declared[axis] || *declared[axis] == outputs[0].shape()[axis]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try
    {
        const tervan::nn::Model model = tervan::nn::readModelFromString(text, true);
        predictOnce(model);
    }
    catch (const tervan::nn::Error&)
    {
    }
    return 0;
}
