// Placeholder SIMD set: forwards to the portable set until the 4-wide kernels land.
// A dispatch never leaves this set active.

#include "trvVecLibSets.h"

float* trvfMalloc_ARMNeon(int n)
{
    return trvfMalloc_Generic(n);
}

void trvfFree_ARMNeon(float*& p)
{
    trvfFree_Generic(p);
}

void trvfSetZero_ARMNeon(float* a, int n)
{
    trvfSetZero_Generic(a, n);
}

void trvfRealFindMax_ARMNeon(float* a, float* value, int* index, int n)
{
    trvfRealFindMax_Generic(a, value, index, n);
}

void trvfRealMaxVec_ARMNeon(float* a, float* b, int n)
{
    trvfRealMaxVec_Generic(a, b, n);
}

void trvfRealCalcStd_ARMNeon(float* a, float* result, int n)
{
    trvfRealCalcStd_Generic(a, result, n);
}

void trvfRealCalcMean_ARMNeon(float* a, float* result, int n)
{
    trvfRealCalcMean_Generic(a, result, n);
}

void trvfRealAdd_I_ARMNeon(float* a, float* b, int n)
{
    trvfRealAdd_I_Generic(a, b, n);
}

void trvfRealAddC_I_ARMNeon(float* a, float c, int n)
{
    trvfRealAddC_I_Generic(a, c, n);
}

void trvfRealSub_I_ARMNeon(float* a, float* b, int n)
{
    trvfRealSub_I_Generic(a, b, n);
}

void trvfRealMul_I_ARMNeon(float* a, float* b, int n)
{
    trvfRealMul_I_Generic(a, b, n);
}

void trvfRealMulC_I_ARMNeon(float* a, float c, int n)
{
    trvfRealMulC_I_Generic(a, c, n);
}

void trvfRealDiv_I_ARMNeon(float* a, float* b, int n)
{
    trvfRealDiv_I_Generic(a, b, n);
}

void trvfRealMac_I_ARMNeon(float* a, float* b, float* c, int n)
{
    trvfRealMac_I_Generic(a, b, c, n);
}

void trvfRealAbs_I_ARMNeon(float* a, int n)
{
    trvfRealAbs_I_Generic(a, n);
}

void trvfRealExp_I_ARMNeon(float* a, int n)
{
    trvfRealExp_I_Generic(a, n);
}

void trvfRealSqrt_I_ARMNeon(float* a, int n)
{
    trvfRealSqrt_I_Generic(a, n);
}

void trvfRealLn_I_ARMNeon(float* a, float t, float r, int n)
{
    trvfRealLn_I_Generic(a, t, r, n);
}

void trvfRealLThresh_I_ARMNeon(float* a, float t, float v, int n)
{
    trvfRealLThresh_I_Generic(a, t, v, n);
}

void trvfRealHThresh_I_ARMNeon(float* a, float t, float v, int n)
{
    trvfRealHThresh_I_Generic(a, t, v, n);
}

void trvfRealDotProduct_ARMNeon(float* a, float* b, float* r, int n)
{
    trvfRealDotProduct_Generic(a, b, r, n);
}

void trvfCompMergeReIm_ARMNeon(float* s, float* re, float* im, int N)
{
    trvfCompMergeReIm_Generic(s, re, im, N);
}

void trvfCompSplitReIm_ARMNeon(float* re, float* im, float* s, int N)
{
    trvfCompSplitReIm_Generic(re, im, s, N);
}

void trvfCompAdd_I_ARMNeon(float* a, float* b, int P)
{
    trvfCompAdd_I_Generic(a, b, P);
}

void trvfCompMul_I_ARMNeon(float* a, float* b, int P)
{
    trvfCompMul_I_Generic(a, b, P);
}

void trvfCompDiv_I_ARMNeon(float* a, float* b, int n)
{
    trvfCompDiv_I_Generic(a, b, n);
}

void trvfCompPhase_ARMNeon(float* o, float* s, int P)
{
    trvfCompPhase_Generic(o, s, P);
}

void trvfCompMac_I_ARMNeon(float* a, float* b, float* c, int P)
{
    trvfCompMac_I_Generic(a, b, c, P);
}

void trvfCompAbs_ARMNeon(float* o, float* s, int P)
{
    trvfCompAbs_Generic(o, s, P);
}

void trvfCompConj_I_ARMNeon(float* s, int N)
{
    trvfCompConj_I_Generic(s, N);
}

void trvfPrincArg_ARMNeon(float* o, float* i, int n)
{
    trvfPrincArg_Generic(o, i, n);
}

void trvfRealSinCos_ARMNeon(float* s, float* c, float* x, int n)
{
    trvfRealSinCos_Generic(s, c, x, n);
}
