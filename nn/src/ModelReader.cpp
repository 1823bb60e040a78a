// readModelFromString: the JSON model format to a Model. Every size read from the text is
// checked before it sizes or indexes memory.

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "Base64.h"
#include "BatchNormOp.h"
#include "Conv1DOp.h"
#include "DenseOp.h"
#include "FlattenOp.h"
#include "LstmOp.h"
#include "MaxPooling1DOp.h"
#include "ModelImpl.h"
#include "TimeDistributedOp.h"
#include "tervan/nn/Error.h"

namespace tervan::nn
{

using detail::Dims;
using detail::kUnknown;
using json = nlohmann::json;
using OpList = std::vector<std::unique_ptr<detail::Op>>;

namespace
{

// Largest size a layer setting (units, filters, kernel, pool, stride) or a declared axis may
// have: far above any real network, low enough that products of a few stay in range.
constexpr std::size_t kMaxSetting = std::size_t(1) << 24;

// Every reader error goes through here as one Error of the form "where: what". Because it never
// returns, callers may use it on paths that would otherwise need a value.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Error(where + ": " + what); }

// Fails on a non-object and on a missing key. The returned reference points into the parsed root,
// so it stays valid only while that root lives.
const json& member(const json& object, const char* key, const std::string& where)
{
    if (!object.is_object())
        fail(where, "expected a JSON object");
    const auto it = object.find(key);
    if (it == object.end())
        fail(where, std::string("missing '") + key + "'");
    return *it;
}

// An explicit null counts as absent, so the caller's default applies. It does not check that the
// value is an object; nlohmann's find returns end() on a non-object, so every setting read from
// one falls back to its default.
const json* optionalMember(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string stringValue(const json& value, const char* key, const std::string& where)
{
    if (!value.is_string())
        fail(where, std::string("'") + key + "' is not a string");
    return value.get<std::string>();
}

// A null fallback makes the setting required, as merge_mode is for Bidirectional. A value that is
// present must be a string even when a fallback exists.
std::string stringSetting(const json& config, const char* key, const std::string& where, const char* fallback)
{
    const json* value = optionalMember(config, key);
    if (value == nullptr)
    {
        if (fallback == nullptr)
            fail(where, std::string("missing '") + key + "'");
        return fallback;
    }
    return stringValue(*value, key, where);
}

// Only JSON true or false is accepted. The numbers 0 and 1 are refused rather than converted.
bool boolSetting(const json& config, const char* key, const std::string& where, bool fallback)
{
    const json* value = optionalMember(config, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        fail(where, std::string("'") + key + "' is not true or false");
    return value->get<bool>();
}

// Any JSON number is accepted, integers included, and is converted to float.
float floatSetting(const json& config, const char* key, const std::string& where, float fallback)
{
    const json* value = optionalMember(config, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_number())
        fail(where, std::string("'") + key + "' is not a number");
    return value->get<float>();
}

/// A size setting given as a number or as a one-element list (Keras tuples); in [least, kMaxSetting].
std::size_t sizeSetting(const json& config, const char* key, const std::string& where, std::size_t fallback,
                        std::size_t least = 1)
{
    // A fallback of 0 marks the setting as required. Examples: "kernel_size": [3] gives 3; [3, 3]
    // fails as two sizes; 0 fails against least = 1; 16777217 fails above kMaxSetting.
    const json* value = optionalMember(config, key);
    if (value == nullptr)
    {
        if (fallback == 0)
            fail(where, std::string("missing '") + key + "'");
        return fallback;
    }
    if (value->is_array())
    {
        if (value->size() != 1)
            fail(where, std::string("'") + key + "' must hold one size, not " + std::to_string(value->size()));
        value = &(*value)[0];
    }
    if (!value->is_number_integer())
        fail(where, std::string("'") + key + "' is not an integer");
    // The range check runs on the signed value, so a negative size is refused before it is cast to
    // size_t.
    const auto v = value->get<long long>();
    if (v < static_cast<long long>(least) || v > static_cast<long long>(kMaxSetting))
        fail(where, std::string("'") + key + "' is " + std::to_string(v) + ", outside [" + std::to_string(least) + ", "
                        + std::to_string(kMaxSetting) + "]");
    return static_cast<std::size_t>(v);
}

detail::Activation activationSetting(const json& config, const char* key, const std::string& where,
                                     const char* fallback)
{
    // The name is parsed only after stringSetting has resolved the fallback, so a missing key
    // yields the fallback's activation.
    const std::string name = stringSetting(config, key, where, fallback);
    detail::Activation activation;
    if (!detail::parseActivation(name, activation))
        fail(where, "unknown activation '" + name + "' in '" + key + "'");
    return activation;
}

void requireChannelsLast(const json& config, const std::string& where)
{
    // A missing data_format defaults to channels_last. Any other value is refused rather than
    // ignored.
    const std::string format = stringSetting(config, "data_format", where, "channels_last");
    if (format != "channels_last")
        fail(where, "data_format '" + format + "' is not supported, only channels_last");
}

// Long base64 strings are lifted out of the text before the JSON parser sees it, which would
// copy them one character at a time (most of a model's load time); each leaves a marker string
// "\u0000" + its index, which decodeFloats resolves. Texts that hold a "\u0000" escape of
// their own are parsed as they are.
thread_local const std::vector<std::string_view>* t_pLifted = nullptr;

/// A string value of the parsed text: itself, or the lifted string its marker stands for.
std::string_view stringOf(const json& value)
{
    // A marker is a string whose first character is NUL and whose remaining digits give an index
    // below the lifted count. Anything else, including every string when nothing was lifted, is
    // returned as it stands. The view lives only as long as the parsed value or the lifted string
    // it refers to.
    const std::string& s = value.get_ref<const std::string&>();
    if (t_pLifted != nullptr && !t_pLifted->empty() && !s.empty() && s[0] == '\0')
    {
        std::size_t index = 0;
        const auto parsed = std::from_chars(s.data() + 1, s.data() + s.size(), index);
        if (parsed.ec == std::errc() && index < t_pLifted->size())
            return (*t_pLifted)[index];
    }
    return s;
}

/// Floats of an encoded array: base64 strings (joined) or plain numbers.
std::vector<float> decodeFloats(const json& value, const std::string& where)
{
    // The path is chosen by the first element. A list starting with a number must be all numbers,
    // while an empty list takes the string path and is joined into a single empty piece.
    std::vector<float> floats;
    if (value.is_array() && !value.empty() && value[0].is_number())
    {
        floats.reserve(value.size());
        for (const json& v : value)
        {
            if (!v.is_number())
                fail(where, "holds a value that is not a number");
            floats.push_back(v.get<float>());
        }
        return floats;
    }
    std::vector<std::string_view> pieces;
    if (value.is_string())
        pieces.push_back(stringOf(value));
    else if (value.is_array())
    {
        pieces.reserve(value.size());
        for (const json& piece : value)
        {
            if (!piece.is_string())
                fail(where, "mixes strings with other values");
            pieces.push_back(stringOf(piece));
        }
    }
    else
        fail(where, "neither a list of base64 strings nor a list of numbers");
    // Pieces of whole 4-character groups followed by a last one that is not empty decode one
    // after the other as their join would; any other split is joined first.
    bool aligned = !pieces.empty() && !pieces.back().empty();
    std::size_t size = 0;
    for (std::size_t i = 0; aligned && i + 1 < pieces.size(); ++i)
    {
        aligned = pieces[i].size() % 4 == 0;
        size += pieces[i].size() / 4 * 3;
    }
    std::string joined;
    if (!aligned)
    {
        for (const std::string_view piece : pieces)
            joined += piece;
        // The single remaining view points into joined, which lives until the function returns.
        pieces.assign(1, joined);
        size = 0;
    }
    std::size_t lastSize = 0;
    // Only the last piece can hold padding, so only its decoded size is computed here. The earlier
    // pieces were counted at 3 bytes per 4 characters.
    if (!detail::decodedBase64Size(pieces.back(), lastSize))
        fail(where, "not valid base64");
    size += lastSize;
    // Each float takes 4 bytes. For example, 9 + 3 = 12 bytes give 3 floats, while 10 bytes fail.
    // The full text is decoded first so that bad characters are reported ahead of a bad length.
    if (size % 4 != 0)
    {
        // Which of the two faults: the characters are looked at first.
        std::string text;
        for (const std::string_view piece : pieces)
            text += piece;
        std::vector<std::uint8_t> bytes;
        if (!detail::decodeBase64(text, bytes))
            fail(where, "not valid base64");
        fail(where, "decodes to " + std::to_string(size) + " bytes, not a whole number of floats");
    }
    // Straight into the floats: their bytes are stored little-endian.
    floats.resize(size / 4);
    auto* out = reinterpret_cast<unsigned char*>(floats.data());
    // Every piece but the last is a run of whole groups, so out advances by exactly 3 bytes per 4
    // characters.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    {
        if (!detail::decodeBase64Groups(pieces[i], out))
            fail(where, "not valid base64");
        out += pieces[i].size() / 4 * 3;
    }
    // The last piece may carry padding, so it uses the general decoder rather than the whole-group
    // one.
    if (!detail::decodeBase64To(pieces.back(), out))
        fail(where, "not valid base64");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // The stored order is little-endian, so on a big-endian host each float's 4 bytes are reversed
    // in place.
    for (float& f : floats)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        bits = __builtin_bswap32(bits);
        std::memcpy(&f, &bits, sizeof bits);
    }
#endif
    return floats;
}

/// The parameters of one layer; remembers which were taken so that leftovers can be refused.
class Params
{
public:
    // The object is null when the layer has no entry under trainable_params. Then every take
    // fails, and checkAllTaken has nothing to check.
    Params(const json* object, std::string label) : m_object(object), m_label(std::move(label)) {}

    // The key is marked as taken before it is decoded. The expected count comes from the layer's
    // settings and input shape, so a parameter of the wrong size fails here with both counts.
    std::vector<float> take(const char* key, std::size_t expected)
    {
        if (m_object == nullptr || m_object->find(key) == m_object->end())
            fail(m_label, std::string("missing parameter '") + key + "'");
        m_taken.insert(key);
        std::vector<float> values = decodeFloats((*m_object)[key], m_label + ": parameter '" + key + "'");
        if (values.size() != expected)
            fail(m_label, std::string("parameter '") + key + "' holds " + std::to_string(values.size())
                              + " values, expected " + std::to_string(expected));
        return values;
    }

    // Marks a key as accepted without reading it, as TimeDistributed does for its length entries,
    // so checkAllTaken does not refuse it.
    void allow(const char* key) { m_taken.insert(key); }

    // Any stored key that was neither taken nor allowed fails. This includes bias or gamma entries
    // present while use_bias, scale or center is false.
    void checkAllTaken() const
    {
        if (m_object == nullptr)
            return;
        for (const auto& entry : m_object->items())
            if (m_taken.count(entry.key()) == 0)
                fail(m_label, "unexpected parameter '" + entry.key() + "'");
    }

private:
    const json* m_object;
    std::string m_label;
    std::set<std::string> m_taken;
};

// An axis beyond the rank fails just as an unknown size does. For example, Dense on an input of
// rank 0 asks for axis 0 and fails.
std::size_t knownSize(const Dims& shape, std::size_t axis, const std::string& label, const char* what)
{
    if (axis >= shape.size() || shape[axis] == kUnknown)
        fail(label, std::string("needs a known size of its input's ") + what + " axis, input is " + detail::toString(shape));
    return shape[axis];
}

/// The feature (channel) count a layer's weights are sized by: known and at least 1, since
/// weights for no features hold nothing that could pay for the layer's units or filters.
std::size_t featureSize(const Dims& shape, std::size_t axis, const std::string& label, const char* what)
{
    // This adds a zero check on top of knownSize. For example, (10, 0) fails here for Conv1D's
    // channel axis.
    const std::size_t size = knownSize(shape, axis, label, what);
    if (size == 0)
        fail(label, std::string("needs at least one input feature on its ") + what + " axis, input is "
                        + detail::toString(shape));
    return size;
}

detail::LstmOp::Config lstmConfig(const json& config, const std::string& label)
{
    // These three options are refused outright. A stored true never falls through to a silently
    // different computation.
    if (boolSetting(config, "go_backwards", label, false))
        fail(label, "go_backwards is not supported");
    if (boolSetting(config, "return_state", label, false))
        fail(label, "return_state is not supported (the model must be a single chain)");
    if (boolSetting(config, "time_major", label, false))
        fail(label, "time_major is not supported");
    detail::LstmOp::Config c{};
    // units has no default and must lie in [1, kMaxSetting].
    c.units = sizeSetting(config, "units", label, 0);
    c.returnSequences = boolSetting(config, "return_sequences", label, false);
    c.activation = activationSetting(config, "activation", label, "tanh");
    // tf.keras's default; the format's writers store it anyway.
    c.recurrentActivation = activationSetting(config, "recurrent_activation", label, "sigmoid");
    // Both activations are checked because LstmOp would apply them elementwise inside the gates.
    if (c.activation == detail::Activation::Softmax || c.recurrentActivation == detail::Activation::Softmax)
        fail(label, "softmax is not supported inside an LSTM");
    // A plain LSTM has no merge. The Bidirectional branch replaces this with the stored
    // merge_mode.
    c.merge = detail::LstmOp::Merge::None;
    return c;
}

/// Appends the ops of one layer for an input item of shape in.
void buildLayer(const std::string& kind, const json& config, const std::string& label, Params& params,
                const Dims& in, OpList& ops)
{
    // Dropout adds no op. Any parameters stored for it are still refused afterwards by
    // checkAllTaken.
    if (kind == "Dropout")
        return;
    if (kind == "Dense")
    {
        // Dense acts on the last axis. For example, an input of (10, 32) with 16 units needs 32 ×
        // 16 = 512 weights and 16 biases, and each leading axis is kept.
        const std::size_t inputs = featureSize(in, in.empty() ? 0 : in.size() - 1, label, "last");
        const std::size_t units = sizeSetting(config, "units", label, 0);
        const auto activation = activationSetting(config, "activation", label, "linear");
        auto weights = params.take("weights", detail::checkedMul(inputs, units));
        std::vector<float> bias;
        // use_bias defaults to true. When it is false, bias stays empty, and a stored 'bias' is
        // left over and refused.
        if (boolSetting(config, "use_bias", label, true))
            bias = params.take("bias", units);
        ops.push_back(std::make_unique<detail::DenseOp>(label, inputs, units, std::move(weights), std::move(bias), activation));
        return;
    }
    if (kind == "Conv1D")
    {
        requireChannelsLast(config, label);
        // groups defaults to 1, so only ungrouped convolution passes.
        if (sizeSetting(config, "groups", label, 1) != 1)
            fail(label, "grouped convolution is not supported");
        // The input shape excludes the batch axis, so (steps, channels) has exactly two axes.
        if (in.size() != 2)
            fail(label, "needs an input of (steps, channels), got " + detail::toString(in));
        detail::Conv1DOp::Config c{};
        c.channels = featureSize(in, 1, label, "channel");
        c.filters = sizeSetting(config, "filters", label, 0);
        c.kernel = sizeSetting(config, "kernel_size", label, 0);
        c.stride = sizeSetting(config, "strides", label, 1);
        c.dilation = sizeSetting(config, "dilation_rate", label, 1);
        const std::string padding = stringSetting(config, "padding", label, "valid");
        if (padding == "valid")
            c.padding = detail::Conv1DOp::Padding::Valid;
        else if (padding == "same")
            c.padding = detail::Conv1DOp::Padding::Same;
        else if (padding == "causal")
            c.padding = detail::Conv1DOp::Padding::Causal;
        else
            fail(label, "unknown padding '" + padding + "'");
        c.activation = activationSetting(config, "activation", label, "linear");
        // For example, 8 filters with kernel 3 over 4 channels need 8 × 3 × 4 = 96 weights and 8
        // biases.
        const auto weights = params.take("weights", detail::checkedMul(detail::checkedMul(c.filters, c.kernel), c.channels));
        std::vector<float> bias;
        if (boolSetting(config, "use_bias", label, true))
            bias = params.take("bias", c.filters);
        ops.push_back(std::make_unique<detail::Conv1DOp>(label, c, weights, std::move(bias)));
        return;
    }
    if (kind == "MaxPooling1D")
    {
        requireChannelsLast(config, label);
        const std::size_t pool = sizeSetting(config, "pool_size", label, 2);
        // strides defaults to the pool size. A pool of 3 with no strides therefore moves by 3,
        // giving windows that do not overlap.
        const std::size_t stride = sizeSetting(config, "strides", label, pool);
        const std::string padding = stringSetting(config, "padding", label, "valid");
        if (padding != "valid" && padding != "same")
            fail(label, "unknown padding '" + padding + "'");
        ops.push_back(std::make_unique<detail::MaxPooling1DOp>(label, pool, stride, padding == "same"));
        return;
    }
    if (kind == "Flatten")
    {
        requireChannelsLast(config, label);
        ops.push_back(std::make_unique<detail::FlattenOp>(label));
        return;
    }
    if (kind == "BatchNormalization")
    {
        const json* axisValue = optionalMember(config, "axis");
        long long axis = -1;
        if (axisValue != nullptr)
        {
            if (axisValue->is_array())
            {
                if (axisValue->size() != 1)
                    fail(label, "normalisation over " + std::to_string(axisValue->size()) + " axes is not supported");
                axisValue = &(*axisValue)[0];
            }
            if (!axisValue->is_number_integer())
                fail(label, "'axis' is not an integer");
            axis = axisValue->get<long long>();
        }
        // The input shape lacks the batch axis, so full counts it back in. For an input (10, 4),
        // full is 3: axis -1 resolves to 2, which reads in[1] = 4 channels, while axis 0 (the
        // batch) and axis 3 are refused.
        const long long full = static_cast<long long>(in.size()) + 1;
        const long long resolved = axis < 0 ? axis + full : axis;
        if (resolved < 1 || resolved >= full)
            fail(label, "axis " + std::to_string(axis) + " is not an axis of the input " + detail::toString(in));
        const std::size_t channels = knownSize(in, static_cast<std::size_t>(resolved - 1), label, "normalised");
        const float epsilon = floatSetting(config, "epsilon", label, 1e-3f);
        // Written as a negated comparison so that a NaN epsilon also fails.
        if (!(epsilon >= 0.0f))
            fail(label, "epsilon must not be negative");
        // The moving statistics are always required. gamma and beta are read only when scale and
        // center (both true by default) allow them.
        const auto mean = params.take("moving_mean", channels);
        const auto variance = params.take("moving_variance", channels);
        std::vector<float> gamma, beta;
        if (boolSetting(config, "scale", label, true))
            gamma = params.take("gamma", channels);
        if (boolSetting(config, "center", label, true))
            beta = params.take("beta", channels);
        ops.push_back(std::make_unique<detail::BatchNormOp>(label, static_cast<int>(axis), epsilon, mean, variance, gamma, beta));
        return;
    }
    if (kind == "LSTM" || kind == "Bidirectional")
    {
        if (in.size() != 2)
            fail(label, "needs an input of (steps, features), got " + detail::toString(in));
        const std::size_t features = featureSize(in, 1, label, "feature");
        const bool bidirectional = kind == "Bidirectional";
        detail::LstmOp::Config c{};
        std::size_t directions = 1;
        if (bidirectional)
        {
            // The inner layer must itself be an LSTM. Its settings come from the inner config,
            // while merge_mode is read from the outer config and has no default.
            const json& inner = member(config, "layer", label);
            const std::string innerKind = stringValue(member(inner, "class_name", label), "class_name", label);
            if (innerKind != "LSTM")
                fail(label, "Bidirectional around " + innerKind + " is not supported, only around LSTM");
            c = lstmConfig(member(inner, "config", label), label);
            const std::string merge = stringSetting(config, "merge_mode", label, nullptr);
            static const std::map<std::string, detail::LstmOp::Merge> kMerges{
                {"concat", detail::LstmOp::Merge::Concat},
                {"sum", detail::LstmOp::Merge::Sum},
                {"mul", detail::LstmOp::Merge::Mul},
                {"ave", detail::LstmOp::Merge::Ave}};
            const auto it = kMerges.find(merge);
            if (it == kMerges.end())
                fail(label, "unknown merge_mode '" + merge + "'");
            c.merge = it->second;
            directions = 2;
        }
        else
            c = lstmConfig(config, label);
        // With u units the four gates span 4u columns. For example, 8 features and u = 16 give 8 ×
        // 64 input weights, 16 × 64 recurrent weights and 64 biases per direction.
        const std::size_t gates = detail::checkedMul(4, c.units);
        const std::size_t allGates = gates * directions;
        // For Bidirectional, use_bias lives in the inner LSTM's config and not in the wrapper's.
        const bool useBias = boolSetting(bidirectional ? member(member(config, "layer", label), "config", label) : config,
                                         "use_bias", label, true);
        static const char* const kPrefixes[2][3] = {{"weights", "recurrent_weights", "bias"},
                                                     {"backward_weights", "backward_recurrent_weights", "backward_bias"}};
        static const char* const kForward[3] = {"forward_weights", "forward_recurrent_weights", "forward_bias"};
        // Every parameter is read (and its size checked) before the sizes build anything.
        std::vector<std::vector<float>> inputWeights, recurrent, biases;
        for (std::size_t d = 0; d < directions; ++d)
        {
            // A plain LSTM reads weights, recurrent_weights and bias. A Bidirectional reads the
            // forward_ names for direction 0 and the backward_ names for direction 1.
            const char* const* names = bidirectional ? (d == 0 ? kForward : kPrefixes[1]) : kPrefixes[0];
            inputWeights.push_back(params.take(names[0], detail::checkedMul(features, gates)));
            recurrent.push_back(params.take(names[1], detail::checkedMul(c.units, gates)));
            if (useBias)
                biases.push_back(params.take(names[2], gates));
        }
        // The input projection of both directions as one product: [forward 4u | backward 4u].
        std::vector<float> projection;
        std::vector<float> bias;
        if (directions == 1)
        {
            projection = std::move(inputWeights[0]);
            if (useBias)
                bias = std::move(biases[0]);
        }
        else
        {
            // Rows are interleaved so that each input row holds forward then backward gate
            // columns. For example, with 2 features and u = 1 (4 gates): row 0 is fwd[0..4]
            // followed by bwd[0..4], row 1 is fwd[4..8] followed by bwd[4..8], 16 floats in all.
            projection.reserve(detail::checkedMul(features, allGates));
            for (std::size_t r = 0; r < features; ++r)
                for (const std::vector<float>& w : inputWeights)
                    projection.insert(projection.end(), w.begin() + r * gates, w.begin() + (r + 1) * gates);
            // Biases are concatenated forward then backward, matching the column order of the
            // projection. The recurrent weights stay separate, one matrix per direction.
            if (useBias)
                for (const std::vector<float>& b : biases)
                    bias.insert(bias.end(), b.begin(), b.end());
        }
        ops.push_back(std::make_unique<detail::LstmOp>(label, c, features, std::move(projection), std::move(bias),
                                                       std::move(recurrent)));
        return;
    }
    if (kind == "TimeDistributed")
    {
        // The first axis is the time axis that is stepped over, and at least one more axis must
        // remain for the inner layer.
        if (in.size() < 2)
            fail(label, "needs an input with a time axis and at least one more, got " + detail::toString(in));
        const json& inner = member(config, "layer", label);
        const std::string innerKind = stringValue(member(inner, "class_name", label), "class_name", label);
        const json& innerConfig = member(inner, "config", label);
        // The inner layer's weights are read from this layer's own parameter entry through the
        // shared Params. The two length keys are accepted without being read.
        params.allow("td_input_len");
        params.allow("td_output_len");
        // The label is assumed to end in ")". For example, "layer 'x' (TimeDistributed)" becomes
        // "layer 'x' (TimeDistributed(Dense))".
        const std::string innerLabel = label.substr(0, label.size() - 1) + "(" + innerKind + "))";
        OpList innerOps;
        // The inner layer is sized for one time step, so the time axis is dropped. For example,
        // (10, 8, 4) becomes (8, 4).
        Dims shape(in.begin() + 1, in.end());
        buildLayer(innerKind, innerConfig, innerLabel, params, shape, innerOps);
        for (auto& op : innerOps)
        {
            shape = op->outputShape(shape);
            // Each inner op is wrapped on its own, so the chain sees one TimeDistributedOp per
            // inner op.
            ops.push_back(std::make_unique<detail::TimeDistributedOp>(innerLabel, std::move(op)));
        }
        return;
    }
    // An InputLayer is valid only as the first layer, which buildModel handles. Here it means a
    // second input.
    if (kind == "InputLayer")
        fail(label, "an input layer after the first layer is not supported (the model must be a single chain)");
    fail(label, "unknown layer kind '" + kind + "'");
}

Dims readDims(const json& value, const std::string& where, bool skipBatch)
{
    if (!value.is_array())
        fail(where, "shape is not a list");
    // A batch_input_shape carries the batch axis first, which is dropped. A stored shape has no
    // batch axis. For example, [null, 10, 4] with skipBatch gives (10, 4), and [null, 4] without
    // it gives (unknown, 4).
    const std::size_t first = skipBatch ? 1 : 0;
    if (value.size() < first || value.size() - first > Shape::kMaxRank)
        fail(where, "shape of rank " + std::to_string(value.size() - first) + " is not supported (at most "
                        + std::to_string(Shape::kMaxRank) + ")");
    Dims dims;
    for (std::size_t i = first; i < value.size(); ++i)
    {
        const json& v = value[i];
        if (v.is_null())
            dims.push_back(kUnknown);
        else if (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= static_cast<long long>(kMaxSetting))
            dims.push_back(static_cast<std::size_t>(v.get<long long>()));
        else
            fail(where, "shape holds " + v.dump() + ", not a size or null");
    }
    return dims;
}

std::string inboundName(const json& layer, const std::string& label)
{
    // The expected form is [[[name, node index, tensor index, kwargs]]]: one call on one tensor.
    // Only the name is used.
    const json& nodes = member(layer, "inbound_nodes", label);
    if (!nodes.is_array() || nodes.size() != 1 || !nodes[0].is_array() || nodes[0].size() != 1)
        fail(label, "must be called exactly once on exactly one tensor (the model must be a single chain)");
    const json& source = nodes[0][0];
    if (!source.is_array() || source.empty() || !source[0].is_string())
        fail(label, "inbound node is not of the form [layer name, node index, tensor index, kwargs]");
    return source[0].get<std::string>();
}

std::string endpointName(const json& list, const std::string& where)
{
    // The expected form is [[name, ...]], a single endpoint. Only its name is returned.
    if (!list.is_array() || list.size() != 1 || !list[0].is_array() || list[0].empty() || !list[0][0].is_string())
        fail(where, "must name exactly one layer (the model must be a single chain)");
    return list[0][0].get<std::string>();
}

Tensor readTensor(const json& value, std::size_t rank, const std::string& where)
{
    Dims dims = readDims(member(value, "shape", where), where, false);
    // Leading axes of size 1 beyond the model's rank carry no data.
    while (dims.size() > rank && dims[0] == 1)
        dims.erase(dims.begin());
    std::vector<float> values = decodeFloats(member(value, "values", where), where + " values");
    Shape shape(dims);
    // The value count must equal the product of the trimmed shape's sizes.
    if (values.size() != shape.elementCount())
        fail(where, "holds " + std::to_string(values.size()) + " values for the shape " + shape.toString());
    return Tensor(std::move(shape), std::move(values));
}

void verify(const Model::Impl& model, const json& root, float tolerance, const Logger& logger)
{
    // A text without tests passes verification with nothing run.
    const json* tests = optionalMember(root, "tests");
    if (tests == nullptr)
        return;
    if (!tests->is_array())
        fail("model", "'tests' is not a list");
    for (std::size_t t = 0; t < tests->size(); ++t)
    {
        const std::string where = "test case " + std::to_string(t);
        const json& inputs = member((*tests)[t], "inputs", where);
        const json& outputs = member((*tests)[t], "outputs", where);
        if (!inputs.is_array() || inputs.size() != 1 || !outputs.is_array() || outputs.size() != 1)
            fail(where, "must hold one input and one output tensor");
        if (logger)
            logger("Running " + where + " ...");
        const Tensor input = readTensor(inputs[0], model.inputDims.size(), where + " input");
        const Tensor expected = readTensor(outputs[0], model.outputDims.size(), where + " output");
        // Runs the same path as Model::predict, so a test input of a shape the model refuses fails
        // here.
        const Tensor actual = model.predict(input);
        if (actual.shape() != expected.shape())
            fail(where, "output of shape " + actual.shape().toString() + " differs from the stored shape "
                            + expected.shape().toString());
        float worst = 0.0f;
        for (std::size_t i = 0; i < actual.values().size(); ++i)
        {
            const float a = actual.values()[i];
            const float e = expected.values()[i];
            const float diff = std::fabs(a - e);
            // Written as a negated comparison so that a NaN output or a NaN stored value fails.
            // For example, with a tolerance of 1e-4, outputs 0.5001 and 0.5 pass, while 0.5002 and
            // 0.5 fail.
            if (!(diff <= tolerance))
                fail(where, "model verification failed: output value " + std::to_string(i) + " is " + std::to_string(a)
                                + ", the stored value " + std::to_string(e) + " (difference " + std::to_string(diff)
                                + " above the tolerance " + std::to_string(tolerance) + ")");
            // The largest difference is kept only for the success message.
            worst = std::max(worst, diff);
        }
        if (logger)
            logger(where + " passed, largest difference " + std::to_string(worst));
    }
}

std::unique_ptr<Model::Impl> buildModel(const json& root, const Logger& logger)
{
    const json& architecture = member(root, "architecture", "model");
    const std::string modelKind = stringValue(member(architecture, "class_name", "architecture"), "class_name", "architecture");
    // Only the functional model form is read. Every other class name is refused before any layer
    // is looked at.
    if (modelKind != "Functional" && modelKind != "Model")
        fail("architecture", "class '" + modelKind + "' is not supported, only a functional model");
    const json& config = member(architecture, "config", "architecture");
    const json& layers = member(config, "layers", "architecture");
    if (!layers.is_array() || layers.empty())
        fail("architecture", "'layers' is not a non-empty list");
    const std::string format = stringSetting(root, "image_data_format", "model", "channels_last");
    if (format != "channels_last")
        fail("model", "image_data_format '" + format + "' is not supported, only channels_last");

    // A text with no trainable_params is read as an empty object. Each layer then gets a null
    // Params, and any layer that needs weights fails.
    static const json kNoParams = json::object();
    const json* allParams = optionalMember(root, "trainable_params");
    if (allParams == nullptr)
        allParams = &kNoParams;
    if (!allParams->is_object())
        fail("model", "'trainable_params' is not an object");

    std::vector<std::string> names;
    std::set<std::string> seen;
    Dims inputDims;
    Dims shape;
    OpList ops;
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        const json& layer = layers[i];
        const std::string where = "layer " + std::to_string(i);
        const std::string kind = stringValue(member(layer, "class_name", where), "class_name", where);
        const std::string name = stringValue(member(layer, "name", where), "name", where);
        const std::string label = "layer '" + name + "' (" + kind + ")";
        // Names must be unique, since parameters and inbound links are looked up by name.
        if (!seen.insert(name).second)
            fail(label, "a second layer of this name");
        const json& layerConfig = member(layer, "config", label);
        if (i == 0)
        {
            if (kind != "InputLayer")
                fail(label, "the first layer must be an InputLayer");
            // The first layer only fixes the input dimensions, without the batch axis. It builds
            // no op and reads no parameters.
            inputDims = readDims(member(layerConfig, "batch_input_shape", label), label, true);
            shape = inputDims;
        }
        else
        {
            const std::string source = inboundName(layer, label);
            // A layer must read from the layer just before it. Any branch, skip or reordering is
            // refused.
            if (source != names.back())
                fail(label, "takes its input from '" + source + "', not from the layer before it, '" + names.back()
                                + "' (the model must be a single chain)");
            const auto it = allParams->find(name);
            if (it != allParams->end() && !it->is_object())
                fail(label, "parameters are not an object");
            Params params(it == allParams->end() ? nullptr : &*it, label);
            OpList layerOps;
            buildLayer(kind, layerConfig, label, params, shape, layerOps);
            // Run after the build, so the check covers every key the layer's code path took or
            // allowed.
            params.checkAllTaken();
            for (auto& op : layerOps)
            {
                // The running shape is moved through each op in turn, so the next layer is sized
                // by what this one produces.
                shape = op->outputShape(shape);
                ops.push_back(std::move(op));
            }
        }
        names.push_back(name);
    }
    // A parameter entry whose key matches no layer name fails. This catches misspelt or stray
    // layer names.
    for (const auto& entry : allParams->items())
        if (seen.count(entry.key()) == 0)
            fail("model", "parameters for '" + entry.key() + "', which is no layer of the model");
    if (endpointName(member(config, "input_layers", "architecture"), "architecture input_layers") != names.front())
        fail("architecture", "input_layers does not name the first layer");
    if (endpointName(member(config, "output_layers", "architecture"), "architecture output_layers") != names.back())
        fail("architecture", "output_layers does not name the last layer (the model must be a single chain)");

    for (const char* key : {"input_shapes", "output_shapes"})
    {
        const json* declared = optionalMember(root, key);
        if (declared == nullptr)
            continue;
        if (!declared->is_array() || declared->size() != 1)
            fail("model", std::string("'") + key + "' must hold one shape");
        const Dims dims = readDims((*declared)[0], std::string("model ") + key, false);
        // The first character of the key tells "input_shapes" from "output_shapes". The declared
        // shape holds no batch axis, so it is compared with the inferred dimensions directly.
        const Dims& inferred = key[0] == 'i' ? inputDims : shape;
        if (dims != inferred)
            fail("model", std::string("'") + key + "' declares " + detail::toString(dims) + ", the layers give "
                              + detail::toString(inferred));
    }
    if (logger)
        logger("Built " + std::to_string(names.size()) + " layers, input " + detail::toString(inputDims) + ", output "
               + detail::toString(shape));
    // After the loop, shape holds the last op's output, which becomes the model's output
    // dimensions.
    return std::make_unique<Model::Impl>(std::move(names), std::move(inputDims), std::move(shape), std::move(ops));
}

} // namespace

Model readModelFromString(std::string_view text, bool verifyModel, const Logger& logger, float tolerance)
{
    const auto start = std::chrono::steady_clock::now();
    if (logger)
        logger("Loading model of " + std::to_string(text.size()) + " bytes ...");
    json root;
    std::vector<std::string_view> lifted;
    try
    {
        // Long base64 strings are lifted only when the text holds no marker of its own, so a
        // string of the model's own can never be taken for a lifted one.
        if (text.find(detail::kLiftMarker) == std::string::npos)
            root = json::parse(detail::liftLongBase64Strings(text, lifted));
        else
            root = json::parse(text);
    }
    catch (const json::exception& e)
    {
        // Parse errors from either path become an Error carrying the parser's message.
        throw Error(std::string("model text is not valid JSON: ") + e.what());
    }
    // The lifted strings are read while the model is built, on this thread.
    struct LiftedScope
    {
        explicit LiftedScope(const std::vector<std::string_view>* p) { t_pLifted = p; }
        ~LiftedScope() { t_pLifted = nullptr; }
    } scope(&lifted);
    std::unique_ptr<Model::Impl> impl;
    try
    {
        // Verification needs the finished Impl, so it runs only after the whole model has been
        // built.
        impl = buildModel(root, logger);
        if (verifyModel)
            verify(*impl, root, tolerance, logger);
    }
    catch (const json::exception& e)
    {
        // Values of an unexpected JSON type deep inside a setting.
        throw Error(std::string("malformed model: ") + e.what());
    }
    if (logger)
    {
        // The time covers everything from before parsing to the end of verification.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        logger("Model loaded in " + std::to_string(ms) + " ms");
    }
    return Model(std::move(impl));
}

} // namespace tervan::nn
