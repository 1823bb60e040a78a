#pragma once
// The fast real FFT's kernels, written once over the vector-type layer (trvSimdVec.h). Each
// instruction set's translation unit includes this file and instantiates makeKernels<V>().
// Nothing here allocates: the two work buffers come from the caller.
//
// Complex data lives split: a real array and an imaginary array. In step A an "element" is one
// register of W lanes, element e of a split buffer being floats [e W, e W + W) of each array.

#include "trvRealFftPlan.h"
#include "trvSimdVec.h"

namespace
{

template <class V>
struct trvFftKernel
{
    typedef typename V::reg reg;
    static constexpr int W = V::width;

    // (re, im) *= (wr, wi)
    static inline void cmul(reg& re, reg& im, reg wr, reg wi)
    {
        const reg r = V::mulSub(re, wr, V::mul(im, wi));
        im = V::mulAdd(re, wi, V::mul(im, wr));
        re = r;
    }

    // Sources and destinations of elements (index e in registers, not floats).
    struct SplitSrc
    {
        const float* re;
        const float* im;
        inline void load(int e, reg& r, reg& i) const
        {
            r = V::load(re + e * W);
            i = V::load(im + e * W);
        }
    };
    // Real input read as complex pairs: element e is z[e W .. e W + W - 1].
    struct InterleavedSrc
    {
        const float* x;
        inline void load(int e, reg& r, reg& i) const { V::loadDeinterleave(x + 2 * e * W, r, i); }
    };
    // The same with each sample multiplied by its window value as it is read: the products a
    // windowing pass in front would store, formed before they are deinterleaved.
    struct WindowedInterleavedSrc
    {
        const float* x;
        const float* w;
        inline void load(int e, reg& r, reg& i) const
        {
            const float* xe = x + 2 * e * W;
            const float* we = w + 2 * e * W;
            V::deinterleave(V::mul(V::load(xe), V::load(we)), V::mul(V::load(xe + W), V::load(we + W)), r, i);
        }
    };

    // The radix-4 butterfly of the Stockham scheme, with or without the output twiddles.
    // kUnit: s is 1 (the first pass), which the address arithmetic then need not carry.
    template <bool kTwiddle, bool kUnit = false, class Src>
    static inline void radix4Column(const Src& src, float* yr, float* yi, int p, int m, int sArg, const reg* w)
    {
        const int s = kUnit ? 1 : sArg;
        for (int q = 0; q < s; ++q)
        {
            reg ar, ai, br, bi, cr, ci, dr, di;
            src.load(q + s * p, ar, ai);
            src.load(q + s * (p + m), br, bi);
            src.load(q + s * (p + 2 * m), cr, ci);
            src.load(q + s * (p + 3 * m), dr, di);
            const reg t0r = V::add(ar, cr), t0i = V::add(ai, ci);
            const reg t1r = V::sub(ar, cr), t1i = V::sub(ai, ci);
            const reg t2r = V::add(br, dr), t2i = V::add(bi, di);
            const reg t3r = V::sub(br, dr), t3i = V::sub(bi, di);
            reg y0r = V::add(t0r, t2r), y0i = V::add(t0i, t2i);
            reg y2r = V::sub(t0r, t2r), y2i = V::sub(t0i, t2i);
            // (a - c) -/+ i (b - d)
            reg y1r = V::add(t1r, t3i), y1i = V::sub(t1i, t3r);
            reg y3r = V::sub(t1r, t3i), y3i = V::add(t1i, t3r);
            if (kTwiddle)
            {
                cmul(y1r, y1i, w[0], w[1]);
                cmul(y2r, y2i, w[2], w[3]);
                cmul(y3r, y3i, w[4], w[5]);
            }
            const int o = (q + s * 4 * p) * W;
            const int d = s * W;
            V::store(yr + o, y0r);
            V::store(yi + o, y0i);
            V::store(yr + o + d, y1r);
            V::store(yi + o + d, y1i);
            V::store(yr + o + 2 * d, y2r);
            V::store(yi + o + 2 * d, y2i);
            V::store(yr + o + 3 * d, y3r);
            V::store(yi + o + 3 * d, y3i);
        }
    }

    // The columns of one radix-4 pass; kUnit: s is 1, which the address arithmetic then need not
    // carry.
    template <bool kUnit, class Src>
    static inline void radix4Columns(const Src& src, float* yr, float* yi, int m, int s, const float* tw)
    {
        radix4Column<false, kUnit>(src, yr, yi, 0, m, s, nullptr);
        for (int p = 1; p < m; ++p)
        {
            const float* t = tw + 6 * p;
            const reg w[6] = {V::set1(t[0]), V::set1(t[1]), V::set1(t[2]), V::set1(t[3]), V::set1(t[4]), V::set1(t[5])};
            radix4Column<true, kUnit>(src, yr, yi, p, m, s, w);
        }
    }

    // The passes work on local copies of their sources, destinations and tables: the vector
    // stores may alias anything, so members read through a reference would be read again after
    // every store.
    template <class Src>
    static void radix4Pass(const Src& srcArg, float* yr, float* yi, const trvRealFftPass& pass)
    {
        const Src src = srcArg;
        const int m = pass.n / 4;
        if (pass.stride == 1)
            radix4Columns<true>(src, yr, yi, m, 1, pass.tw);
        else
            radix4Columns<false>(src, yr, yi, m, pass.stride, pass.tw);
    }

    // The last pass when log2 L is odd: n = 2, no twiddles.
    template <class Src>
    static void radix2Pass(const Src& srcArg, float* yr, float* yi, const trvRealFftPass& pass)
    {
        const Src src = srcArg;
        const int s = pass.stride;
        for (int q = 0; q < s; ++q)
        {
            reg ar, ai, br, bi;
            src.load(q, ar, ai);
            src.load(q + s, br, bi);
            V::store(yr + q * W, V::add(ar, br));
            V::store(yi + q * W, V::add(ai, bi));
            V::store(yr + (q + s) * W, V::sub(ar, br));
            V::store(yi + (q + s) * W, V::sub(ai, bi));
        }
    }

    template <class Src>
    static void runPass(const Src& src, float* y, int m, const trvRealFftPass& pass)
    {
        if (pass.radix == 4)
            radix4Pass(src, y, y + m, pass);
        else
            radix2Pass(src, y, y + m, pass);
    }

    // Step A: W side-by-side L-point FFTs, ping-ponging between buf[0] and buf[1] (M complex
    // values each, split). Returns the buffer that holds the result.
    template <class FirstSrc>
    static float* stepA(const trvRealFftPlan& plan, const FirstSrc& first, float* const buf[2])
    {
        const int m = plan.m;
        runPass(first, buf[0], m, plan.passes[0]);
        for (int i = 1; i < plan.numPasses; ++i)
            runPass(SplitSrc{buf[(i - 1) & 1], buf[(i - 1) & 1] + m}, buf[i & 1], m, plan.passes[i]);
        return buf[(plan.numPasses - 1) & 1];
    }

    // W-point DFT down the registers r[0..W-1] (in place, natural order out).
    static inline void dft4(reg* re, reg* im)
    {
        const reg t0r = V::add(re[0], re[2]), t0i = V::add(im[0], im[2]);
        const reg t1r = V::sub(re[0], re[2]), t1i = V::sub(im[0], im[2]);
        const reg t2r = V::add(re[1], re[3]), t2i = V::add(im[1], im[3]);
        const reg t3r = V::sub(re[1], re[3]), t3i = V::sub(im[1], im[3]);
        re[0] = V::add(t0r, t2r);
        im[0] = V::add(t0i, t2i);
        re[2] = V::sub(t0r, t2r);
        im[2] = V::sub(t0i, t2i);
        re[1] = V::add(t1r, t3i);
        im[1] = V::sub(t1i, t3r);
        re[3] = V::sub(t1r, t3i);
        im[3] = V::add(t1i, t3r);
    }

    static inline void dft8(reg* re, reg* im)
    {
        // Radix 2 in time: E = DFT4(even), O = DFT4(odd), X[k] = E[k] +/- w8^k O[k].
        reg er[4] = {re[0], re[2], re[4], re[6]}, ei[4] = {im[0], im[2], im[4], im[6]};
        reg orr[4] = {re[1], re[3], re[5], re[7]}, oi[4] = {im[1], im[3], im[5], im[7]};
        dft4(er, ei);
        dft4(orr, oi);
        const reg h = V::set1(0.70710678118654752f);
        // w8 = (1 - i)/sqrt2, w8^2 = -i, w8^3 = -(1 + i)/sqrt2
        const reg o1r = V::mul(V::add(orr[1], oi[1]), h), o1i = V::mul(V::sub(oi[1], orr[1]), h);
        const reg o2r = oi[2], o2i = V::sub(V::set1(0.f), orr[2]);
        const reg o3r = V::mul(V::sub(oi[3], orr[3]), h), o3i = V::mul(V::add(orr[3], oi[3]), V::set1(-0.70710678118654752f));
        re[0] = V::add(er[0], orr[0]);
        im[0] = V::add(ei[0], oi[0]);
        re[4] = V::sub(er[0], orr[0]);
        im[4] = V::sub(ei[0], oi[0]);
        re[1] = V::add(er[1], o1r);
        im[1] = V::add(ei[1], o1i);
        re[5] = V::sub(er[1], o1r);
        im[5] = V::sub(ei[1], o1i);
        re[2] = V::add(er[2], o2r);
        im[2] = V::add(ei[2], o2i);
        re[6] = V::sub(er[2], o2r);
        im[6] = V::sub(ei[2], o2i);
        re[3] = V::add(er[3], o3r);
        im[3] = V::add(ei[3], o3i);
        re[7] = V::sub(er[3], o3r);
        im[7] = V::sub(ei[3], o3i);
    }

    static inline void dftLanes(reg* re, reg* im)
    {
        if constexpr (W == 4)
            dft4(re, im);
        else if constexpr (W == 8)
            dft8(re, im);
    }

    // Destinations of step C, which hands over W consecutive complex values at index k.
    struct SplitDst
    {
        float* re;
        float* im;
        inline void store(int k, reg r, reg i) const
        {
            V::store(re + k, r);
            V::store(im + k, i);
        }
    };
    // The inverse runs the forward kernels on swapped real and imaginary parts, so the real
    // output is the imaginary part of what they computed.
    struct SwappedInterleavedDst
    {
        float* x;
        inline void store(int k, reg r, reg i) const { V::storeInterleave(x + 2 * k, i, r); }
    };

    // Step B/C: lane twiddles, W x W transposes, W-point DFTs across the lanes.
    template <class Dst>
    static void stepC(const trvRealFftPlan& plan, const float* src, const Dst& dstArg)
    {
        const Dst dst = dstArg;
        const float* const twLanes = plan.twLanes;
        const int m = plan.m;
        const int len = plan.len;
        const float* sr = src;
        const float* si = src + m;
        for (int kb = 0; kb < len; kb += W)
        {
            reg re[W], im[W];
            for (int j = 0; j < W; ++j)
            {
                re[j] = V::load(sr + (kb + j) * W);
                im[j] = V::load(si + (kb + j) * W);
                const float* t = twLanes + 2 * W * (kb + j);
                cmul(re[j], im[j], V::load(t), V::load(t + W));
            }
            V::transpose(re);
            V::transpose(im);
            dftLanes(re, im);
            for (int k1 = 0; k1 < W; ++k1)
                dst.store(kb + len * k1, re[k1], im[k1]);
        }
    }

    // Spectrum layouts of the real transform (bins 0..M).
    struct SeparateLayout
    {
        float* re; // Re 0..M
        float* im; // Im 1..M-1 at the same index (im[0] holds Re M)
        template <class U>
        inline void load(int k, typename U::reg& r, typename U::reg& i) const
        {
            r = U::load(re + k);
            i = U::load(im + k);
        }
        template <class U>
        inline void store(int k, typename U::reg r, typename U::reg i) const
        {
            U::store(re + k, r);
            U::store(im + k, i);
        }
        inline float& dc() const { return re[0]; }
        inline float& nyquist() const { return im[0]; }
    };
    struct InterleavedLayout
    {
        float* x; // Re 0, Re M, then (Re k, Im k)
        template <class U>
        inline void load(int k, typename U::reg& r, typename U::reg& i) const
        {
            U::loadDeinterleave(x + 2 * k, r, i);
        }
        template <class U>
        inline void store(int k, typename U::reg r, typename U::reg i) const
        {
            U::storeInterleave(x + 2 * k, r, i);
        }
        inline float& dc() const { return x[0]; }
        inline float& nyquist() const { return x[1]; }
    };

    // The split passes' twiddles.
    struct PostTables
    {
        int m;
        const float* re;
        const float* im;
    };

    // Split pass of the forward transform for bins k0..k0+w-1 and their mirrors M-k:
    // Xe = (Z[k] + conj Z[M-k]) / 2, Xo = -i (Z[k] - conj Z[M-k]) / 2,
    // X[k] = Xe + W^k Xo, X[M-k] = conj(Xe - W^k Xo). Reads all before writing (may be in place).
    template <class U, class Out>
    static inline void postChunk(const PostTables& plan, const float* zr, const float* zi, const Out& out, int k0)
    {
        typedef typename U::reg ureg;
        const int j0 = plan.m - k0 - (U::width - 1);
        const ureg ar = U::load(zr + k0), ai = U::load(zi + k0);
        const ureg br = U::reverse(U::load(zr + j0)), bi = U::reverse(U::load(zi + j0));
        const ureg half = U::set1(0.5f);
        const ureg xeR = U::mul(U::add(ar, br), half), xeI = U::mul(U::sub(ai, bi), half);
        const ureg xoR = U::mul(U::add(ai, bi), half), xoI = U::mul(U::sub(br, ar), half);
        const ureg c = U::load(plan.re + k0), s = U::load(plan.im + k0);
        const ureg tR = U::mulSub(xoR, c, U::mul(xoI, s));
        const ureg tI = U::mulAdd(xoR, s, U::mul(xoI, c));
        out.template store<U>(k0, U::add(xeR, tR), U::add(xeI, tI));
        out.template store<U>(j0, U::reverse(U::sub(xeR, tR)), U::reverse(U::sub(tI, xeI)));
    }

    template <class Out>
    static void postPass(const trvRealFftPlan& planArg, const float* zr, const float* zi, const Out& outArg)
    {
        const PostTables plan{planArg.m, planArg.twPostRe, planArg.twPostIm};
        const Out out = outArg;
        const int half = plan.m / 2;
        const float z0r = zr[0], z0i = zi[0];
        int k = 1;
        for (; k + W <= half; k += W)
            postChunk<V>(plan, zr, zi, out, k);
        for (; k <= half; ++k)
            postChunk<trvVecScalar>(plan, zr, zi, out, k);
        out.dc() = z0r + z0i;
        out.nyquist() = z0r - z0i;
    }

    // Inverse split pass, unscaled (the complex FFT then yields N times the signal):
    // Xe = X[k] + conj X[M-k], Xo = (X[k] - conj X[M-k]) conj(W^k), Z[k] = Xe + i Xo,
    // Z[M-k] = conj Xe + i conj Xo. Z is written with real and imaginary parts swapped.
    template <class U, class In>
    static inline void preChunk(const PostTables& plan, const In& in, float* zSwapRe, float* zSwapIm, int k0)
    {
        typedef typename U::reg ureg;
        const int j0 = plan.m - k0 - (U::width - 1);
        ureg ar, ai, br, bi;
        in.template load<U>(k0, ar, ai);
        in.template load<U>(j0, br, bi);
        br = U::reverse(br);
        bi = U::reverse(bi);
        const ureg xeR = U::add(ar, br), xeI = U::sub(ai, bi);
        const ureg dR = U::sub(ar, br), dI = U::add(ai, bi);
        const ureg c = U::load(plan.re + k0), s = U::load(plan.im + k0);
        const ureg xoR = U::mulAdd(dR, c, U::mul(dI, s));
        const ureg xoI = U::mulSub(dI, c, U::mul(dR, s));
        U::store(zSwapIm + k0, U::sub(xeR, xoI));
        U::store(zSwapRe + k0, U::add(xeI, xoR));
        U::store(zSwapIm + j0, U::reverse(U::add(xeR, xoI)));
        U::store(zSwapRe + j0, U::reverse(U::sub(xoR, xeI)));
    }

    template <class In>
    static void prePass(const trvRealFftPlan& planArg, const In& inArg, float* zSwapRe, float* zSwapIm)
    {
        const PostTables plan{planArg.m, planArg.twPostRe, planArg.twPostIm};
        const In in = inArg;
        const int half = plan.m / 2;
        int k = 1;
        for (; k + W <= half; k += W)
            preChunk<V>(plan, in, zSwapRe, zSwapIm, k);
        for (; k <= half; ++k)
            preChunk<trvVecScalar>(plan, in, zSwapRe, zSwapIm, k);
        const float x0 = in.dc(), xm = in.nyquist();
        zSwapIm[0] = x0 + xm;
        zSwapRe[0] = x0 - xm;
    }

    static void forward(const trvRealFftPlan& plan, const float* in, float* out, float* work, bool separate)
    {
        forwardFrom(plan, InterleavedSrc{in}, out, work, separate);
    }

    static void forwardWindowed(const trvRealFftPlan& plan, const float* in, const float* window, float* out, float* work,
                                bool separate)
    {
        forwardFrom(plan, WindowedInterleavedSrc{in, window}, out, work, separate);
    }

    // Step A reads the input in its first pass only; afterwards it may be overwritten.
    template <class FirstSrc>
    static void forwardFrom(const trvRealFftPlan& plan, const FirstSrc& first, float* out, float* work, bool separate)
    {
        const int m = plan.m;
        float* const buf[2] = {work, work + 2 * m};
        const float* z = stepA(plan, first, buf);
        if (separate)
        {
            // The split result already sits where the separate layout wants it: split in place.
            stepC(plan, z, SplitDst{out, out + m});
            postPass(plan, out, out + m, SeparateLayout{out, out + m});
        }
        else
        {
            float* zc = z == buf[0] ? buf[1] : buf[0];
            stepC(plan, z, SplitDst{zc, zc + m});
            postPass(plan, zc, zc + m, InterleavedLayout{out});
        }
    }

    static void backward(const trvRealFftPlan& plan, const float* in, float* out, float* work, bool separate)
    {
        const int m = plan.m;
        float* const buf[2] = {work, work + 2 * m};
        // The split pass fills buf[1]; step A starts there and ping-pongs.
        float* spectrum = const_cast<float*>(in); // read only
        if (separate)
            prePass(plan, SeparateLayout{spectrum, spectrum + m}, buf[1], buf[1] + m);
        else
            prePass(plan, InterleavedLayout{spectrum}, buf[1], buf[1] + m);
        const float* z = stepA(plan, SplitSrc{buf[1], buf[1] + m}, buf);
        stepC(plan, z, SwappedInterleavedDst{out});
    }
};

template <class V>
constexpr trvRealFftKernels makeKernels()
{
    return trvRealFftKernels{V::width, &trvFftKernel<V>::forward, &trvFftKernel<V>::backward, &trvFftKernel<V>::forwardWindowed};
}

} // namespace
