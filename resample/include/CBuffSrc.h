#pragma once
// Cuts a stream of caller blocks of any length into analysis blocks of a fixed length with any
// hop. Reads first from one ring per channel (frames carried over from earlier blocks, and an
// optional run of leading zeros), then straight from the caller's current block, which it only
// borrows: ReleaseDataPtr copies the frames not yet consumed into the rings so that the caller may
// reuse its memory. Counts are frames per channel.

template <typename T>
class CRingBuffer;

class CBuffSrc
{
public:
    CBuffSrc() = default;
    virtual ~CBuffSrc();
    // One owner per ring set: a copy would share the rings.
    CBuffSrc(const CBuffSrc&) = delete;
    CBuffSrc& operator=(const CBuffSrc&) = delete;

    /// iNumOfChannels >= 1 rings of iRingSize >= 1 frames, each starting with iInitialFill frames
    /// (0 <= fill < ring size): zeros with bClear, else the rings' previous contents. Rebuilds the
    /// rings when channels or size change. False (nothing changes) for invalid arguments.
    bool Init(int iNumOfChannels, int iRingSize, int iInitialFill, bool bClear);
    /// Releases the lent block, then every ring; channels and ring size become 0.
    void DeInit();

    /// Lends the caller's block: ppData holds one pointer per channel to iNumOfFrames samples,
    /// which must stay valid until ReleaseDataPtr (or the next SetDataPtr). Releases the previous
    /// block first; false (nothing changes) when that fails, before Init, or for null pointers.
    bool SetDataPtr(const float* const* ppData, int iNumOfFrames);
    /// Copies the lent block's unconsumed frames into the rings and forgets the block. False (the
    /// block stays lent) when they would not fit: the rings hold at most ring size - 1 frames.
    bool ReleaseDataPtr();

    /// Copies n frames per channel to ppOut (one pointer per channel, n samples each) without
    /// consuming them; false (nothing copied) when fewer are available.
    bool GetBlock(float* const* ppOut, int n);
    /// GetBlock, then consumes the n frames.
    bool GetBlockPostIncrement(float* const* ppOut, int n);
    /// Consumes n frames, rings first; false (nothing consumed) when fewer are available.
    bool IncrementIndex(int n);
    /// The mean of the channels of the next n frames into pOut (n samples); same rule as GetBlock.
    bool GetDownmixedBlock(float* pOut, int n);
    /// GetDownmixedBlock, then consumes the n frames.
    bool GetDownmixedBlockPostIncrement(float* pOut, int n);

    /// Frames available: ring fill plus the lent block's unconsumed frames; 0 before Init.
    int GetSamplesBuffered() const;
    /// Reads and consumes the frames held in the rings (not the lent block) into ppOut, which must
    /// hold ring size - 1 frames per channel; returns their number.
    int FlushBuffer(float** ppOut);
    /// Same, down-mixed into pOut.
    int FlushDownmixedBuffer(float* pOut);
    /// Forgets the lent block and empties and zero-fills the rings; with bRelease, DeInit follows.
    bool Reset(bool bRelease);

    int GetNumOfChannels() const { return m_iNumOfChannels; }
    /// The ring size given to Init.
    int GetMaxOutLength() const { return m_iRingSize; }

private:
    int ringFill() const;
    bool available(int n) const;
    void dropDataPtr();

    int m_iNumOfChannels = 0;
    int m_iRingSize = 0;
    int m_iReadOffset = 0;   // frames of the lent block already consumed
    int m_iCallerLength = 0; // frames in the lent block; 0 when none is lent
    const float** m_ppCallerData = nullptr; // the lent block, not owned
    CRingBuffer<float>** m_ppRings = nullptr;
    float* m_pScratch = nullptr; // ring frames on their way into a down-mix
};
