#pragma once
// The converter on 32-bit float samples: float tables, float accumulation. Mono conversions run
// four taps at a time (SSE2); the wing sums are then added up in four partial sums. The
// phase-table path runs eight at a time (AVX2/FMA) where the CPU has them.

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
    void PrepareTableStep(int iTableStep) override;
    void ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart, double dStep,
                      int iTableStep, float fGain) const override;

private:
    // The windowed sinc (one wing, 256 entries per zero crossing) and the differences of
    // consecutive entries, interleaved: entry k at [2k], its difference at [2k + 1].
    float* m_pTable = nullptr;
    // The same entries regrouped for a step of a whole number m of entries: row p holds entries
    // p, p + m, p + 2m, ... so that a wing reads them one after the other.
    float* m_pRowCoefficients = nullptr;
    float* m_pRowDeltas = nullptr;
    int* m_pRowStart = nullptr; // first position of row p; m + 1 entries
    int m_iRowStride = 0;       // m of the current grouping; 0 for none

    // The filter at kPhases phases per input frame for one table step: per phase q a row of
    // m_iPhaseTaps coefficients for input frames n - m_iPhaseLeft + 1 ... (n the frame at or before
    // the read position), then the differences to phase q + 1's row.
    void buildPhaseTable(int iTableStep);
    float phaseCoefficient(int64_t iDistance, bool bLeftWing, int iTableStep) const;
    // For a mono conversion without the phase table: the coefficients of every wing start, as
    // the per-tap paths compute them. Row i holds those of table indices i, i + s, i + 2s, ...
    // (s the table step) for the wing that starts at i, 0 beyond the left wing's end; a wing
    // then reads its row instead of interpolating each tap, summing in the same order.
    void buildTapTable(int iTableStep);
    float* m_pTapRows = nullptr;
    int m_iTapRowsCapacity = 0; // floats
    int m_iTapTableStep = 0;    // step the rows were built for; 0 for none
    int m_iTapRowLength = 0;    // floats per row, a multiple of four

    float* m_pPhaseRows = nullptr;
    int m_iPhaseRowsCapacity = 0; // floats
    int m_iPhaseTableStep = 0;    // step the table was built for; 0 for none
    int m_iPhaseTaps = 0;         // a multiple of four
    int m_iPhaseLeft = 0;         // taps at and before frame n
};
