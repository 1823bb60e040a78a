#pragma once
// C-style entry points of the sample-rate converter (windowed-sinc interpolation of interleaved
// frames). Rates are passed with every call in Hz, input rate first; the converter keeps none.
// Results: kTrvNoError (0), kTrvErrInvalidArgument (5000003), kTrvErrOutOfMemory (1000001),
// see trvErrorCodes.h. Functions that return a frame count return 5000003 when they refuse a call
// (the converter is then unchanged).

#include "trvErrorCodes.h"

class CResampleBase;

/// Sample type of every block passed in and out, fixed at creation.
enum ResampleSampleType
{
    kResampleFloat32 = 0, ///< 32-bit float samples
    kResampleInt16 = 1    ///< 16-bit signed samples
};

extern "C" {

/// Creates a converter; *ppInstance receives it and the caller owns it until
/// ResampleDestroyInstance. iHalfLength: half filter length in zero crossings, 1..120 [16];
/// iMaxBlockFrames: largest input block in frames (>= 1); iNumOfChannels: largest channel count
/// (>= 1); iSampleType: a ResampleSampleType; bFlag: kept, without effect.
/// Half length out of range: 5000003 and *ppInstance untouched. Other refusals: 5000003 and a null
/// handle. Throws std::bad_alloc when memory runs out (the handle is then untouched).
int ResampleCreateInstance(CResampleBase** ppInstance, int iHalfLength, int iMaxBlockFrames, int iNumOfChannels,
                           int iSampleType, bool bFlag);

/// Destroys the converter and nulls the handle; a null handle is accepted. Returns 0.
int ResampleDestroyInstance(CResampleBase** ppInstance);

/// Fixed-input conversion: appends uiNumOfFrames interleaved frames (at most the maximum block)
/// and writes the frames they complete to pOutput; returns their number, which
/// CResampleBase::GetNumOfOutputSamples tells beforehand.
int Resample(CResampleBase* pInstance, const void* pInput, void* pOutput, float fInputRate, float fOutputRate,
             unsigned int uiNumOfChannels, unsigned int uiNumOfFrames);

/// Fixed-output conversion: converts the input behind the frames left over from the last call and
/// writes iNumOfOutputFrames frames (fewer when input and leftovers do not suffice; the leftovers
/// are then used up). Feed it GetNumFramesNeededFixedOutput frames for the same count and rates.
int ResampleFixedOutput(CResampleBase* pInstance, const void* pInput, void* pOutput, unsigned int uiNumOfChannels,
                        unsigned int uiNumOfInputFrames, int iNumOfOutputFrames, float fInputRate, float fOutputRate);

/// Input frames a fixed-input call needs to yield at least iNumOfOutputFrames frames.
int ResampleGetSamplesNeeded(CResampleBase* pInstance, int iNumOfOutputFrames, float fInputRate, float fOutputRate);

/// Input frames a fixed-output call needs for iNumOfOutputFrames frames (frames left over in the
/// output queue are counted).
int GetNumFramesNeededFixedOutput(CResampleBase* pInstance, int iNumOfOutputFrames, float fInputRate,
                                  float fOutputRate);

/// Clears history, read position and the output queue; returns 0.
int ResampleReset(CResampleBase* pInstance);

/// Output gain [0.99]; a gain <= 0 or not finite gives 5000003 and keeps the old one.
int ResampleSetScalingFactor(CResampleBase* pInstance, float fGain);

/// Float converters: with a non-zero iUse, mono conversions read a precomputed table of filter
/// phases (see CResampleBase::SetPhaseTable): much cheaper for short filters, equal to the default
/// outputs up to rounding. 5000003 for a null handle or a 16-bit converter.
int ResampleSetPhaseTable(CResampleBase* pInstance, int iUse);
/// "3.1.8+045cb6c"; static text, not to be freed.
const char* ResampleGetVersion();
/// "Jul 22 2022"; static text, not to be freed.
const char* ResampleGetBuildDate();

} // extern "C"
