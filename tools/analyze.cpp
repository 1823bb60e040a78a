// tervan-analyze: runs one audio file through the chord library and the beat tracker and writes
// what the evaluation and training scripts read: the chord sequence as .lab lines ("start end
// label", seconds with six decimals), the tuning frequency, the chord library's checkpoint-0 data
// chunk (the standardised spectrogram), the beats ("time number-in-bar" per line, 0 where the
// bar position is unknown), the tracker's data chunk and its feature frames. The file is read
// with libsndfile and pushed in blocks of 1024 frames, one pointer per channel, to both libraries
// as a host application would; the chords are decoded on the tracker's beats, with a beat
// inserted halfway between consecutive ones, as the demo application does.
//
// stdout: the chords (without --lab), then the tempo and the meter (with the tracker); stderr:
// the tuning frequency, last.
// Exit code 0 on success; 2 for a bad command line; 1 for any failure, with a one-line message
// on stderr. When one library fails the other's outputs are still written, and the failure is
// named on its own line.

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "BeatLines.h"
#include "ChordBeatGrid.h"
#include "Lunvex.h"
#include "LunvexImpl.h"
#include "Veska.h"
#include "trvResample.h"
#include "trvVecLib.h"

namespace
{
constexpr int kBlockFrames = 1024;
constexpr const char* kUsage =
    "usage: tervan-analyze [--vocabulary N] [--lab FILE] [--chunk FILE] [--tuning FILE] [--no-chords] "
    "[--beats FILE] [--tracker-chunk FILE] [--beat-features FILE] [--no-beats] AUDIO_FILE | --version | --help";
constexpr const char* kHelp =
    "Analyses one audio file (WAV, AIFF, FLAC, Ogg: what libsndfile reads) with the chord library and the\n"
    "beat tracker. stdout: one chord per line (start and end in seconds, label), then the tempo and the\n"
    "meter; stderr: the tuning frequency, last. Exit code 0 on success, 1 for a failure, 2 for a bad\n"
    "command line.\n"
    "\n"
    "  --vocabulary N        the chords to choose from (default 3):\n"
    "                          0  major and minor\n"
    "                          1  major, minor, diminished, augmented, sus2 and sus4\n"
    "                          2  as 1, with maj7, min7, 7, dim7 and hdim7\n"
    "                          3  as 2, with maj6 and min6\n"
    "  --lab FILE            write the chords to FILE instead of stdout\n"
    "  --chunk FILE          write the chord library's spectrogram data chunk to FILE\n"
    "  --tuning FILE         write the tuning frequency in Hz to FILE\n"
    "  --no-chords           no chord sequence; the chord library runs only for --chunk and --tuning\n"
    "  --beats FILE          write the beats to FILE, one per line: time in seconds, number in the bar\n"
    "  --tracker-chunk FILE  write the beat tracker's data chunk (its network output) to FILE\n"
    "  --beat-features FILE  write the beat network's input frames to FILE\n"
    "  --no-beats            no beat tracking; the chords are decoded without a beat grid\n"
    "  --version             print the libraries' versions\n"
    "  --help                print this text\n"
    "\n"
    "The chord library takes 16000 to 768000 Hz, the beat tracker 11025 to 768000 Hz.\n";
// The chord library's built-in vocabularies; 4 is a custom dictionary, which has no option here.
constexpr int kLastVocabulary = 3;
// The sample rates each library accepts.
constexpr float kChordMinRate = 16000.f, kChordMaxRate = 768000.f;
constexpr float kTrackerMinRate = 11025.f, kTrackerMaxRate = 768000.f;
// The tracker's settings in the demo application's file analysis.
constexpr float kMinTempoInBPM = 60.f;
constexpr float kMaxTempoInBPM = 240.f;
// The feature file: a little-endian header ("TVBF", version, frames, columns), then the frames.
constexpr char kFeatureTag[4] = {'T', 'V', 'B', 'F'};
constexpr uint32_t kFeatureVersion = 1;

struct Options
{
    bool bVocabularySet = false;
    int iVocabulary = 0;
    std::string labPath, chunkPath, tuningPath, audioPath;
    std::string beatsPath, trackerChunkPath, beatFeaturesPath;
    bool bNoChords = false;
    bool bNoBeats = false;
    bool bVersion = false;
    bool bHelp = false;

    // The chord library runs for the chords, or for its own outputs without them.
    bool wantsChordLibrary() const { return !bNoChords || !chunkPath.empty() || !tuningPath.empty(); }
};

// Thrown with the one line that the tool prints before it exits with exitCode.
struct Failure
{
    std::string message;
    int exitCode;
};

[[noreturn]] void fail(const std::string& message, int exitCode = 1)
{
    throw Failure{message, exitCode};
}

// One library's refusal, in words, with its code for the record.
struct LibraryFailure
{
    std::string message;
};

const char* chordCodeText(int code)
{
    switch (code)
    {
    case tervan::Veska::kOutOfMemory: return "out of memory";
    case tervan::Veska::kInvalidArgument: return "an argument was refused";
    case tervan::Veska::kPreProcessingFinished: return "the audio was already finished";
    case tervan::Veska::kNotInitialized: return "the library is not initialised";
    case tervan::Veska::kNotPreProcessed: return "the audio is not finished yet";
    case tervan::Veska::kNoResult: return "there is no result yet";
    case tervan::Veska::kDataChunkMismatch: return "the data chunk was refused";
    default: return "an internal error";
    }
}

const char* trackerCodeText(int code)
{
    switch (code)
    {
    case tervan::Lunvex::kOutOfMemory: return "out of memory";
    case tervan::Lunvex::kInvalidArgument: return "an argument was refused";
    case tervan::Lunvex::kNotInitialized: return "the tracker is not initialised";
    case tervan::Lunvex::kNoAudio: return "no audio was pushed";
    case tervan::Lunvex::kNotPreProcessed: return "the audio is not finished yet";
    case tervan::Lunvex::kNoResult: return "there is no result yet";
    case tervan::Lunvex::kInvalidTempo: return "the tempo range was refused";
    case tervan::Lunvex::kInvalidMeter: return "the meters were refused";
    case tervan::Lunvex::kInvalidDataChunk: return "the data chunk was refused";
    default: return "an internal error";
    }
}

LibraryFailure chordFailure(const char* call, int code)
{
    return {std::string("chord library: ") + call + " failed: " + chordCodeText(code) + " (code " + std::to_string(code) + ")"};
}

LibraryFailure trackerFailure(const char* call, int code)
{
    return {std::string("beat tracker: ") + call + " failed: " + trackerCodeText(code) + " (code " + std::to_string(code) + ")"};
}

std::string formatNumber(float fValue)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(fValue));
    return text;
}

// A refused rate says which rates the library takes: the most likely cause by far.
LibraryFailure initializeFailure(const char* library, float fRate, float fMin, float fMax, int code)
{
    if (code == 2 && !(fRate >= fMin && fRate <= fMax))
        return {std::string(library) + ": the sample rate " + formatNumber(fRate) + " Hz is outside the " + formatNumber(fMin) +
                " to " + formatNumber(fMax) + " Hz it accepts"};
    return {std::string(library) + ": initialize failed (code " + std::to_string(code) + ")"};
}

int parseVocabulary(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > kLastVocabulary)
        fail("--vocabulary takes 0 (major and minor), 1 (triads and suspended), 2 (sevenths) or 3 (sixths), got '" + text + "'", 2);
    return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value (" + kUsage + ")", 2);
            return argv[++i];
        };
        if (arg == "--vocabulary")
        {
            options.iVocabulary = parseVocabulary(value());
            options.bVocabularySet = true;
        }
        else if (arg == "--lab")
            options.labPath = value();
        else if (arg == "--chunk")
            options.chunkPath = value();
        else if (arg == "--tuning")
            options.tuningPath = value();
        else if (arg == "--no-chords")
            options.bNoChords = true;
        else if (arg == "--beats")
            options.beatsPath = value();
        else if (arg == "--tracker-chunk")
            options.trackerChunkPath = value();
        else if (arg == "--beat-features")
            options.beatFeaturesPath = value();
        else if (arg == "--no-beats")
            options.bNoBeats = true;
        else if (arg == "--version")
            options.bVersion = true;
        else if (arg == "--help" || arg == "-h")
            options.bHelp = true;
        else if (arg.size() > 1 && arg[0] == '-')
            fail("unknown option " + arg + " (" + kUsage + ")", 2);
        else if (options.audioPath.empty())
            options.audioPath = arg;
        else
            fail(std::string("more than one audio file (") + kUsage + ")", 2);
    }
    if (options.bHelp || options.bVersion)
        return options;
    if (options.audioPath.empty())
        fail(std::string("no audio file (") + kUsage + ")", 2);
    if (options.bNoBeats && !(options.beatsPath.empty() && options.trackerChunkPath.empty() && options.beatFeaturesPath.empty()))
        fail(std::string("--no-beats leaves nothing for --beats, --tracker-chunk or --beat-features (") + kUsage + ")", 2);
    if (options.bNoChords && !options.labPath.empty())
        fail(std::string("--no-chords leaves nothing for --lab (") + kUsage + ")", 2);
    return options;
}

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void writeFile(const std::string& path, const void* pData, size_t size)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        fail("cannot write " + path);
    if (size > 0 && std::fwrite(pData, 1, size, file.get()) != size)
        fail("cannot write " + path);
    if (std::fclose(file.release()) != 0)
        fail("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, text.data(), text.size());
}

std::string formatLabLines(const std::vector<tervan::Veska::ChordSequenceElement>& chords, double dDurationInS)
{
    std::string text;
    char line[64];
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const double dStart = chords[i].startTimeInS;
        double dEnd = i + 1 < chords.size() ? static_cast<double>(chords[i + 1].startTimeInS) : dDurationInS;
        // A segment never ends before it starts, whatever the rounding of the last time stamp.
        if (dEnd < dStart)
            dEnd = dStart;
        std::snprintf(line, sizeof(line), "%.6f %.6f ", dStart, dEnd);
        text += line;
        text += chords[i].chord.GetName();
        text += '\n';
    }
    return text;
}

struct SndfileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};

/// The libraries that take part, each dropped at its first failure, which is kept in words.
struct Libraries
{
    std::unique_ptr<tervan::Veska> pChords;
    std::unique_ptr<tervan::Lunvex> pTracker;
    std::vector<std::string> failures;

    void dropChords(const LibraryFailure& failure)
    {
        pChords.reset();
        failures.push_back(failure.message);
    }
    void dropTracker(const LibraryFailure& failure)
    {
        pTracker.reset();
        failures.push_back(failure.message);
    }
};

// Stereo frames [from, to) to the left and right rows, times scale, one by one.
template <typename Sample>
void splitStereo(const Sample* interleaved, float* left, float* right, size_t from, size_t to, float scale)
{
    for (size_t i = from; i < to; ++i)
    {
        left[i] = static_cast<float>(interleaved[2 * i]) * scale;
        right[i] = static_cast<float>(interleaved[2 * i + 1]) * scale;
    }
}

// The same four frames at a time; returns the frames done. The conversions and products are
// the scalar loop's, so the floats are too.
size_t splitStereoFours(const float* interleaved, float* left, float* right, size_t n, float scale)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 s = _mm_set1_ps(scale);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps(interleaved + 2 * i);
        const __m128 b = _mm_loadu_ps(interleaved + 2 * i + 4);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), s));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), s));
    }
#else
    (void)interleaved, (void)left, (void)right, (void)n, (void)scale;
#endif
    return i;
}

size_t splitStereoFours(const short* interleaved, float* left, float* right, size_t n, float scale)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 s = _mm_set1_ps(scale);
    for (; i + 4 <= n; i += 4)
    {
        // Each 32-bit lane holds one frame, left in the low half: shifts sign-extend both.
        const __m128i frames = _mm_loadu_si128(reinterpret_cast<const __m128i*>(interleaved + 2 * i));
        const __m128i l = _mm_srai_epi32(_mm_slli_epi32(frames, 16), 16);
        const __m128i r = _mm_srai_epi32(frames, 16);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(l), s));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_cvtepi32_ps(r), s));
    }
#else
    (void)interleaved, (void)left, (void)right, (void)n, (void)scale;
#endif
    return i;
}

/// Channel c of n interleaved frames to planar + c kBlockFrames, times scale (1 for floats; 2^-15
/// for 16-bit samples, as libsndfile scales them: exact either way).
template <typename Sample>
void deinterleave(const Sample* interleaved, float* planar, size_t n, size_t iChannels, float scale)
{
    if (iChannels == 2)
    {
        float* left = planar;
        float* right = planar + kBlockFrames;
        splitStereo(interleaved, left, right, splitStereoFours(interleaved, left, right, n, scale), n, scale);
        return;
    }
    for (size_t c = 0; c < iChannels; ++c)
    {
        float* out = planar + c * kBlockFrames;
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(interleaved[i * iChannels + c]) * scale;
    }
}

/// Pushes the whole file through the libraries' preProcess; returns the number of frames read.
/// 16-bit files are read as such and converted here: the same floats for less work.
int64_t preProcessFile(Libraries& libraries, SNDFILE* file, const SF_INFO& info)
{
    // The file is read up to 16 blocks at a time (a 16-bit file is read straight into the buffer:
    // one system call per read), fewer for more channels (one block from 32 channels on), and
    // handed to the libraries block by block, as before.
    const size_t iChannels = static_cast<size_t>(info.channels);
    const size_t iReadFrames = std::clamp<size_t>(32 / iChannels, 1, 16) * kBlockFrames;
    const bool b16Bit = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    std::vector<float> interleaved(b16Bit ? 0 : iReadFrames * iChannels);
    std::vector<short> interleaved16(b16Bit ? iReadFrames * iChannels : 0);
    std::vector<float> planar(kBlockFrames * iChannels);
    std::vector<const float*> channels(iChannels);
    for (size_t c = 0; c < iChannels; ++c)
        channels[c] = planar.data() + c * kBlockFrames;

    int64_t iNumOfFramesRead = 0;
    for (;;)
    {
        const sf_count_t numRead = b16Bit ? sf_readf_short(file, interleaved16.data(), static_cast<sf_count_t>(iReadFrames))
                                          : sf_readf_float(file, interleaved.data(), static_cast<sf_count_t>(iReadFrames));
        if (numRead <= 0)
            break;
        for (size_t first = 0; first < static_cast<size_t>(numRead); first += kBlockFrames)
        {
            const size_t n = std::min<size_t>(kBlockFrames, static_cast<size_t>(numRead) - first);
            if (b16Bit)
                deinterleave(interleaved16.data() + first * iChannels, planar.data(), n, iChannels, 1.0f / 32768.0f);
            else
                deinterleave(interleaved.data() + first * iChannels, planar.data(), n, iChannels, 1.0f);
            int code = 0;
            if (libraries.pChords &&
                (code = libraries.pChords->preProcess(channels.data(), static_cast<int>(n))) != tervan::Veska::kNoError)
                libraries.dropChords(chordFailure("preProcess", code));
            if (libraries.pTracker &&
                (code = libraries.pTracker->preProcess(channels.data(), static_cast<int>(n))) != tervan::Lunvex::kNoError)
                libraries.dropTracker(trackerFailure("preProcess", code));
        }
        iNumOfFramesRead += numRead;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        fail(std::string("cannot read the audio: ") + sf_strerror(file));
    return iNumOfFramesRead;
}

void printVersions()
{
    trvVecLibDispatcher(kCPUExtensionBest);
    std::printf("chord library %s (%s)\n", tervan::Veska::getVersion(), tervan::Veska::getBuildDate());
    std::printf("beat tracker %s (%s)\n", tervan::Lunvex::getVersion(), tervan::Lunvex::getBuildDate());
    std::printf("sample-rate converter %s (%s)\n", ResampleGetVersion(), ResampleGetBuildDate());
    std::printf("vector library %s (%s), CPU set %d\n", trvVecLibGetVersion(), trvVecLibGetBuildDate(), trvVecLibGetCPUType());
}

// Last, after every output is written: a failure's message is then the only line on stderr.
void printTuning(float fTuning)
{
    std::fflush(stdout);
    std::fprintf(stderr, "tuning: %.3f Hz\n", fTuning);
}

void putLittleEndian(unsigned char* p, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        p[b] = static_cast<unsigned char>(v >> (8 * b));
}

/// The tracker's feature frames as the network takes them (the flush's included), in the raw
/// little-endian form the training scripts read, written frame after frame.
void writeBeatFeatures(const std::string& path, const tervan::LunvexFeatureStore& features)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        fail("cannot write " + path);
    const size_t numFrames = features.numFrames();
    if (numFrames > UINT32_MAX)
        fail("too many feature frames for " + path);
    const size_t columns = tervan::LunvexFeatureStore::kNumFeatures;
    unsigned char header[16];
    std::memcpy(header, kFeatureTag, sizeof(kFeatureTag));
    putLittleEndian(header + 4, kFeatureVersion);
    putLittleEndian(header + 8, static_cast<uint32_t>(numFrames));
    putLittleEndian(header + 12, static_cast<uint32_t>(columns));
    bool bWritten = std::fwrite(header, 1, sizeof(header), file.get()) == sizeof(header);
    std::vector<float> frame(columns);
    std::vector<unsigned char> bytes(4 * columns);
    for (size_t t = 0; bWritten && t < numFrames; ++t)
    {
        features.copyFrames(t, 1, frame.data());
        for (size_t c = 0; c < columns; ++c)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &frame[c], sizeof(bits));
            putLittleEndian(bytes.data() + 4 * c, bits);
        }
        bWritten = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    }
    if (!bWritten || std::fclose(file.release()) != 0)
        fail("cannot write " + path);
}

/// What the tracker found: its beats (empty when it found none) and the lines for stdout.
struct TrackerResult
{
    std::vector<tervan::Lunvex::Beat> beats;
    std::string summary;
};

/// The bar length most beats have (the shorter one of a tie); 0 when no bar was found.
int meterOf(const std::vector<tervan::Lunvex::Beat>& beats)
{
    std::map<int, size_t> counts;
    for (const tervan::Lunvex::Beat& b : beats)
        if (b.beatsInBar > 0)
            ++counts[b.beatsInBar];
    int meter = 0;
    size_t most = 0;
    for (const auto& entry : counts)
        if (entry.second > most)
        {
            most = entry.second;
            meter = entry.first;
        }
    return meter;
}

/// Finishes the tracker and writes its outputs; a refusal drops it and leaves no result.
TrackerResult finishTracker(Libraries& libraries, const Options& options)
{
    tervan::Lunvex& tracker = *libraries.pTracker;
    TrackerResult result;
    int code = tracker.finishPreProcessing();
    if (code != tervan::Lunvex::kNoError)
    {
        libraries.dropTracker(trackerFailure("finishPreProcessing", code));
        return result;
    }
    if (!options.beatFeaturesPath.empty())
        writeBeatFeatures(options.beatFeaturesPath, tracker.getImpl()->algorithm().features());
    if (!options.trackerChunkPath.empty())
    {
        uint64_t iSize = 0;
        if ((code = tracker.getDataChunkSizeInBytes(iSize)) != tervan::Lunvex::kNoError)
        {
            libraries.dropTracker(trackerFailure("getDataChunkSizeInBytes", code));
            return result;
        }
        std::vector<unsigned char> chunk(static_cast<size_t>(iSize));
        if ((code = tracker.getDataChunk(chunk.data())) != tervan::Lunvex::kNoError)
        {
            libraries.dropTracker(trackerFailure("getDataChunk", code));
            return result;
        }
        writeFile(options.trackerChunkPath, chunk.data(), chunk.size());
    }
    if ((code = tracker.process()) != tervan::Lunvex::kNoError)
    {
        libraries.dropTracker(trackerFailure("process", code));
        return result;
    }

    // A recording without beats (silence, noise, or too short) is a result, not a failure.
    code = tracker.getResult(result.beats);
    if (code != tervan::Lunvex::kNoError && code != tervan::Lunvex::kNoBeats)
    {
        libraries.dropTracker(trackerFailure("getResult", code));
        return TrackerResult{};
    }
    float fTempo = 0.f;
    code = tracker.getOverallTempo(fTempo);
    if (code != tervan::Lunvex::kNoError && code != tervan::Lunvex::kNoBeats)
    {
        libraries.dropTracker(trackerFailure("getOverallTempo", code));
        return TrackerResult{};
    }
    char line[64];
    if (code == tervan::Lunvex::kNoError)
        std::snprintf(line, sizeof(line), "tempo: %.1f BPM\n", static_cast<double>(fTempo));
    else
        std::snprintf(line, sizeof(line), "tempo: none\n");
    result.summary = line;
    const int meter = meterOf(result.beats);
    if (meter > 0)
        std::snprintf(line, sizeof(line), "meter: %d beats per bar\n", meter);
    else
        std::snprintf(line, sizeof(line), "meter: %s\n", result.beats.empty() ? "none" : "unknown");
    result.summary += line;

    if (!options.beatsPath.empty())
        writeText(options.beatsPath, formatBeatLines(result.beats));
    return result;
}

void writeStdout(const std::string& text)
{
    // Flushed and checked here: the tuning line must not follow a failure, and a failed flush
    // leaves nothing for a later one to report.
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
        fail("cannot write to standard output");
}

/// Sets up the libraries the options ask for; a library that refuses the file is dropped.
Libraries initializeLibraries(const Options& options, const SF_INFO& info)
{
    Libraries libraries;
    const float fRate = static_cast<float>(info.samplerate);
    int code = 0;
    if (options.wantsChordLibrary())
    {
        libraries.pChords.reset(new tervan::Veska());
        if ((code = libraries.pChords->initialize(fRate, static_cast<int>(info.frames), info.channels)) != tervan::Veska::kNoError)
            libraries.dropChords(initializeFailure("chord library", fRate, kChordMinRate, kChordMaxRate, code));
        // Set before the audio pass, so that a refused vocabulary costs no analysis.
        else if (options.bVocabularySet &&
                 (code = libraries.pChords->setChordDictionaryType(
                      static_cast<tervan::Veska::ChordDictionaryType>(options.iVocabulary))) != tervan::Veska::kNoError)
            libraries.dropChords(chordFailure("setChordDictionaryType", code));
    }
    if (!options.bNoBeats)
    {
        libraries.pTracker.reset(new tervan::Lunvex());
        if ((code = libraries.pTracker->initialize(fRate, info.channels, kBlockFrames, kMinTempoInBPM, kMaxTempoInBPM, {})) !=
            tervan::Lunvex::kNoError)
            libraries.dropTracker(initializeFailure("beat tracker", fRate, kTrackerMinRate, kTrackerMaxRate, code));
        // The dump reads the frames after the network, which otherwise does not keep them.
        else if (!options.beatFeaturesPath.empty())
            libraries.pTracker->getImpl()->setKeepFeatureFrames(true);
    }
    return libraries;
}

/// Finishes the chord library's audio pass and writes its tuning and chunk; false when it failed.
bool finishChords(Libraries& libraries, const Options& options, float& fTuning)
{
    tervan::Veska& veska = *libraries.pChords;
    int code = veska.finishPreProcess();
    if (code != tervan::Veska::kNoError)
    {
        libraries.dropChords(chordFailure("finishPreProcess", code));
        return false;
    }
    if ((code = veska.getTuningFrequency(fTuning)) != tervan::Veska::kNoError)
    {
        libraries.dropChords(chordFailure("getTuningFrequency", code));
        return false;
    }
    if (!options.tuningPath.empty())
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.6f\n", fTuning);
        writeText(options.tuningPath, text);
    }
    if (!options.chunkPath.empty())
    {
        uint64_t iSize = 0;
        if ((code = veska.getDataChunkSizeInBytes(iSize, tervan::Veska::kDataChunkSpectrogram)) != tervan::Veska::kNoError)
        {
            libraries.dropChords(chordFailure("getDataChunkSizeInBytes", code));
            return false;
        }
        std::vector<unsigned char> chunk(static_cast<size_t>(iSize));
        if ((code = veska.getDataChunk(chunk.data(), tervan::Veska::kDataChunkSpectrogram)) != tervan::Veska::kNoError)
        {
            libraries.dropChords(chordFailure("getDataChunk", code));
            return false;
        }
        writeFile(options.chunkPath, chunk.data(), chunk.size());
    }
    return true;
}

/// The chord sequence as .lab lines, decoded on the tracker's beats where it found some.
bool decodeChords(Libraries& libraries, const std::vector<tervan::Lunvex::Beat>& trackedBeats, double lengthInS,
                  std::string& lab)
{
    tervan::Veska& veska = *libraries.pChords;
    const std::vector<VeskaGlobals::Beat> beats = tervan::chordBeatGrid(trackedBeats, static_cast<float>(lengthInS));
    int code = beats.empty() ? veska.process(false) : veska.process(beats, true, false);
    if (code != tervan::Veska::kNoError)
    {
        libraries.dropChords(chordFailure("process", code));
        return false;
    }
    std::vector<tervan::Veska::ChordSequenceElement> chords;
    if ((code = veska.getResult(chords, false)) != tervan::Veska::kNoError)
    {
        libraries.dropChords(chordFailure("getResult", code));
        return false;
    }
    lab = formatLabLines(chords, lengthInS);
    return true;
}

/// Returns the exit code: 1 when a library failed (its failure named on stderr, the other's
/// outputs written), else 0.
int analyze(const Options& options)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(options.audioPath.c_str(), SFM_READ, &info));
    if (!file)
        fail("cannot read " + options.audioPath + ": " + sf_strerror(nullptr));
    if (info.frames <= 0 || info.frames > INT_MAX)
        fail(options.audioPath + ": no usable length (" + std::to_string(static_cast<long long>(info.frames)) + " frames)");
    if (info.channels <= 0 || info.samplerate <= 0)
        fail(options.audioPath + ": no usable format");

    Libraries libraries = initializeLibraries(options, info);
    int64_t iNumOfFrames = 0;
    if (libraries.pChords || libraries.pTracker)
        iNumOfFrames = preProcessFile(libraries, file.get(), info);
    file.reset();
    const double lengthInS = static_cast<double>(iNumOfFrames) / static_cast<double>(info.samplerate);

    float fTuning = 0.f;
    const bool bTuning = libraries.pChords && finishChords(libraries, options, fTuning);
    TrackerResult tracked;
    if (libraries.pTracker)
        tracked = finishTracker(libraries, options);

    std::string out;
    if (!options.bNoChords && libraries.pChords)
    {
        std::string lab;
        if (decodeChords(libraries, tracked.beats, lengthInS, lab))
        {
            if (options.labPath.empty())
                out = lab;
            else
                writeText(options.labPath, lab);
        }
    }
    writeStdout(out + tracked.summary);
    for (const std::string& failure : libraries.failures)
        std::fprintf(stderr, "tervan-analyze: %s\n", failure.c_str());
    if (bTuning)
        printTuning(fTuning);
    return libraries.failures.empty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    try
    {
        const Options options = parseOptions(argc, argv);
        if (options.bHelp)
        {
            std::fputs(kUsage, stdout);
            std::fputs("\n\n", stdout);
            std::fputs(kHelp, stdout);
        }
        else if (options.bVersion)
            printVersions();
        else
            exitCode = analyze(options);
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "tervan-analyze: %s\n", failure.message.c_str());
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "tervan-analyze: %s\n", e.what());
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
    {
        std::fprintf(stderr, "tervan-analyze: cannot write to standard output\n");
        return 1;
    }
    return exitCode;
}
