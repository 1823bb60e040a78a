/*
 * Checks ComplexVector, which keeps the real parts of all elements followed by their imaginary
 * parts in one buffer. The tests cover ownership, sub-range sections that write into their parent,
 * conversions between FFT, interleaved and split layouts, polar-form operations, and element-wise
 * arithmetic. When two operands differ in length, the arithmetic works only over the shorter one.
 * The helpers read elements through the subscript operator or through the raw real and imaginary
 * pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <new>
#include <vector>

#include "ComplexVector.h"
#include "trvAllocator.h"
#include "trvVecLib.h"

namespace
{
void fill(ComplexVector& v, const std::vector<std::complex<float>>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int>(i)] = values[i];
}

std::complex<float> at(const ComplexVector& v, int i)
{
    return v[i];
}

void expectNear(const ComplexVector& v, const std::vector<std::complex<float>>& expected, float tol)
{
    ASSERT_EQ(v.size(), static_cast<int>(expected.size()));
    for (int i = 0; i < v.size(); ++i)
    {
        EXPECT_NEAR(v.getRealPointer()[i], expected[i].real(), tol) << i;
        EXPECT_NEAR(v.getImagPointer()[i], expected[i].imag(), tol) << i;
    }
}

TEST(ComplexVector, StorageAndOwnership)
{
    ComplexVector empty(0);
    EXPECT_EQ(empty.size(), 0);
    // A zero-length vector holds no buffer: both part pointers are null.
    EXPECT_EQ(empty.getRealPointer(), nullptr);
    EXPECT_EQ(empty.getImagPointer(), nullptr);
    EXPECT_THROW(ComplexVector(-1), std::bad_alloc);
    // Negative sizes and sizes above getMaxSize are refused with std::bad_alloc rather than being
    // allocated.
    EXPECT_THROW(ComplexVector(ComplexVector::getMaxSize() + 1), std::bad_alloc);
    EXPECT_EQ(ComplexVector::getMaxSize(), 268435454);

    ComplexVector v(4);
    // The imaginary parts start right after the four real parts, so the loop below reads all 8
    // floats of the buffer and finds them zero.
    EXPECT_EQ(v.getImagPointer(), v.getRealPointer() + 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v.getRealPointer()[i], 0.f);

    {
        // The copy shares the buffer, so the write to element 2 is visible in v after the copy is
        // gone.
        ComplexVector view(v); // a copy is a view: writes through, releases nothing
        view[2] = {5.f, 6.f};
        EXPECT_EQ(view.getRealPointer(), v.getRealPointer());
    }
    EXPECT_EQ(at(v, 2), std::complex<float>(5.f, 6.f));

    ComplexVector moved(std::move(v)); // ownership moves along
    // Moving transfers the buffer and leaves the source empty.
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(at(moved, 2), std::complex<float>(5.f, 6.f));
    ComplexVector target(2);
    target = std::move(moved);
    EXPECT_EQ(target.size(), 4);
    // Element 3 was never written, so it is still zero after the move assignment into target.
    EXPECT_EQ(std::complex<float>(target.last()), std::complex<float>(0.f, 0.f));

    const int64_t before = trvAllocator::getNumOfBytesAllocated();
    ComplexVector* heap = new ComplexVector(3);
    // Creating a vector raises the allocator's byte count.
    EXPECT_GT(trvAllocator::getNumOfBytesAllocated(), before);
    delete heap;
}

TEST(ComplexVector, SectionsViewTheirRange)
{
    ComplexVector v(8);
    for (int i = 0; i < 8; ++i)
        v[i] = {static_cast<float>(i + 1), static_cast<float>(-i - 1)};
    // The section covers elements 2, 3 and 4, and its index 0 is element 2 of v.
    ComplexVector::Section s = v.getSection(2, 3);
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(at(s, 0), std::complex<float>(3.f, -3.f));
    ComplexVector::Section again(s);
    // Clearing a copy of the section zeros both parts of elements 2..4 in v and leaves the other
    // elements untouched.
    again.clear();
    for (int i = 0; i < 8; ++i)
    {
        const bool inside = i >= 2 && i <= 4;
        EXPECT_EQ(v.getRealPointer()[i], inside ? 0.f : static_cast<float>(i + 1)) << i;
        EXPECT_EQ(v.getImagPointer()[i], inside ? 0.f : static_cast<float>(-i - 1)) << i;
    }
    ComplexVector::Section direct(v, 7, 1);
    EXPECT_EQ(std::complex<float>(direct.first()), std::complex<float>(8.f, -8.f));
}

TEST(ComplexVector, SpectrumAndInterleavedLayouts)
{
    // Separate layout of an 8-point FFT: Re 0..4, then Im 1..3.
    const float spectrum[8] = {10, 11, 12, 13, 14, 21, 22, 23};
    ComplexVector v(5);
    // The 8-point input holds 5 bins. Bins 0 and 4 have no stored imaginary part and come out as
    // 0.
    v.copyFftOutputFrom(spectrum, 8);
    expectNear(v, {{10, 0}, {11, 21}, {12, 22}, {13, 23}, {14, 0}}, 0.f);
    float back[8] = {};
    // Writing back gives the same 8 floats, so the two layout conversions are inverses.
    v.copyIfftInputTo(back, 8);
    EXPECT_EQ(std::vector<float>(back, back + 8), std::vector<float>(spectrum, spectrum + 8));

    Vector<float> interleaved(10);
    v.copyInterleavedFormatTo(interleaved);
    // Interleaved order is re, im per element: indices 2 and 3 hold element 1, that is (11, 21).
    EXPECT_EQ(interleaved[2], 11.f);
    EXPECT_EQ(interleaved[3], 21.f);
    ComplexVector w(5);
    w.copyInterleavedFormatFrom(interleaved);
    expectNear(w, {{10, 0}, {11, 21}, {12, 22}, {13, 23}, {14, 0}}, 0.f);

    // Part copies stop at the shorter of the two.
    Vector<float> re(3), im(7);
    // re has room for 3 values and im for 7, but w has 5 elements, so im[5] and im[6] stay at
    // their initial zero.
    w.copyRealPartsTo(re);
    w.copyImagPartsTo(im);
    EXPECT_EQ(re[2], 12.f);
    EXPECT_EQ(im[4], 0.f);
    EXPECT_EQ(im[5], 0.f);
    re[0] = -1.f;
    im[1] = -2.f;
    // Only the first 3 real parts change, because re has 3 entries. All 5 imaginary parts come
    // from im, which is why element 4 stays (14, 0).
    w.setRealAndImagParts(re, im);
    EXPECT_EQ(at(w, 0), std::complex<float>(-1.f, 0.f));
    EXPECT_EQ(at(w, 1), std::complex<float>(11.f, -2.f));
    EXPECT_EQ(at(w, 4), std::complex<float>(14.f, 0.f));
    ComplexVector copy(5);
    copy.copyFrom(w);
    EXPECT_EQ(at(copy, 1), std::complex<float>(11.f, -2.f));
}

TEST(ComplexVector, PolarFormAndGenerators)
{
    const float pi = 3.14159265f;
    ComplexVector v(4);
    // Element k is set to exp(i k pi/2), giving quarter turns 1, i, -1, -i. The addPhaseOffset(pi)
    // call below turns each one by half a turn, negating it.
    v.fillWithExponential(pi / 2, 0.f);
    expectNear(v, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 1e-6f);
    v.addPhaseOffset(pi);
    expectNear(v, {{-1, 0}, {0, -1}, {1, 0}, {0, 1}}, 1e-6f);

    fill(v, {{3, 4}, {0, 2}, {-1, 0}, {1, 1}});
    Vector<float> mag(4), phase(3);
    v.calcAbs(mag);
    // phase has 3 entries, so only the first three phases are written. For example, 0 + 2i gives
    // pi/2 and -1 gives pi.
    v.calcPhases(phase);
    EXPECT_FLOAT_EQ(mag[0], 5.f);
    EXPECT_FLOAT_EQ(mag[3], std::sqrt(2.f));
    EXPECT_FLOAT_EQ(phase[1], pi / 2);
    EXPECT_FLOAT_EQ(phase[2], pi);

    // Each element is rescaled to magnitude 2 with its direction kept: 3 + 4i has magnitude 5, so
    // it becomes 1.2 + 1.6i.
    v.setMagnitude(2.f);
    expectNear(v, {{1.2f, 1.6f}, {0, 2}, {-2, 0}, {std::sqrt(2.f), std::sqrt(2.f)}}, 1e-6f);
    v.setPhase(0.f);
    expectNear(v, {{2, 0}, {2, 0}, {2, 0}, {2, 0}}, 1e-6f);
    ComplexVector zero(1);
    // A zero element has no direction to keep, and setting its magnitude gives NaN.
    zero.setMagnitude(1.f);
    EXPECT_TRUE(std::isnan(zero.getRealPointer()[0]));

    ComplexVector p(2);
    Vector<float> m(2), ph(2);
    m[0] = 2.f;
    m[1] = 3.f;
    ph[0] = 0.f;
    ph[1] = pi / 2;
    // Each element is built from its own magnitude and phase: 3 at pi/2 gives 3i.
    p.setMagnitudeAndPhase(m, ph);
    expectNear(p, {{2, 0}, {0, 3}}, 1e-6f);
}

TEST(ComplexVector, Arithmetic)
{
    ComplexVector v(2);
    fill(v, {{2, 2}, {8, 4}});
    Vector<float> d(2);
    d[0] = 2.f;
    d[1] = 4.f;
    // Dividing by a real vector scales each element by its own divisor: (8, 4) / 4 = (2, 1).
    v.divide(d);
    expectNear(v, {{1, 1}, {2, 1}}, 0.f);
    v.multiply(d);
    expectNear(v, {{2, 2}, {8, 4}}, 0.f);
    v.multiply(0.5f);
    expectNear(v, {{1, 1}, {4, 2}}, 0.f);
    v.divide(4.f);
    expectNear(v, {{0.25f, 0.25f}, {1, 0.5f}}, 0.f);

    const std::vector<std::complex<float>> a = {{1, 2}, {-3, 0.5f}, {0, 0}};
    const std::vector<std::complex<float>> b = {{0.5f, -1}, {2, 2}};
    ComplexVector x(3), y(2);
    fill(x, a);
    fill(y, b);
    x.multiply(y); // limited to two elements
    // Only the first two elements change. a[0] * b[0] = (1 + 2i)(0.5 - i) = 2.5, and a[2] is kept.
    expectNear(x, {a[0] * b[0], a[1] * b[1], a[2]}, 1e-6f);
    x.divide(y);
    expectNear(x, a, 1e-6f);
    x.add(y);
    expectNear(x, {a[0] + b[0], a[1] + b[1], a[2]}, 1e-6f);
    x.subtract(y);
    expectNear(x, a, 1e-6f);

    Vector<float> weights(3);
    weights[0] = 1.f;
    weights[1] = 2.f;
    weights[2] = 3.f;
    // The weighted sum is (1 + 2i) * 1 + (-3 + 0.5i) * 2 + 0 * 3 = -5 + 3i.
    EXPECT_EQ(x.dotProduct(weights), std::complex<float>(-5.f, 3.f));

    // The first element is dropped, the others move down by one, and the new value fills the last
    // place.
    x.shiftLeftAndInsert({9.f, -9.f});
    expectNear(x, {a[1], a[2], {9, -9}}, 0.f);
}
} // namespace
