/*
 * Lunvex is a facade that forwards each call to a LunvexImpl held through m_pImpl. initialize
 * checks the arguments, deletes any previous implementation and builds a new one, turning
 * allocation failures and other exceptions into error codes. Every other call goes through
 * guarded, so a call before a successful initialize returns kNotInitialized and no exception
 * escapes to the caller. The implementation is owned here and deleted in the destructor or on the
 * next initialize.
 */
#include "Lunvex.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "LunvexImpl.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;
// Meters used when initialize receives an empty list.
const std::vector<int> metersDefault{3, 4};

const char* const kVersion = "4.1.0+224ea88";
const char* const kBuildDate = "Jul 22 2022";

constexpr float kMinSampleRate = 11025.f;
// The highest rate the converter can take down to the analysis rate.
constexpr float kMaxSampleRate = 768000.f;
// initialize accepts tempi with min >= 50, max <= 250 and min strictly below max; 50 to 250
// passes, 120 to 120 does not.
constexpr float kLowestTempoInBPM = 50.f;
constexpr float kHighestTempoInBPM = 250.f;
// Each meter must lie in 1..10 beats per bar; one meter of 0 or 11 rejects the whole list.
constexpr int kMostBeatsPerBar = 10;

// Runs one call on the implementation: 3 without one, 14 for any exception it lets through.
template <typename Call>
Lunvex::ErrorCode guarded(Lunvex::LunvexImpl* pImpl, Call call) noexcept
{
    if (!pImpl)
        return Lunvex::kNotInitialized;
    try
    {
        return call(*pImpl);
    }
    catch (...)
    {
        return Lunvex::kUnknownError;
    }
}
} // namespace

const char* Lunvex::getVersion()
{
    return kVersion;
}

const char* Lunvex::getBuildDate()
{
    return kBuildDate;
}

Lunvex::Lunvex() = default;

Lunvex::~Lunvex()
{
    delete m_pImpl;
}

Lunvex::ErrorCode Lunvex::initialize(float sampleRate, int numChannels, int maxBlockSize, float minTempoInBPM,
                                     float maxTempoInBPM, std::vector<int> meters)
{
    // Written so that a value that is not a number fails.
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate) || numChannels < 1 || maxBlockSize < 1)
        return kInvalidArgument;
    if (!(minTempoInBPM >= kLowestTempoInBPM && minTempoInBPM < maxTempoInBPM && maxTempoInBPM <= kHighestTempoInBPM))
        return kInvalidTempo;
    // Copying the default meters allocates, so a failure there is reported as kOutOfMemory instead
    // of escaping.
    try
    {
        if (meters.empty())
            meters = metersDefault;
    }
    catch (...)
    {
        return kOutOfMemory;
    }
    if (!std::all_of(meters.begin(), meters.end(), [](int m) { return m >= 1 && m <= kMostBeatsPerBar; }))
        return kInvalidMeter;

    // The old implementation goes before the new one is built, so a failed construction leaves
    // m_pImpl null: isInitialized turns false and later calls return kNotInitialized.
    delete m_pImpl;
    m_pImpl = nullptr;
    try
    {
        m_pImpl = new LunvexImpl(sampleRate, numChannels, maxBlockSize, minTempoInBPM, maxTempoInBPM, meters);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (...)
    {
        return kUnknownError;
    }
    return kNoError;
}

bool Lunvex::isInitialized() const
{
    return m_pImpl != nullptr;
}

Lunvex::ErrorCode Lunvex::preProcess(const float* const* data, int numFrames)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.preProcess(data, numFrames); });
}

Lunvex::ErrorCode Lunvex::finishPreProcessing()
{
    return guarded(m_pImpl, [](LunvexImpl& impl) { return impl.finishPreProcessing(); });
}

Lunvex::ErrorCode Lunvex::process()
{
    return guarded(m_pImpl, [](LunvexImpl& impl) { return impl.process(); });
}

Lunvex::ErrorCode Lunvex::reset()
{
    return guarded(m_pImpl, [](LunvexImpl& impl) { return impl.reset(); });
}

Lunvex::ErrorCode Lunvex::setKnownDownbeats(const std::vector<KnownDownbeat>& knownDownbeats)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.setKnownDownbeats(knownDownbeats); });
}

Lunvex::ErrorCode Lunvex::clearKnownDownbeats()
{
    return guarded(m_pImpl, [](LunvexImpl& impl) { return impl.clearKnownDownbeats(); });
}

Lunvex::ErrorCode Lunvex::setBeatTrackingParameters(float minTempoInBPM, float maxTempoInBPM, std::vector<int> meters)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) {
        // The copy is made inside the guarded call, so an allocation failure while copying is
        // reported as kUnknownError.
        const std::vector<int> copy(meters);
        return impl.setBeatTrackingParameters(minTempoInBPM, maxTempoInBPM, copy);
    });
}

Lunvex::ErrorCode Lunvex::getOverallTempo(float& tempoInBPM)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.getOverallTempo(tempoInBPM); });
}

Lunvex::ErrorCode Lunvex::getResult(std::vector<Beat>& beats)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.getBeatResult(beats); });
}

Lunvex::ErrorCode Lunvex::getDataChunkSizeInBytes(uint64_t& sizeInBytes)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.getDataChunkSizeInBytes(sizeInBytes); });
}

Lunvex::ErrorCode Lunvex::getDataChunk(void* chunk)
{
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.getDataChunk(chunk); });
}

Lunvex::ErrorCode Lunvex::setDataChunk(const void* chunk, uint64_t sizeInBytes)
{
    // The size that stands for "unknown" is no buffer anyone can hold.
    if (sizeInBytes == LunvexImpl::kUnknownSize)
        return m_pImpl ? kInvalidDataChunk : kNotInitialized;
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.setDataChunk(chunk, sizeInBytes); });
}

Lunvex::ErrorCode Lunvex::setDataChunk(const void* chunk)
{
    // Without a size the implementation gets kUnknownSize, the value that the sized overload
    // refuses.
    return guarded(m_pImpl, [&](LunvexImpl& impl) { return impl.setDataChunk(chunk, LunvexImpl::kUnknownSize); });
}
} // namespace tervan
