/*
 * Declares one identical list of single-precision vector routines for each of three name suffixes,
 * so a caller can swap one set for another by changing the suffix alone. A token-pasting macro
 * writes the list once and is undefined straight after its three uses, so its name does not reach
 * files that include this header. Two extra in-place square-root routines and the installer
 * functions stand outside the macro.
 */
#pragma once
// The three function sets the dispatcher installs. Internal to the vector library (and its tests).

#include "trvVecLib.h"

// Each use pastes its argument onto every routine name, so TRV_DECLARE_SET(Generic) declares
// trvfRealAdd_I_Generic and the rest. A routine added here must then be defined in every set, or
// any call to the missing one fails at link time.
#define TRV_DECLARE_SET(S)                                                          \
    float* trvfMalloc_##S(int n);                                                   \
    void trvfFree_##S(float*& p);                                                   \
    void trvfSetZero_##S(float* a, int n);                                          \
    void trvfRealFindMax_##S(float* a, float* value, int* index, int n);            \
    void trvfRealFindMin_##S(float* a, float* value, int* index, int n);            \
    void trvfRealMaxVec_##S(float* a, float* b, int n);                             \
    void trvfRealCalcStd_##S(float* a, float* result, int n);                       \
    void trvfRealCalcMean_##S(float* a, float* result, int n);                      \
    void trvfRealCalcRMS_##S(const float* a, float* result, int n);                 \
    void trvfRealAdd_I_##S(float* a, float* b, int n);                              \
    void trvfRealAddC_I_##S(float* a, float c, int n);                              \
    void trvfRealSub_I_##S(float* a, float* b, int n);                              \
    void trvfRealMul_I_##S(float* a, float* b, int n);                              \
    void trvfRealMulC_I_##S(float* a, float c, int n);                              \
    void trvfRealDiv_I_##S(float* a, float* b, int n);                              \
    void trvfRealMac_I_##S(float* a, float* b, float* c, int n);                    \
    void trvfRealAbs_I_##S(float* a, int n);                                        \
    void trvfRealExp_I_##S(float* a, int n);                                        \
    void trvfRealSqrt_I_##S(float* a, int n);                                       \
    void trvfRealLn_I_##S(float* a, float threshold, float replacement, int n);     \
    void trvfRealLThresh_I_##S(float* a, float threshold, float value, int n);      \
    void trvfRealHThresh_I_##S(float* a, float threshold, float value, int n);      \
    void trvfRealDotProduct_##S(float* a, float* b, float* result, int n);          \
    void trvfCompMergeReIm_##S(float* spectrum, float* re, float* im, int N);       \
    void trvfCompSplitReIm_##S(float* re, float* im, float* spectrum, int N);       \
    void trvfCompAdd_I_##S(float* a, float* b, int P);                              \
    void trvfCompMul_I_##S(float* a, float* b, int P);                              \
    void trvfCompDiv_I_##S(float* a, float* b, int n);                              \
    void trvfCompPhase_##S(float* phase, float* spectrum, int P);                   \
    void trvfCompMac_I_##S(float* a, float* b, float* c, int P);                    \
    void trvfCompAbs_##S(float* magnitude, float* spectrum, int P);                 \
    void trvfCompConj_I_##S(float* spectrum, int N);                                \
    void trvfPrincArg_##S(float* out, float* in, int n);                            \
    void trvfRealSinCos_##S(float* sinOut, float* cosOut, float* in, int n);

// If a set defines one of these routines with parameter types that differ from the prototype here,
// C++ treats it as a separate overload. The declared function then stays undefined.
TRV_DECLARE_SET(Generic)
TRV_DECLARE_SET(ARMNeon)
TRV_DECLARE_SET(Accelerate)

#undef TRV_DECLARE_SET

void vsqrt_I_Generic(float* a, int n);
// These sit outside the macro, so only the Generic and Accelerate suffixes get this routine.
void vsqrt_I_Accelerate(float* a, int n);

// Installers used by the dispatcher; each returns the code of the set it installed.
int dispatchToGeneric();
int dispatchToArmNeon();
int dispatchToAccelerate();
