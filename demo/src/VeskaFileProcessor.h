#pragma once
// Analyses one audio file for the demo: decodes it in blocks of 1024 frames, feeds every block to
// the chord library and the beat tracker, and keeps the chords found; chord changes fall on the
// tracker's beats and halfway between them (anywhere when the tracker finds no beats). Both
// analyses are kept afterwards, so that changing the chord vocabulary re-runs only the chord
// decoding.
// Not thread-safe: processFile runs on a worker thread while the caller waits; everything else
// runs while no analysis runs.

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "ProcessingStateRef.h"

class VeskaFileProcessor
{
public:
    /// One chord found.
    struct ChordInfo
    {
        float startTimeInS = 0.f;  ///< seconds from the start of the file
        juce::String name;         ///< "N", or root, colon and shorthand ("G:maj")
        float probability = 0.f;
    };

    /// How processFile ended.
    enum class Outcome
    {
        analysed,    ///< ran to its end: the chords are there
        cancelled,   ///< stopped on request: no chords
        unreadable,  ///< no decoder could read the file: nothing analysed
        refused,     ///< a format the analysis refuses (below 16 kHz, over 64 channels, empty): no chords
        failed       ///< the chord library failed on the audio: no chords
    };

    VeskaFileProcessor();
    ~VeskaFileProcessor();
    // Owns the library instances.
    VeskaFileProcessor(const VeskaFileProcessor&) = delete;
    VeskaFileProcessor& operator=(const VeskaFileProcessor&) = delete;

    /// Analyses file from scratch, reporting to state; the chords of an earlier file are gone.
    Outcome processFile(juce::File file, ProcessingStateRef& state);

    /// The chords of the last decoding, in time order; empty unless the last analysis ran to its end.
    std::vector<ChordInfo> getChords() const;
    /// Length in frames of the last file read; 0 when it could not be read.
    juce::int64 getLengthInSamples() const;
    /// Sample rate in Hz of the last file read; 0 when it could not be read.
    double getSampleRate() const;
    /// Channel count of the last file read; 0 when it could not be read.
    int getNumChannels() const;

    /// Decodes the chords again with vocabulary type (1 "extended": major, minor, diminished,
    /// augmented and suspended; 0 major and minor), without reading the file again. Does nothing
    /// unless the last analysis ran to its end.
    void changeChordDictionaryType(int type);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};
