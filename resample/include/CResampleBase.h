#pragma once
// The converter behind the handle of trvResample.h: band-limited interpolation of interleaved
// frames with a Kaiser-windowed sinc read from a table (linear interpolation between entries).
// The input forms one continuous time axis across calls: output frame j (counted from the last
// reset) lies at input frame offset + j x inputRate / outputRate. Below unit ratio the filter is
// stretched so that its cut-off follows the output's Nyquist frequency.
//
// Frames are interleaved samples of every channel; counts are frames unless said otherwise.
// Calls that are refused return kTrvErrInvalidArgument (5000003) and change nothing.

#include <cstddef>
#include <cstdint>

class CResampleBase
{
public:
    /// Half filter lengths in zero crossings that a converter can be built with.
    static constexpr int kMinHalfLength = 1;
    static constexpr int kMaxHalfLength = 120;

    /// Builds a converter for iSampleType (ResampleSampleType); pConverter receives it (null on
    /// refusal) and the caller owns it until Destroy. Refuses a type other than 0 and 1, a half
    /// length outside 1..120, a maximum block or channel count below 1 and buffers that would not
    /// fit an int byte count (5000003). 1000001 when initialisation fails without throwing;
    /// std::bad_alloc passes through after the partial object has been released.
    static int Create(CResampleBase*& pConverter, int iSampleType, int iHalfLength, int iMaxBlockFrames,
                      int iNumOfChannels, bool bFlag);
    /// Destroys a converter made by Create; null is accepted. Returns 0.
    static int Destroy(CResampleBase* pConverter);

    virtual ~CResampleBase();
    // One owner per converter: a copy would share its buffers.
    CResampleBase(const CResampleBase&) = delete;
    CResampleBase& operator=(const CResampleBase&) = delete;

    /// Appends uiNumOfFrames frames of uiNumOfChannels channels (1..the count given at creation) and
    /// writes the output frames they complete; returns their number. An output whose filter would
    /// reach past the input delivered so far waits for a later call. The first call after a reset,
    /// and a call whose rates widen the look-back, hold back that many frames as look-ahead (a
    /// block shorter than that yields nothing yet); zeros at the end flush them. Refused: a block
    /// above the maximum, a rate that is not finite and > 0, a ratio whose look-back would exceed
    /// the reserve (input rate more than about 500 times the output rate), null blocks.
    virtual int Process(const void* pInput, void* pOutput, float fInputRate, float fOutputRate,
                        unsigned int uiNumOfChannels, unsigned int uiNumOfFrames);
    /// Replaces the (zero) history in front of the first output by uiNumOfFrames real frames; meant
    /// right after Reset(offset, in, out) with GetNumOfFillPreBufferSamples frames. Refused once
    /// conversion has started or with more frames than that look-back. Returns uiNumOfFrames.
    virtual int FillPreBuffer(const void* pInput, unsigned int uiNumOfChannels, unsigned int uiNumOfFrames);
    /// What the next Process with these arguments (and the channel count of the last call) returns,
    /// 5000003 included.
    virtual int GetNumOfOutputSamples(int iNumOfFrames, float fInputRate, float fOutputRate);
    /// Back to the created state: history, read position, look-back and output queue cleared;
    /// tables and gain kept. Returns 0.
    virtual int Reset();

    /// Reset(), then widens the look-back for the rates at once and places the first output
    /// fOffset input frames (0..1) after the first input frame. Returns 0, or 5000003 (then
    /// nothing changes).
    int Reset(float fOffset, float fInputRate, float fOutputRate);
    /// Output gain [0.99]; g <= 0 or not finite: 5000003 and the gain stays.
    int SetScalingFactor(float fGain);
    /// Float converters only: with true, mono outputs are read from a table of the filter at 256
    /// phases per input frame (built once per ratio), interpolated linearly between phases, instead
    /// of interpolating every tap in the sinc table. Several times cheaper for short filters; the
    /// outputs differ from the default ones by rounding-level amounts. 5000003 for 16-bit ones.
    int SetPhaseTable(bool bUse);
    bool UsesPhaseTable() const { return m_bPhaseTable; }
    /// The phase-table outputs run eight taps per fused multiply-add where the CPU has AVX2 and FMA
    /// (the default there), else four per SSE multiply and add; the two differ by rounding.
    /// true on a CPU without them, or for 16-bit converters: 5000003 and nothing changes.
    int SetWidePhaseKernel(bool bUse);
    bool UsesWidePhaseKernel() const { return m_bWidePhaseKernel; }
    /// Look-back in frames for these rates: the frame count FillPreBuffer expects.
    int GetNumOfFillPreBufferSamples(float fInputRate, float fOutputRate) const;
    /// Input frames a fixed-input call needs to yield at least iNumOfOutputFrames frames.
    int getNumOfSamplesNeeded(int iNumOfOutputFrames, float fInputRate, float fOutputRate) const;
    /// Same for a fixed-output call: the frames waiting in the output queue are counted.
    int GetNumFramesNeededFixedOutput(int iNumOfOutputFrames, float fInputRate, float fOutputRate) const;
    /// Fixed-output conversion through the output queue (see ResampleFixedOutput).
    int ProcessFixedOutput(const void* pInput, void* pOutput, unsigned int uiNumOfChannels,
                           unsigned int uiNumOfInputFrames, int iNumOfOutputFrames, float fInputRate,
                           float fOutputRate);

    int GetHalfLength() const { return m_iHalfLength; }
    int GetMaxBlockFrames() const { return m_iMaxBlockFrames; }
    /// Frames kept in front of the read position (grows with the down-sampling factor).
    int GetLookBackFrames() const { return m_iLookBack; }
    /// Capacity of the fixed-output queue in samples.
    int GetFifoCapacity() const { return m_iFifoCapacity; }
    /// Frames converted but not yet delivered by the fixed-output mode.
    int GetFifoFrames() const { return m_iFifoFrames; }
    /// Output frames of the last conversion call.
    int GetLastOutputCount() const { return m_iLastOutputCount; }
    /// The flag given at creation; it changes nothing.
    bool GetCreationFlag() const { return m_bFlag; }

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

protected:
    CResampleBase(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag, bool b16Bit);

    /// Allocates the sample buffer, the tables and the output queue; fills the tables.
    virtual int Init() = 0;
    virtual void DeInit() = 0;
    virtual int InitTables(int iTableLength) = 0;
    /// Called before the channels of a call are converted with table step iTableStep.
    virtual void PrepareTableStep(int /*iTableStep*/) {}
    /// Channels given at creation: the most a call converts.
    int GetMaxChannels() const { return m_iMaxChannels; }

    /// One channel of one call: iNumOfOutputs outputs from read position dStart on, dStep apart,
    /// every iStride-th sample of pChannel (frame 0 of the channel) and of pOut.
    virtual void ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart,
                              double dStep, int iTableStep, float fGain) const = 0;

    /// The interleaved sample buffer (reserve, then working area), taken by Init.
    void setBuffer(void* pBufferStart) { m_pBufferStart = static_cast<unsigned char*>(pBufferStart); }
    void* getBuffer() const { return m_pBufferStart; }
    int getBufferSamples() const { return m_iReserveSize + m_iWorkingSize; }
    void setFifo(void* pFifo) { m_pFifo = static_cast<unsigned char*>(pFifo); }
    void* getFifo() const { return m_pFifo; }
    int getSampleBytes() const { return m_b16BitSamples ? 2 : 4; }

    /// Table functions: sinc with the cut-off applied, Kaiser window over N entries (its
    /// denominator fBesselOfBeta = Bessel(fBeta), the same for every entry), and the modified
    /// Bessel function of order zero.
    static float sinc(float x, float fCutOff);
    static float window(int i, int iTableLength, float fBeta, float fBesselOfBeta);
    static float Bessel(float x);

    // Filter design, fixed at construction.
    const int m_iHalfLength;
    const int m_iTableLength;     // entries per table: 256 per zero crossing
    const int m_iEntriesPerZeroCrossing;
    const float m_fCutOff;
    const float m_fBeta;
    static const int kInitialFifoSamples = 512;

private:
    struct CallPlan
    {
        int iLookBack = 0;      // P after the window update
        int iWiden = 0;         // frames by which P grows
        int iAdvance = 0;       // A: frames by which the read origin advances
        int iNumOfOutputs = 0;  // K
        int iTableStep = 0;     // s, in 1/128 table entries
        int iCreep = 0;         // whole frames taken off the read position at the end
        int iLookAheadDue = 0;  // look-ahead frames this call has to withhold
        double dStep = 0.0;     // dt, input frames per output frame
        double dReadPosEnd = 0.0; // read position after the call
        float fRatio = 0.f;     // r = output rate / input rate
        bool bStoreOnly = false; // the block does not yet cover the look-ahead due
    };
    // What a plan depends on: the call's arguments and the stream state.
    struct PlanKey
    {
        int iFrames;
        float fInputRate, fOutputRate;
        int iChannels, iLookBack, iPending, iWritePos, iConsumedPos, iLookAheadDue, iReserveShift;
        double dReadPos;
        bool bFirstCall;
        bool operator==(const PlanKey& o) const;
    };
    int planCall(int iNumOfFrames, float fInputRate, float fOutputRate, int iNumOfChannels, CallPlan& plan) const;
    int computePlan(int iNumOfFrames, float fInputRate, float fOutputRate, int iNumOfChannels, CallPlan& plan) const;
    int lookBackFor(float fInputRate, float fOutputRate, int iCurrent, int& iLookBack) const;
    int framesNeeded(int iNumOfOutputFrames, float fInputRate, float fOutputRate, int iQueuedFrames) const;
    unsigned char* frameAddress(int iFrame) const;
    int growFifo(int64_t iSamples);

    int m_iCreep = 0;           // whole frames removed from the read position by the last call (< 0: added)
    int m_iLookBack;            // P: frames kept before the read position
    int m_iWritePos;            // W: frame where the next block goes (before adding m_iPending)
    int m_iConsumedPos;         // C: frame of the current read origin
    int m_iLastOutputCount = 0;
    int m_iTableStep = 0;       // filter-table increment of the last call, in 1/128 entries
    int m_iPending = 0;         // Q: frames stored but not yet accounted for (< 0 after a creep, > 0 after a negative one)
    int m_iLookAheadDue = 0;    // look-ahead frames a widening still has to withhold
    int m_iReserveShift = 0;    // samples by which the working origin has moved into the reserve
    const int m_iMaxBlockFrames;
    const int m_iMaxChannels;
    const int m_iReserveSize;   // samples in front of the working origin
    const int m_iWorkingSize;   // samples from the working origin on
    int m_iNumOfChannels;
    bool m_bFirstCall = true;
    float m_fGain = 0.99f;
    double m_dReadPos;          // t: next output, in input frames from the working origin
    const bool m_bFlag;
    const bool m_b16BitSamples;
    bool m_bPhaseTable = false;
    bool m_bWidePhaseKernel = false;
    int m_iFifoFrames = 0;
    int m_iFifoCapacity = kInitialFifoSamples;
    unsigned char* m_pFifo = nullptr;
    unsigned char* m_pBufferStart = nullptr;
    // The last plan and what it was made for.
    mutable bool m_bPlanCached = false;
    mutable PlanKey m_LastPlanKey{};
    mutable CallPlan m_LastPlan;
    mutable int m_iLastPlanCode = 0;
};
