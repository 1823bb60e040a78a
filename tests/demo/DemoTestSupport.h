#pragma once
// Shared by the demo's tests: JUCE's GUI support for the whole test program, test audio files in
// a temporary folder, and pumping the message loop.

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Lunvex.h"
#include "Veska.h"
#include "VeskaFileProcessor.h"
#include "VeskaGlobals.h"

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

/// Opens file and calls start with its reader, then consume with every block of 1024 frames
/// (one pointer per channel, the last block shorter), as the file processor reads it.
void readInBlocks(const juce::File& file, const std::function<void(juce::AudioFormatReader&)>& start,
                  const std::function<void(const float* const*, int)>& consume);

/// A chord-library instance that has taken every block of file and finished its pre-processing;
/// null when the library refuses the file.
std::unique_ptr<tervan::Veska> preProcessedChords(const juce::File& file);

/// The beats the beat tracker alone finds in file (empty when it finds none), and the file's
/// length in seconds.
std::vector<tervan::Lunvex::Beat> trackerResult(const juce::File& file, double& lengthInS);

/// Those beats as the file processor hands them to the chord library: the grid carried on to
/// the end of the file; empty when the tracker finds none or no bar.
std::vector<VeskaGlobals::Beat> trackerBeats(const juce::File& file);

/// Expects the first chord to start at 0 s and every other chord on a beat or halfway between
/// two (after the last beat: half the last interval later).
void expectOnHalfBeatGrid(const std::vector<VeskaFileProcessor::ChordInfo>& chords,
                          const std::vector<VeskaGlobals::Beat>& beats);

/// Delivers the messages that arrive within milliseconds.
void pumpMessages(int milliseconds);

/// Delivers messages until condition holds (true) or the time-out has passed (false).
bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);
} // namespace demotest
