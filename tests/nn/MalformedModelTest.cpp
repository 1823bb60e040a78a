// Malformed model texts: each gets an Error whose message names the layer and the fault; none
// may crash (these tests also run under AddressSanitizer).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <random>

#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using nlohmann::json;
using tervan::nn::readModelFromString;

namespace
{

// Reads the text with the given verify flag and returns the Error's message, or "no error" when
// reading succeeds. Any other exception escapes and fails the test. A fault that goes unnoticed
// therefore shows up as a message lacking the expected parts.
std::string errorOf(const std::string& text, bool verify = true)
{
    try
    {
        readModelFromString(text, verify);
    }
    catch (const tervan::nn::Error& e)
    {
        return e.what();
    }
    return "no error";
}

// Returns a reference into root, so a case's change edits the layer in place. When no layer has
// that name it throws std::runtime_error, which fails the test at the edit instead of letting an
// unchanged fixture pass.
json& layer(json& root, const std::string& name)
{
    for (auto& l : root["architecture"]["config"]["layers"])
        if (l["name"] == name)
            return l;
    throw std::runtime_error("no layer " + name);
}

// One malformed-model case: the fixture to start from, how to damage its JSON, and the parts its
// error message must contain.
struct Case
{
    // Also becomes the gtest parameter name, so it must be a valid identifier and unique among
    // kCases.
    const char* name;
    // A fixture name without directory or .json suffix, as nntest::fixture expects.
    const char* fixture;
    std::function<void(json&)> change;
    std::vector<const char*> expected; // substrings of the message
};

// conv_pool: input_1, conv1d, conv1d_1, conv1d_2, conv1d_3, max_pooling1d, conv1d_4,
// max_pooling1d_1, max_pooling1d_2, flatten, dropout, dense.  beat_like: input_1, bidirectional,
// bidirectional_1, time_distributed.
const Case kCases[] = {
    {"WrongParameterSize", "conv_pool",
     [](json& r) { r["trainable_params"]["dense"]["bias"] = {0.1, 0.2, 0.3}; },
     {"layer 'dense' (Dense)", "parameter 'bias' holds 3 values, expected 5"}},
    {"UnknownLayer", "conv_pool", [](json& r) { layer(r, "conv1d_1")["class_name"] = "Conv2D"; },
     {"layer 'conv1d_1' (Conv2D)", "unknown layer kind 'Conv2D'"}},
    {"UnknownActivation", "conv_pool", [](json& r) { layer(r, "conv1d")["config"]["activation"] = "gelu"; },
     {"layer 'conv1d' (Conv1D)", "unknown activation 'gelu'"}},
    {"BadBase64Character", "conv_pool",
     [](json& r) { r["trainable_params"]["conv1d"]["weights"][0] = "AAAA!AAA"; },
     {"layer 'conv1d' (Conv1D): parameter 'weights'", "not valid base64"}},
    {"Base64OfNoWholeFloat", "conv_pool", [](json& r) { r["trainable_params"]["conv1d"]["bias"] = {"AAA"}; },
     {"layer 'conv1d' (Conv1D): parameter 'bias'", "not a whole number of floats"}},
    {"Base64LengthImpossible", "conv_pool", [](json& r) { r["trainable_params"]["conv1d"]["bias"] = {"AAAAA"}; },
     {"parameter 'bias'", "not valid base64"}},
    {"MissingParameter", "conv_pool", [](json& r) { r["trainable_params"]["conv1d_2"].erase("bias"); },
     {"layer 'conv1d_2' (Conv1D)", "missing parameter 'bias'"}},
    {"UnexpectedParameter", "conv_pool", [](json& r) { r["trainable_params"]["dense"]["extra"] = {1.0}; },
     {"layer 'dense' (Dense)", "unexpected parameter 'extra'"}},
    {"ParametersOfNoLayer", "conv_pool", [](json& r) { r["trainable_params"]["ghost"] = json::object(); },
     {"'ghost', which is no layer"}},
    {"NotAChain", "conv_pool",
     [](json& r) { layer(r, "conv1d_2")["inbound_nodes"] = json::parse(R"([[["conv1d", 0, 0, {}]]])"); },
     {"layer 'conv1d_2' (Conv1D)", "takes its input from 'conv1d'", "single chain"}},
    {"TwoInboundTensors", "conv_pool",
     [](json& r) {
         // Two tensors in one inbound node: dense would take both dropout and flatten, which
         // breaks the single-chain rule even though both names are real layers.
         layer(r, "dense")["inbound_nodes"] = json::parse(R"([[["dropout", 0, 0, {}], ["flatten", 0, 0, {}]]])");
     },
     {"layer 'dense' (Dense)", "single chain"}},
    {"NegativeFilters", "conv_pool", [](json& r) { layer(r, "conv1d")["config"]["filters"] = -3; },
     {"layer 'conv1d' (Conv1D)", "'filters' is -3"}},
    {"HugeFilters", "conv_pool", [](json& r) { layer(r, "conv1d")["config"]["filters"] = 1LL << 40; },
     {"layer 'conv1d' (Conv1D)", "'filters' is 1099511627776, outside"}},
    {"SettingOfWrongType", "beat_like",
     [](json& r) { layer(r, "bidirectional")["config"]["layer"]["config"]["units"] = "many"; },
     {"layer 'bidirectional' (Bidirectional)", "'units' is not an integer"}},
    {"MissingSetting", "conv_pool", [](json& r) { layer(r, "dense")["config"].erase("units"); },
     {"layer 'dense' (Dense)", "missing 'units'"}},
    {"BidirectionalGru", "beat_like",
     [](json& r) { layer(r, "bidirectional_1")["config"]["layer"]["class_name"] = "GRU"; },
     {"layer 'bidirectional_1' (Bidirectional)", "around GRU"}},
    {"UnknownMergeMode", "beat_like", [](json& r) { layer(r, "bidirectional")["config"]["merge_mode"] = "max"; },
     {"layer 'bidirectional' (Bidirectional)", "unknown merge_mode 'max'"}},
    {"TimeDistributedInnerFault", "beat_like",
     [](json& r) { layer(r, "time_distributed")["config"]["layer"]["config"]["activation"] = "swish"; },
     {"layer 'time_distributed' (TimeDistributed(Dense))", "unknown activation 'swish'"}},
    {"ChannelsFirst", "conv_pool", [](json& r) { layer(r, "conv1d")["config"]["data_format"] = "channels_first"; },
     {"layer 'conv1d' (Conv1D)", "channels_first"}},
    {"InputTooShortForKernel", "conv_pool",
     [](json& r) {
         // The step axis shrinks to 2, below the reach of 3 that the expected message gives for
         // conv1d.
         layer(r, "input_1")["config"]["batch_input_shape"] = json::parse("[null, 2, 4]");
         // The top-level input_shapes entry goes too, leaving the edited batch_input_shape as the
         // input's stated shape.
         r.erase("input_shapes");
     },
     {"layer 'conv1d' (Conv1D)", "shorter than the kernel's reach of 3"}},
    {"DeclaredOutputShapeDiffers", "beat_like", [](json& r) { r["output_shapes"] = json::parse("[[null, 4]]"); },
     {"'output_shapes' declares (null, 4), the layers give (null, 3)"}},
    {"NoInputLayerFirst", "beat_like",
     [](json& r) {
         auto& layers = r["architecture"]["config"]["layers"];
         // Drops the first layer, input_1 in the list above, so bidirectional comes first.
         layers.erase(layers.begin());
     },
     {"layer 'bidirectional' (Bidirectional)", "first layer must be an InputLayer"}},
    {"SequentialModel", "beat_like", [](json& r) { r["architecture"]["class_name"] = "Sequential"; },
     {"class 'Sequential' is not supported"}},
    {"StoredTestOfWrongSize", "beat_like",
     [](json& r) { r["tests"][0]["outputs"][0]["shape"] = json::parse("[32, 4]"); },
     {"test case 0 output", "holds 96 values for the shape (32, 4)"}},
    {"StoredTestInputOfWrongShape", "beat_like",
     [](json& r) { r["tests"][0]["inputs"][0]["shape"] = json::parse("[16, 16]"); },
     {"input of shape (16, 16) does not fit the model's input (null, 8)"}},
    {"WeightsNotAList", "beat_like", [](json& r) { r["trainable_params"]["time_distributed"]["weights"] = 3; },
     {"layer 'time_distributed' (TimeDistributed): parameter 'weights': neither"}},
};

// gtest uses this to print a failing parameter; printing only the name keeps the std::function and
// the pointers out of the output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MalformedModelTest : public ::testing::TestWithParam<Case>
{
};

// EXPECT_NE reports every missing part of the message rather than stopping at the first.
TEST_P(MalformedModelTest, ThrowsNamingTheFault)
{
    json root = json::parse(nntest::fixture(GetParam().fixture));
    // The change runs on the parsed tree, and dump() turns it back into text, so each fault
    // reaches the reader as text, just as a model file would.
    GetParam().change(root);
    const std::string message = errorOf(root.dump());
    for (const char* part : GetParam().expected)
        EXPECT_NE(message.find(part), std::string::npos) << "message: " << message << "\nmissing: " << part;
}

// Each case's name becomes its test's name, for example
// Cases/MalformedModelTest.WrongParameterSize.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedModelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MalformedModel, NotJson)
{
    const std::string text = nntest::fixture("td_conv");
    // Half the fixture's text leaves its brackets and braces unclosed, so the parse fails.
    EXPECT_NE(errorOf(text.substr(0, text.size() / 2)).find("model text is not valid JSON"), std::string::npos);
    EXPECT_NE(errorOf("").find("not valid JSON"), std::string::npos);
    // Valid JSON that is not an object gets its own message, distinct from the parse failure
    // above.
    EXPECT_NE(errorOf("[1, 2]").find("model: expected a JSON object"), std::string::npos);
}

// Cut or damaged anywhere, a model text gives a clean Error or a model, never anything else.
TEST(MalformedModel, TruncatedOrDamagedAnywhere)
{
    for (const char* name : {"td_conv", "recurrent"})
    {
        const std::string text = nntest::fixture(name);
        // The fixed seed makes the 800 damaged texts (400 per fixture) the same on every run, so a
        // failure reproduces.
        std::mt19937 random(17);
        const char replacements[] = {'0', '9', '-', '"', '[', '}', 'A', ',', ' ', 'e'};
        for (int i = 0; i < 400; ++i)
        {
            std::string damaged = text;
            // A position in [0, size). At 0 the even-step truncation leaves an empty text.
            const std::size_t at = random() % text.size();
            // Even steps cut the text at the position; odd steps replace one character with one of
            // the ten in replacements. sizeof counts them because each element is a char.
            if (i % 2 == 0)
                damaged.resize(at);
            else
                damaged[at] = replacements[random() % sizeof(replacements)];
            // Both a model and an Error pass. Any other exception, or a crash or an out-of-bounds
            // access under AddressSanitizer, fails the test.
            try
            {
                readModelFromString(damaged, true);
            }
            catch (const tervan::nn::Error&)
            {
            }
        }
    }
}

} // namespace
