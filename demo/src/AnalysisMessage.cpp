#include "AnalysisMessage.h"

#include <climits>
#include <cmath>

namespace
{
// The formats the chord library takes (its initialize); the beat tracker takes 11025 Hz up, so
// the chord library's floor is the one a file meets first.
constexpr double kMinSampleRate = 16000.0;
constexpr double kMaxSampleRate = 768000.0;
// The file processor's own limits: a block buffer per channel, and the library's int frame count.
constexpr int kMaxNumChannels = 64;
constexpr juce::int64 kMaxLengthInSamples = INT_MAX;

juce::String quoted(const juce::String& fileName)
{
    return "\"" + fileName + "\"";
}

juce::String hertz(double rate)
{
    // Whole rates as they are written (8000 Hz), odd ones with their fraction.
    return (rate == std::floor(rate) ? juce::String(static_cast<juce::int64>(rate)) : juce::String(rate, 2)) + " Hz";
}

/// Why the format of a readable file is refused.
juce::String refusalCause(const AnalysisMessage::FileFacts& facts)
{
    if (facts.lengthInSamples <= 0)
        return "it holds no audio.";
    if (facts.numChannels < 1)
        return "it has no audio channel.";
    if (!(facts.sampleRate >= kMinSampleRate && facts.sampleRate <= kMaxSampleRate))
        return "its sample rate is " + hertz(facts.sampleRate) + "; the chord recognition takes "
               + hertz(kMinSampleRate) + " to " + hertz(kMaxSampleRate) + ".";
    if (facts.numChannels > kMaxNumChannels)
        return "it has " + juce::String(facts.numChannels) + " channels; the analysis takes 1 to "
               + juce::String(kMaxNumChannels) + ".";
    if (facts.lengthInSamples > kMaxLengthInSamples)
        return "it is too long: the chord recognition takes up to " + juce::String(kMaxLengthInSamples)
               + " frames, the file has " + juce::String(facts.lengthInSamples) + ".";
    return "the chord recognition refuses its format (" + hertz(facts.sampleRate) + ", "
           + juce::String(facts.numChannels) + " channels).";
}
} // namespace

juce::String AnalysisMessage::describeFailure(VeskaFileProcessor::Outcome outcome, const FileFacts& facts)
{
    using Outcome = VeskaFileProcessor::Outcome;
    switch (outcome)
    {
    case Outcome::unreadable:
        return quoted(facts.fileName) + " cannot be read: no decoder here knows its format, or the file is damaged.";
    case Outcome::refused:
        return quoted(facts.fileName) + " cannot be analysed: " + refusalCause(facts);
    case Outcome::failed:
        return "The analysis of " + quoted(facts.fileName) + " failed: the chord recognition found no chords in it.";
    case Outcome::analysed:
    case Outcome::cancelled:
        break;
    }
    return {};
}

juce::String AnalysisMessage::describeCancel(const juce::String& fileName)
{
    return "The analysis of " + quoted(fileName) + " was cancelled.";
}
