#pragma once
// The vector library's function table. Callers never name a back-end: they call through these
// pointers, which trvVecLibDispatcher fills from the portable (_Generic), SIMD (_ARMNeon) and
// platform (_Accelerate) sets. Counts: n elements, N the FFT size (floats in a real spectrum),
// P = N/2 complex pairs. _I means in place on the first array.

#include "trvFFT_If.h"

enum UsedCPUExtension_t_tag
{
    kCPUExtensionBest = -1,
    kCPUExtensionGeneric = 0,
    kCPUExtensionSIMD = 8,
    kCPUExtensionPlatform = 10
};

/// Fills the table. -1 asks for the best set; 0 for the portable set only.
void trvVecLibDispatcher(int request);
inline void trvVecLibDispatcher(UsedCPUExtension_t_tag request) { trvVecLibDispatcher(static_cast<int>(request)); }
/// "4.2.1+126f90f"
const char* trvVecLibGetVersion();
/// "Jul 22 2022"
const char* trvVecLibGetBuildDate();
/// Code of the last set installed; -1 before the first dispatch.
int trvVecLibGetCPUType();

typedef float* (*trvfMalloc_t)(int n);
typedef void (*trvfFree_t)(float*& p);
typedef void (*trvfSetZero_t)(float* a, int n);
typedef void (*trvfRealFind_t)(float* a, float* value, int* index, int n);
typedef void (*trvfReal2_t)(float* a, float* b, int n);
typedef void (*trvfRealReduce_t)(float* a, float* result, int n);
typedef void (*trvfRealRMS_t)(const float* a, float* result, int n);
typedef void (*trvfRealC_t)(float* a, float c, int n);
typedef void (*trvfReal3_t)(float* a, float* b, float* c, int n);
typedef void (*trvfReal1_t)(float* a, int n);
typedef void (*trvfRealThresh_t)(float* a, float threshold, float value, int n);
typedef void (*trvfRealDot_t)(float* a, float* b, float* result, int n);
typedef void (*trvfCompMerge_t)(float* spectrum, float* re, float* im, int N);
typedef void (*trvfCompSplit_t)(float* re, float* im, float* spectrum, int N);
typedef void (*trvfCompOut_t)(float* out, float* spectrum, int P);
typedef void (*trvfCompConj_t)(float* spectrum, int N);
typedef void (*trvfPrincArg_t)(float* out, float* in, int n);
typedef void (*trvfSinCos_t)(float* sinOut, float* cosOut, float* in, int n);
typedef int (*trvfFFTCreate_t)(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
typedef int (*trvfFFTDestroy_t)(CtrvfFFT_If*& instance);
typedef int (*trvIdx_t)(int k, int P);

extern trvfMalloc_t trvfMalloc;             // storage for n floats, not zeroed; throws std::bad_alloc
extern trvfFree_t trvfFree;                 // releases when non-null, then nulls the pointer
extern trvfSetZero_t trvfSetZero;           // a[0..n-1] = 0
extern trvfRealFind_t trvfRealFindMax;      // largest element and its index (last of equal maxima)
extern trvfReal2_t trvfRealMaxVec;          // a[i] = max(a[i], b[i])
extern trvfRealReduce_t trvfRealCalcStd;    // sample standard deviation (divisor n - 1)
extern trvfRealReduce_t trvfRealCalcMean;   // arithmetic mean
extern trvfRealRMS_t trvfRealCalcRMS;       // root mean square
extern trvfReal2_t trvfRealAdd_I;           // a[i] += b[i]
extern trvfRealC_t trvfRealAddC_I;          // a[i] += c
extern trvfReal2_t trvfRealSub_I;           // a[i] -= b[i]
extern trvfReal2_t trvfRealMul_I;           // a[i] *= b[i]
extern trvfRealC_t trvfRealMulC_I;          // a[i] *= c
extern trvfReal2_t trvfRealDiv_I;           // a[i] /= b[i]
extern trvfReal3_t trvfRealMac_I;           // a[i] += b[i] * c[i]
extern trvfReal1_t trvfRealAbs_I;           // a[i] = |a[i]|
extern trvfReal1_t trvfRealExp_I;           // a[i] = exp(a[i])
extern trvfReal1_t trvfRealSqrt_I;          // a[i] = sqrt(a[i])
extern trvfRealThresh_t trvfRealLn_I;       // below threshold -> replacement, then ln
extern trvfRealThresh_t trvfRealLThresh_I;  // a[i] < threshold -> value
extern trvfRealThresh_t trvfRealHThresh_I;  // a[i] > threshold -> value
extern trvfRealDot_t trvfRealDotProduct;    // sum of a[i] * b[i]
extern trvfCompMerge_t trvfCompMergeReIm;   // N/2+1 real parts, N/2-1 imaginary parts -> active layout
extern trvfCompSplit_t trvfCompSplitReIm;   // inverse of trvfCompMergeReIm
extern trvfReal2_t trvfCompAdd_I;           // spectrum a += b (P pairs)
extern trvfReal2_t trvfCompMul_I;           // spectrum a *= b bin by bin (P pairs)
extern trvfReal2_t trvfCompDiv_I;           // does nothing in every set
extern trvfCompOut_t trvfCompPhase;         // phase of bins 0..P-1
extern trvfReal3_t trvfCompMac_I;           // spectrum a += b * c (P pairs)
extern trvfCompOut_t trvfCompAbs;           // magnitude of bins 0..P-1
extern trvfCompConj_t trvfCompConj_I;       // negates imaginary parts of bins 1..N/2-1
extern trvfPrincArg_t trvfPrincArg;         // wraps phases into (-pi, pi]
extern trvfSinCos_t trvfRealSinCos;         // sine and cosine of each element
extern trvfFFTCreate_t trvfFFTCreateInstance;   // FFT object of the active back-end
extern trvfFFTDestroy_t trvfFFTDestroyInstance; // destroys it and nulls the handle
extern trvfRealFind_t trvfRealFindMin;      // smallest element and its index (first of equal minima)
extern trvIdx_t trvReIdx;                   // position of Re(k) in the active spectrum layout
extern trvIdx_t trvImIdx;                   // position of Im(k) in the active spectrum layout
extern trvfReal1_t vsqrt_I_MAC;             // filled by the platform set only; unused

int trvReIdxInterleaved(int k, int P);
int trvImIdxInterleaved(int k, int P);
int trvReIdxSeparate(int k, int P);
int trvImIdxSeparate(int k, int P);

/// A static object of this type in a library source file fills the table before main runs
/// (the first dispatch wins; later ones with the best request return at once).
struct trvVecLibStartupDispatch
{
    trvVecLibStartupDispatch() { trvVecLibDispatcher(kCPUExtensionBest); }
};
