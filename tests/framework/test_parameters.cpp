// Declared parameters, validators and the parameter store.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FakeAlgorithms.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/Parameters.h"
#include "tervan/Validators.h"

using namespace tervan;

namespace
{
// Checks validators, single parameter declarations, and the Parameters store that resolves values
// for an algorithm. A validator tests a value, renders its condition as text and builds the
// value-and-condition error. A declared parameter holds a key, a type and an optional validator,
// and checks a type-erased any against them. The store maps keys to any values, looks a
// declaration up by instance id key, then by type key, then by plain key, merges with other
// stores, and rewrites selector keys against an algorithm tree built from the fake algorithms.
void someWindow(Vector<float>&) {}
// Function pointer type used for the not-equal-to-null validator and for the serialization of
// pointers.
typedef void (*WindowFunction)(Vector<float>&);
// Enum with a gap, so serialization shows the underlying value 2 rather than a position.
enum Colour
{
    kRed = 0,
    kBlue = 2
};

// Required and positive, with no default.
const Parameter<int> kBlockSize("blockSize", IsGreaterThan<int>(0));
// Optional with default 1, used when the key is absent or holds a value of the wrong type.
const OptionalParameter<int> kHop("hop", 1, IsGreaterThan<int>(0));
// The default 0 fails its own validator, so reading it from an empty store throws.
const OptionalParameter<int> kBadDefault("badDefault", 0, IsGreaterThan<int>(0));
// No validator: any float passes and the constraint text is empty.
const Parameter<float> kRate("rate");
} // namespace

TEST(Validators, BoundariesAndConditions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bool chooses whether the upper bound is included: true renders as [1, 120] and false as
    // [1, 120); the lower bound is included in both.
    const IsInRange<int> inclusive(1, 120, true);
    const IsInRange<int> exclusive(1, 120, false);
    const IsGreaterThan<float> positive(0.f);
    const IsInRange<float> unit(0.f, 1.f, true);
    const IsNotEqualTo<WindowFunction> notNull(nullptr);

    EXPECT_EQ("in [1, 120]", inclusive.getCondition());
    EXPECT_EQ("in [1, 120)", exclusive.getCondition());
    EXPECT_EQ("> 0", positive.getCondition());
    EXPECT_EQ("in [0, 1]", unit.getCondition());
    EXPECT_EQ("!= 0", notNull.getCondition());
    // Float conditions print with six significant digits, so one third appears as 0.333333.
    EXPECT_EQ("> 0.333333", IsGreaterThan<float>(1.f / 3.f).getCondition());

    struct Case
    {
        const char* what;
        bool valid;
        bool expected;
    };
    // NaN fails both > 0 and the [0, 1] range because every comparison with NaN is false; -0
    // counts as inside [0, 1] because it compares equal to 0.
    const Case cases[] = {
        {"inclusive 120", inclusive.validate(120), true},
        {"inclusive 1", inclusive.validate(1), true},
        {"inclusive 0", inclusive.validate(0), false},
        {"inclusive 121", inclusive.validate(121), false},
        {"exclusive 120", exclusive.validate(120), false},
        {"exclusive 119", exclusive.validate(119), true},
        {"positive 0", positive.validate(0.f), false},
        {"positive tiny", positive.validate(1e-30f), true},
        {"positive NaN", positive.validate(nan), false},
        {"unit NaN", unit.validate(nan), false},
        {"unit 1", unit.validate(1.f), true},
        {"unit -0", unit.validate(-0.f), true},
        {"window set", notNull.validate(someWindow), true},
        {"window null", notNull.validate(nullptr), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.valid) << c.what;

    // Calling a validator returns a Result whose error gives the value as streamed, then the
    // condition; a null function pointer prints as 0.
    EXPECT_EQ("value: 120; violated condition: in [1, 120)", exclusive(120).getAggregatedErrors());
    EXPECT_EQ("value: nan; violated condition: > 0", positive(nan).getAggregatedErrors());
    EXPECT_EQ("value: 0; violated condition: != 0", notNull(nullptr).getAggregatedErrors());
    EXPECT_TRUE(static_cast<bool>(inclusive(5)));

    // Serialising: streams where they exist, "<unknown>" otherwise.
    EXPECT_EQ("1", Validator<bool>::SerializingHelper::serialize(true));
    EXPECT_EQ("2", Validator<Colour>::SerializingHelper::serialize(kBlue));
    EXPECT_EQ("1", Validator<WindowFunction>::SerializingHelper::serialize(someWindow));
    EXPECT_EQ("<unknown>", Validator<std::vector<int> >::SerializingHelper::serialize(std::vector<int>{1}));
}

TEST(Parameter, DeclarationsAndValidate)
{
    EXPECT_TRUE(kBlockSize.isRequired());
    EXPECT_FALSE(kHop.isRequired());
    EXPECT_EQ("> 0", kBlockSize.getConstraints());
    EXPECT_EQ("", kRate.getConstraints());
    // getType reports the declared type, and the string conversion yields the key.
    EXPECT_EQ(typeid(int), kBlockSize.getType());
    EXPECT_EQ("blockSize", static_cast<std::string>(kBlockSize));

    struct Case
    {
        const char* what;
        const ParameterBase* param;
        any value;
        const char* errors;
    };
    // A type mismatch names the stored and the declared type as typeid reports them; an empty any
    // is reported the same way, and with no validator any float passes.
    const Case cases[] = {
        {"valid", &kBlockSize, any(4), ""},
        {"constraint", &kBlockSize, any(0), "value: 0; violated condition: > 0"},
        {"float for int", &kBlockSize, any(4.f), "invalid type: f; expected: i"},
        {"empty", &kBlockSize, any(), "invalid type: v; expected: i"},
        {"no validator", &kRate, any(-3.f), ""},
    };
    for (const Case& c : cases)
    {
        const Result r = c.param->validate(c.value);
        // Success is exactly the case with no error text.
        EXPECT_EQ(std::string(c.errors).empty(), static_cast<bool>(r)) << c.what;
        EXPECT_EQ(c.errors, r.getAggregatedErrors()) << c.what;
    }
}

TEST(Parameters, LookUpPrecedence)
{
    // A leaf with id fft1 and type Fft, so both fft1::blockSize and Fft::blockSize apply to it.
    fake::Leaf fft("fft1", "Fft");
    struct Entry
    {
        const char* key;
        any value;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        const AlgorithmBase* algorithm;
        int expected; // -1: MissingRequiredParameter
    };
    // Lookup order is id key, then type key, then plain key; without an algorithm only the plain
    // key is read. An entry of the wrong type is skipped and the next one is tried, and when none
    // is left a required parameter throws MissingRequiredParameter.
    const Case cases[] = {
        {"plain key", {{"blockSize", any(512)}}, &fft, 512},
        {"type key beats plain", {{"blockSize", any(512)}, {"Fft::blockSize", any(1024)}}, &fft, 1024},
        {"id key beats type", {{"blockSize", any(512)}, {"Fft::blockSize", any(1024)}, {"fft1::blockSize", any(2048)}},
         &fft, 2048},
        {"qualified keys need the algorithm", {{"blockSize", any(512)}, {"Fft::blockSize", any(1024)}}, nullptr, 512},
        {"other type ignored", {{"Hopping::blockSize", any(64)}, {"blockSize", any(512)}}, &fft, 512},
        {"wrong-typed id entry skipped", {{"fft1::blockSize", any(7.f)}, {"Fft::blockSize", any(1024)}}, &fft, 1024},
        {"wrong-typed only entry: missing", {{"blockSize", any(512.f)}}, &fft, -1},
        {"nothing: missing", {}, &fft, -1},
    };
    for (const Case& c : cases)
    {
        Parameters p;
        for (const Entry& e : c.entries)
            p.set(e.key, e.value);
        if (c.expected < 0)
        {
            EXPECT_THROW(p.get(kBlockSize, c.algorithm), AlgorithmExceptions::MissingRequiredParameter) << c.what;
        }
        else
        {
            EXPECT_EQ(c.expected, p.get(kBlockSize, c.algorithm)) << c.what;
        }
    }

    // The wrong-typed entry falls back to the default for an optional parameter, and check
    // reports it.
    Parameters p;
    p.set("hop", 512.f);
    EXPECT_EQ(1, p.get(kHop, &fft));
    EXPECT_EQ("invalid type: f; expected: i", p.check(kHop, &fft).getAggregatedErrors());
    p.set("blockSize", 512.f);
    EXPECT_EQ("invalid type: f; expected: i", p.check(kBlockSize, &fft).getAggregatedErrors());

    // check: missing required, absent optional.
    const Parameters empty;
    // check on an empty store fails for a required key and succeeds for an optional one.
    EXPECT_EQ("Missing required parameter: blockSize", empty.check(kBlockSize, &fft).getAggregatedErrors());
    EXPECT_TRUE(static_cast<bool>(empty.check(kHop, &fft)));
    // Without an algorithm argument, get falls back to the default 1.
    EXPECT_EQ(1, empty.get(kHop));
}

TEST(Parameters, InvalidValuesThrowWithKeyAndCondition)
{
    fake::Leaf fft("fft1", "Fft");
    Parameters p;
    // set accepts 0 without complaint; the constraint is applied when get reads the value.
    p.set(kBlockSize, 0);
    try
    {
        p.get(kBlockSize, &fft);
        FAIL();
    }
    catch (const AlgorithmExceptions::InvalidParameterValue& e)
    {
        // The message starts with the algorithm's class tag and names the key, the value and the
        // condition.
        EXPECT_EQ(std::string("[fake::Leaf] Invalid parameter value: key: blockSize; value: 0; violated condition: > 0"),
                  e.what());
    }
    // An invalid default throws as well; without an algorithm the message has no type.
    try
    {
        Parameters().get(kBadDefault);
        FAIL();
    }
    catch (const AlgorithmExceptions::InvalidParameterValue& e)
    {
        EXPECT_EQ(std::string("Invalid parameter value: key: badDefault; value: 0; violated condition: > 0"), e.what());
    }
    try
    {
        Parameters().get(kBlockSize, &fft);
        FAIL();
    }
    catch (const AlgorithmExceptions::MissingRequiredParameter& e)
    {
        // A missing required key also carries the algorithm's class tag.
        EXPECT_EQ(std::string("[fake::Leaf] Missing required parameter: blockSize"), e.what());
    }
    // set converts to the declared type.
    p.set(kRate, 44100);
    EXPECT_EQ(typeid(float), p.getRawMap().at("rate").type());
}

TEST(Parameters, Merging)
{
    Parameters a, b;
    a.set("x", 1);
    a.set("y", 2);
    b.set("y", 2);
    b.set("z", 3);
    // Shared keys with equal values and types do not conflict.
    EXPECT_TRUE(static_cast<bool>(a.canBeMergedWith(b)));
    // mergedWith returns a new store holding the union of three keys and leaves a with its two.
    const Parameters merged = a.mergedWith(b);
    EXPECT_EQ(3u, merged.getRawMap().size());
    EXPECT_EQ(2u, a.getRawMap().size());

    Parameters c;
    c.set("a", 0);
    c.set("x", 5);
    c.set("y", 2.f);
    c.set("w", any());
    c.set("zz", 1);
    Parameters d;
    d.set("w", 1);
    // Against c, x differs in value and y in type (float against int); keys found only in c, such
    // as a, w and zz, are not conflicts.
    const Result r = a.canBeMergedWith(c);
    EXPECT_EQ(2, r.getNumErrors());
    EXPECT_EQ("cannot merge parameter \"x\": values are not equal; cannot merge parameter \"y\": types don't match",
              r.getAggregatedErrors());
    // An empty any against an int counts as a type mismatch.
    EXPECT_EQ("cannot merge parameter \"w\": types don't match", c.canBeMergedWith(d).getAggregatedErrors());
    // With a key given, only that key decides: x conflicts and fails, while a has no entry in the
    // first store and passes.
    EXPECT_FALSE(static_cast<bool>(a.canBeMergedWith(c, "x")));
    EXPECT_TRUE(static_cast<bool>(a.canBeMergedWith(c, "a")));

    // mergeWith throws at the first conflict; keys before it stay inserted.
    try
    {
        a.mergeWith(c);
        FAIL();
    }
    catch (const AlgorithmExceptions::Error& e)
    {
        EXPECT_EQ(std::string("[Parameters] Cannot merge parameters: Found non-compatible entries."), e.what());
    }
    // Entries go in in key order, so a and w, which sort before x, are inserted before the
    // conflict at x, and zz, after it, is not.
    EXPECT_EQ(1u, a.getRawMap().count("a"));
    EXPECT_EQ(1u, a.getRawMap().count("w"));
    EXPECT_EQ(0u, a.getRawMap().count("zz"));

    // Equal entries merge fine, empty ones included.
    Parameters e1, e2;
    e1.set("n", any());
    e2.set("n", any());
    // Two empty anys under the same key are equal, unlike an empty any against an int.
    EXPECT_TRUE(static_cast<bool>(e1.canBeMergedWith(e2)));
}

TEST(Parameters, SelectorKeysResolveToIds)
{
    fake::Root root("r");
    Parameters p;
    p.set("Leaf::blockSize", 256);
    p.set("#b::gain", 2.f);
    p.set("Parent > #a::mode", 3);
    p.set("Nothing::blockSize", 1);
    p.set("plain", 4);
    // Selector keys are rewritten into id keys for each matching instance: the type selector Leaf
    // becomes a::blockSize and b::blockSize, #b becomes b, and Parent > #a becomes a. A selector
    // that matches nothing and a plain key stay as written.
    const Parameters resolved = p.withResolvedSelectorKeys(root);
    const auto& map = resolved.getRawMap();
    std::vector<std::string> keys;
    for (const auto& e : map)
        keys.push_back(e.first);
    // The raw map iterates in sorted key order, so the uppercase key comes first.
    EXPECT_EQ((std::vector<std::string>{"Nothing::blockSize", "a::blockSize", "a::mode", "b::blockSize", "b::gain", "plain"}),
              keys);
    EXPECT_EQ(256, any_cast<int>(map.at("b::blockSize")));
    EXPECT_EQ(2.f, any_cast<float>(map.at("b::gain")));
    // A leaf inside the tree now reads, through its id key, the value that the type selector set.
    EXPECT_EQ(256, resolved.get(fake::Leaf::PrepareParameters::blockSize, &root.middle.first));
}
