// The tracker's data chunk: the beat network's output, three big-endian floats per 10 ms frame
// (beat, downbeat, no beat) after a 12-byte header (tag 00 76 72 74, version, frame count).

#include <climits>
#include <cstring>

#include "BeatProbabilityCheck.h"
#include "LunvexImpl.h"

namespace tervan
{
namespace
{
constexpr unsigned char kTag[4] = {0x00, 0x76, 0x72, 0x74};
// Four bytes each for tag, version and frame count. A frame is kColumns floats of four bytes, so a
// 100-frame chunk takes 12 + 100 x 12 = 1212 bytes.
constexpr uint64_t kHeaderBytes = 12;
constexpr uint64_t kFrameBytes = 12;
constexpr size_t kColumns = 3;
// The most frames the decoder can take (it holds three values per frame in one int-sized array).
constexpr uint64_t kMaxFrames = INT_MAX / kColumns;

// Most significant byte first, so a chunk reads back the same whatever the host's byte order.
void putWord(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t getWord(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The float's exact bit pattern is copied into an integer with memcpy and written as a word, so
// getFloat restores the identical value.
void putFloat(unsigned char* p, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    putWord(p, bits);
}

float getFloat(const unsigned char* p)
{
    const uint32_t bits = getWord(p);
    float v = 0.f;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}
} // namespace

// The size depends only on the frame count, so a caller can size the buffer before getDataChunk.
// Both return kNotPreProcessed until the network output exists.
Lunvex::ErrorCode Lunvex::LunvexImpl::getDataChunkSizeInBytes(uint64_t& sizeInBytes) const
{
    if (!m_Algorithm.beatProbabilitiesComputed())
        return kNotPreProcessed;
    sizeInBytes = kHeaderBytes + kFrameBytes * static_cast<uint64_t>(m_Algorithm.getCurrentNumFrames());
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::getDataChunk(void* chunk) const
{
    if (!m_Algorithm.beatProbabilitiesComputed())
        return kNotPreProcessed;
    if (!chunk)
        return kInvalidArgument;
    const nn::Tensor probabilities = m_Algorithm.getBeatProbabilities();
    const uint64_t numFrames = m_Algorithm.getCurrentNumFrames();
    if (numFrames > UINT32_MAX)
        return kUnknownError;  // a frame count the header cannot hold: some 500 days of audio
    unsigned char* p = static_cast<unsigned char*>(chunk);
    std::memcpy(p, kTag, sizeof(kTag));
    putWord(p + 4, getVersionAsUInt());
    putWord(p + 8, static_cast<uint32_t>(numFrames));
    const float* values = probabilities.data();
    // Written row by row (beat, downbeat, no beat), the same order in which setDataChunk fills its
    // tensor.
    for (uint64_t i = 0; i < numFrames * kColumns; ++i)
        putFloat(p + kHeaderBytes + 4 * i, values[i]);
    return kNoError;
}

Lunvex::ErrorCode Lunvex::LunvexImpl::setDataChunk(const void* chunk, uint64_t sizeInBytes)
{
    // kUnknownSize skips every length check. The reads then depend on the buffer being as long as
    // its header says.
    const bool bSized = sizeInBytes != kUnknownSize;
    if (!chunk || (bSized && sizeInBytes < kHeaderBytes))
        return kInvalidDataChunk;
    const unsigned char* p = static_cast<const unsigned char*>(chunk);
    if (std::memcmp(p, kTag, sizeof(kTag)) != 0 || getWord(p + 4) != getVersionAsUInt())
        return kInvalidDataChunk;
    const uint64_t numFrames = getWord(p + 8);
    // The chunk is refused for zero frames, for more frames than the decoder can index, or for a
    // length other than header plus frames. Because numFrames fits in 32 bits, the product cannot
    // overflow.
    if (numFrames == 0 || numFrames > kMaxFrames || (bSized && sizeInBytes != kHeaderBytes + kFrameBytes * numFrames))
        return kInvalidDataChunk;

    // Read whole and checked before anything changes.
    nn::Tensor probabilities(nn::Shape{static_cast<size_t>(numFrames), kColumns});
    float* values = probabilities.data();
    for (uint64_t i = 0; i < numFrames; ++i)
    {
        for (size_t c = 0; c < kColumns; ++c)
            values[i * kColumns + c] = getFloat(p + kHeaderBytes + kFrameBytes * i + 4 * c);
        // Each row is checked as soon as it is read, so one bad row ends the read early.
        if (!BeatProbabilityCheck::isValidRow(values + i * kColumns))
            return kInvalidDataChunk;
    }
    m_Algorithm.setBeatProbabilities(std::move(probabilities));
    // Cleared so that no length from an earlier recording bounds the beats of the loaded frames.
    m_dRecordingLengthInS = -1.0;
    return kNoError;
}
} // namespace tervan
