// libFuzzer target for the network model reader. Every input is read as a model text with
// verification on (the stored test cases run); it must give a model or tervan::nn::Error. A model
// then predicts once more on an input of ten steps wherever its input size is open, which must
// give a tensor of the declared output shape or an Error. Run with -rss_limit_mb: a size taken
// from the text that the text does not pay for shows as a huge allocation.
//
// Byte mutations of a JSON text rarely keep it JSON, let alone reach a size check, so half of
// the mutations are made on the parsed document instead: a number becomes a size at or near the
// reader's limits, a list of weights is cut, a member is dropped.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace
{
using json = nlohmann::json;

// Sizes that settings and axes are set to: edges of the reader's range and a few real ones.
const long long kSizes[] = {0, 1, 2, 3, 7, 10, 64, 1 << 16, 1 << 20, 1 << 22, (1 << 24) - 1, 1 << 24, (1 << 24) + 1, -1};

void collect(json& node, std::vector<json*>& nodes)
{
    nodes.push_back(&node);
    if (node.is_structured())
        for (json& child : node)
            collect(child, nodes);
}

// One change to the parsed document; false when the chosen node offers none.
bool mutateDocument(json& root, std::mt19937& random)
{
    std::vector<json*> nodes;
    collect(root, nodes);
    json& node = *nodes[random() % nodes.size()];
    if (node.is_number_integer() || node.is_null())
    {
        node = kSizes[random() % (sizeof(kSizes) / sizeof(kSizes[0]))];
        return true;
    }
    if (node.is_array() && !node.empty())
    {
        // A list of weights (or of anything) loses its tail.
        node.erase(node.begin() + static_cast<long>(random() % node.size()), node.end());
        return true;
    }
    if (node.is_object() && !node.empty())
    {
        auto it = node.begin();
        std::advance(it, static_cast<long>(random() % node.size()));
        node.erase(it);
        return true;
    }
    return false;
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::mt19937 random(seed);
    if (random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    json root = json::parse(data, data + size, nullptr, false);
    if (root.is_discarded() || !mutateDocument(root, random))
        return LLVMFuzzerMutate(data, size, maxSize);
    const std::string text = root.dump();
    if (text.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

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
