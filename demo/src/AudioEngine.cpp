#include "AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int kTimerIntervalMs = 20;
constexpr int kCancelTimeOutMs = 10000;

/// Runs the analysis of one file on its own thread behind a modal progress window.
class ProcessFileWindow : public juce::ThreadWithProgressWindow
{
public:
    ProcessFileWindow(const juce::File& fileToAnalyse, VeskaFileProcessor& processorToUse)
        : juce::ThreadWithProgressWindow("Analyse", true, true, kCancelTimeOutMs), file(fileToAnalyse),
          processor(processorToUse)
    {
    }

    void run() override
    {
        ProcessingStateRef state;
        state.onProgress = [this, &state] {
            setProgress(static_cast<double>(state.progress.load()));
            state.cancel = threadShouldExit();
        };
        outcome = processor.processFile(file, state);
    }

    /// Valid once the thread has ended.
    VeskaFileProcessor::Outcome getOutcome() const { return outcome; }

private:
    juce::File file;
    VeskaFileProcessor& processor;
    VeskaFileProcessor::Outcome outcome = VeskaFileProcessor::Outcome::cancelled;
};
} // namespace

AudioEngine::AudioEngine(Output outputToUse) : output(outputToUse)
{
    transportSource.addChangeListener(this);
    // Without an output device the demo still analyses and shows files; canPlay tells.
    if (output == Output::defaultDevice)
        deviceManager.initialiseWithDefaultDevices(0, 2);
    deviceManager.addAudioCallback(&sourcePlayer);
    formatManager.registerBasicFormats();
    startTimer(kTimerIntervalMs);
}

AudioEngine::~AudioEngine()
{
    transportSource.stop();
    deviceManager.closeAudioDevice();
    transportSource.setSource(nullptr);
    sourcePlayer.setSource(nullptr);
    deviceManager.removeAudioCallback(&sourcePlayer);
    transportSource.removeChangeListener(this);
}

bool AudioEngine::canPlay() const
{
    return output == Output::pulledByCaller || deviceManager.getCurrentAudioDevice() != nullptr;
}

void AudioEngine::start()
{
    // A transport that nothing pulls would stand at 0 s, and each stop would wait a second for
    // the audio thread to acknowledge it, with the message thread blocked.
    if (!canPlay() || readerSource == nullptr || transportSource.isPlaying())
        return;
    if (transportSource.hasStreamFinished())
        transportSource.setPosition(0.0);
    transportSource.start();
}

void AudioEngine::stop()
{
    transportSource.stop();
    transportSource.setPosition(0.0);
}

void AudioEngine::unload()
{
    stop();
    detach();
    readerSource.reset();
}

void AudioEngine::switchPlayStop()
{
    if (transportSource.isPlaying())
        stop();
    else
        start();
}

VeskaFileProcessor::Outcome AudioEngine::process(juce::File file)
{
    detach();
    VeskaFileProcessor::Outcome outcome;
    {
        ProcessFileWindow window(file, fileProcessor);
        window.runThread();
        outcome = window.getOutcome();
    }
    loadForPlayback(file);
    return outcome;
}

bool AudioEngine::loadForPlayback(const juce::File& file)
{
    detach();
    juce::AudioFormatReader* reader = formatManager.createReaderFor(file);
    if (reader == nullptr)
    {
        readerSource.reset();
        return false;
    }
    const double fileSampleRate = reader->sampleRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource>(reader, true);
    // The transport converts from the file's rate to the device's.
    transportSource.setSource(readerSource.get(), 0, nullptr, fileSampleRate);
    sourcePlayer.setSource(&transportSource);
    return true;
}

void AudioEngine::detach()
{
    sourcePlayer.setSource(nullptr);
    transportSource.setSource(nullptr);
}

void AudioEngine::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &transportSource)
        listeners.call([](Listener& l) { l.playbackStateChanged(); });
}

void AudioEngine::timerCallback()
{
    if (transportSource.isPlaying())
        listeners.call([](Listener& l) { l.playbackPositionChanged(); });
}
