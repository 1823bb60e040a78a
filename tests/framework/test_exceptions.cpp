// Messages of the framework's exception family.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "tervan/AlgorithmExceptions.h"

using namespace tervan;
using namespace tervan::AlgorithmExceptions;

namespace tervan
{
namespace
{
struct PlainThing
{
};
// The virtual destructor makes the type polymorphic, so typeid of a base pointer reports the
// object's dynamic type.
struct PolymorphicBase
{
    virtual ~PolymorphicBase() = default;
};
struct PolymorphicDerived : PolymorphicBase
{
};
} // namespace
} // namespace tervan

TEST(AlgorithmExceptions, FixedTextsAndLayout)
{
    // key serves both as a parameter key and, in the last case, as a C-string object.
    const char* key = "blockSize";
    const int object = 0;
    struct Case
    {
        std::string what;
        std::string expected;
    };
    // Each message takes the form "[type] fixed text: message"; InvalidParameterValue adds "key:
    // <key>; " before the message.
    const Case cases[] = {
        {CannotPrepare(&object, "m").what(), "[int] Cannot prepare instance: m"},
        {CannotProcess(&object, "m").what(), "[int] Instance cannot process: m"},
        {CannotComputeAuxOutput(&object, "m").what(), "[int] Instance cannot compute aux output: m"},
        {InvalidArgument(&object, "m").what(), "[int] Invalid argument(s) given: m"},
        {InvalidState(&object, "m").what(), "[int] Instance is in an invalid state: m"},
        {MissingRequiredParameter(&object, "m").what(), "[int] Missing required parameter: m"},
        {InvalidParameterValue(&object, key, "m").what(), "[int] Invalid parameter value: key: blockSize; m"},
        // A null object: no bracketed name. An empty message: no ": ".
        {InvalidState(nullptr, "m").what(), "Instance is in an invalid state: m"},
        {InvalidState(static_cast<const int*>(nullptr), "m").what(), "Instance is in an invalid state: m"},
        {InvalidState(&object, "").what(), "[int] Instance is in an invalid state"},
        {Error(&object, "Cannot merge parameters", "Found non-compatible entries.").what(),
         "[int] Cannot merge parameters: Found non-compatible entries."},
        // A C string as the object names char.
        {InvalidArgument(key, "m").what(), "[char] Invalid argument(s) given: m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.what);
}

TEST(AlgorithmExceptions, TypeNamesAreDemangledAndCleaned)
{
    const PlainThing plain;
    // The anonymous namespace appears with its spaces removed, and the enclosing tervan namespace
    // is dropped from the name.
    EXPECT_EQ("[(anonymousnamespace)::PlainThing] Instance cannot process: x",
              std::string(CannotProcess(&plain, "x").what()));

    // A polymorphic object is named by its dynamic type.
    const PolymorphicDerived derived;
    const PolymorphicBase* base = &derived;
    EXPECT_EQ("[(anonymousnamespace)::PolymorphicDerived] Instance cannot process: x",
              std::string(CannotProcess(base, "x").what()));

    struct Case
    {
        const char* typeName;
        const char* expected;
    };
    // Raw type names in the "class"/"struct" form and in the mangled form give the same cleaned
    // name. tervan:: is removed, nested scopes are kept, template arguments have no space between
    // closing brackets, and an empty name drops the bracket.
    const Case cases[] = {
        {"class tervan::Fft", "[Fft] F: M"},
        {"struct tervan::Resample::Resampler", "[Resample::Resampler] F: M"},
        {"N6tervan3FftE", "[Fft] F: M"},
        {"N6tervan7HoppingE", "[Hopping] F: M"},
        {"N6tervan12MultiChannelI6VectorIfEEE", "[MultiChannel<Vector<float>>] F: M"},
        {"", "F: M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Error::getErrorMessage(c.typeName, "", "F", "M")) << c.typeName;

    // The composer supports an object id, although no object has one.
    EXPECT_EQ("[Fft] F: M (id)", Error::getErrorMessage("N6tervan3FftE", "id", "F", "M"));
    // Objects carry no id, so the id part stays empty.
    EXPECT_EQ("", Error::getObjectId(&plain));
    // With empty fixed text, the message follows the bracket directly, with no colon.
    EXPECT_EQ("[Fft] M", Error::getErrorMessage("N6tervan3FftE", "", "", "M"));
}

TEST(AlgorithmExceptions, FamilyDerivesFromError)
{
    const int object = 0;
    try
    {
        // Catching by Error shows that the specific exceptions derive from it and keep their full
        // text.
        throw MissingRequiredParameter(&object, "blockSize");
    }
    catch (const Error& e)
    {
        EXPECT_EQ(std::string("[int] Missing required parameter: blockSize"), e.what());
    }
}
