/*
 * Veska is the public façade around one chord analysis. initialize checks the sample rate (16 kHz
 * to 768 kHz), the frame count and the channel count, then builds the analysis through the
 * allocator. It owns the analysis through a pointer whose deleter hands it back to that same
 * allocator. The setters, processing calls and result queries pass through guarded: a missing
 * analysis gives kNotInitialized, and an exception that escapes gives kUnknownError.
 * CreateInstance and DestroyInstance are the handle-based entry points, and both leave the handle
 * null on failure or after release.
 */
#include "Veska.h"

#include <cmath>
#include <new>

#include "AllocatorObject.h"
#include "VeskaImpl.h"

namespace tervan
{
namespace
{
const char* const kVersion = "2.1.5-develop+45e3032";
const char* const kBuildDate = "Jul 22 2022";

constexpr float kMinSampleRate = 16000.f;
// The highest rate the converter can take down to the analysis rate.
constexpr float kMaxSampleRate = 768000.f;

// Runs one call on the analysis: 6 without one, 10 for any exception that the analysis lets
// through (out of memory included: the calls that report 1 catch it themselves).
template <typename T, typename Call>
Veska::ErrorCode guarded(T* pImpl, Call call) noexcept
{
    // A null analysis means initialize has never succeeded or its last call failed, because
    // initialize drops the old analysis before it builds a new one.
    if (!pImpl)
        return Veska::kNotInitialized;
    try
    {
        // The analysis's own error code is returned unchanged.
        return call(*pImpl);
    }
    catch (...)
    {
        // Catching everything is required because guarded is noexcept: an exception escaping it
        // would call std::terminate.
        return Veska::kUnknownError;
    }
}
} // namespace

// Inherits every VeskaImpl constructor and adds no members, so a Veska::Impl is a VeskaImpl under
// the nested name that ImplDeleter releases.
class Veska::Impl : public VeskaImpl
{
public:
    using VeskaImpl::VeskaImpl;
};

void Veska::ImplDeleter::operator()(Impl* p) const
{
    // Objects made by allocateObject go back through the matching AllocatorDeleter, not through
    // plain delete.
    AllocatorDeleter<Impl>()(p);
}

const char* Veska::getVersion()
{
    return kVersion;
}

const char* Veska::getBuildDate()
{
    return kBuildDate;
}

Veska::Veska() = default;

Veska::~Veska() = default;

Veska::ErrorCode Veska::initialize(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels)
{
    // NaN fails both comparisons.
    if (!(fSampleRate >= kMinSampleRate && fSampleRate <= kMaxSampleRate) || iFileSizeInFrames <= 0 || iNumOfChannels <= 0)
        return kInvalidArgument;
    // The previous analysis is released first. A failed re-initialisation therefore leaves the
    // object uninitialised rather than holding the old analysis, and at most one analysis exists
    // at a time.
    m_pImpl.reset();
    try
    {
        AllocatorPtr<Impl> pImpl = allocateObject<Impl>(fSampleRate, iFileSizeInFrames, iNumOfChannels);
        // Ownership moves from the allocator's pointer into m_pImpl. Neither release nor reset
        // throws, so nothing can leak between them.
        m_pImpl.reset(pImpl.release());
    }
    catch (const std::bad_alloc&)
    {
        // Allocation failure gets its own code, while any other exception from the constructor
        // gives kUnknownError.
        return kOutOfMemory;
    }
    catch (...)
    {
        return kUnknownError;
    }
    return kNoError;
}

bool Veska::isInitialized() const
{
    return m_pImpl != nullptr;
}

Veska::ErrorCode Veska::setTuningFrequency(float fTuningFrequencyInHz)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setTuningFrequency(fTuningFrequencyInHz); });
}

Veska::ErrorCode Veska::getTuningFrequency(float& fTuningFrequencyInHz) const
{
    return guarded(m_pImpl.get(), [&](const VeskaImpl& impl) { return impl.getTuningFrequency(fTuningFrequencyInHz); });
}

Veska::ErrorCode Veska::setKey(VeskaGlobals::Key key, float fWeight)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setKey(key, fWeight); });
}

Veska::ErrorCode Veska::setBassWeight(float fWeight)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setBassWeight(fWeight); });
}

Veska::ErrorCode Veska::setChordDictionaryType(ChordDictionaryType type)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setChordDictionaryType(type); });
}

Veska::ChordDictionaryType Veska::getChordDictionaryType() const
{
    // The vocabulary a new analysis starts with.
    return m_pImpl ? m_pImpl->getChordDictionaryType() : kChordDictionarySixths;
}

Veska::ErrorCode Veska::setCustomChordDictionary(const std::vector<ChordDictionaryEntry>& entries)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setCustomChordDictionary(entries); });
}

Veska::ErrorCode Veska::preProcess(const float* const* ppfInput, int iNumOfFrames)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.preProcess(ppfInput, iNumOfFrames); });
}

Veska::ErrorCode Veska::finishPreProcess()
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.finishPreProcess(); });
}

Veska::ErrorCode Veska::process(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.process(beats, bSubdivideBeats, bFrequentChordChanges); });
}

Veska::ErrorCode Veska::process(bool bFrequentChordChanges)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.process(bFrequentChordChanges); });
}

Veska::ErrorCode Veska::process(const CLunvexResultIf* pBeatTrackerResult, bool bFrequentChordChanges)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.process(pBeatTrackerResult, bFrequentChordChanges); });
}

Veska::ErrorCode Veska::getResult(std::vector<ChordSequenceElement>& result, bool bMergeRelatedChords) const
{
    return guarded(m_pImpl.get(), [&](const VeskaImpl& impl) { return impl.getResult(result, bMergeRelatedChords); });
}

Veska::ErrorCode Veska::getDataChunkSizeInBytes(uint64_t& iSizeInBytes, DataChunkCheckpoint checkpoint) const
{
    return guarded(m_pImpl.get(), [&](const VeskaImpl& impl) { return impl.getDataChunkSizeInBytes(iSizeInBytes, checkpoint); });
}

Veska::ErrorCode Veska::getDataChunk(void* pDestination, DataChunkCheckpoint checkpoint) const
{
    return guarded(m_pImpl.get(), [&](const VeskaImpl& impl) { return impl.getDataChunk(pDestination, checkpoint); });
}

Veska::ErrorCode Veska::setDataChunk(const void* pSource, int iSizeInBytes)
{
    return guarded(m_pImpl.get(), [&](VeskaImpl& impl) { return impl.setDataChunk(pSource, iSizeInBytes); });
}

void VeskaIf::CreateInstance(VeskaIf*& handle, float fSampleRate, int iFileSizeInFrames, int iNumOfChannels)
{
    handle = nullptr;
    // nothrow new: if allocation fails, the handle stays null instead of an exception crossing the
    // interface.
    Veska* pVeska = new (std::nothrow) Veska();
    if (!pVeska)
        return;
    // A failed initialize deletes the object and leaves the handle null, so the caller sees the
    // same null handle for every kind of failure.
    if (pVeska->initialize(fSampleRate, iFileSizeInFrames, iNumOfChannels) != Veska::kNoError)
    {
        delete pVeska;
        return;
    }
    // The handle is set only once everything has succeeded; it was cleared at entry, so every
    // early return leaves it null.
    handle = pVeska;
}

void VeskaResultIf::DestroyInstance(VeskaResultIf*& handle)
{
    // Deleting a null handle does nothing, and the handle is cleared, so a second call is
    // harmless.
    delete handle;
    handle = nullptr;
}
} // namespace tervan
