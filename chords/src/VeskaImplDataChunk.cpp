// The data chunk of tervan::VeskaImpl: a 20-byte header (tag, format version, values per frame B,
// frames F, checkpoint), then for checkpoint 0 the tuning frequency and F x B spectrogram values,
// for checkpoint 1 F x 24 chroma values. Every word and float is big-endian; a float travels as
// its IEEE 754 single-precision bit pattern. Time stamps are not stored; the import rebuilds them.
//
// A chunk comes from outside: the import checks every size, count and value before it changes
// anything, and a refused chunk leaves the instance as it was.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Chromagram2ChordSequenceMapper.h"
#include "VeskaImpl.h"

namespace tervan
{
namespace
{
constexpr int kTuningBytes = 4;  // checkpoint 0: the tuning frequency precedes the spectrogram
constexpr int kFloatBytes = 4;
// A recording shorter than a frame hop still has one spectrogram frame, and two chroma frames.
constexpr uint32_t kMinSpectrogramFrames = 1;
constexpr uint32_t kMinChromaFrames = 2;
// The values an analysis produces: the standardisation maps the bands to log10 of [1e-7, 1], the
// network's sigmoid gives [0, 1]. Both ends leave room for the rounding of log10 on another
// platform and of the chroma interpolation, which can end a step above 1. Anything further out
// no analysis wrote, and huge values would overflow the network or the chord scores.
constexpr float kMinSpectrogramValue = -7.001f;
constexpr float kMaxSpectrogramValue = 0.001f;
constexpr float kMinChromaValue = 0.f;
constexpr float kMaxChromaValue = 1.00001f;

void writeWord(unsigned char* p, uint32_t u)
{
    p[0] = static_cast<unsigned char>(u >> 24);
    p[1] = static_cast<unsigned char>(u >> 16);
    p[2] = static_cast<unsigned char>(u >> 8);
    p[3] = static_cast<unsigned char>(u);
}

uint32_t readWord(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
           static_cast<uint32_t>(p[3]);
}

void writeFloat(unsigned char* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    writeWord(p, u);
}

float readFloat(const unsigned char* p)
{
    const uint32_t u = readWord(p);
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

unsigned char* writeFrames(unsigned char* p, const CTimeSeries<float>& series)
{
    const int iNumOfColumns = series.getNumColumns();
    for (int k = 0; k < series.getNumFrames(); ++k)
    {
        const float* pfFrame = series.getFrame(k);
        for (int c = 0; c < iNumOfColumns; ++c, p += kFloatBytes)
            writeFloat(p, pfFrame[c]);
    }
    return p;
}

/// Fills series (initialised for F frames of B columns) from F x B big-endian floats, frame k at
/// timeOf(k) seconds. false as soon as a value lies outside [fMin, fMax] (NaN included).
template <typename TimeOf>
bool readFrames(const unsigned char* p, int F, int B, TimeOf timeOf, float fMin, float fMax, CTimeSeries<float>& series)
{
    std::vector<float> frame(static_cast<size_t>(B));
    for (int k = 0; k < F; ++k)
    {
        for (int c = 0; c < B; ++c, p += kFloatBytes)
        {
            const float f = readFloat(p);
            if (!(f >= fMin && f <= fMax))
                return false;
            frame[static_cast<size_t>(c)] = f;
        }
        series.appendFrame(frame.data(), timeOf(k));
    }
    return true;
}

uint64_t spectrogramChunkSize(uint64_t B, uint64_t F)
{
    return static_cast<uint64_t>(VeskaImpl::kChunkHeaderBytes + kTuningBytes) + kFloatBytes * B * F;
}

uint64_t chromaChunkSize(uint64_t F)
{
    return static_cast<uint64_t>(VeskaImpl::kChunkHeaderBytes) + kFloatBytes * VeskaImpl::kChromaColumns * F;
}
} // namespace

Veska::ErrorCode VeskaImpl::getDataChunkSizeInBytes(uint64_t& iSizeInBytes, Veska::DataChunkCheckpoint checkpoint) const
{
    if (m_eState == kPreProcessing)
        return Veska::kNotPreProcessed;
    switch (checkpoint)
    {
    case Veska::kDataChunkSpectrogram:
        // Only a chroma was imported: there is no spectrogram to export.
        if (!m_FrontEnd.getNetworkInput())
            return Veska::kNoResult;
        iSizeInBytes = spectrogramChunkSize(static_cast<uint64_t>(m_FrontEnd.getNumBins()),
                                            static_cast<uint64_t>(m_FrontEnd.getNumNetworkFrames()));
        return Veska::kNoError;
    case Veska::kDataChunkChroma:
        // The same answer as the export: a size for a chunk that cannot be written misleads.
        if (!hasChroma())
            return Veska::kNoResult;
        iSizeInBytes = chromaChunkSize(static_cast<uint64_t>(m_pChroma->getNumFrames()));
        return Veska::kNoError;
    }
    return Veska::kInvalidArgument;
}

Veska::ErrorCode VeskaImpl::getDataChunk(void* pDestination, Veska::DataChunkCheckpoint checkpoint) const
{
    if (m_eState == kPreProcessing)
        return Veska::kNotPreProcessed;
    if (checkpoint != Veska::kDataChunkSpectrogram && checkpoint != Veska::kDataChunkChroma)
        return Veska::kInvalidArgument;
    if (!pDestination)
        return Veska::kInvalidArgument;

    ChunkHeader header;
    header.tag = kChunkTag;
    header.version = kChunkVersion;
    header.checkpoint = static_cast<uint32_t>(checkpoint);
    CTimeSeries<float> series;
    if (checkpoint == Veska::kDataChunkSpectrogram)
    {
        if (!m_FrontEnd.getNetworkInput())
            return Veska::kNoResult;
        const int F = m_FrontEnd.getNumNetworkFrames();
        series.initialize(F, m_FrontEnd.getNumBins(), 0);
        if (!m_FrontEnd.getStandardizedSpectrogram(series))
            return Veska::kUnknownError;
    }
    else
    {
        if (!hasChroma())
            return Veska::kNoResult;
        // The chroma held, whatever the front-end analysed: an imported one may be longer.
        series.initialize(m_pChroma->getNumFrames(), kChromaColumns, 0);
        if (!getChroma(series))
            return Veska::kUnknownError;
    }
    header.valuesPerFrame = static_cast<uint32_t>(series.getNumColumns());
    header.frames = static_cast<uint32_t>(series.getNumFrames());

    unsigned char* p = static_cast<unsigned char*>(pDestination);
    writeWord(p, header.tag);
    writeWord(p + 4, header.version);
    writeWord(p + 8, header.valuesPerFrame);
    writeWord(p + 12, header.frames);
    writeWord(p + 16, header.checkpoint);
    p += kChunkHeaderBytes;
    if (checkpoint == Veska::kDataChunkSpectrogram)
    {
        writeFloat(p, m_FrontEnd.getTuningFrequency());
        p += kTuningBytes;
    }
    writeFrames(p, series);
    m_ChunkHeader = header;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::setDataChunk(const void* pSource, int iSizeInBytes)
{
    if (!pSource)
        return Veska::kInvalidArgument;
    if (iSizeInBytes < kChunkHeaderBytes)
        return Veska::kDataChunkMismatch;

    const unsigned char* p = static_cast<const unsigned char*>(pSource);
    ChunkHeader header;
    header.tag = readWord(p);
    header.version = readWord(p + 4);  // any version is read
    header.valuesPerFrame = readWord(p + 8);
    header.frames = readWord(p + 12);
    header.checkpoint = readWord(p + 16);
    if (header.tag != kChunkTag)
        return Veska::kDataChunkMismatch;

    Veska::ErrorCode eCode = Veska::kInvalidArgument;
    if (header.checkpoint == Veska::kDataChunkSpectrogram)
        eCode = importSpectrogram(p, static_cast<uint64_t>(iSizeInBytes), header);
    else if (header.checkpoint == Veska::kDataChunkChroma)
        eCode = importChroma(p, static_cast<uint64_t>(iSizeInBytes), header);
    if (eCode != Veska::kNoError)
        return eCode;

    m_ChunkHeader = header;
    m_eState = kPreProcessed;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::importSpectrogram(const unsigned char* p, uint64_t iSizeInBytes, const ChunkHeader& header)
{
    const uint32_t B = header.valuesPerFrame;
    const uint32_t F = header.frames;
    if (B != static_cast<uint32_t>(ChromagramExtraction::kNumOfBands) || F < kMinSpectrogramFrames ||
        iSizeInBytes != spectrogramChunkSize(B, F))
        return Veska::kDataChunkMismatch;
    const float fTuning = readFloat(p + kChunkHeaderBytes);
    if (!ChromagramExtraction::isAcceptedTuningFrequency(fTuning))
        return Veska::kDataChunkMismatch;

    // The size check bounds F by the int-sized chunk, so the counts fit an int.
    const int iNumOfFrames = static_cast<int>(F);
    const int iNumOfBins = static_cast<int>(B);
    CTimeSeries<float> series;
    series.initialize(iNumOfFrames, iNumOfBins, 0);
    const float fFps = m_FrontEnd.getFps();
    const auto timeOf = [fFps](int k) { return static_cast<float>(k) / fFps; };
    if (!readFrames(p + kChunkHeaderBytes + kTuningBytes, iNumOfFrames, iNumOfBins, timeOf, kMinSpectrogramValue,
                    kMaxSpectrogramValue, series))
        return Veska::kDataChunkMismatch;

    if (!m_FrontEnd.setStandardizedSpectrogram(series))
        return Veska::kDataChunkMismatch;
    m_FrontEnd.setTuningFrequency(fTuning);
    // The next run decodes the imported recording, not a chroma computed before.
    discardChroma();
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::importChroma(const unsigned char* p, uint64_t iSizeInBytes, const ChunkHeader& header)
{
    const uint32_t B = header.valuesPerFrame;
    const uint32_t F = header.frames;
    if (B != static_cast<uint32_t>(kChromaColumns) || F < kMinChromaFrames || iSizeInBytes != chromaChunkSize(F))
        return Veska::kDataChunkMismatch;

    // The chroma spans the network frames it was interpolated from: 0 .. (F div i - 1) / fps
    // seconds. The chroma of a single network frame spans nothing; the analysis holds it for one
    // chroma period, and so does the import, so that beats can be placed on it.
    const uint32_t iInterpolation = static_cast<uint32_t>(m_FrontEnd.getInterpolationFactor());
    const float fTimeStep = F / iInterpolation < 2u
                                ? 1.f / (static_cast<float>(iInterpolation) * m_FrontEnd.getFps())
                                : static_cast<float>(F / iInterpolation - 1u) / m_FrontEnd.getFps() / static_cast<float>(F - 1u);

    const int iNumOfFrames = static_cast<int>(F);
    CTimeSeries<float> series;
    series.initialize(iNumOfFrames, kChromaColumns, 0);
    const auto timeOf = [fTimeStep](int k) { return static_cast<float>(k) * fTimeStep; };
    if (!readFrames(p + kChunkHeaderBytes, iNumOfFrames, kChromaColumns, timeOf, kMinChromaValue, kMaxChromaValue, series))
        return Veska::kDataChunkMismatch;

    setChroma(series);
    m_pDecoder.reset();
    return Veska::kNoError;
}
} // namespace tervan
