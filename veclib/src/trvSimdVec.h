#pragma once
// The vector-type layer: one struct per instruction set with the same small set of static
// operations, so that every kernel is written once as a template over it.
//   trvVecScalar  1 lane, plain floats (tails and tiny sizes)
//   trvVecSSE2    4 lanes, x86-64 baseline
//   trvVecAVX2    8 lanes, only in translation units built with -mavx2 -mfma
// Loads and stores are unaligned: buffers may come from a replaced allocator hook that ignores
// the alignment request, and on current CPUs the unaligned forms cost nothing on aligned data.
// Everything lives in an unnamed namespace: each translation unit gets its own copies, so code
// built for AVX2 can never be picked by the linker for a caller built for the baseline.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define TRV_SIMD_HAVE_AVX2 1
#endif

namespace
{

struct trvVecScalar
{
    typedef float reg;
    static constexpr int width = 1;

    static inline reg load(const float* p) { return *p; }
    static inline void store(float* p, reg a) { *p = a; }
    static inline reg set1(float a) { return a; }
    static inline reg add(reg a, reg b) { return a + b; }
    static inline reg sub(reg a, reg b) { return a - b; }
    static inline reg mul(reg a, reg b) { return a * b; }
    /// a * b + c and a * b - c (two roundings here; fused where the instruction set has it).
    static inline reg mulAdd(reg a, reg b, reg c) { return a * b + c; }
    static inline reg mulSub(reg a, reg b, reg c) { return a * b - c; }
    static inline reg reverse(reg a) { return a; }
    static inline void transpose(reg*) {}
    /// p[0..2w-1] holds (re, im) pairs; splits them into a real and an imaginary register.
    static inline void loadDeinterleave(const float* p, reg& re, reg& im)
    {
        re = p[0];
        im = p[1];
    }
    /// loadDeinterleave of the 2 width floats a, b already loaded.
    static inline void deinterleave(reg a, reg b, reg& re, reg& im)
    {
        re = a;
        im = b;
    }
    static inline void storeInterleave(float* p, reg re, reg im)
    {
        p[0] = re;
        p[1] = im;
    }
};

#if defined(__SSE2__)
struct trvVecSSE2
{
    typedef __m128 reg;
    static constexpr int width = 4;

    static inline reg load(const float* p) { return _mm_loadu_ps(p); }
    static inline void store(float* p, reg a) { _mm_storeu_ps(p, a); }
    static inline reg set1(float a) { return _mm_set1_ps(a); }
    static inline reg zero() { return _mm_setzero_ps(); }
    static inline reg add(reg a, reg b) { return _mm_add_ps(a, b); }
    static inline reg sub(reg a, reg b) { return _mm_sub_ps(a, b); }
    static inline reg mul(reg a, reg b) { return _mm_mul_ps(a, b); }
    static inline reg mulAdd(reg a, reg b, reg c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static inline reg mulSub(reg a, reg b, reg c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
    static inline reg reverse(reg a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    static inline void transpose(reg* r) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
    static inline void loadDeinterleave(const float* p, reg& re, reg& im)
    {
        deinterleave(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), re, im);
    }
    static inline void deinterleave(reg a, reg b, reg& re, reg& im)
    {
        re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static inline void storeInterleave(float* p, reg re, reg im)
    {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
    }

    // Lane-wise helpers of the 4-wide function set.
    static inline reg bitAnd(reg a, reg b) { return _mm_and_ps(a, b); }
    static inline reg bitAndNot(reg a, reg b) { return _mm_andnot_ps(a, b); } // ~a & b
    static inline reg bitOr(reg a, reg b) { return _mm_or_ps(a, b); }
    static inline reg bitXor(reg a, reg b) { return _mm_xor_ps(a, b); }
    static inline reg signMask() { return _mm_set1_ps(-0.f); }
    static inline reg abs(reg a) { return _mm_andnot_ps(signMask(), a); }
    /// Lanes where mask is set take a, the others b.
    static inline reg select(reg mask, reg a, reg b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static inline reg cmpLt(reg a, reg b) { return _mm_cmplt_ps(a, b); }
    static inline reg cmpLe(reg a, reg b) { return _mm_cmple_ps(a, b); }
    static inline reg cmpGt(reg a, reg b) { return _mm_cmpgt_ps(a, b); }
    static inline reg cmpEq(reg a, reg b) { return _mm_cmpeq_ps(a, b); }
    /// All bits set in lanes whose sign bit is set (-0 and negative not-a-numbers included).
    static inline reg signBitSet(reg a) { return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(a), 31)); }
    /// a > b ? a : b per lane (a not-a-number in either gives b).
    static inline reg max(reg a, reg b) { return _mm_max_ps(a, b); }
    /// 12-bit estimates of 1/a and 1/sqrt(a).
    static inline reg reciprocalEstimate(reg a) { return _mm_rcp_ps(a); }
    static inline reg rsqrtEstimate(reg a) { return _mm_rsqrt_ps(a); }
    /// Toward zero; magnitudes of 2^23 and more (and non-finite values) pass unchanged.
    static inline reg truncate(reg a)
    {
        const reg big = _mm_cmpnlt_ps(abs(a), _mm_set1_ps(8388608.f)); // true for not-a-number too
        const reg t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
        // Keep the sign of a zero result (-0.3 truncates to -0).
        const reg signedT = _mm_or_ps(t, _mm_and_ps(a, signMask()));
        return select(big, a, signedT);
    }
    /// To the nearest integer, halves away from zero; magnitudes of 2^23 and more unchanged.
    static inline reg roundHalfAway(reg a)
    {
        const reg t = truncate(a);
        const reg frac = abs(_mm_sub_ps(a, t)); // exact
        const reg step = _mm_or_ps(_mm_set1_ps(1.f), _mm_and_ps(a, signMask()));
        return _mm_add_ps(t, _mm_and_ps(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f)), step));
    }
};
#endif

#if defined(TRV_SIMD_HAVE_AVX2)
struct trvVecAVX2
{
    typedef __m256 reg;
    static constexpr int width = 8;

    static inline reg load(const float* p) { return _mm256_loadu_ps(p); }
    static inline void store(float* p, reg a) { _mm256_storeu_ps(p, a); }
    static inline reg set1(float a) { return _mm256_set1_ps(a); }
    static inline reg add(reg a, reg b) { return _mm256_add_ps(a, b); }
    static inline reg sub(reg a, reg b) { return _mm256_sub_ps(a, b); }
    static inline reg mul(reg a, reg b) { return _mm256_mul_ps(a, b); }
    static inline reg mulAdd(reg a, reg b, reg c) { return _mm256_fmadd_ps(a, b, c); }
    static inline reg mulSub(reg a, reg b, reg c) { return _mm256_fmsub_ps(a, b, c); }
    static inline reg reverse(reg a) { return _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
    static inline void transpose(reg* r)
    {
        const reg t0 = _mm256_unpacklo_ps(r[0], r[1]);
        const reg t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const reg t2 = _mm256_unpacklo_ps(r[2], r[3]);
        const reg t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const reg t4 = _mm256_unpacklo_ps(r[4], r[5]);
        const reg t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const reg t6 = _mm256_unpacklo_ps(r[6], r[7]);
        const reg t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const reg s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const reg s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const reg s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const reg s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const reg s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const reg s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const reg s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const reg s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
        r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
        r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
        r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
        r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
        r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
        r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
        r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
    }
    static inline void loadDeinterleave(const float* p, reg& re, reg& im)
    {
        deinterleave(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), re, im);
    }
    static inline void deinterleave(reg a, reg b, reg& re, reg& im)
    {
        const reg lo = _mm256_permute2f128_ps(a, b, 0x20);
        const reg hi = _mm256_permute2f128_ps(a, b, 0x31);
        re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static inline void storeInterleave(float* p, reg re, reg im)
    {
        const reg lo = _mm256_unpacklo_ps(re, im);
        const reg hi = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};
#endif

} // namespace
