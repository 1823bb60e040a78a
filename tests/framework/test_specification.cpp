// Size specifications: compatibility, merging, creating and initialising instances.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ComplexVector.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannel.h"
#include "tervan/NumElementsSpecification.h"
#include "tervan/Specification.h"
#include "tervan/SurroundChannelLayout.h"
#include "trvVector.h"

using namespace tervan;

namespace
{
// A default-constructed optional holds no value, so passing it as either end of a range leaves
// that end open.
const optional<int> kOpen;

// Integer arguments convert to optional<int>, so range(4, 8) gives a closed range, and kOpen on
// either side gives a half-open one.
NumElementsSpecification range(optional<int> lo, optional<int> hi)
{
    return NumElementsSpecification(Range<int>(lo, hi));
}
} // namespace

// The table pairs each specification and element count with the exact error text expected. Open
// ends are printed as the int limits: range(1, kOpen) against 0 reports [1, 2147483647]. A
// specification built from an absent optional accepts even -5, so it behaves as unbounded, not as
// a fixed size.
TEST(NumElementsSpecification, CompatibilityTable)
{
    struct Case
    {
        const char* what;
        NumElementsSpecification spec;
        int n;
        const char* error; // empty: compatible
    };
    const Case cases[] = {
        {"unbounded 0", NumElementsSpecification(), 0, ""},
        {"unbounded 1000000", NumElementsSpecification(), 1000000, ""},
        {"fixed 512 ok", NumElementsSpecification(512), 512, ""},
        {"fixed 512 short", NumElementsSpecification(512), 511, "actual size: 511; specified size: [512, 512]"},
        {"fixed 512 long", NumElementsSpecification(512), 513, "actual size: 513; specified size: [512, 512]"},
        {"min 1 open", range(1, kOpen), 0, "actual size: 0; specified size: [1, 2147483647]"},
        {"open max 8", range(kOpen, 8), 9, "actual size: 9; specified size: [-2147483648, 8]"},
        {"range inside", range(4, 8), 8, ""},
        {"absent optional is unbounded", NumElementsSpecification(kOpen), -5, ""},
    };
    for (const Case& c : cases)
    {
        const Result r = c.spec.isNumElementsCompatible(c.n);
        // A case expects success exactly when its error text is empty. The aggregated text must
        // also match character for character, and c.what names the case in any failure message.
        EXPECT_EQ(std::string(c.error).empty(), static_cast<bool>(r)) << c.what;
        EXPECT_EQ(c.error, r.getAggregatedErrors()) << c.what;
    }

    EXPECT_TRUE(NumElementsSpecification(16).specifiesFixedNumElements());
    EXPECT_EQ(16, NumElementsSpecification(16).getNumElements());
    EXPECT_TRUE(range(4, 8).specifiesNumElementsRange());
    // getNumElements is only valid for a fixed size. An unbounded specification throws
    // InvalidState, and the try below checks the message for a closed range as well.
    EXPECT_THROW(NumElementsSpecification().getNumElements(), AlgorithmExceptions::InvalidState);
    try
    {
        range(4, 8).getNumElements();
    }
    catch (const AlgorithmExceptions::InvalidState& e)
    {
        EXPECT_EQ(std::string("[NumElementsSpecification] Instance is in an invalid state: the number of elements is "
                              "not set to a fixed value"),
                  e.what());
    }
}

// Merging intersects the two allowed ranges. [1, 1024] with 512 gives fixed 512, and [100, open]
// with [open, 100] meets at fixed 100. Two lower bounds keep the larger (200) and two upper bounds
// keep the smaller (5). Empty intersections, such as [10, open] with [open, 5], are not mergeable.
TEST(NumElementsSpecification, MergeTable)
{
    struct Case
    {
        const char* what;
        NumElementsSpecification a, b;
        bool mergeable;
        NumElementsSpecification merged;
    };
    const Case cases[] = {
        {"range with fixed", range(1, 1024), NumElementsSpecification(512), true, NumElementsSpecification(512)},
        {"disjoint ranges", range(1, 100), range(200, 300), false, NumElementsSpecification()},
        {"open ends meet", range(100, kOpen), range(kOpen, 100), true, NumElementsSpecification(100)},
        {"both without maximum", range(200, kOpen), range(100, kOpen), true, range(200, kOpen)},
        {"both without minimum", range(kOpen, 5), range(kOpen, 9), true, range(kOpen, 5)},
        {"unbounded with range", NumElementsSpecification(), range(3, 9), true, range(3, 9)},
        {"fixed differs", NumElementsSpecification(4), NumElementsSpecification(5), false, NumElementsSpecification()},
        {"min above max", range(10, kOpen), range(kOpen, 5), false, NumElementsSpecification()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.mergeable, static_cast<bool>(c.a.canBeMergedWith(c.b))) << c.what;
        // The merge runs on a copy because the table is const. A refused merge must throw
        // InvalidArgument and leave the copy equal to a, with no partial update.
        NumElementsSpecification m(c.a);
        if (c.mergeable)
        {
            m.mergeWith(c.b);
            EXPECT_EQ(c.merged, m) << c.what << ": " << m.toString();
        }
        else
        {
            EXPECT_THROW(m.mergeWith(c.b), AlgorithmExceptions::InvalidArgument) << c.what;
            EXPECT_EQ(c.a, m) << c.what;
        }
    }

    // The refusal text names both operands, this one first. The exception message must contain
    // that same text after a fixed prefix, so it is searched for as a substring.
    const Result r = range(1, 100).canBeMergedWith(range(200, 300));
    EXPECT_EQ("size: [1, 100]; other size: [200, 300]", r.getAggregatedErrors());
    try
    {
        NumElementsSpecification m = range(1, 100);
        m.mergeWith(range(200, 300));
        // Reached only if mergeWith did not throw.
        FAIL();
    }
    catch (const AlgorithmExceptions::InvalidArgument& e)
    {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("Invalid argument(s) given: these specifications are not compatible: "
                                             "size: [1, 100]; other size: [200, 300]"));
    }
}

// A range allocates its maximum, so [16, 64] gives 64 zero-filled elements. A fixed size of 0
// gives an empty instance, and so does a negative fixed size such as -3. With no maximum at all,
// whether unbounded or [4, open], there is no size to allocate and InvalidState is thrown.
TEST(Specification, CreateAndInitializeInstances)
{
    std::unique_ptr<Vector<float> > v = Specification<Vector<float> >(Range<int>(16, 64)).createInstance();
    ASSERT_EQ(64, v->size());
    for (float x : *v)
        EXPECT_EQ(0.f, x);
    EXPECT_EQ(0, Specification<Vector<float> >(0).createInstance()->size());
    EXPECT_EQ(0, Specification<Vector<int> >(-3).createInstance()->size());
    EXPECT_EQ(7, Specification<Vector<int> >(7).createInstance()->size());
    EXPECT_EQ(0, Specification<ComplexVector>(0).createInstance()->size());
    EXPECT_THROW(Specification<Vector<float> >().createInstance(), AlgorithmExceptions::InvalidState);
    EXPECT_THROW(Specification<Vector<float> >(Range<int>(4, kOpen)).createInstance(), AlgorithmExceptions::InvalidState);

    // initializeInstance resizes an existing instance and zeroes every element. Here c grows from
    // 3 to 513 elements, and the value set in c[1] must not survive.
    ComplexVector c(3);
    c[1] = std::complex<float>(1.f, 2.f);
    Specification<ComplexVector>(513).initializeInstance(c);
    ASSERT_EQ(513, c.size());
    for (int i = 0; i < c.size(); ++i)
        EXPECT_EQ(std::complex<float>(0.f, 0.f), static_cast<std::complex<float> >(c[i]));

    Vector<float> w(5);
    w[0] = 3.f;
    // A range initializes to its maximum: w goes from 5 to 8 elements and w[0] is reset from 3 to
    // 0.
    Specification<Vector<float> >(Range<int>(1, 8)).initializeInstance(w);
    ASSERT_EQ(8, w.size());
    EXPECT_EQ(0.f, w[0]);
    // A fixed size of 0 shrinks the instance to empty.
    Specification<Vector<float> >(0).initializeInstance(w);
    EXPECT_EQ(0, w.size());
    try
    {
        // Without a maximum, initialization fails like creation does. Only the end of the message
        // is fixed, so it is matched as a substring.
        Specification<Vector<float> >().initializeInstance(w);
        FAIL();
    }
    catch (const AlgorithmExceptions::InvalidState& e)
    {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find(": cannot initialize an instance with an unbounded number of elements"));
    }

    // Checking an instance gives the same wording as checking a bare element count: 511 against
    // fixed 512.
    Vector<float> probe(511);
    const Specification<Vector<float> > fixed(512);
    EXPECT_EQ("actual size: 511; specified size: [512, 512]", fixed.isInstanceCompatible(probe).getAggregatedErrors());
    // mergedWith returns a new specification; fixed 512 lies inside [1, 1024] and wins.
    EXPECT_EQ(512, fixed.mergedWith(Specification<Vector<float> >(Range<int>(1, 1024))).getNumElements());
}

// A multi-channel specification checks the per-channel element specification, the channel count
// and, optionally, a layout. Both instances have 2 channels of 4 elements and differ only in
// layout.
TEST(Specification, MultiChannelChecksChannelsLayoutAndElements)
{
    typedef Specification<MultiChannel<Vector<float> > > McSpec;
    MultiChannel<Vector<float> > stereo(SurroundChannelLayout::stereo, Specification<Vector<float> >(4));
    MultiChannel<Vector<float> > mono2(MultiChannelLayout::multiMono(2), Specification<Vector<float> >(4));

    struct Case
    {
        const char* what;
        McSpec spec;
        // Points at one of the two instances above, which outlive the loop.
        const MultiChannel<Vector<float> >* instance;
        const char* errors;
    };
    const Case cases[] = {
        {"unbounded", McSpec(), &stereo, ""},
        {"fixed channels ok", McSpec(Specification<Vector<float> >(4), NumElementsSpecification(2)), &stereo, ""},
        {"fixed channels wrong", McSpec(Specification<Vector<float> >(), NumElementsSpecification(3)), &stereo,
         "actual number of channels: 2; specified number of channels: [3, 3]"},
        {"channel range too small", McSpec(Specification<Vector<float> >(), range(3, 6)), &stereo,
         "actual number of channels: 2; specified number of channels: [3, 6]"},
        {"channel range ok", McSpec(Specification<Vector<float> >(), range(1, 2)), &stereo, ""},
        {"layout matches", McSpec(Specification<Vector<float> >(), NumElementsSpecification(), &SurroundChannelLayout::stereo),
         &stereo, ""},
        {"layout differs", McSpec(Specification<Vector<float> >(), NumElementsSpecification(), &SurroundChannelLayout::stereo),
         &mono2, "actual channel layout: 2-channel; specified channel layout: Stereo"},
        {"multi-mono layout is not enforced",
         McSpec(Specification<Vector<float> >(), NumElementsSpecification(), &MultiChannelLayout::multiMono(3)), &stereo, ""},
        {"elements per channel", McSpec(Specification<Vector<float> >(8)), &stereo,
         "actual size: 4; specified size: [8, 8]; actual size: 4; specified size: [8, 8]"},
    };
    for (const Case& c : cases)
    {
        const Result r = c.spec.isInstanceCompatible(*c.instance);
        EXPECT_EQ(std::string(c.errors).empty(), static_cast<bool>(r)) << c.what;
        EXPECT_EQ(c.errors, r.getAggregatedErrors()) << c.what;
    }
}
