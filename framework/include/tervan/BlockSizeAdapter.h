#pragma once
// BlockSizeAdapter<float>: a multichannel ring buffer that decouples the block size at which
// samples arrive from the one at which they are taken, with an optional initial delay of
// zeros. Errors are std::runtime_error with fixed texts; a call that throws changes nothing.
// Counts are samples per channel.

#include <memory>

#include "tervan/MultiChannel.h"
#include "trvVector.h"

namespace tervan
{
template <typename T>
class BlockSizeAdapter
{
public:
    /// Not initialised: no channels, no capacity.
    BlockSizeAdapter();
    ~BlockSizeAdapter();
    BlockSizeAdapter(const BlockSizeAdapter&) = delete;
    BlockSizeAdapter& operator=(const BlockSizeAdapter&) = delete;

    /// Room for bufferLength samples per channel, holding initialLatency zeros
    /// (0 <= initialLatency < bufferLength).
    void initialize(int bufferLength, int numChannels, int initialLatency);
    /// Empties the ring, then holds initialLatency zeros.
    void reset(int initialLatency);
    /// Back to the uninitialised state.
    void deinitialize();

    int getNumChannels() const;
    int getBufferLength() const;
    int getNumOfBufferedSamples() const;
    int getRemainingCapacity() const;
    bool canPutBlock(int numSamples) const { return getRemainingCapacity() >= numSamples; }
    bool canGetBlock(int numSamples) const { return getNumOfBufferedSamples() >= numSamples; }
    bool canPutAndGetBlock(int numPut, int numGet) const
    {
        return getNumOfBufferedSamples() + static_cast<long long>(numPut) >= numGet &&
               getRemainingCapacity() >= static_cast<long long>(numPut) - numGet;
    }

    /// Appends the block (one-channel adapter only).
    void putBlock(const Vector<T>& block);
    /// Appends the visible samples of every channel (same channel count as the adapter).
    void putBlock(const MultiChannel<Vector<T> >& block);
    /// Appends numSamples zeros to every channel.
    void putZeros(int numSamples);
    /// Fills the block with the oldest samples (one-channel adapter only).
    void getBlock(Vector<T>& block);
    void getBlock(MultiChannel<Vector<T> >& block);
    /// Puts the input and takes output.size() samples in one step; the output may use input
    /// samples that never pass through the ring, so only the net change must fit.
    void putAndGetBlock(const Vector<T>& input, Vector<T>& output);
    void putAndGetBlock(const MultiChannel<Vector<T> >& input, MultiChannel<Vector<T> >& output);

private:
    template <typename Channels>
    void putChannels(int numSamples, Channels channel);
    template <typename Channels>
    void getChannels(int numSamples, Channels channel);
    template <typename InputChannels, typename OutputChannels>
    void putAndGetChannels(int numPut, InputChannels input, int numGet, OutputChannels output);
    void putBlockChannel(int channel, const T* block, int numSamples);
    void getBlockChannel(int channel, T* block, int numSamples) const;
    void putZerosChannel(int channel, int numSamples);
    void putAndGetBlockChannel(int channel, const T* input, int numPut, T* output, int numGet);
    void updateIndicesAfterPutBlock(int numSamples);
    void updateIndicesAfterGetBlock(int numSamples);
    void updateIndicesAfterPutAndGetBlock(int numPut, int numGet);
    T* ring(int channel);
    const T* ring(int channel) const;

    int m_iRingLength = 0; // buffer length + 1; 0 while not initialised
    int m_iReadIndex = 0;
    int m_iWriteIndex = 0;
    std::unique_ptr<MultiChannel<Vector<T> > > m_pStorage;
};

namespace BlockSizeAdapterUtils
{
/// The largest number of samples left in an adapter between calls when every call puts a
/// samples and then takes all whole blocks of b (a, b > 0): b - gcd(a, b). 0 for a or b < 1.
int calculateLatencyForFixedBlockSizesBetweenProcessCalls(int a, int b);
} // namespace BlockSizeAdapterUtils

} // namespace tervan
