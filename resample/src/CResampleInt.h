#pragma once
// The converter on 16-bit signed samples: Q15 tables, integer accumulation, saturated output.

#include <cstdint>

#include "CResampleBase.h"

class CResampleInt : public CResampleBase
{
public:
    CResampleInt(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag);
    ~CResampleInt() override;

protected:
    int Init() override;
    void DeInit() override;
    int InitTables(int iTableLength) override;
    void ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart, double dStep,
                      int iTableStep, float fGain) const override;

private:
    int16_t* m_pCoefficients = nullptr; // the windowed sinc in Q15, one wing, 256 entries per zero crossing
    int16_t* m_pDeltas = nullptr;       // differences of consecutive coefficients
};
