// tervan-analyze: runs one audio file through the chord library and writes what the evaluation
// and training scripts read: the chord sequence as .lab lines ("start end label", seconds with
// six decimals), the tuning frequency, and the checkpoint-0 data chunk (the standardised
// spectrogram). The file is read with libsndfile and pushed in blocks of 1024 frames, one pointer
// per channel, as a host application would.
//
// Exit code 0 on success; 1 with a one-line message on stderr for any failure, 2 for a bad
// command line.

#include <sndfile.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Veska.h"
#include "trvResample.h"
#include "trvVecLib.h"

namespace
{
constexpr int kBlockFrames = 1024;
constexpr const char* kUsage =
    "usage: tervan-analyze [--vocabulary N] [--lab FILE] [--chunk FILE] [--tuning FILE] [--no-chords] AUDIO_FILE | --version";

struct Options
{
    bool bVocabularySet = false;
    int iVocabulary = 0;
    std::string labPath, chunkPath, tuningPath, audioPath;
    bool bNoChords = false;
    bool bVersion = false;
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

[[noreturn]] void failCode(const char* call, int code)
{
    fail(std::string(call) + " failed with code " + std::to_string(code));
}

int parseInt(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < INT_MIN || value > INT_MAX)
        fail("--vocabulary needs an integer, got '" + text + "'", 2);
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
            options.iVocabulary = parseInt(value());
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
        else if (arg == "--version")
            options.bVersion = true;
        else if (arg.size() > 1 && arg[0] == '-')
            fail("unknown option " + arg + " (" + kUsage + ")", 2);
        else if (options.audioPath.empty())
            options.audioPath = arg;
        else
            fail(std::string("more than one audio file (") + kUsage + ")", 2);
    }
    if (!options.bVersion && options.audioPath.empty())
        fail(std::string("no audio file (") + kUsage + ")", 2);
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

/// Pushes the whole file through preProcess; returns the number of frames read.
int64_t preProcessFile(tervan::Veska& veska, SNDFILE* file, int iNumOfChannels)
{
    const size_t iChannels = static_cast<size_t>(iNumOfChannels);
    std::vector<float> interleaved(kBlockFrames * iChannels);
    std::vector<float> planar(kBlockFrames * iChannels);
    std::vector<const float*> channels(iChannels);
    for (size_t c = 0; c < iChannels; ++c)
        channels[c] = planar.data() + c * kBlockFrames;

    int64_t iNumOfFramesRead = 0;
    for (;;)
    {
        const sf_count_t n = sf_readf_float(file, interleaved.data(), kBlockFrames);
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n; ++i)
            for (size_t c = 0; c < iChannels; ++c)
                planar[c * kBlockFrames + static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i) * iChannels + c];
        const int code = veska.preProcess(channels.data(), static_cast<int>(n));
        if (code != tervan::Veska::kNoError)
            failCode("preProcess", code);
        iNumOfFramesRead += n;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        fail(std::string("cannot read the audio: ") + sf_strerror(file));
    return iNumOfFramesRead;
}

void printVersions()
{
    trvVecLibDispatcher(kCPUExtensionBest);
    std::printf("chord library %s (%s)\n", tervan::Veska::getVersion(), tervan::Veska::getBuildDate());
    std::printf("sample-rate converter %s (%s)\n", ResampleGetVersion(), ResampleGetBuildDate());
    std::printf("vector library %s (%s), CPU set %d\n", trvVecLibGetVersion(), trvVecLibGetBuildDate(), trvVecLibGetCPUType());
}

// Last, after every output is written: a failure's message is then the only line on stderr.
void printTuning(float fTuning)
{
    std::fflush(stdout);
    std::fprintf(stderr, "tuning: %.3f Hz\n", fTuning);
}

void analyze(const Options& options)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(options.audioPath.c_str(), SFM_READ, &info));
    if (!file)
        fail("cannot read " + options.audioPath + ": " + sf_strerror(nullptr));
    if (info.frames <= 0 || info.frames > INT_MAX)
        fail(options.audioPath + ": no usable length (" + std::to_string(static_cast<long long>(info.frames)) + " frames)");
    if (info.channels <= 0 || info.samplerate <= 0)
        fail(options.audioPath + ": no usable format");

    tervan::Veska veska;
    int code = veska.initialize(static_cast<float>(info.samplerate), static_cast<int>(info.frames), info.channels);
    if (code != tervan::Veska::kNoError)
        failCode("initialize", code);
    // Set before the audio pass, so that a refused vocabulary costs no analysis.
    if (options.bVocabularySet &&
        (code = veska.setChordDictionaryType(static_cast<tervan::Veska::ChordDictionaryType>(options.iVocabulary))) != tervan::Veska::kNoError)
        failCode("setChordDictionaryType", code);
    const int64_t iNumOfFrames = preProcessFile(veska, file.get(), info.channels);
    file.reset();
    if ((code = veska.finishPreProcess()) != tervan::Veska::kNoError)
        failCode("finishPreProcess", code);

    float fTuning = 0.f;
    if ((code = veska.getTuningFrequency(fTuning)) != tervan::Veska::kNoError)
        failCode("getTuningFrequency", code);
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
            failCode("getDataChunkSizeInBytes", code);
        std::vector<unsigned char> chunk(static_cast<size_t>(iSize));
        if ((code = veska.getDataChunk(chunk.data(), tervan::Veska::kDataChunkSpectrogram)) != tervan::Veska::kNoError)
            failCode("getDataChunk", code);
        writeFile(options.chunkPath, chunk.data(), chunk.size());
    }

    if (options.bNoChords)
    {
        printTuning(fTuning);
        return;
    }
    if ((code = veska.process(false)) != tervan::Veska::kNoError)
        failCode("process", code);
    std::vector<tervan::Veska::ChordSequenceElement> chords;
    if ((code = veska.getResult(chords, false)) != tervan::Veska::kNoError)
        failCode("getResult", code);

    const std::string lab = formatLabLines(chords, static_cast<double>(iNumOfFrames) / static_cast<double>(info.samplerate));
    if (options.labPath.empty())
    {
        // Flushed and checked here: the tuning line must not follow a failure, and a failed flush
        // leaves nothing for a later one to report.
        if (std::fputs(lab.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
            fail("cannot write the chords");
    }
    else
        writeText(options.labPath, lab);
    printTuning(fTuning);
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        const Options options = parseOptions(argc, argv);
        if (options.bVersion)
            printVersions();
        else
            analyze(options);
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
    return 0;
}
