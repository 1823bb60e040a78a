#pragma once
// Helpers of the facade, driver and data chunk tests: a short synthetic recording, feeding it
// block by block, and chunk bytes written independently of the library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Veska.h"

namespace veskatest
{
constexpr float kRate = 22050.f;
constexpr int kBlock = 1024;
constexpr int kSpectrogramBins = 180;
constexpr int kChromaColumns = 24;

/// Organ-like tones (fundamental and two partials) of the given MIDI notes for dSeconds.
inline void appendChord(std::vector<float>& out, const std::vector<int>& notes, double dSeconds)
{
    const size_t n = static_cast<size_t>(dSeconds * kRate);
    const size_t start = out.size();
    out.resize(start + n, 0.f);
    for (int note : notes)
    {
        const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            const double w = 2.0 * M_PI * f * t;
            out[start + i] += static_cast<float>(0.1 * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w)));
        }
    }
}

/// Half a second of digital silence, two seconds of C major (C3 bass, C4 E4 G4), then two of
/// G major (G2 bass, G3 B3 D4).
inline const std::vector<float>& recording()
{
    static const std::vector<float> s = [] {
        std::vector<float> v(static_cast<size_t>(kRate / 2), 0.f);
        appendChord(v, {48, 60, 64, 67}, 2.0);
        appendChord(v, {43, 55, 59, 62}, 2.0);
        return v;
    }();
    return s;
}

/// Pushes a mono recording in blocks; the first code that is not 0, else 0.
template <typename Analysis>
int feed(Analysis& analysis, const std::vector<float>& mono, int iBlock = kBlock)
{
    for (size_t from = 0; from < mono.size(); from += static_cast<size_t>(iBlock))
    {
        const float* channels[1] = {mono.data() + from};
        const size_t n = std::min(static_cast<size_t>(iBlock), mono.size() - from);
        const int code = analysis.preProcess(channels, static_cast<int>(n));
        if (code != 0)
            return code;
    }
    return 0;
}

inline void putWord(std::vector<unsigned char>& out, uint32_t u)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(u >> shift));
}

inline void putFloat(std::vector<unsigned char>& out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putWord(out, u);
}

inline uint32_t wordAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
}

/// A chunk: tag, version, B, F, checkpoint, then (checkpoint 0) the tuning, then the values.
inline std::vector<unsigned char> makeChunk(uint32_t checkpoint, uint32_t B, uint32_t F, const std::vector<float>& values,
                                            float fTuning = 440.f, uint32_t version = 20105u)
{
    std::vector<unsigned char> out = {0x00, 0x76, 0x72, 0x74};
    putWord(out, version);
    putWord(out, B);
    putWord(out, F);
    putWord(out, checkpoint);
    if (checkpoint == 0)
        putFloat(out, fTuning);
    for (float v : values)
        putFloat(out, v);
    return out;
}

/// Treble 1 on the chord tones, bass 1 on the root.
inline std::vector<float> idealChroma(int root, const std::vector<int>& intervals)
{
    std::vector<float> frame(kChromaColumns, 0.f);
    for (int i : intervals)
        frame[static_cast<size_t>((root + i) % 12)] = 1.f;
    frame[static_cast<size_t>(12 + root)] = 1.f;
    return frame;
}

/// Checkpoint-1 chunk: each (frame, count) pair repeated count times.
inline std::vector<unsigned char> chromaChunk(const std::vector<std::pair<std::vector<float>, int>>& segments)
{
    std::vector<float> values;
    uint32_t F = 0;
    for (const auto& segment : segments)
        for (int k = 0; k < segment.second; ++k, ++F)
            values.insert(values.end(), segment.first.begin(), segment.first.end());
    return makeChunk(1, kChromaColumns, F, values);
}

template <typename Analysis>
std::vector<unsigned char> exportChunk(const Analysis& analysis, tervan::Veska::DataChunkCheckpoint checkpoint)
{
    uint64_t size = 0;
    if (analysis.getDataChunkSizeInBytes(size, checkpoint) != 0)
        return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (analysis.getDataChunk(bytes.data(), checkpoint) != 0)
        return {};
    return bytes;
}

/// Start, name and probability of every element, for comparing two results.
inline std::string describe(const std::vector<tervan::Veska::ChordSequenceElement>& result)
{
    std::string text;
    for (const auto& e : result)
        text += std::to_string(e.startTimeInS) + " " + e.chord.GetName() + " " + std::to_string(e.probability) + " " +
                std::to_string(e.candidates.size()) + "\n";
    return text;
}
} // namespace veskatest
