#pragma once
// The converter on 32-bit float samples: float tables, float accumulation.

#include "CResampleBase.h"

class CResampleFloat : public CResampleBase
{
public:
    CResampleFloat(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag);
    ~CResampleFloat() override;

protected:
    int Init() override;
    void DeInit() override;
    int InitTables(int iTableLength) override;
    void ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart, double dStep,
                      int iTableStep, float fGain) const override;

private:
    float* m_pCoefficients = nullptr; // the windowed sinc, one wing, 256 entries per zero crossing
    float* m_pDeltas = nullptr;       // differences of consecutive coefficients
};
