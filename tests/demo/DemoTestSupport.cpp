/*
 * Helpers shared by the demo's tests, on top of a test-wide environment that keeps JUCE's GUI
 * support alive from before the first test to after the last. readInBlocks is the common reading
 * path: it hands its start callback the opened reader, then hands consume each block of up to 1024
 * frames. trackerResult and preProcessedChords plug the beat tracker's and the chord library's
 * set-up and pre-processing into that path, and trackerBeats turns the tracker's beats into the
 * grid that expectOnHalfBeatGrid checks chord starts against. pumpMessagesUntil runs the message
 * loop in short slices until its condition holds or its time runs out.
 */
#include "DemoTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "ChordBeatGrid.h"
#include "Lunvex.h"

namespace
{
/// JUCE's GUI support (message manager, desktop, fonts) for the whole test program.
class JuceEnvironment : public ::testing::Environment
{
public:
    // Runs once, before any test, because the environment is registered while static objects are
    // built.
    void SetUp() override
    {
#if DEMO_TESTS_HEADLESS
        // Without a display JUCE would try ":0", which may be another test's virtual display and
        // vanish with it: an unusable name keeps these tests away from every X server.
        setenv("DISPLAY", "none", 1);
#endif
        // The initialiser must exist before any test builds a component or touches the message
        // manager.
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    // Destroying the initialiser after the last test shuts JUCE's GUI support down again.
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

namespace demotest
{
juce::File getExampleFile()
{
    return juce::File(TERVAN_EXAMPLE_WAV);
}

TempFolder::TempFolder()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("demo_tests", ""))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Removes the folder together with every file a test wrote into it.
    folder.deleteRecursively();
}

void writeWav(const juce::File& file, double sampleRate, int numChannels, int numFrames,
              const std::function<float(int, int)>& sample)
{
    // At least one frame, so a request for zero frames still gets a buffer; nothing is written
    // into it and the file holds no audio.
    juce::AudioBuffer<float> buffer(numChannels, std::max(numFrames, 1));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample(ch, i, sample(ch, i));
    // A file output stream writes after any existing contents, so an older file must go before the
    // new one starts.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // 16-bit samples, no metadata, quality index 0.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), sampleRate, static_cast<unsigned int>(numChannels), 16, {}, 0));
    // A failed ASSERT returns from writeWav only; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(writer, nullptr) << file.getFullPathName();
    // The WAV is complete only once writer is destroyed when the function returns.
    writer->writeFromAudioSampleBuffer(buffer, 0, numFrames);
}

void writeToneWav(const juce::File& file, int numFrames, double sampleRate)
{
    writeWav(file, sampleRate, 1, numFrames, [sampleRate](int, int i) {
        // Amplitude 0.25; at 44100 Hz one cycle of 440 Hz spans about 100.2 frames.
        return 0.25f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
    });
}

void readInBlocks(const juce::File& file, const std::function<void(juce::AudioFormatReader&)>& start,
                  const std::function<void(const float* const*, int)>& consume)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // When no registered format opens the file, this returns at once and neither callback runs.
    ASSERT_NE(reader, nullptr) << file.getFullPathName();
    // start sees the reader before any block, so callers can set up with its rate, channels and
    // length.
    start(*reader);
    const juce::int64 length = reader->lengthInSamples;
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), 1024);
    for (juce::int64 first = 0; first < length; first += 1024)
    {
        // Every block holds 1024 frames but the last: 1164240 frames give 1136 full blocks and one
        // of 976.
        const int n = static_cast<int>(std::min<juce::int64>(1024, length - first));
        reader->read(&buffer, 0, n, first, true, true);
        // Only the first n frames of each channel are valid; the buffer is reused for every block.
        consume(buffer.getArrayOfReadPointers(), n);
    }
}

std::vector<tervan::Lunvex::Beat> trackerResult(const juce::File& file, double& lengthInS)
{
    tervan::Lunvex tracker;
    // Stays 0 when the file cannot be opened, as start never runs.
    lengthInS = 0.0;
    readInBlocks(
        file,
        [&](juce::AudioFormatReader& reader) {
            // For example 4410 frames at 44100 Hz give 0.1 s.
            lengthInS = static_cast<double>(reader.lengthInSamples) / reader.sampleRate;
            // Block size 1024, the size readInBlocks delivers.
            EXPECT_EQ(tracker.initialize(static_cast<float>(reader.sampleRate), static_cast<int>(reader.numChannels),
                                         1024, 60.f, 240.f, {}),
                      tervan::Lunvex::kNoError);
        },
        [&](const float* const* channels, int n) {
            EXPECT_EQ(tracker.preProcess(channels, n), tervan::Lunvex::kNoError);
        });
    // Called only after every block has been pre-processed, then process.
    EXPECT_EQ(tracker.finishPreProcessing(), tervan::Lunvex::kNoError);
    EXPECT_EQ(tracker.process(), tervan::Lunvex::kNoError);
    std::vector<tervan::Lunvex::Beat> found;
    tracker.getResult(found);  // no beats: the list stays empty
    return found;
}

std::unique_ptr<tervan::Veska> preProcessedChords(const juce::File& file)
{
    std::unique_ptr<tervan::Veska> veska;
    readInBlocks(
        file,
        [&](juce::AudioFormatReader& reader) {
            // If CreateInstance leaves handle null, veska stays empty and both later steps skip
            // it.
            tervan::VeskaIf* handle = nullptr;
            tervan::VeskaIf::CreateInstance(handle, static_cast<float>(reader.sampleRate),
                                            static_cast<int>(reader.lengthInSamples),
                                            static_cast<int>(reader.numChannels));
            // The handle is created as an interface pointer and owned here as a Veska.
            veska.reset(static_cast<tervan::Veska*>(handle));
        },
        [&](const float* const* channels, int n) {
            if (veska)
            {
                EXPECT_EQ(veska->preProcess(channels, n), tervan::Veska::kNoError);
            }
        });
    if (veska)
    {
        EXPECT_EQ(veska->finishPreProcess(), tervan::Veska::kNoError);
    }
    return veska;
}

std::vector<VeskaGlobals::Beat> trackerBeats(const juce::File& file)
{
    double lengthInS = 0.0;
    const std::vector<tervan::Lunvex::Beat> found = trackerResult(file, lengthInS);
    // The tracker's beats carried on to the file's length, as float seconds.
    return tervan::chordBeatGrid(found, static_cast<float>(lengthInS));
}

void expectOnHalfBeatGrid(const std::vector<VeskaFileProcessor::ChordInfo>& chords,
                          const std::vector<VeskaGlobals::Beat>& beats)
{
    ASSERT_FALSE(chords.empty());
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(chords.front().startTimeInS, 0.f) << "the first chord starts with the recording";
    std::vector<double> grid;
    for (size_t k = 0; k < beats.size(); ++k)
    {
        // The gap to the next beat, or for the last beat the gap before it; a single beat gets 0.
        // Beats at 0.0, 0.6 and 1.2 s give points 0, 0.3, 0.6, 0.9, 1.2 and 1.5.
        const double interval = k + 1 < beats.size() ? beats[k + 1].timeInS - beats[k].timeInS
                                : k > 0              ? beats[k].timeInS - beats[k - 1].timeInS
                                                     : 0.0;
        grid.push_back(beats[k].timeInS);
        grid.push_back(beats[k].timeInS + 0.5 * interval);
    }
    // Starts at 1: the first chord was checked against 0 s above.
    for (size_t i = 1; i < chords.size(); ++i)
    {
        const double start = chords[i].startTimeInS;
        // Linear search for the grid point closest to the chord start.
        double nearest = grid.front();
        for (const double point : grid)
            if (std::abs(point - start) < std::abs(nearest - start))
                nearest = point;
        EXPECT_NEAR(start, nearest, 1e-4) << "chord " << i << " (" << chords[i].name << ")";
    }
}

void pumpMessages(int milliseconds)
{
    // Runs the message loop on the calling thread for that many milliseconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    // The condition is checked first, so one that already holds returns true without pumping.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        // In 10 ms slices, so a condition that comes true is seen within about 10 ms.
        pumpMessages(10);
    }
    return true;
}
} // namespace demotest
