/*
 * Buffers multichannel audio in one ring per channel, so that blocks of one size can be put in and
 * blocks of another size taken out. Each ring holds bufferLength + 1 slots: equal read and write
 * indices mean empty, and a full buffer leaves one slot unused. Per-channel helpers copy around
 * the wrap point without moving the indices. The block calls then advance the shared read and
 * write indices once, after every channel is done, so all channels stay aligned. initialize must
 * come before any put or get, and reset primes the buffer with zeros as latency.
 */
#include "tervan/BlockSizeAdapter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "tervan/IntegerMath.h"

namespace tervan
{
namespace
{
const char* const kNotInitialized = "instance is not initialized";
const char* const kBadLatency = "initialLatency must be equal or greater than 0 and less than bufferLength";
const char* const kTooBig = "Block is too big to copy it to the buffer.";
const char* const kNotEnough = "Not enough samples to fill the block.";
const char* const kMonoOnly = "Instance was initialized with more than one channel. You need to provide multi-mono data.";
const char* const kMonoOnlyPutAndGet =
    "Instance was initialized with more than one channel. You need to provide multi-channel data.";
const char* const kWrongChannels = "Block has incorrect number of channels.";
const char* const kCannotPutAndGet = "Cannot put and get given blocks.";

template <typename T>
void copySamples(T* to, const T* from, int n)
{
    // Non-positive counts copy nothing, which lets callers pass the second, wrapped segment even
    // when no wrap occurs.
    if (n > 0)
        std::memcpy(to, from, static_cast<size_t>(n) * sizeof(T));
}
} // namespace

template <typename T>
BlockSizeAdapter<T>::BlockSizeAdapter() : m_pStorage(new MultiChannel<Vector<T> >())
{
}

template <typename T>
BlockSizeAdapter<T>::~BlockSizeAdapter() = default;

template <typename T>
void BlockSizeAdapter<T>::initialize(int bufferLength, int numChannels, int initialLatency)
{
    if (numChannels < 1)
        throw std::runtime_error("numChannels must be greater than 0");
    if (bufferLength < 1)
        throw std::runtime_error("bufferLength must be greater than 0");
    // Checked before anything is rebuilt, so that a refused call changes nothing.
    if (initialLatency < 0 || initialLatency >= bufferLength)
        throw std::runtime_error(kBadLatency);
    // ringLength is bufferLength + 1, which would overflow int at INT_MAX.
    if (bufferLength == INT_MAX)
        throw std::bad_alloc();
    const int ringLength = bufferLength + 1;
    // The storage is built aside and then swapped in, so an allocation failure leaves the previous
    // storage and indices untouched.
    std::unique_ptr<MultiChannel<Vector<T> > > storage(new MultiChannel<Vector<T> >(
        MultiChannelLayout::multiMono(static_cast<unsigned int>(numChannels)), Specification<Vector<T> >(ringLength)));
    m_pStorage.swap(storage);
    m_iRingLength = ringLength;
    // Cannot throw here: the latency was already checked against bufferLength, which is the new
    // ring length minus one.
    reset(initialLatency);
}

template <typename T>
void BlockSizeAdapter<T>::reset(int initialLatency)
{
    if (m_iRingLength <= 0)
        throw std::runtime_error(kNotInitialized);
    // m_iRingLength - 1 is the buffer length, the same bound that initialize enforces.
    if (initialLatency < 0 || initialLatency >= m_iRingLength - 1)
        throw std::runtime_error(kBadLatency);
    // Example: bufferLength 4 gives a ring of 5. Latency 2 sets read to 0 and write to 2, so two
    // zero samples are buffered and come out first.
    m_iReadIndex = 0;
    m_iWriteIndex = initialLatency;
    for (int c = 0; c < getNumChannels(); ++c)
        std::fill(ring(c), ring(c) + initialLatency, T(0));
}

template <typename T>
void BlockSizeAdapter<T>::deinitialize()
{
    std::unique_ptr<MultiChannel<Vector<T> > > empty(new MultiChannel<Vector<T> >());
    m_pStorage.swap(empty);
    // With the ring length at zero, reset throws and getBufferLength reports 0 until initialize
    // runs again.
    m_iRingLength = 0;
    m_iReadIndex = 0;
    m_iWriteIndex = 0;
}

template <typename T>
int BlockSizeAdapter<T>::getNumChannels() const
{
    return m_pStorage->getNumChannels();
}

template <typename T>
int BlockSizeAdapter<T>::getBufferLength() const
{
    return m_iRingLength <= 0 ? 0 : m_iRingLength - 1;
}

template <typename T>
int BlockSizeAdapter<T>::getNumOfBufferedSamples() const
{
    // Example: ring 5, read 3 and write 1 give -2, which wraps to 3 buffered samples.
    const int b = m_iWriteIndex - m_iReadIndex;
    return b < 0 ? b + m_iRingLength : b;
}

template <typename T>
int BlockSizeAdapter<T>::getRemainingCapacity() const
{
    // Capacity is bufferLength rather than the ring length, because one slot stays free to tell a
    // full buffer from an empty one.
    return getBufferLength() - getNumOfBufferedSamples();
}

template <typename T>
T* BlockSizeAdapter<T>::ring(int channel)
{
    return m_pStorage->getChannelData(channel);
}

template <typename T>
const T* BlockSizeAdapter<T>::ring(int channel) const
{
    // The cast selects the const getChannelData overload.
    return static_cast<const MultiChannel<Vector<T> >&>(*m_pStorage).getChannelData(channel);
}

template <typename T>
void BlockSizeAdapter<T>::putBlockChannel(int channel, const T* block, int numSamples)
{
    T* r = ring(channel);
    // Example: ring 5, write index 3, 4 samples: 2 go to slots 3 and 4, and the other 2 go to
    // slots 0 and 1.
    const int first = std::min(numSamples, m_iRingLength - m_iWriteIndex);
    copySamples(r + m_iWriteIndex, block, first);
    copySamples(r, block + first, numSamples - first);
}

template <typename T>
void BlockSizeAdapter<T>::getBlockChannel(int channel, T* block, int numSamples) const
{
    const T* r = ring(channel);
    const int first = std::min(numSamples, m_iRingLength - m_iReadIndex);
    copySamples(block, r + m_iReadIndex, first);
    copySamples(block + first, r, numSamples - first);
}

template <typename T>
void BlockSizeAdapter<T>::putZerosChannel(int channel, int numSamples)
{
    T* r = ring(channel);
    const int first = std::min(numSamples, m_iRingLength - m_iWriteIndex);
    // Same split as putBlockChannel; without a wrap the second range is empty.
    std::fill(r + m_iWriteIndex, r + m_iWriteIndex + first, T(0));
    std::fill(r, r + (numSamples - first), T(0));
}

template <typename T>
void BlockSizeAdapter<T>::putAndGetBlockChannel(int channel, const T* input, int numPut, T* output, int numGet)
{
    // Uses the indices as they were before this call; they advance only after every channel is
    // done, so each channel sees the same buffered count.
    const int buffered = getNumOfBufferedSamples();
    const int deficit = numGet - buffered;
    if (deficit < 1)
    {
        // Enough samples are buffered. Reading before writing takes the old samples out before any
        // new ones enter the ring.
        getBlockChannel(channel, output, numGet);
        putBlockChannel(channel, input, numPut);
    }
    else
    {
        // Everything buffered, then the first input samples straight into the output; the
        // rest of the input goes into the ring.
        getBlockChannel(channel, output, buffered);
        // Example: 2 buffered, numGet 5, numPut 8: the output gets the 2 buffered samples and then
        // input 0..2, and input 3..7 go into the ring.
        copySamples(output + buffered, input, deficit);
        putBlockChannel(channel, input + deficit, numPut - deficit);
    }
}

template <typename T>
void BlockSizeAdapter<T>::updateIndicesAfterPutBlock(int numSamples)
{
    // The sum is formed in long long, so a large count cannot overflow int before the modulo.
    m_iWriteIndex = static_cast<int>((static_cast<long long>(m_iWriteIndex) + numSamples) % m_iRingLength);
}

template <typename T>
void BlockSizeAdapter<T>::updateIndicesAfterGetBlock(int numSamples)
{
    m_iReadIndex = static_cast<int>((static_cast<long long>(m_iReadIndex) + numSamples) % m_iRingLength);
}

template <typename T>
void BlockSizeAdapter<T>::updateIndicesAfterPutAndGetBlock(int numPut, int numGet)
{
    // Must run before the indices change, since it recomputes the deficit from the old buffered
    // count, as the per-channel calls did. Samples passed straight through never touch the ring,
    // so both indices move by the deficit less. Example: ring 11, read 0, write 2, numPut 8,
    // numGet 5 give deficit 3, write 7 and read 2, leaving 5 buffered.
    const long long deficit = std::max(numGet - getNumOfBufferedSamples(), 0);
    const long long length = m_iRingLength;
    m_iWriteIndex = static_cast<int>((m_iWriteIndex + static_cast<long long>(numPut) + length - deficit) % length);
    m_iReadIndex = static_cast<int>((m_iReadIndex + static_cast<long long>(numGet) + length - deficit) % length);
}

// The mono and multichannel calls share these; channel(c) gives the first sample of channel c.
template <typename T>
template <typename Channels>
void BlockSizeAdapter<T>::putChannels(int numSamples, Channels channel)
{
    // The capacity check comes first, so a negative count passes it and then does nothing.
    if (getRemainingCapacity() < numSamples)
        throw std::runtime_error(kTooBig);
    if (numSamples < 1)
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        putBlockChannel(c, channel(c), numSamples);
    // The indices move once for all channels, after each channel has copied the same span.
    updateIndicesAfterPutBlock(numSamples);
}

template <typename T>
template <typename Channels>
void BlockSizeAdapter<T>::getChannels(int numSamples, Channels channel)
{
    if (getNumOfBufferedSamples() < numSamples)
        throw std::runtime_error(kNotEnough);
    if (numSamples < 1)
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        getBlockChannel(c, channel(c), numSamples);
    updateIndicesAfterGetBlock(numSamples);
}

template <typename T>
template <typename InputChannels, typename OutputChannels>
void BlockSizeAdapter<T>::putAndGetChannels(int numPut, InputChannels input, int numGet, OutputChannels output)
{
    if (!canPutAndGetBlock(numPut, numGet))
        throw std::runtime_error(kCannotPutAndGet);
    if (numPut < 1 && numGet < 1)
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        putAndGetBlockChannel(c, input(c), numPut, output(c), numGet);
    updateIndicesAfterPutAndGetBlock(numPut, numGet);
}

template <typename T>
void BlockSizeAdapter<T>::putBlock(const Vector<T>& block)
{
    if (getNumChannels() != 1)
        throw std::runtime_error(kMonoOnly);
    // A mono block supplies the same pointer for channel 0, the only channel present.
    putChannels(block.size(), [&](int) { return block.data(); });
}

template <typename T>
void BlockSizeAdapter<T>::putBlock(const MultiChannel<Vector<T> >& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error(kWrongChannels);
    putChannels(block.getNumElements(), [&](int c) { return block.getChannelData(c); });
}

template <typename T>
void BlockSizeAdapter<T>::putZeros(int numSamples)
{
    if (getRemainingCapacity() < numSamples)
        throw std::runtime_error(kTooBig);
    if (numSamples < 1)
        return;
    for (int c = 0; c < getNumChannels(); ++c)
        putZerosChannel(c, numSamples);
    updateIndicesAfterPutBlock(numSamples);
}

template <typename T>
void BlockSizeAdapter<T>::getBlock(Vector<T>& block)
{
    if (getNumChannels() != 1)
        throw std::runtime_error(kMonoOnly);
    getChannels(block.size(), [&](int) { return block.data(); });
}

template <typename T>
void BlockSizeAdapter<T>::getBlock(MultiChannel<Vector<T> >& block)
{
    if (block.getNumChannels() != getNumChannels())
        throw std::runtime_error(kWrongChannels);
    getChannels(block.getNumElements(), [&](int c) { return block.getChannelData(c); });
}

template <typename T>
void BlockSizeAdapter<T>::putAndGetBlock(const Vector<T>& input, Vector<T>& output)
{
    if (getNumChannels() != 1)
        throw std::runtime_error(kMonoOnlyPutAndGet);
    putAndGetChannels(
        input.size(), [&](int) { return input.data(); }, output.size(), [&](int) { return output.data(); });
}

template <typename T>
void BlockSizeAdapter<T>::putAndGetBlock(const MultiChannel<Vector<T> >& input, MultiChannel<Vector<T> >& output)
{
    if (input.getNumChannels() != getNumChannels())
        throw std::runtime_error("inputBlock has an invalid number of channels");
    if (output.getNumChannels() != getNumChannels())
        throw std::runtime_error("outputBlock has an invalid number of channels");
    putAndGetChannels(
        input.getNumElements(), [&](int c) { return input.getChannelData(c); }, output.getNumElements(),
        [&](int c) { return output.getChannelData(c); });
}

// Only float is instantiated. Because the member definitions live in this file, other element
// types have nothing to link against.
template class BlockSizeAdapter<float>;

namespace BlockSizeAdapterUtils
{
// Example: a = 3, b = 4 give gcd 1, so latency 3; a = 4, b = 6 give gcd 2, so latency 4.
// Non-positive sizes give 0.
int calculateLatencyForFixedBlockSizesBetweenProcessCalls(int a, int b)
{
    if (a < 1 || b < 1)
        return 0;
    // After k puts of a, k*a mod b samples remain; over one period (k up to lcm(a, b) / a)
    // these are exactly the multiples of gcd(a, b) below b.
    return b - gcd(a, b);
}
} // namespace BlockSizeAdapterUtils

} // namespace tervan
