// The playback engine driven through its transport: there is no sound card here, so the test
// pulls the audio itself, as the device would.

#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "DemoTestSupport.h"

namespace
{
constexpr int kBlockSize = 512;
constexpr double kDeviceRate = 48000.0;

class CountingListener : public AudioEngine::Listener
{
public:
    void playbackStateChanged() override { ++stateChanges; }
    void playbackPositionChanged() override { ++positionChanges; }
    int stateChanges = 0;
    int positionChanges = 0;
};

class AudioEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.addListener(&listener); }
    void TearDown() override
    {
        engine.removeListener(&listener);
        engine.getTransport().releaseResources();
    }

    /// Loads file and prepares the transport as an opened device would.
    void load(const juce::File& file)
    {
        ASSERT_TRUE(engine.loadForPlayback(file));
        engine.getTransport().prepareToPlay(kBlockSize, kDeviceRate);
    }

    /// One device callback's worth of audio.
    void pull(int blocks = 1)
    {
        juce::AudioBuffer<float> buffer(2, kBlockSize);
        for (int i = 0; i < blocks; ++i)
            engine.getTransport().getNextAudioBlock(juce::AudioSourceChannelInfo(buffer));
    }

    // The test stands in for the device.
    AudioEngine engine{AudioEngine::Output::pulledByCaller};
    CountingListener listener;
};
} // namespace

TEST_F(AudioEngineTest, StartWithoutAFileDoesNothing)
{
    engine.start();
    engine.switchPlayStop();
    EXPECT_FALSE(engine.hasFile());
    EXPECT_FALSE(engine.getTransport().isPlaying());
}

TEST_F(AudioEngineTest, StopRewindsWhetherPlayingOrNot)
{
    load(demotest::getExampleFile());
    engine.start();
    ASSERT_TRUE(engine.getTransport().isPlaying());
    pull(100);
    EXPECT_NEAR(engine.getTransport().getCurrentPosition(), 100 * kBlockSize / kDeviceRate, 0.02);

    engine.switchPlayStop();  // playing: stops and rewinds
    EXPECT_FALSE(engine.getTransport().isPlaying());
    EXPECT_EQ(engine.getTransport().getCurrentPosition(), 0.0);

    engine.getTransport().setPosition(3.0);
    engine.stop();  // stopped: still rewinds
    EXPECT_EQ(engine.getTransport().getCurrentPosition(), 0.0);
}

TEST_F(AudioEngineTest, StartAtTheEndOfTheFileBeginsAgain)
{
    demotest::TempFolder folder;
    const juce::File file = folder.getFile("short.wav");
    demotest::writeToneWav(file, 4410);  // 0.1 s
    load(file);
    engine.start();
    pull(20);  // 0.21 s: past the end, the transport stops by itself
    EXPECT_FALSE(engine.getTransport().isPlaying());
    EXPECT_TRUE(engine.getTransport().hasStreamFinished());
    EXPECT_GT(engine.getTransport().getCurrentPosition(), 0.09);

    engine.start();
    EXPECT_TRUE(engine.getTransport().isPlaying());
    EXPECT_EQ(engine.getTransport().getCurrentPosition(), 0.0);
}

TEST_F(AudioEngineTest, ReportsPositionOnlyWhilePlaying)
{
    load(demotest::getExampleFile());
    demotest::pumpMessages(100);
    listener.positionChanges = 0;
    listener.stateChanges = 0;

    demotest::pumpMessages(200);
    EXPECT_EQ(listener.positionChanges, 0) << "stopped";

    engine.start();
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return listener.positionChanges >= 3; }));
    EXPECT_EQ(listener.stateChanges, 1);

    engine.stop();
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return listener.stateChanges == 2; }));
    listener.positionChanges = 0;
    demotest::pumpMessages(200);
    EXPECT_EQ(listener.positionChanges, 0) << "stopped again";
    EXPECT_EQ(listener.stateChanges, 2);
}

TEST_F(AudioEngineTest, AnUnreadableFileLeavesNothingToPlay)
{
    load(demotest::getExampleFile());
    demotest::TempFolder folder;
    const juce::File text = folder.getFile("notes.wav");
    text.replaceWithText("not audio");
    EXPECT_FALSE(engine.loadForPlayback(text));
    EXPECT_FALSE(engine.hasFile());
    engine.start();
    EXPECT_FALSE(engine.getTransport().isPlaying());
}

TEST(AudioEngineWithoutDevice, LoadsButNeverStartsSoNoStopWaitsForTheAudioThread)
{
    AudioEngine engine{AudioEngine::Output::none};
    CountingListener listener;
    engine.addListener(&listener);
    EXPECT_FALSE(engine.canPlay());
    ASSERT_TRUE(engine.loadForPlayback(demotest::getExampleFile()));
    demotest::pumpMessages(50);
    listener.stateChanges = 0;

    // A started transport that nothing pulls stands still, and stopping it waits for the audio
    // thread; the engine must not start it in the first place.
    engine.start();
    EXPECT_FALSE(engine.getTransport().isPlaying());
    engine.switchPlayStop();
    EXPECT_FALSE(engine.getTransport().isPlaying());
    demotest::pumpMessages(100);
    EXPECT_EQ(listener.stateChanges, 0);
    EXPECT_EQ(listener.positionChanges, 0);

    engine.unload();
    EXPECT_FALSE(engine.hasFile());
    engine.removeListener(&listener);
}

TEST(AudioEngineWithoutDevice, ACallerThatPullsTheAudioCanPlay)
{
    EXPECT_TRUE(AudioEngine(AudioEngine::Output::pulledByCaller).canPlay());
}
