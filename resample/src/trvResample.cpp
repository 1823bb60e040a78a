/*
 * C-linkage entry points over a CResampleBase instance. Creation checks the handle pointer and the
 * half-length range, then builds through CResampleBase::Create, and destruction goes through
 * CResampleBase::Destroy. Each call that takes an instance refuses a null one with
 * kTrvErrInvalidArgument. Otherwise it forwards its arguments to the matching method and returns
 * that method's code unchanged. The version and build-date functions return fixed strings.
 */
#include "trvResample.h"

#include "CResampleBase.h"

extern "C" {

int ResampleCreateInstance(CResampleBase** ppInstance, int iHalfLength, int iMaxBlockFrames, int iNumOfChannels,
                           int iSampleType, bool bFlag)
{
    // Half-lengths outside kMinHalfLength..kMaxHalfLength (bounds included) and a null handle
    // pointer are refused before anything is built, so *ppInstance is left untouched in that case.
    if (!ppInstance || iHalfLength < CResampleBase::kMinHalfLength || iHalfLength > CResampleBase::kMaxHalfLength)
        return kTrvErrInvalidArgument;
    // The caller's handle is written only once creation has come to an end without throwing.
    CResampleBase* pNew = nullptr;
    const int code = CResampleBase::Create(pNew, iSampleType, iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag);
    *ppInstance = pNew;
    return code;
}

int ResampleDestroyInstance(CResampleBase** ppInstance)
{
    // A null handle pointer is accepted and still reports kTrvNoError; otherwise the instance goes
    // to Destroy and the caller's handle is set to null.
    if (ppInstance)
    {
        CResampleBase::Destroy(*ppInstance);
        *ppInstance = nullptr;
    }
    return kTrvNoError;
}

int Resample(CResampleBase* pInstance, const void* pInput, void* pOutput, float fInputRate, float fOutputRate,
             unsigned int uiNumOfChannels, unsigned int uiNumOfFrames)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->Process(pInput, pOutput, fInputRate, fOutputRate, uiNumOfChannels, uiNumOfFrames);
}

int ResampleFixedOutput(CResampleBase* pInstance, const void* pInput, void* pOutput, unsigned int uiNumOfChannels,
                        unsigned int uiNumOfInputFrames, int iNumOfOutputFrames, float fInputRate, float fOutputRate)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->ProcessFixedOutput(pInput, pOutput, uiNumOfChannels, uiNumOfInputFrames, iNumOfOutputFrames,
                                         fInputRate, fOutputRate);
}

int ResampleGetSamplesNeeded(CResampleBase* pInstance, int iNumOfOutputFrames, float fInputRate, float fOutputRate)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->getNumOfSamplesNeeded(iNumOfOutputFrames, fInputRate, fOutputRate);
}

int GetNumFramesNeededFixedOutput(CResampleBase* pInstance, int iNumOfOutputFrames, float fInputRate,
                                  float fOutputRate)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->GetNumFramesNeededFixedOutput(iNumOfOutputFrames, fInputRate, fOutputRate);
}

int ResampleReset(CResampleBase* pInstance)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->Reset();
}

int ResampleSetScalingFactor(CResampleBase* pInstance, float fGain)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    return pInstance->SetScalingFactor(fGain);
}

int ResampleSetPhaseTable(CResampleBase* pInstance, int iUse)
{
    if (!pInstance)
        return kTrvErrInvalidArgument;
    // Any nonzero iUse turns the phase table on; only 0 turns it off.
    return pInstance->SetPhaseTable(iUse != 0);
}

const char* ResampleGetVersion()
{
    return "3.1.8+045cb6c";
}

const char* ResampleGetBuildDate()
{
    return "Jul 22 2022";
}

} // extern "C"
