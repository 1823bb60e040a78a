// tervan-decode-beats: decodes beats from beat-network outputs stored as tracker data chunks,
// with the tracker's own decoder and the file analysis's settings (60 to 240 BPM, 3 and 4 beats
// per bar), and writes them as tervan-analyze --beats does ("time number-in-bar" per line). The
// training scripts use it to score a network, or a calibration of its outputs, without
// embedding it first; the evaluation measures the decoder's weights with the options (the
// tracker's defaults otherwise).
//
//   tervan-decode-beats [--transition-lambda X] [--same-meter P] [--observation-lambda Y]
//                       [--meters M,M,...] CHUNK BEATS [CHUNK BEATS ...]
//
// Exit code 0 on success; 1 with a one-line message on stderr for any failure, 2 for a bad
// command line.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BeatLines.h"
#include "Lunvex.h"
#include "LunvexImpl.h"

namespace
{
constexpr const char* kUsage = "usage: tervan-decode-beats [--transition-lambda X] [--same-meter P] "
                              "[--observation-lambda Y] [--meters M,M,...] CHUNK BEATS [CHUNK BEATS ...]";
// The file analysis's tracker settings; the sample rate and block size only size the unused
// feature stage.
constexpr float kMinTempoInBPM = 60.f;
constexpr float kMaxTempoInBPM = 240.f;
constexpr float kSampleRate = 44100.f;
constexpr int kBlockFrames = 1024;
// The tracker's decoder weights.
constexpr float kTransitionLambda = 180.f;
constexpr float kSameMeterProbability = 0.95f;
constexpr float kObservationLambda = 40.f;
// Larger files are not chunks of any recording this tool is meant for (about 24 h of frames).
constexpr std::streamoff kMaxChunkBytes = std::streamoff(1) << 30;

struct Failure
{
    std::string message;
};

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw Failure{"cannot read " + path};
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxChunkBytes)
        throw Failure{path + ": not a chunk size (" + std::to_string(static_cast<long long>(size)) + " bytes)"};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw Failure{"cannot read " + path};
    return bytes;
}

void writeBeats(const std::string& path, const std::vector<tervan::Lunvex::Beat>& beats)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw Failure{"cannot write " + path};
    const std::string text = formatBeatLines(beats);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        throw Failure{"cannot write " + path};
    if (std::fclose(file.release()) != 0)
        throw Failure{"cannot write " + path};
}

void decode(tervan::Lunvex::LunvexImpl& tracker, const std::string& chunkPath, const std::string& beatsPath)
{
    const std::vector<unsigned char> chunk = readFile(chunkPath);
    int code = tracker.setDataChunk(chunk.data(), chunk.size());
    if (code != tervan::Lunvex::kNoError)
        throw Failure{chunkPath + ": setDataChunk failed with code " + std::to_string(code)};
    if ((code = tracker.process()) != tervan::Lunvex::kNoError)
        throw Failure{chunkPath + ": process failed with code " + std::to_string(code)};
    std::vector<tervan::Lunvex::Beat> beats;
    code = tracker.getBeatResult(beats);
    if (code != tervan::Lunvex::kNoError && code != tervan::Lunvex::kNoBeats)
        throw Failure{chunkPath + ": getResult failed with code " + std::to_string(code)};
    writeBeats(beatsPath, beats);
}

// "3,4" as {3, 4} (ascending, each once: the decoder presupposes distinct meters), or false.
bool parseMeters(const std::string& text, std::vector<int>& meters)
{
    meters.clear();
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        char* stop = nullptr;
        const long value = std::strtol(part.c_str(), &stop, 10);
        if (part.empty() || *stop != '\0' || value < 1 || value > 10)
            return false;
        meters.push_back(static_cast<int>(value));
        start = end + 1;
    }
    std::sort(meters.begin(), meters.end());
    meters.erase(std::unique(meters.begin(), meters.end()), meters.end());
    return !meters.empty();
}

// The whole text as a number, or false.
bool parseNumber(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}
} // namespace

int main(int argc, char** argv)
{
    float transitionLambda = kTransitionLambda;
    float sameMeterProbability = kSameMeterProbability;
    float observationLambda = kObservationLambda;
    std::vector<int> meters{3, 4};
    int first = 1;
    for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2)
    {
        const std::string option = argv[first];
        if (option == "--meters")
        {
            if (parseMeters(argv[first + 1], meters))
                continue;
            std::fprintf(stderr, "tervan-decode-beats: bad option %s %s (%s)\n", argv[first], argv[first + 1], kUsage);
            return 2;
        }
        float* target = option == "--transition-lambda"    ? &transitionLambda
                        : option == "--same-meter"         ? &sameMeterProbability
                        : option == "--observation-lambda" ? &observationLambda
                                                           : nullptr;
        if (!target || !parseNumber(argv[first + 1], *target))
        {
            std::fprintf(stderr, "tervan-decode-beats: bad option %s %s (%s)\n", argv[first], argv[first + 1], kUsage);
            return 2;
        }
    }
    if (argc - first < 2 || (argc - first) % 2 != 0)
    {
        std::fprintf(stderr, "tervan-decode-beats: %s\n", kUsage);
        return 2;
    }
    try
    {
        // The implementation behind the facade, whose decoder weights the facade does not offer.
        tervan::Lunvex::LunvexImpl tracker(kSampleRate, 1, kBlockFrames, kMinTempoInBPM, kMaxTempoInBPM, meters);
        const int code = tracker.setDecoderWeights(transitionLambda, sameMeterProbability, observationLambda);
        if (code != tervan::Lunvex::kNoError)
            throw Failure{"decoder weights refused with code " + std::to_string(code)};
        for (int i = first; i + 1 < argc; i += 2)
            decode(tracker, argv[i], argv[i + 1]);
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "tervan-decode-beats: %s\n", failure.message.c_str());
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "tervan-decode-beats: %s\n", e.what());
        return 1;
    }
    return 0;
}
