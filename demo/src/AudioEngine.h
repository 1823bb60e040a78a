#pragma once
// Plays the loaded audio file through the default output device and owns its analysis. Loading
// a file runs the analysis behind a modal progress window, then hands the file to playback.
// Everything here runs on the message thread.

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "VeskaFileProcessor.h"

class AudioEngine : private juce::ChangeListener, private juce::Timer
{
public:
    /// Receives the engine's notifications on the message thread; not owned by the engine.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The transport started or stopped (also at the end of the file, or on a new file).
        virtual void playbackStateChanged() = 0;
        /// Every 20 ms while playing.
        virtual void playbackPositionChanged() = 0;
    };

    /// Where the sound goes.
    enum class Output
    {
        defaultDevice,  ///< the default output device (0 inputs, 2 outputs), when there is one
        none,           ///< nowhere, as on a machine without a sound card
        pulledByCaller  ///< the caller pulls the audio from the transport itself, as a device would
    };

    /// Without an output device the engine still analyses and loads files, but does not play.
    explicit AudioEngine(Output output = Output::defaultDevice);
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /// Something pulls the audio: an output device is open (or the caller pulls it).
    bool canPlay() const;
    /// Starts playback, from the beginning when the file has played to its end. Does nothing
    /// while playing, while no file is loaded or when nothing could pull the audio.
    void start();
    /// Stops and rewinds to the beginning.
    void stop();
    void switchPlayStop();

    /// Analyses file behind the modal "Analyse" window (the user may cancel), then loads it for
    /// playback. Returns the analysis's outcome; the file is playable unless it was unreadable.
    VeskaFileProcessor::Outcome process(juce::File file);
    /// Loads file for playback, stopped at its beginning; false (and no file loaded) when no
    /// decoder can read it.
    bool loadForPlayback(const juce::File& file);
    /// Stops and lets go of the loaded file.
    void unload();
    /// A file is loaded for playback.
    bool hasFile() const { return readerSource != nullptr; }

    juce::AudioTransportSource& getTransport() { return transportSource; }
    juce::AudioFormatManager& getFormatManager() { return formatManager; }
    VeskaFileProcessor& getFileProcessor() { return fileProcessor; }

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    /// Takes the transport away from the device and the file away from the transport.
    void detach();

    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transportSource;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer sourcePlayer;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    VeskaFileProcessor fileProcessor;
    juce::ListenerList<Listener> listeners;
    const Output output;
};
