#pragma once
// ComplexVector: n complex values stored split, real parts then imaginary parts, in one buffer of
// 2n zero-filled floats that the vector owns. Copies and Sections are non-owning views of another
// vector's values: they write through to it and must not outlive it.
// A real-FFT spectrum of size N travels as n = N/2 + 1 elements, element k being bin k.

#include <complex>
#include <cstddef>

#include "trvVector.h"

class ComplexVector
{
public:
    class Section;

    /// Proxy for one element: references to its real and its imaginary part.
    template <typename T>
    class Element
    {
    public:
        Element(T& re, T& im) : m_re(re), m_im(im) {}
        T& real() const { return m_re; }
        T& imag() const { return m_im; }
        operator std::complex<float>() const { return std::complex<float>(m_re, m_im); }
        const Element& operator=(const std::complex<float>& z) const
        {
            m_re = z.real();
            m_im = z.imag();
            return *this;
        }

    private:
        T& m_re;
        T& m_im;
    };

    ComplexVector() = default;
    /// n zero-filled elements; throws std::bad_alloc for n < 0, n > getMaxSize() or when the
    /// allocator fails (the vector is then empty).
    explicit ComplexVector(int n) { allocate(n); }
    /// A non-owning view of other's values (same size, same storage).
    ComplexVector(const ComplexVector& other) : m_iSize(other.m_iSize), m_pfReal(other.m_pfReal), m_pfImag(other.m_pfImag) {}
    /// Takes over other's storage (and ownership); other becomes empty.
    ComplexVector(ComplexVector&& other) noexcept;
    /// Assigning would have to choose between sharing and copying storage: use copyFrom.
    ComplexVector& operator=(const ComplexVector&) = delete;
    ComplexVector& operator=(ComplexVector&& other) noexcept;
    virtual ~ComplexVector() { free(); }

    static int getMaxSize() { return kMaxSize; }

    /// Releases owned storage, then takes n zero-filled elements (n = 0: stays empty).
    void allocate(int n);
    /// Size 0, null pointers, owned storage released.
    void free() noexcept;
    /// Every real and imaginary part becomes 0.
    void clear();

    int size() const { return m_iSize; }
    float* getRealPointer() { return m_pfReal; }
    const float* getRealPointer() const { return m_pfReal; }
    float* getImagPointer() { return m_pfImag; }
    const float* getImagPointer() const { return m_pfImag; }

    Element<float> operator[](int i) { return Element<float>(m_pfReal[i], m_pfImag[i]); }
    Element<const float> operator[](int i) const { return Element<const float>(m_pfReal[i], m_pfImag[i]); }
    Element<float> first() { return (*this)[0]; }
    Element<const float> first() const { return (*this)[0]; }
    Element<float> last() { return (*this)[m_iSize - 1]; }
    Element<const float> last() const { return (*this)[m_iSize - 1]; }

    /// A view of elements offset..offset+count-1 (no bounds check).
    Section getSection(int offset, int count);

    // Copies. "Limited": over the smaller of this size and the other vector's element count.
    void copyFrom(const ComplexVector& other); // other has at least size() elements
    void copyRealPartsTo(Vector<float>& v) const;   // limited
    void copyImagPartsTo(Vector<float>& v) const;   // limited
    void copyRealPartsFrom(const Vector<float>& v); // limited
    void copyImagPartsFrom(const Vector<float>& v); // limited
    void setRealAndImagParts(const Vector<float>& re, const Vector<float>& im); // each limited by its own vector
    /// v[2i] = Re i, v[2i+1] = Im i; v holds at least 2 size() floats.
    void copyInterleavedFormatTo(Vector<float>& v) const;
    void copyInterleavedFormatFrom(const Vector<float>& v);
    /// From a spectrum of size N = 2(size() - 1) in the separate layout [Re 0..N/2, Im 1..N/2-1];
    /// the imaginary parts of DC and Nyquist become 0. The int is not used.
    void copyFftOutputFrom(const float* spectrum, int);
    /// To the separate layout (the reverse of copyFftOutputFrom). The int is not used.
    void copyIfftInputTo(float* spectrum, int) const;

    // Polar form and generators (radians, single precision).
    void setMagnitudeAndPhase(const Vector<float>& magnitude, const Vector<float>& phase);
    /// Scales each element to magnitude m (an element of magnitude 0 becomes not-a-number).
    void setMagnitude(float m);
    /// Gives each element phase phi, keeping its magnitude.
    void setPhase(float phi);
    /// Rotates each element by phi.
    void addPhaseOffset(float phi);
    /// Element i = e^(i (i step + start)).
    void fillWithExponential(float step, float start);
    void calcAbs(Vector<float>& out) const;    // limited
    void calcPhases(Vector<float>& out) const; // limited, atan2(im, re)

    // Arithmetic, in place.
    void multiply(float c);
    void divide(float c); // multiplies by the single-precision 1/c
    void multiply(const Vector<float>& v); // limited
    void divide(const Vector<float>& v);   // limited
    void multiply(const ComplexVector& other); // limited, std::complex arithmetic
    void divide(const ComplexVector& other);   // limited, std::complex arithmetic
    void add(const ComplexVector& other);      // limited
    void subtract(const ComplexVector& other); // limited
    /// (real parts . v, imaginary parts . v), limited.
    std::complex<float> dotProduct(const Vector<float>& v) const;
    /// Elements 1..n-1 move down by one; z becomes the last element.
    void shiftLeftAndInsert(std::complex<float> z);

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

protected:
    /// A view of count elements whose parts start at re and im.
    ComplexVector(float* re, float* im, int count) : m_iSize(count), m_pfReal(re), m_pfImag(im) {}

private:
    // 2n floats of 4 bytes must stay below 2^31 bytes.
    static constexpr int kMaxSize = 268435454;

    int m_iSize = 0;
    float* m_pfReal = nullptr;
    float* m_pfImag = nullptr;
    float* m_pfBuffer = nullptr; // owned storage; null for empty vectors and views
};

/// A non-owning view of consecutive elements of another complex vector.
class ComplexVector::Section : public ComplexVector
{
public:
    Section(ComplexVector& parent, int offset, int count)
        : ComplexVector(parent.getRealPointer() + offset, parent.getImagPointer() + offset, count)
    {
    }
    Section(const Section& other) = default;
};
