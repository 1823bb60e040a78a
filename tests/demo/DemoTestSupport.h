#pragma once
// Shared by the demo's tests: JUCE's GUI support for the whole test program, test audio files in
// a temporary folder, and pumping the message loop.

#include <functional>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace demotest
{
/// The committed example recording: C:maj A:min F:maj G:7 C:maj, two bars each at 100 BPM.
juce::File getExampleFile();

/// A temporary folder, deleted with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    juce::File getFile(const juce::String& name) const { return folder.getChildFile(name); }

private:
    juce::File folder;
};

/// Writes a 16-bit WAV file of numFrames frames; sample(channel, frame) gives the values.
void writeWav(const juce::File& file, double sampleRate, int numChannels, int numFrames,
              const std::function<float(int, int)>& sample);

/// A WAV file of numFrames frames of a quiet 440 Hz tone at 44.1 kHz, mono.
void writeToneWav(const juce::File& file, int numFrames, double sampleRate = 44100.0);

/// Delivers the messages that arrive within milliseconds.
void pumpMessages(int milliseconds);

/// Delivers messages until condition holds (true) or the time-out has passed (false).
bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);
} // namespace demotest
