// any, Result, optional, Range, ReferenceWrapper, gcd and lcm.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tervan/Any.h"
#include "tervan/IntegerMath.h"
#include "tervan/Optional.h"
#include "tervan/Range.h"
#include "tervan/ReferenceWrapper.h"
#include "tervan/Result.h"
#include "trvVector.h"

using namespace tervan;

namespace
{
// Two distinct empty functions; only their addresses matter when any compares function pointers.
void windowA(Vector<float>&) {}
void windowB(Vector<float>&) {}

typedef std::pair<std::vector<float>, std::vector<float> > FloatListPair;
// Casting to this pointer type stores a function pointer in any rather than a function.
typedef void (*WindowFunction)(Vector<float>&);
} // namespace

// Two any values are equal only when they hold the same type and equal values, so int 3 differs
// from float 3 and float 3 from double 3. Two empty values are equal. NaN is unequal to itself, as
// float comparison gives. Containers and pairs compare element by element, function pointers by
// address, and references by the object referred to.
TEST(Any, EqualityTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two distinct objects of the same size; wrapped references to them must compare unequal.
    Vector<float> v1(4), v2(4);
    const Vector<float>& c1 = v1;
    const Vector<float>& c2 = v2;
    struct Case
    {
        const char* what;
        any a;
        any b;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", any(), any(), true},
        {"empty vs int", any(), any(3), false},
        {"int vs empty", any(3), any(), false},
        {"int 3 vs int 3", any(3), any(3), true},
        {"int 3 vs int 4", any(3), any(4), false},
        {"int 3 vs float 3", any(3), any(3.0f), false},
        {"float vs double", any(3.0f), any(3.0), false},
        {"float NaN", any(nan), any(nan), false},
        {"bool", any(true), any(true), true},
        {"int list equal", any(std::vector<int>{3, 4}), any(std::vector<int>{3, 4}), true},
        {"int list longer", any(std::vector<int>{3, 4}), any(std::vector<int>{3, 4, 5}), false},
        {"int list element", any(std::vector<int>{3, 4}), any(std::vector<int>{3, 5}), false},
        {"pair of float lists", any(FloatListPair({1.f}, {2.f})), any(FloatListPair({1.f}, {2.f})), true},
        {"pair differs in second", any(FloatListPair({1.f}, {2.f})), any(FloatListPair({1.f}, {3.f})), false},
        {"same function", any(WindowFunction(windowA)), any(WindowFunction(windowA)), true},
        {"other function", any(WindowFunction(windowA)), any(WindowFunction(windowB)), false},
        {"same reference", any(ReferenceWrapper<const Vector<float> >(c1)),
         any(ReferenceWrapper<const Vector<float> >(c1)), true},
        {"other reference", any(ReferenceWrapper<const Vector<float> >(c1)),
         any(ReferenceWrapper<const Vector<float> >(c2)), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, c.a == c.b) << c.what;
        // != must always be the exact negation of ==.
        EXPECT_EQ(!c.equal, c.a != c.b) << c.what;
    }
}

TEST(Any, TypeCastAndLifetime)
{
    // An empty any reports typeid(void), and casting it to any type throws bad_any_cast.
    any empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(typeid(void), empty.type());
    EXPECT_THROW(any_cast<int>(empty), bad_any_cast);

    any three(3);
    EXPECT_EQ(typeid(int), three.type());
    EXPECT_EQ(3, any_cast<int>(three));
    EXPECT_THROW(any_cast<float>(three), bad_any_cast);

    // assign takes ownership; copies are deep; swap exchanges.
    any a;
    a.assign(new any::TypedValue<std::vector<int> >(std::vector<int>{1, 2}));
    // After a is reassigned to 7, b must still hold {1, 2}.
    any b(a);
    EXPECT_EQ(a, b);
    a.assign(new any::TypedValue<int>(7));
    EXPECT_EQ((std::vector<int>{1, 2}), any_cast<std::vector<int> >(b));
    // After the swap, b holds 7 and a holds the vector.
    a.swap(b);
    EXPECT_EQ(7, any_cast<int>(b));
    a.reset();
    EXPECT_FALSE(a.has_value());
}

TEST(Any, SelfAssignmentKeepsTheValue)
{
    // Assigning through an alias to itself must keep the stored vector intact.
    any a(std::vector<int>{1, 2, 3});
    any& alias = a;
    a = alias;
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), any_cast<std::vector<int> >(a));
    // Assigning an empty any clears the value.
    a = any();
    EXPECT_FALSE(a.has_value());
}

TEST(Result, ConstructionAndFlags)
{
    // An empty text is not stored as an error, but "note" is, while success stays true. The
    // success flag and the error list are separate.
    const Result emptyText(true, "");
    EXPECT_TRUE(static_cast<bool>(emptyText));
    EXPECT_EQ(0, emptyText.getNumErrors());
    EXPECT_TRUE(emptyText.getErrors().empty());
    EXPECT_EQ("", emptyText.getAggregatedErrors());

    const Result successWithText(true, std::string("note"));
    EXPECT_TRUE(static_cast<bool>(successWithText));
    ASSERT_EQ(1, successWithText.getNumErrors());
    EXPECT_EQ("note", successWithText.getErrors()[0]);

    Result r(true);
    // Adding an error turns success into failure. Several texts are joined with "; ".
    r.addError("broken");
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_EQ("broken", r.getAggregatedErrors());

    const Result fromList(false, std::vector<std::string>{"x", "y"});
    EXPECT_EQ("x; y", fromList.getAggregatedErrors());

    // Copies are deep.
    Result copy(fromList);
    copy.addError("z");
    EXPECT_EQ(2, fromList.getNumErrors());
    EXPECT_EQ(3, copy.getNumErrors());
}

// With a prefix, each merged text becomes "prefix: text". Texts are appended after existing ones,
// and the result succeeds only if both sides did. A failed target with no texts stays failed and
// yields "".
TEST(Result, MergeTable)
{
    struct Case
    {
        const char* what;
        Result target;
        const char* prefix; // null: merge without prefix
        Result other;
        bool success;
        const char* aggregated;
    };
    const Case cases[] = {
        {"prefixed texts", Result(true), "child", Result(true, std::vector<std::string>{"a", "b"}), true,
         "child: a; child: b"},
        {"failed other", Result(true), "child", Result(false, "a"), false, "child: a"},
        {"failed target keeps failing", Result(false), "child", Result(true), false, ""},
        {"after existing", Result(false, "first"), "p", Result(false, "a"), false, "first; p: a"},
        {"no prefix", Result(true, "first"), nullptr, Result(true, "a"), true, "first; a"},
        {"no errors only flags", Result(true), nullptr, Result(false), false, ""},
    };
    for (const Case& c : cases)
    {
        Result r(c.target);
        // A null prefix selects the merge overload without one.
        if (c.prefix)
            r.merge(c.prefix, c.other);
        else
            r.merge(c.other);
        EXPECT_EQ(c.success, static_cast<bool>(r)) << c.what;
        EXPECT_EQ(c.aggregated, r.getAggregatedErrors()) << c.what;
    }

    // Merging a result into itself appends its single text once ("x; p: x") rather than growing
    // without end.
    Result self(false, "x");
    self.merge("p", self);
    EXPECT_EQ("x; p: x", self.getAggregatedErrors());
}

TEST(Optional, ValueAndEmpty)
{
    // value() on an empty optional throws bad_optional_access, value_or returns the fallback, and
    // reset empties a filled one.
    optional<int> none;
    EXPECT_FALSE(none.has_value());
    EXPECT_THROW(none.value(), bad_optional_access);
    EXPECT_EQ(5, none.value_or(5));
    optional<int> seven(7);
    EXPECT_EQ(7, seven.value());
    EXPECT_EQ(7, *seven);
    seven.reset();
    EXPECT_FALSE(seven.has_value());

    // A default optional as the maximum leaves a Range with only a minimum.
    const Range<int> r(1, optional<int>());
    EXPECT_EQ(1, r.minimum.value());
    EXPECT_FALSE(r.maximum.has_value());
}

TEST(ReferenceWrapper, EqualByAddress)
{
    // a and b hold equal values, yet the wrappers are unequal: equality compares addresses.
    int a = 1, b = 1;
    EXPECT_TRUE(ReferenceWrapper<int>(a) == ReferenceWrapper<int>(a));
    EXPECT_FALSE(ReferenceWrapper<int>(a) == ReferenceWrapper<int>(b));
    ReferenceWrapper<int> ref(a);
    // get() returns a reference to the wrapped object, so writing through it changes a.
    ref.get() = 5;
    EXPECT_EQ(5, a);
}

// Results are never negative, whatever the signs: gcd(-12, 18) = 6 and lcm = 12 * 18 / 6 = 36. A
// zero operand gives lcm 0, gcd(0, 0) is 0, and gcd(0, x) is |x|. Each row is repeated for int,
// short and long to cover each integer type.
TEST(IntegerMath, GcdAndLcmTable)
{
    struct Case
    {
        long long a, b, gcd, lcm;
    };
    const Case cases[] = {
        {-12, 18, 6, 36}, {0, -5, 5, 0}, {-5, 0, 5, 0}, {0, 0, 0, 0}, {4, 6, 2, 12},  {0, 7, 7, 0},
        {-4, -6, 2, 12},  {7, 7, 7, 7},  {1, -1, 1, 1}, {13, 17, 1, 221},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.gcd, gcd<long long>(c.a, c.b)) << c.a << ", " << c.b;
        EXPECT_EQ(c.lcm, lcm<long long>(c.a, c.b)) << c.a << ", " << c.b;
        EXPECT_EQ(static_cast<int>(c.gcd), gcd<int>(static_cast<int>(c.a), static_cast<int>(c.b)));
        EXPECT_EQ(static_cast<int>(c.lcm), lcm<int>(static_cast<int>(c.a), static_cast<int>(c.b)));
        EXPECT_EQ(static_cast<short>(c.gcd), gcd<short>(static_cast<short>(c.a), static_cast<short>(c.b)));
        EXPECT_EQ(static_cast<long>(c.lcm), lcm<long>(static_cast<long>(c.a), static_cast<long>(c.b)));
    }
    EXPECT_EQ(static_cast<char>(6), gcd<char>(12, 18));
}

TEST(IntegerMath, MostNegativeValueDoesNotOverflow)
{
    // INT_MIN is -2^31, whose only prime factor is 2, so its gcd with 6 is 2 and with 3 is 1. The
    // lcm of INT_MAX and 1 still fits, and lcm with 0 is 0 without any division.
    EXPECT_EQ(2, gcd(INT_MIN, 6));
    EXPECT_EQ(1, gcd(INT_MIN, 3));
    EXPECT_EQ(INT_MAX, lcm(INT_MAX, 1));
    EXPECT_EQ(0, lcm(INT_MIN, 0));
    // |INT_MIN| has no int: refused instead of a negative or wrapped answer.
    EXPECT_THROW(gcd(INT_MIN, 0), std::overflow_error);
    EXPECT_THROW(gcd(INT_MIN, INT_MIN), std::overflow_error);
    EXPECT_THROW(lcm(INT_MIN, 1), std::overflow_error);
    // 65536 and 65537 share no factor, so their lcm is their product, 4295032832, which exceeds
    // INT_MAX.
    EXPECT_THROW(lcm(65536, 65537), std::overflow_error);
    // A product beyond int whose lcm fits is exact.
    EXPECT_EQ(65536 * 2, lcm(65536, 65536 * 2));
}
