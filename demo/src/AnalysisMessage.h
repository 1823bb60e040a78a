#pragma once
// What the demo tells the user about a file it could not analyse, in words: the cause, and for a
// refused format the values the analysis accepts.

#include <juce_core/juce_core.h>

#include "VeskaFileProcessor.h"

struct AnalysisMessage
{
    /// The facts of the file as the processor read them.
    struct FileFacts
    {
        juce::String fileName;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 lengthInSamples = 0;
    };

    /// The warning for an unreadable, refused or failed file; empty for an analysed or a
    /// cancelled one (a cancel is the user's own choice and needs no warning).
    static juce::String describeFailure(VeskaFileProcessor::Outcome outcome, const FileFacts& facts);
    /// The line the empty view shows after the user cancelled the analysis of fileName.
    static juce::String describeCancel(const juce::String& fileName);
};
