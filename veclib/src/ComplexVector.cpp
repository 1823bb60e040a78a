/*
 * Holds N complex values as two float arrays, real and imaginary, carved from one 2N-float buffer
 * whose real half comes first. Each operation walks the two arrays index by index. Operations that
 * take a second vector use only the shorter of the two lengths. Conversions to and from
 * interleaved pairs and the separate FFT spectrum layout connect this type to the FFT back-ends.
 * Moving an object hands over the buffer and leaves the source empty.
 */
#include "ComplexVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "trvAllocator.h"
#include "trvVecLib.h"

namespace
{
// A namespace-scope instance, so its constructor runs during static initialization, before main.
trvVecLibStartupDispatch s_vecLibStartup;

// Clamps a copy or loop to the shorter of two lengths, so neither side is read or written past its
// end.
int limited(int a, int b)
{
    return std::min(a, b);
}

// memmove rather than memcpy, so overlapping ranges such as the shift in shiftLeftAndInsert copy
// correctly; a count of zero or less copies nothing.
void copyFloats(float* dst, const float* src, int n)
{
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}
} // namespace

// Takes over the buffer pointer without copying, and empties the source so its destructor frees
// nothing.
ComplexVector::ComplexVector(ComplexVector&& other) noexcept
    : m_iSize(other.m_iSize), m_pfReal(other.m_pfReal), m_pfImag(other.m_pfImag), m_pfBuffer(other.m_pfBuffer)
{
    other.m_iSize = 0;
    other.m_pfReal = nullptr;
    other.m_pfImag = nullptr;
    other.m_pfBuffer = nullptr;
}

ComplexVector& ComplexVector::operator=(ComplexVector&& other) noexcept
{
    if (this != &other)
    {
        // Releases this object's own buffer first; without this step the buffer would leak when it
        // is overwritten.
        free();
        m_iSize = other.m_iSize;
        m_pfReal = other.m_pfReal;
        m_pfImag = other.m_pfImag;
        m_pfBuffer = other.m_pfBuffer;
        other.m_iSize = 0;
        other.m_pfReal = nullptr;
        other.m_pfImag = nullptr;
        other.m_pfBuffer = nullptr;
    }
    return *this;
}

// Objects of this type come from trvAllocator with alignment 8, so they count toward its byte
// total and pass through any host allocation hook.
void* ComplexVector::operator new(size_t size)
{
    return trvAllocator::malloc64(static_cast<int64_t>(size), 8);
}

void ComplexVector::operator delete(void* p) noexcept
{
    trvAllocator::free(p);
}

// Any earlier buffer is dropped first, so old contents never survive a reallocation. A size
// outside 0..kMaxSize throws bad_alloc, and a size of 0 leaves the vector empty with null
// pointers.
void ComplexVector::allocate(int n)
{
    free();
    if (n < 0 || n > kMaxSize)
        throw std::bad_alloc();
    if (n == 0)
        return;
    m_pfBuffer = trvfMalloc(2 * n);
    trvfSetZero(m_pfBuffer, 2 * n);
    m_iSize = n;
    m_pfReal = m_pfBuffer;
    // The imaginary array starts n floats into the same buffer; for n = 4 the reals sit in floats
    // 0..3 and the imaginaries in floats 4..7.
    m_pfImag = m_pfBuffer + n;
}

void ComplexVector::free() noexcept
{
    if (m_pfBuffer)
        trvAllocator::free(m_pfBuffer);
    m_pfBuffer = nullptr;
    m_iSize = 0;
    m_pfReal = nullptr;
    m_pfImag = nullptr;
}

void ComplexVector::clear()
{
    trvfSetZero(m_pfReal, m_iSize);
    trvfSetZero(m_pfImag, m_iSize);
}

ComplexVector::Section ComplexVector::getSection(int offset, int count)
{
    return Section(*this, offset, count);
}

// Copies m_iSize values of each part, so other must hold at least as many as this vector.
void ComplexVector::copyFrom(const ComplexVector& other)
{
    copyFloats(m_pfReal, other.m_pfReal, m_iSize);
    copyFloats(m_pfImag, other.m_pfImag, m_iSize);
}

void ComplexVector::copyRealPartsTo(Vector<float>& v) const
{
    copyFloats(v.data(), m_pfReal, limited(m_iSize, v.size()));
}

void ComplexVector::copyImagPartsTo(Vector<float>& v) const
{
    copyFloats(v.data(), m_pfImag, limited(m_iSize, v.size()));
}

void ComplexVector::copyRealPartsFrom(const Vector<float>& v)
{
    copyFloats(m_pfReal, v.data(), limited(m_iSize, v.size()));
}

void ComplexVector::copyImagPartsFrom(const Vector<float>& v)
{
    copyFloats(m_pfImag, v.data(), limited(m_iSize, v.size()));
}

void ComplexVector::setRealAndImagParts(const Vector<float>& re, const Vector<float>& im)
{
    copyRealPartsFrom(re);
    copyImagPartsFrom(im);
}

// v must hold 2 * size floats, written as (re, im) pairs; the size of v is not checked.
void ComplexVector::copyInterleavedFormatTo(Vector<float>& v) const
{
    float* out = v.data();
    for (int i = 0; i < m_iSize; ++i)
    {
        out[2 * i] = m_pfReal[i];
        out[2 * i + 1] = m_pfImag[i];
    }
}

void ComplexVector::copyInterleavedFormatFrom(const Vector<float>& v)
{
    const float* in = v.data();
    for (int i = 0; i < m_iSize; ++i)
    {
        m_pfReal[i] = in[2 * i];
        m_pfImag[i] = in[2 * i + 1];
    }
}

// Reads the separate layout: n reals, then n - 2 imaginaries for bins 1..n-2. For an 8-point FFT,
// n = 5, so spectrum[0..4] are the reals and spectrum[5..7] become imag[1..3]. Bins 0 and n-1 are
// purely real, so their imaginary parts are set to 0. The length argument is ignored.
void ComplexVector::copyFftOutputFrom(const float* spectrum, int)
{
    const int n = m_iSize;
    if (n < 1)
        return;
    copyFloats(m_pfReal, spectrum, n);
    m_pfImag[0] = 0.f;
    copyFloats(m_pfImag + 1, spectrum + n, n - 2);
    m_pfImag[n - 1] = 0.f;
}

// The inverse of copyFftOutputFrom: it writes n reals and then n - 2 imaginaries, and drops the
// two imaginaries that are always zero.
void ComplexVector::copyIfftInputTo(float* spectrum, int) const
{
    const int n = m_iSize;
    if (n < 1)
        return;
    copyFloats(spectrum, m_pfReal, n);
    copyFloats(spectrum + n, m_pfImag + 1, n - 2);
}

void ComplexVector::setMagnitudeAndPhase(const Vector<float>& magnitude, const Vector<float>& phase)
{
    for (int i = 0; i < m_iSize; ++i)
    {
        m_pfReal[i] = std::cos(phase[i]) * magnitude[i];
        m_pfImag[i] = std::sin(phase[i]) * magnitude[i];
    }
}

// Scales each value to length m and keeps its angle; for example, (3, 4) with m = 10 gives (6, 8).
void ComplexVector::setMagnitude(float m)
{
    for (int i = 0; i < m_iSize; ++i)
    {
        const float re = m_pfReal[i], im = m_pfImag[i];
        const float scale = m / std::sqrt(re * re + im * im);
        m_pfReal[i] = re * scale;
        m_pfImag[i] = im * scale;
    }
}

// Keeps each radius and replaces the angle with phi.
void ComplexVector::setPhase(float phi)
{
    const float c = std::cos(phi), s = std::sin(phi);
    for (int i = 0; i < m_iSize; ++i)
    {
        const float re = m_pfReal[i], im = m_pfImag[i];
        const float r = std::sqrt(re * re + im * im);
        m_pfReal[i] = c * r;
        m_pfImag[i] = s * r;
    }
}

// Rotates each value by e^(i phi); for example, (1, 0) with phi = pi/2 becomes (0, 1).
void ComplexVector::addPhaseOffset(float phi)
{
    const float c = std::cos(phi), s = std::sin(phi);
    for (int i = 0; i < m_iSize; ++i)
    {
        const float re = m_pfReal[i], im = m_pfImag[i];
        m_pfReal[i] = c * re - s * im;
        m_pfImag[i] = im * c + re * s;
    }
}

// Element i becomes e^(i(start + i * step)), a unit phasor that advances step radians per index.
void ComplexVector::fillWithExponential(float step, float start)
{
    for (int i = 0; i < m_iSize; ++i)
    {
        const float a = static_cast<float>(i) * step + start;
        m_pfReal[i] = std::cos(a);
        m_pfImag[i] = std::sin(a);
    }
}

void ComplexVector::calcAbs(Vector<float>& out) const
{
    const int n = limited(m_iSize, out.size());
    for (int i = 0; i < n; ++i)
        out[i] = std::sqrt(m_pfReal[i] * m_pfReal[i] + m_pfImag[i] * m_pfImag[i]);
}

void ComplexVector::calcPhases(Vector<float>& out) const
{
    const int n = limited(m_iSize, out.size());
    for (int i = 0; i < n; ++i)
        out[i] = std::atan2(m_pfImag[i], m_pfReal[i]);
}

void ComplexVector::multiply(float c)
{
    trvfRealMulC_I(m_pfReal, c, m_iSize);
    trvfRealMulC_I(m_pfImag, c, m_iSize);
}

// Multiplies by the reciprocal, so a zero c gives infinities rather than an error.
void ComplexVector::divide(float c)
{
    multiply(1.f / c);
}

void ComplexVector::multiply(const Vector<float>& v)
{
    const int n = limited(m_iSize, v.size());
    float* b = const_cast<float*>(v.data()); // the table's signature is not const-correct; read only
    trvfRealMul_I(m_pfReal, b, n);
    trvfRealMul_I(m_pfImag, b, n);
}

void ComplexVector::divide(const Vector<float>& v)
{
    const int n = limited(m_iSize, v.size());
    float* b = const_cast<float*>(v.data()); // read only
    trvfRealDiv_I(m_pfReal, b, n);
    trvfRealDiv_I(m_pfImag, b, n);
}

void ComplexVector::multiply(const ComplexVector& other)
{
    const int n = limited(m_iSize, other.m_iSize);
    for (int i = 0; i < n; ++i)
    {
        const std::complex<float> z = std::complex<float>(m_pfReal[i], m_pfImag[i]) * std::complex<float>(other.m_pfReal[i], other.m_pfImag[i]);
        m_pfReal[i] = z.real();
        m_pfImag[i] = z.imag();
    }
}

void ComplexVector::divide(const ComplexVector& other)
{
    const int n = limited(m_iSize, other.m_iSize);
    for (int i = 0; i < n; ++i)
    {
        const std::complex<float> z = std::complex<float>(m_pfReal[i], m_pfImag[i]) / std::complex<float>(other.m_pfReal[i], other.m_pfImag[i]);
        m_pfReal[i] = z.real();
        m_pfImag[i] = z.imag();
    }
}

void ComplexVector::add(const ComplexVector& other)
{
    const int n = limited(m_iSize, other.m_iSize);
    for (int i = 0; i < n; ++i)
    {
        m_pfReal[i] = m_pfReal[i] + other.m_pfReal[i];
        m_pfImag[i] = m_pfImag[i] + other.m_pfImag[i];
    }
}

void ComplexVector::subtract(const ComplexVector& other)
{
    const int n = limited(m_iSize, other.m_iSize);
    for (int i = 0; i < n; ++i)
    {
        m_pfReal[i] = m_pfReal[i] - other.m_pfReal[i];
        m_pfImag[i] = m_pfImag[i] - other.m_pfImag[i];
    }
}

// Both parts are dotted with the same real vector, which yields the sum of z[i] * v[i].
std::complex<float> ComplexVector::dotProduct(const Vector<float>& v) const
{
    const int n = limited(m_iSize, v.size());
    float* b = const_cast<float*>(v.data()); // read only
    float re = 0.f, im = 0.f;
    trvfRealDotProduct(m_pfReal, b, &re, n);
    trvfRealDotProduct(m_pfImag, b, &im, n);
    return std::complex<float>(re, im);
}

// Drops element 0, moves the rest down one place and appends z; for example, [a, b, c] becomes [b,
// c, z].
void ComplexVector::shiftLeftAndInsert(std::complex<float> z)
{
    if (m_iSize < 1)
        return;
    copyFloats(m_pfReal, m_pfReal + 1, m_iSize - 1);
    copyFloats(m_pfImag, m_pfImag + 1, m_iSize - 1);
    m_pfReal[m_iSize - 1] = z.real();
    m_pfImag[m_iSize - 1] = z.imag();
}
