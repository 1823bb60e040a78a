// The function table and the dispatcher that fills it.

#include <atomic>
#include <mutex>

#include "trvVecLibSets.h"

// Constant-initialised to the portable set, so code that runs during static initialisation
// before its own file's dispatcher call never calls through a null pointer.
trvfMalloc_t trvfMalloc = trvfMalloc_Generic;
trvfFree_t trvfFree = trvfFree_Generic;
trvfSetZero_t trvfSetZero = trvfSetZero_Generic;
trvfRealFind_t trvfRealFindMax = trvfRealFindMax_Generic;
trvfReal2_t trvfRealMaxVec = trvfRealMaxVec_Generic;
trvfRealReduce_t trvfRealCalcStd = trvfRealCalcStd_Generic;
trvfRealReduce_t trvfRealCalcMean = trvfRealCalcMean_Generic;
trvfRealRMS_t trvfRealCalcRMS = trvfRealCalcRMS_Generic;
trvfReal2_t trvfRealAdd_I = trvfRealAdd_I_Generic;
trvfRealC_t trvfRealAddC_I = trvfRealAddC_I_Generic;
trvfReal2_t trvfRealSub_I = trvfRealSub_I_Generic;
trvfReal2_t trvfRealMul_I = trvfRealMul_I_Generic;
trvfRealC_t trvfRealMulC_I = trvfRealMulC_I_Generic;
trvfReal2_t trvfRealDiv_I = trvfRealDiv_I_Generic;
trvfReal3_t trvfRealMac_I = trvfRealMac_I_Generic;
trvfReal1_t trvfRealAbs_I = trvfRealAbs_I_Generic;
trvfReal1_t trvfRealExp_I = trvfRealExp_I_Generic;
trvfReal1_t trvfRealSqrt_I = trvfRealSqrt_I_Generic;
trvfRealThresh_t trvfRealLn_I = trvfRealLn_I_Generic;
trvfRealThresh_t trvfRealLThresh_I = trvfRealLThresh_I_Generic;
trvfRealThresh_t trvfRealHThresh_I = trvfRealHThresh_I_Generic;
trvfRealDot_t trvfRealDotProduct = trvfRealDotProduct_Generic;
trvfCompMerge_t trvfCompMergeReIm = trvfCompMergeReIm_Generic;
trvfCompSplit_t trvfCompSplitReIm = trvfCompSplitReIm_Generic;
trvfReal2_t trvfCompAdd_I = trvfCompAdd_I_Generic;
trvfReal2_t trvfCompMul_I = trvfCompMul_I_Generic;
trvfReal2_t trvfCompDiv_I = trvfCompDiv_I_Generic;
trvfCompOut_t trvfCompPhase = trvfCompPhase_Generic;
trvfReal3_t trvfCompMac_I = trvfCompMac_I_Generic;
trvfCompOut_t trvfCompAbs = trvfCompAbs_Generic;
trvfCompConj_t trvfCompConj_I = trvfCompConj_I_Generic;
trvfPrincArg_t trvfPrincArg = trvfPrincArg_Generic;
trvfSinCos_t trvfRealSinCos = trvfRealSinCos_Generic;
trvfFFTCreate_t trvfFFTCreateInstance = trvfFFTCreateInstance_Generic;
trvfFFTDestroy_t trvfFFTDestroyInstance = trvfFFTDestroyInstance_Generic;
trvfRealFind_t trvfRealFindMin = trvfRealFindMin_Generic;
// The index functions map bin k to the positions of its real and imaginary parts. They start on
// the interleaved layout that the portable complex entries use.
trvIdx_t trvReIdx = trvReIdxInterleaved;
trvIdx_t trvImIdx = trvImIdxInterleaved;
// This stays null until a fill installs the platform set. dispatchToAccelerate is the only
// function here that assigns it, and dispatchToGeneric leaves it as it is.
trvfReal1_t vsqrt_I_MAC = nullptr;

namespace
{
// Constructors on any thread call the dispatcher with -1: once the table is filled that call
// only reads the flag, which is set after the table (release) and read with acquire, so a reader
// that sees it set sees the whole table. Fills are serialised by the mutex. All three are
// constant-initialised, so static initialisers may use them in any order.
std::atomic<bool> btrvVecLibDispatcherInitialized{false};
// Holds the return value of the last fill. Before any fill it still holds kCPUExtensionBest, which
// is then what trvVecLibGetCPUType reports.
std::atomic<int> DetectedCPUExtension{kCPUExtensionBest};
std::mutex g_dispatchMutex;
} // namespace

// Interleaved layout: bin k's real part sits at 2k and its imaginary part at 2k+1, so bin 3 maps
// to 6 and 7. The second argument is ignored.
int trvReIdxInterleaved(int k, int)
{
    return 2 * k;
}

int trvImIdxInterleaved(int k, int)
{
    return 2 * k + 1;
}

// Separate layout: real parts occupy 0..P and imaginary parts follow at k + P, so with P = 4 bin 3
// maps to 3 and 7.
int trvReIdxSeparate(int k, int)
{
    return k;
}

int trvImIdxSeparate(int k, int P)
{
    return k + P;
}

// Reassigns every function entry of the table to the portable set. trvReIdx, trvImIdx and
// vsqrt_I_MAC are left untouched, so the caller resets the index functions itself.
int dispatchToGeneric()
{
    trvfMalloc = trvfMalloc_Generic;
    trvfFree = trvfFree_Generic;
    trvfSetZero = trvfSetZero_Generic;
    trvfRealFindMax = trvfRealFindMax_Generic;
    trvfRealMaxVec = trvfRealMaxVec_Generic;
    trvfRealCalcStd = trvfRealCalcStd_Generic;
    trvfRealCalcMean = trvfRealCalcMean_Generic;
    trvfRealCalcRMS = trvfRealCalcRMS_Generic;
    trvfRealAdd_I = trvfRealAdd_I_Generic;
    trvfRealAddC_I = trvfRealAddC_I_Generic;
    trvfRealSub_I = trvfRealSub_I_Generic;
    trvfRealMul_I = trvfRealMul_I_Generic;
    trvfRealMulC_I = trvfRealMulC_I_Generic;
    trvfRealDiv_I = trvfRealDiv_I_Generic;
    trvfRealMac_I = trvfRealMac_I_Generic;
    trvfRealAbs_I = trvfRealAbs_I_Generic;
    trvfRealExp_I = trvfRealExp_I_Generic;
    trvfRealSqrt_I = trvfRealSqrt_I_Generic;
    trvfRealLn_I = trvfRealLn_I_Generic;
    trvfRealLThresh_I = trvfRealLThresh_I_Generic;
    trvfRealHThresh_I = trvfRealHThresh_I_Generic;
    trvfRealDotProduct = trvfRealDotProduct_Generic;
    trvfCompMergeReIm = trvfCompMergeReIm_Generic;
    trvfCompSplitReIm = trvfCompSplitReIm_Generic;
    trvfCompAdd_I = trvfCompAdd_I_Generic;
    trvfCompMul_I = trvfCompMul_I_Generic;
    trvfCompDiv_I = trvfCompDiv_I_Generic;
    trvfCompPhase = trvfCompPhase_Generic;
    trvfCompMac_I = trvfCompMac_I_Generic;
    trvfCompAbs = trvfCompAbs_Generic;
    trvfCompConj_I = trvfCompConj_I_Generic;
    trvfPrincArg = trvfPrincArg_Generic;
    trvfRealSinCos = trvfRealSinCos_Generic;
    trvfFFTCreateInstance = trvfFFTCreateInstance_Generic;
    trvfFFTDestroyInstance = trvfFFTDestroyInstance_Generic;
    trvfRealFindMin = trvfRealFindMin_Generic;
    return kCPUExtensionGeneric;
}

// RMS, FindMin and AddC keep the portable functions.
int dispatchToArmNeon()
{
    // Leaves the index functions alone, so the layout stays interleaved, and takes its FFT entries
    // from pffft. Inside trvVecLibDispatcher it is always followed by dispatchToAccelerate, which
    // reassigns every entry set here.
    trvfMalloc = trvfMalloc_ARMNeon;
    trvfFree = trvfFree_ARMNeon;
    trvfSetZero = trvfSetZero_ARMNeon;
    trvfRealFindMax = trvfRealFindMax_ARMNeon;
    trvfRealMaxVec = trvfRealMaxVec_ARMNeon;
    trvfRealCalcStd = trvfRealCalcStd_ARMNeon;
    trvfRealCalcMean = trvfRealCalcMean_ARMNeon;
    trvfRealAdd_I = trvfRealAdd_I_ARMNeon;
    trvfRealSub_I = trvfRealSub_I_ARMNeon;
    trvfRealMul_I = trvfRealMul_I_ARMNeon;
    trvfRealMulC_I = trvfRealMulC_I_ARMNeon;
    trvfRealDiv_I = trvfRealDiv_I_ARMNeon;
    trvfRealMac_I = trvfRealMac_I_ARMNeon;
    trvfRealAbs_I = trvfRealAbs_I_ARMNeon;
    trvfRealExp_I = trvfRealExp_I_ARMNeon;
    trvfRealSqrt_I = trvfRealSqrt_I_ARMNeon;
    trvfRealLn_I = trvfRealLn_I_ARMNeon;
    trvfRealLThresh_I = trvfRealLThresh_I_ARMNeon;
    trvfRealHThresh_I = trvfRealHThresh_I_ARMNeon;
    trvfRealDotProduct = trvfRealDotProduct_ARMNeon;
    trvfCompMergeReIm = trvfCompMergeReIm_ARMNeon;
    trvfCompSplitReIm = trvfCompSplitReIm_ARMNeon;
    trvfCompAdd_I = trvfCompAdd_I_ARMNeon;
    trvfCompMul_I = trvfCompMul_I_ARMNeon;
    trvfCompDiv_I = trvfCompDiv_I_ARMNeon;
    trvfCompPhase = trvfCompPhase_ARMNeon;
    trvfCompMac_I = trvfCompMac_I_ARMNeon;
    trvfCompAbs = trvfCompAbs_ARMNeon;
    trvfCompConj_I = trvfCompConj_I_ARMNeon;
    trvfPrincArg = trvfPrincArg_ARMNeon;
    trvfRealSinCos = trvfRealSinCos_ARMNeon;
    trvfFFTCreateInstance = trvfFFTCreateInstance_pffft;
    trvfFFTDestroyInstance = trvfFFTDestroyInstance_pffft;
    return kCPUExtensionSIMD;
}

// Everything but AddC.
int dispatchToAccelerate()
{
    // Sets every entry that dispatchToArmNeon sets, plus RMS and FindMin. trvfRealAddC_I keeps
    // whatever the earlier dispatchToGeneric call stored.
    trvfMalloc = trvfMalloc_Accelerate;
    trvfFree = trvfFree_Accelerate;
    trvfSetZero = trvfSetZero_Accelerate;
    trvfRealFindMax = trvfRealFindMax_Accelerate;
    trvfRealMaxVec = trvfRealMaxVec_Accelerate;
    trvfRealCalcStd = trvfRealCalcStd_Accelerate;
    trvfRealCalcMean = trvfRealCalcMean_Accelerate;
    trvfRealCalcRMS = trvfRealCalcRMS_Accelerate;
    trvfRealAdd_I = trvfRealAdd_I_Accelerate;
    trvfRealSub_I = trvfRealSub_I_Accelerate;
    trvfRealMul_I = trvfRealMul_I_Accelerate;
    trvfRealMulC_I = trvfRealMulC_I_Accelerate;
    trvfRealDiv_I = trvfRealDiv_I_Accelerate;
    trvfRealMac_I = trvfRealMac_I_Accelerate;
    trvfRealAbs_I = trvfRealAbs_I_Accelerate;
    trvfRealExp_I = trvfRealExp_I_Accelerate;
    trvfRealSqrt_I = trvfRealSqrt_I_Accelerate;
    trvfRealLn_I = trvfRealLn_I_Accelerate;
    trvfRealLThresh_I = trvfRealLThresh_I_Accelerate;
    trvfRealHThresh_I = trvfRealHThresh_I_Accelerate;
    trvfRealDotProduct = trvfRealDotProduct_Accelerate;
    trvfCompMergeReIm = trvfCompMergeReIm_Accelerate;
    trvfCompSplitReIm = trvfCompSplitReIm_Accelerate;
    trvfCompAdd_I = trvfCompAdd_I_Accelerate;
    trvfCompMul_I = trvfCompMul_I_Accelerate;
    trvfCompDiv_I = trvfCompDiv_I_Accelerate;
    trvfCompPhase = trvfCompPhase_Accelerate;
    trvfCompMac_I = trvfCompMac_I_Accelerate;
    trvfCompAbs = trvfCompAbs_Accelerate;
    trvfCompConj_I = trvfCompConj_I_Accelerate;
    trvfPrincArg = trvfPrincArg_Accelerate;
    trvfRealSinCos = trvfRealSinCos_Accelerate;
    trvfFFTCreateInstance = trvfFFTCreateInstance_Accelerate;
    trvfFFTDestroyInstance = trvfFFTDestroyInstance_Accelerate;
    trvfRealFindMin = trvfRealFindMin_Accelerate;
    // The platform complex entries use the separate layout, so the index functions switch with
    // them. Changing one without the other would make index-based callers read the wrong elements.
    trvReIdx = trvReIdxSeparate;
    trvImIdx = trvImIdxSeparate;
    vsqrt_I_MAC = vsqrt_I_Accelerate;
    return kCPUExtensionPlatform;
}

// Only kCPUExtensionGeneric selects the portable set. Any other request that leads to a fill
// installs the platform set, whatever its value.
void trvVecLibDispatcher(int request)
{
    // This is the fast path taken by every constructor after the first fill. The acquire load
    // pairs with the release store at the end, and no lock is taken.
    if (request == kCPUExtensionBest && btrvVecLibDispatcherInitialized.load(std::memory_order_acquire))
        return;

    // A switch of sets rewrites the table under callers on other threads: callers make it while
    // no analysis runs.
    const std::lock_guard<std::mutex> lock(g_dispatchMutex);
    // Checked again under the lock because another thread may have finished a fill between the
    // fast-path load and here. A relaxed load is enough since the mutex orders it.
    if (btrvVecLibDispatcherInitialized.load(std::memory_order_relaxed))
    {
        if (request == kCPUExtensionBest)
            return;
        // After a switch to the portable set any other request climbs back to the best set.
        const int detected = DetectedCPUExtension.load(std::memory_order_relaxed);
        // Example: after a switch to the portable set, a request for kCPUExtensionSIMD makes this
        // true and a full refill follows. A repeated portable request falls through to the
        // comparison below and returns.
        const bool bLeavingGeneric = detected == kCPUExtensionGeneric && request != kCPUExtensionGeneric;
        // Otherwise a request whose value is not below the recorded one leaves the table as it is.
        if (!bLeavingGeneric && detected <= request)
            return;
    }

    // Reset first because a previous platform fill left the separate-layout functions in place,
    // and dispatchToGeneric does not touch them.
    trvReIdx = trvReIdxInterleaved;
    trvImIdx = trvImIdxInterleaved;
    // The portable fill runs for every request, so entries that a later set skips (AddC) still
    // hold a defined function.
    int detected = dispatchToGeneric();
    if (request != kCPUExtensionGeneric)
    {
        // Both fills run one after the other and the second overwrites every entry of the first.
        // So any request other than kCPUExtensionGeneric ends in the platform set and records
        // kCPUExtensionPlatform.
        detected = dispatchToArmNeon();
        detected = dispatchToAccelerate();
    }
    // This store is sequenced before the release store on the flag, so a reader that acquires the
    // flag also sees the recorded set.
    DetectedCPUExtension.store(detected, std::memory_order_relaxed);
    btrvVecLibDispatcherInitialized.store(true, std::memory_order_release);
}

const char* trvVecLibGetVersion()
{
    // Returns a string literal with static storage; callers must not free it.
    return "4.2.1+126f90f";
}

const char* trvVecLibGetBuildDate()
{
    return "Jul 22 2022";
}

int trvVecLibGetCPUType()
{
    // Relaxed read of the last fill's result. It is not ordered against a fill running on another
    // thread, which may still be rewriting the table.
    return DetectedCPUExtension.load(std::memory_order_relaxed);
}
