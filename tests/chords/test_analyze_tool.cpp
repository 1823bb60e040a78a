/*
 * Runs the command-line analysis tool as a child process through the shell and checks its exit
 * codes, its one-line error messages, and the files and streams it writes. Those outputs are the
 * chord library's spectrogram chunk, tuning and lab text, and the beat tracker's beats, chunk and
 * feature frames. Each run redirects stdout and stderr into files named by temp(), and the
 * fixture's TearDown deletes every such file after each test. WAV inputs are built byte by byte,
 * so sample formats, channel contents and sample rates are under the test's control. The tests
 * expect exit code 1 for failed reads, writes or refused rates, and 2 for usage errors.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Lunvex.h"
#include "Veska.h"

using tervan::Lunvex;
using tervan::Veska;

namespace
{
// Result of one tool run: the exit status, or -1 when the process did not exit normally, and the
// full text of both streams.
struct ToolRun
{
    int exitCode;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which is
// what the tests compare against for absent or empty output.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every path handed out by temp(), so TearDown can delete them whether or not the tool created
// them; a name requested twice is listed twice.
std::vector<std::string> g_tempFiles;

// Per process and test: the cases run in parallel, the Release and sanitizer trees too.
std::string temp(const std::string& name)
{
    g_tempFiles.push_back(::testing::TempDir() + "tervan_analyze_" + std::to_string(getpid()) + "_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name);
    return g_tempFiles.back();
}

class AnalyzeTool : public ::testing::Test
{
protected:
    // Runs after each test, failed ones included, so the next test starts with an empty list;
    // std::remove on a file that was never created just returns an error that is ignored.
    void TearDown() override
    {
        for (const std::string& path : g_tempFiles)
            std::remove(path.c_str());
        g_tempFiles.clear();
    }
};

// Runs the tool with the arguments (shell words), capturing both streams.
ToolRun analyze(const std::string& arguments)
{
    const std::string out = temp("stdout"), err = temp("stderr");
    // Arguments are shell words pasted in unquoted, so every path passed must be free of spaces
    // and shell characters; the shell performs the redirections.
    const std::string command = std::string(TERVAN_ANALYZE_TOOL) + " " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    // WEXITSTATUS is meaningful only when WIFEXITED holds; a child ended by a signal gives -1,
    // which no test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

// Counts newline characters, so a last line without its newline is not counted; the one-line error
// checks rely on each message ending with one.
int countLines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}
} // namespace

TEST_F(AnalyzeTool, ChunkAndTuningWithoutChords)
{
    const std::string chunkPath = temp("chunk.bin"), tuningPath = temp("tuning.txt");
    const ToolRun run =
        analyze("--no-chords --no-beats --chunk " + chunkPath + " --tuning " + tuningPath + " " + TERVAN_EXAMPLE_WAV);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    // rfind from position 0 is a prefix test: it returns 0 only when stderr starts with the tuning
    // line.
    EXPECT_EQ(run.err.rfind("tuning: ", 0), 0u) << run.err;

    // The chunk is the example's spectrogram: 26.4 s at 5512 / 551 frames per second.
    const std::string chunk = readFile(chunkPath);
    // The header is 24 bytes (tag, version, bins, frame count, checkpoint and tuning, four bytes
    // each), then each frame holds 180 four-byte floats, 720 bytes; 26.4 s at 5512/551 frames per
    // second is about 264.1 frames, allowed within three.
    ASSERT_GE(chunk.size(), 24u);
    EXPECT_EQ((chunk.size() - 24) % 720, 0u);
    EXPECT_NEAR((chunk.size() - 24) / 720.0, 26.4 * 5512 / 551, 3.0);
    // A separate instance must accept the chunk and report the tuning that the tool wrote as text,
    // within 1e-4 for the decimal printing.
    Veska veska;
    ASSERT_EQ(veska.initialize(44100.f, 1, 1), 0);
    ASSERT_EQ(veska.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    float fTuning = 0.f;
    ASSERT_EQ(veska.getTuningFrequency(fTuning), 0);
    EXPECT_NEAR(std::stod(readFile(tuningPath)), fTuning, 1e-4);
    EXPECT_NEAR(fTuning, 440.0, 2.0);
}

TEST_F(AnalyzeTool, LabOfTheExample)
{
    const std::string labPath = temp("example.lab");
    const ToolRun run = analyze("--vocabulary 1 --lab " + labPath + " " + TERVAN_EXAMPLE_WAV);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("tempo: ", 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind("tuning: ", 0), 0u) << run.err;

    // Segments one after another from 0 s to the end of the 26.4 s recording, labelled by name.
    std::istringstream lab(readFile(labPath));
    std::string line;
    double dPreviousEnd = 0.0;
    int iNumOfLines = 0;
    while (std::getline(lab, line))
    {
        std::istringstream fields(line);
        double dStart = -1.0, dEnd = -1.0;
        std::string label, rest;
        ASSERT_TRUE(fields >> dStart >> dEnd >> label) << line;
        EXPECT_FALSE(fields >> rest) << line;
        // Exact equality: each start must print identically to the previous end, so segments
        // neither overlap nor leave gaps, and the first starts at 0.
        EXPECT_EQ(dStart, dPreviousEnd) << line;
        EXPECT_GE(dEnd, dStart) << line;
        EXPECT_TRUE(label == "N" || label.find(':') != std::string::npos) << line;
        dPreviousEnd = dEnd;
        ++iNumOfLines;
    }
    EXPECT_GE(iNumOfLines, 1);
    EXPECT_DOUBLE_EQ(dPreviousEnd, 26.4);

    // Without --lab the same lines go to stdout, followed by the tracker's tempo and meter.
    const ToolRun toStdout = analyze(std::string("--vocabulary 1 ") + TERVAN_EXAMPLE_WAV);
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    const std::string labText = readFile(labPath);
    // Stdout must begin with exactly the lab file's bytes; only the remainder is parsed as the
    // summary, which must be the tempo line, the meter line and nothing after.
    ASSERT_EQ(toStdout.out.substr(0, labText.size()), labText);
    std::istringstream summary(toStdout.out.substr(labText.size()));
    ASSERT_TRUE(std::getline(summary, line));
    EXPECT_EQ(line.rfind("tempo: ", 0), 0u) << line;
    ASSERT_TRUE(std::getline(summary, line));
    EXPECT_EQ(line.rfind("meter: ", 0), 0u) << line;
    EXPECT_FALSE(std::getline(summary, line));
}

TEST_F(AnalyzeTool, FailuresExitWithOneLine)
{
    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    // The message is a substring of the single error line. --vocabulary -1 is refused even with
    // --no-chords, and output paths in a missing directory fail as write errors with exit 1.
    const std::vector<Case> cases = {
        {temp("missing.wav"), 1, "cannot read"},
        {std::string("--vocabulary 4 ") + TERVAN_EXAMPLE_WAV, 2, "--vocabulary takes 0 (major and minor)"},
        {std::string("--vocabulary -1 --no-chords ") + TERVAN_EXAMPLE_WAV, 2, "--vocabulary takes"},
        {std::string("--vocabulary x ") + TERVAN_EXAMPLE_WAV, 2, "got 'x'"},
        {"--frobnicate", 2, "unknown option"},
        {"", 2, "no audio file"},
        {std::string("--chunk ") + temp("no/such/dir/chunk.bin") + " --no-chords " + TERVAN_EXAMPLE_WAV, 1, "cannot write"},
        {std::string("--beats ") + temp("no/such/dir/x.beats") + " --no-chords " + TERVAN_EXAMPLE_WAV, 1, "cannot write"},
        {std::string("--no-beats --beats ") + temp("x.beats") + " " + TERVAN_EXAMPLE_WAV, 2, "--no-beats"},
        {std::string("--no-chords --lab ") + temp("x.lab") + " " + TERVAN_EXAMPLE_WAV, 2, "--no-chords"},
    };
    // A file that is no audio.
    std::ofstream(temp("text.wav")) << "not audio\n";
    // Each failure must print exactly one stderr line, counted by newlines, so nothing else may
    // reach stderr.
    for (const Case& c : cases)
    {
        const ToolRun run = analyze(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A file with a WAV name but text content counts as a read failure, exit 1, not as a usage
    // error.
    const ToolRun notAudio = analyze(temp("text.wav"));
    EXPECT_EQ(notAudio.exitCode, 1);
    EXPECT_EQ(countLines(notAudio.err), 1) << notAudio.err;
}

// A full disk is a failure wherever the output goes.
TEST_F(AnalyzeTool, FullDiskFails)
{
    const std::string example = TERVAN_EXAMPLE_WAV;
    // Writes to /dev/full fail with no space left, so each case checks that a failed write is
    // noticed: to stdout, to the lab file, and even for the --version text.
    for (const std::string& arguments : {example + " >/dev/full", "--lab /dev/full " + example + " >" + temp("stdout"),
                                         std::string("--version >/dev/full")})
    {
        SCOPED_TRACE(arguments);
        const std::string err = temp("stderr");
        // Only stderr is redirected here; the first and last cases send stdout to /dev/full
        // through their own argument words.
        const std::string command = std::string(TERVAN_ANALYZE_TOOL) + " " + arguments + " 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string message = readFile(err);
        EXPECT_EQ(countLines(message), 1) << message;
        EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    }
}

namespace
{
// Assembles four bytes from `at` with the lowest offset least significant; bytes 01 00 00 00 give
// 1.
uint32_t littleEndianWord(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(b)]);
    return v;
}
} // namespace

// The tracker's outputs for the example: the beats, its data chunk and its feature frames,
// which cover the same frames (26.4 s of audio and the flush).
TEST_F(AnalyzeTool, BeatsChunkAndFeaturesOfTheExample)
{
    const std::string beatsPath = temp("example.beats"), chunkPath = temp("tracker.chunk"), featuresPath = temp("features.bin");
    const ToolRun run = analyze("--no-chords --beats " + beatsPath + " --tracker-chunk " + chunkPath + " --beat-features " +
                                featuresPath + " " + TERVAN_EXAMPLE_WAV);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("tempo: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nmeter: "), std::string::npos) << run.out;

    std::istringstream beats(readFile(beatsPath));
    std::string line;
    double dPrevious = -1.0;
    int iNumOfBeats = 0;
    while (std::getline(beats, line))
    {
        std::istringstream fields(line);
        double dTime = -1.0;
        int iNumber = -1;
        std::string rest;
        // Each beat line is a time and an integer from 0 to 10; times strictly rise and stay below
        // 26.45 s, just past the recording's end.
        ASSERT_TRUE(fields >> dTime >> iNumber) << line;
        EXPECT_FALSE(fields >> rest) << line;
        EXPECT_GT(dTime, dPrevious) << line;
        EXPECT_LT(dTime, 26.45) << line;
        EXPECT_GE(iNumber, 0) << line;
        EXPECT_LE(iNumber, 10) << line;
        dPrevious = dTime;
        ++iNumOfBeats;
    }
    EXPECT_GE(iNumOfBeats, 1);

    const std::string chunk = readFile(chunkPath);
    ASSERT_GE(chunk.size(), 12u);
    // After the fixed eight-byte start, the chunk is 12 header bytes in all plus 12 bytes per
    // frame; about 2640 frames, 100 per second over 26.4 s, within 25.
    EXPECT_EQ(chunk.substr(0, 8), std::string("\x00\x76\x72\x74\x00\x00\x9C\xA4", 8));
    const size_t numFrames = (chunk.size() - 12) / 12;
    EXPECT_EQ(chunk.size(), 12 + 12 * numFrames);
    EXPECT_NEAR(static_cast<double>(numFrames), 2640.0, 25.0);
    // The chunk must be accepted by a tracker set up independently of the tool.
    Lunvex tracker;
    ASSERT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    EXPECT_EQ(tracker.setDataChunk(chunk.data(), chunk.size()), Lunvex::kNoError);

    const std::string features = readFile(featuresPath);
    // A 16-byte header: the letters TVBF, then little-endian words 1, the frame count shared with
    // the chunk, and 320 values per frame, followed by 320 little-endian floats per frame.
    ASSERT_GE(features.size(), 16u);
    EXPECT_EQ(features.substr(0, 4), "TVBF");
    EXPECT_EQ(littleEndianWord(features, 4), 1u);
    EXPECT_EQ(littleEndianWord(features, 8), numFrames);
    EXPECT_EQ(littleEndianWord(features, 12), 320u);
    ASSERT_EQ(features.size(), 16 + 4 * 320 * numFrames);
    for (size_t i = 0; i < 320 * numFrames; ++i)
    {
        float v = 0.f;
        const uint32_t bits = littleEndianWord(features, 16 + 4 * i);
        std::memcpy(&v, &bits, sizeof(v));
        // ASSERT stops at the first bad value, so a broken file reports one index rather than
        // every failing one.
        ASSERT_TRUE(std::isfinite(v) && v >= 0.f) << "value " << i;
    }
}

namespace
{
// Appends the low `bytes` bytes of v, least significant first; with bytes 2 the upper half is
// dropped, so 0xFFFF8001 writes 01 80.
void putLittleEndian(std::string& out, uint32_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out += static_cast<char>(v >> (8 * b) & 0xff);
}

// A WAV file of the sample data as given: PCM (format 1) or IEEE float (format 3).
std::string writeWavData(const std::string& name, int iSampleRate, int iChannels, int iFormat, int iBitsPerSample,
                         const std::string& data)
{
    // A frame is one sample per channel: 2 channels of 16 bits make 4 bytes, so at 44100 Hz the
    // byte rate written below is 176400.
    const uint32_t iFrameBytes = static_cast<uint32_t>(iChannels * iBitsPerSample / 8);
    std::string wav = "RIFF";
    // The RIFF size counts everything after its own field: the 4-byte WAVE tag, the 24-byte fmt
    // chunk and the 8-byte data header, 36 bytes, plus the samples.
    putLittleEndian(wav, static_cast<uint32_t>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    // The 16-byte fmt body follows: format, channels, rate, byte rate, block align and bits per
    // sample.
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, static_cast<uint32_t>(iFormat), 2);
    putLittleEndian(wav, static_cast<uint32_t>(iChannels), 2);
    putLittleEndian(wav, static_cast<uint32_t>(iSampleRate), 4);
    putLittleEndian(wav, iFrameBytes * static_cast<uint32_t>(iSampleRate), 4);
    putLittleEndian(wav, iFrameBytes, 2);
    putLittleEndian(wav, static_cast<uint32_t>(iBitsPerSample), 2);
    wav += "data";
    putLittleEndian(wav, static_cast<uint32_t>(data.size()), 4);
    wav += data;
    const std::string path = temp(name);
    // The path comes from temp(), so TearDown deletes the file; it is returned for the command
    // line.
    std::ofstream(path, std::ios::binary) << wav;
    return path;
}

// A mono 16-bit WAV file of the samples.
std::string writeWav(const std::string& name, int iSampleRate, const std::vector<float>& samples)
{
    std::string data;
    for (float x : samples)
        putLittleEndian(data, static_cast<uint32_t>(static_cast<int16_t>(std::lround(x * 32767.f))), 2);
    return writeWavData(name, iSampleRate, 1, 1, 16, data);
}

// Clicks at 120 BPM over an A major chord: something for both libraries to find.
std::vector<float> clicksOverChord(int iSampleRate, double dSeconds)
{
    // Three sines of 0.1 each plus, every 0.5 s, a 20 ms 1 kHz burst fading linearly from 0.5 to
    // 0; the peak stays within 0.8, so the 16-bit conversion does not clip.
    std::vector<float> x(static_cast<size_t>(dSeconds * iSampleRate));
    const double kPi = 3.14159265358979;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / iSampleRate;
        double v = 0.1 * (std::sin(2 * kPi * 220 * t) + std::sin(2 * kPi * 277.18 * t) + std::sin(2 * kPi * 329.63 * t));
        const double sinceClick = std::fmod(t, 0.5);
        if (sinceClick < 0.02)
            v += 0.5 * std::sin(2 * kPi * 1000 * t) * (1 - sinceClick / 0.02);
        x[i] = static_cast<float>(v);
    }
    return x;
}
} // namespace

// A stereo WAV file of 16-bit samples, or of the same samples as floats (s / 32768).
std::string writeStereoWav(const std::string& name, int iSampleRate, const std::vector<int16_t>& interleaved, bool bFloat)
{
    std::string data;
    for (int16_t s : interleaved)
    {
        if (bFloat)
        {
            // Dividing by 32768 maps -32768 exactly to -1.0 and 32767 to just below 1.
            const float x = static_cast<float>(s) / 32768.f;
            uint32_t bits = 0;
            std::memcpy(&bits, &x, sizeof(bits));
            putLittleEndian(data, bits, 4);
        }
        else
        {
            putLittleEndian(data, static_cast<uint16_t>(s), 2);
        }
    }
    // Floats are written as format 3 with 32 bits per sample, integers as format 1 with 16; the
    // frame size follows from each.
    return bFloat ? writeWavData(name, iSampleRate, 2, 3, 32, data) : writeWavData(name, iSampleRate, 2, 1, 16, data);
}

// 16-bit files are split into channels by the tool itself: every output equals that of the same
// samples read as floats, for channels that differ, the extreme values and a frame count that
// is no multiple of the tool's blocks or registers.
TEST_F(AnalyzeTool, SixteenBitAndFloatFilesAnalyseAlike)
{
    const std::vector<float> music = clicksOverChord(44100, 4.0);
    std::vector<int16_t> interleaved;
    // Four seconds at 44100 Hz is 176400 frames; three extra silent frames make 176403, an odd
    // count that no block size that is a power of two divides.
    const size_t numFrames = music.size() + 3;
    for (size_t i = 0; i < numFrames; ++i)
    {
        const float x = i < music.size() ? music[i] : 0.f;
        int16_t left = static_cast<int16_t>(std::lround(x * 30000.f));
        // The right channel is inverted, smaller and carries a slow sine, so the channels differ;
        // its peak, about 0.8 x 12000 + 1638, stays within 16 bits.
        int16_t right = static_cast<int16_t>(std::lround(x * -12000.f + 0.05f * std::sin(0.01 * i) * 32767.f));
        // Every 9973rd frame, frame 0 first, carries the most negative left and most positive
        // right 16-bit values.
        if (i % 9973 == 0)
            left = -32768, right = 32767;
        interleaved.push_back(left);
        interleaved.push_back(right);
    }
    std::string outputs[2];
    for (int f = 0; f < 2; ++f)
    {
        const std::string wav = writeStereoWav(f ? "float.wav" : "short.wav", 44100, interleaved, f == 1);
        const std::string chunk = temp("chunk" + std::to_string(f)), features = temp("features" + std::to_string(f));
        const ToolRun run = analyze("--chunk " + chunk + " --beat-features " + features + " " + wav);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // All four outputs go into one string; the size check keeps two empty or truncated runs
        // from comparing equal.
        outputs[f] = run.out + run.err + readFile(chunk) + readFile(features);
        ASSERT_GT(outputs[f].size(), 100000u);
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST_F(AnalyzeTool, HelpListsEveryOptionAndVocabulary)
{
    // Help goes to stdout with exit 0 and must name every option and the vocabulary rows 0 and 3.
    const ToolRun run = analyze("--help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
    for (const char* text : {"--vocabulary", "--lab", "--chunk", "--tuning", "--no-chords", "--beats", "--tracker-chunk",
                             "--beat-features", "--no-beats", "--version", "0  major and minor", "3  as 2, with maj6"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Each library refuses the rates it cannot analyse in words; the other's outputs are still
// written, and a library that is not asked for is never set up.
TEST_F(AnalyzeTool, RefusedRatesAndTheOtherLibrarysOutputs)
{
    // At 8000 Hz both libraries refuse, since the chord library needs at least 16000 Hz and the
    // tracker 11025 Hz, so each prints one line and stdout stays empty.
    const std::string at8k = writeWav("8k.wav", 8000, clicksOverChord(8000, 6.0));
    const std::string at12k = writeWav("12k.wav", 12000, clicksOverChord(12000, 6.0));

    const ToolRun neither = analyze(at8k);
    EXPECT_EQ(neither.exitCode, 1);
    EXPECT_EQ(neither.out, "");
    EXPECT_EQ(countLines(neither.err), 2) << neither.err;
    EXPECT_NE(neither.err.find("chord library: the sample rate 8000 Hz is outside the 16000 to 768000 Hz"), std::string::npos)
        << neither.err;
    EXPECT_NE(neither.err.find("beat tracker: the sample rate 8000 Hz is outside the 11025 to 768000 Hz"), std::string::npos)
        << neither.err;

    // The tracker takes 12 kHz, the chord library does not: the beats are kept.
    const std::string beatsPath = temp("12k.beats");
    // At 12000 Hz only the chord library refuses: the exit code is still 1, but the tempo summary
    // and more than four beat lines are written.
    const ToolRun beatsOnly = analyze("--beats " + beatsPath + " " + at12k);
    EXPECT_EQ(beatsOnly.exitCode, 1);
    EXPECT_EQ(beatsOnly.out.rfind("tempo: ", 0), 0u) << beatsOnly.out;
    EXPECT_EQ(countLines(beatsOnly.err), 1) << beatsOnly.err;
    EXPECT_NE(beatsOnly.err.find("chord library: the sample rate 12000 Hz"), std::string::npos) << beatsOnly.err;
    EXPECT_GT(countLines(readFile(beatsPath)), 4);

    // With --no-chords the chord library is not set up, so the refused rate leaves stderr empty
    // and the run succeeds.
    const ToolRun noChords = analyze("--no-chords " + at12k);
    EXPECT_EQ(noChords.exitCode, 0) << noChords.err;
    EXPECT_EQ(noChords.out.rfind("tempo: ", 0), 0u) << noChords.out;
    EXPECT_TRUE(noChords.err.empty()) << noChords.err;

    // The chord library's own outputs still need it.
    const ToolRun tuning = analyze("--no-chords --no-beats --tuning " + temp("tuning.txt") + " " + at12k);
    EXPECT_EQ(tuning.exitCode, 1);
    EXPECT_NE(tuning.err.find("chord library: the sample rate 12000 Hz"), std::string::npos) << tuning.err;
}

// Silence and noise have no beat: no tempo, an empty beats file, and chords decoded without a
// beat grid.
TEST_F(AnalyzeTool, ARecordingWithoutBeats)
{
    // Six seconds of noise from a 32-bit linear congruential generator: the top 24 bits divided by
    // 2^23 span [0, 2), shifted to [-1, 1) and scaled to 0.2; the fixed seed makes every run
    // identical.
    std::vector<float> noise(44100 * 6);
    uint32_t h = 1;
    for (float& x : noise)
    {
        h = h * 1664525u + 1013904223u;
        x = 0.2f * (static_cast<float>(h >> 8) / 8388608.f - 1.f);
    }
    // Ten seconds of digital silence, then the noise; both runs reuse the same file names and
    // overwrite them.
    for (const auto& signal : {std::vector<float>(44100 * 10, 0.f), noise})
    {
        const std::string wav = writeWav("beatless.wav", 44100, signal), beatsPath = temp("beatless.beats");
        const ToolRun run = analyze("--beats " + beatsPath + " " + wav);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The chord lines come first, starting at 0.000000 s, then tempo and meter read none; the
        // beats file is still created, empty.
        EXPECT_NE(run.out.find("\ntempo: none\nmeter: none\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.rfind("0.000000 ", 0), 0u) << run.out;
        std::ifstream beats(beatsPath);
        EXPECT_TRUE(beats.good());
        EXPECT_EQ(readFile(beatsPath), "");
    }
}
