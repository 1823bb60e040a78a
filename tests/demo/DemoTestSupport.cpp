#include "DemoTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace
{
/// JUCE's GUI support (message manager, desktop, fonts) for the whole test program.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
#if DEMO_TESTS_HEADLESS
        // Without a display JUCE would try ":0", which may be another test's virtual display and
        // vanish with it: an unusable name keeps these tests away from every X server.
        setenv("DISPLAY", "none", 1);
#endif
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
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
    folder.deleteRecursively();
}

void writeWav(const juce::File& file, double sampleRate, int numChannels, int numFrames,
              const std::function<float(int, int)>& sample)
{
    juce::AudioBuffer<float> buffer(numChannels, std::max(numFrames, 1));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample(ch, i, sample(ch, i));
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), sampleRate, static_cast<unsigned int>(numChannels), 16, {}, 0));
    ASSERT_NE(writer, nullptr) << file.getFullPathName();
    writer->writeFromAudioSampleBuffer(buffer, 0, numFrames);
}

void writeToneWav(const juce::File& file, int numFrames, double sampleRate)
{
    writeWav(file, sampleRate, 1, numFrames, [sampleRate](int, int i) {
        return 0.25f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
    });
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages(10);
    }
    return true;
}
} // namespace demotest
