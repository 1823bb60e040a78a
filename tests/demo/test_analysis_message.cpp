// The words the demo finds for a file it could not analyse.

#include <climits>

#include <gtest/gtest.h>

#include "AnalysisMessage.h"

// Each row gives an outcome and the file's name, sample rate, channel count and frame count, with
// the message expected for them.
TEST(AnalysisMessage, NamesTheFileAndTheCauseInWords)
{
    using Outcome = VeskaFileProcessor::Outcome;
    // The cases cover both ends of the 16000 to 768000 Hz range, a fractional rate (printed with
    // two decimals), zero and 65 channels, and a frame count one past INT_MAX held in a 64-bit
    // value.
    const struct
    {
        Outcome outcome;
        AnalysisMessage::FileFacts facts;
        const char* expected;
    } cases[] = {
        {Outcome::unreadable, {"notes.wav", 0.0, 0, 0},
         "\"notes.wav\" cannot be read: no decoder here knows its format, or the file is damaged."},
        {Outcome::refused, {"phone.wav", 8000.0, 1, 80000},
         "\"phone.wav\" cannot be analysed: its sample rate is 8000 Hz; the chord recognition takes 16000 Hz to "
         "768000 Hz."},
        {Outcome::refused, {"odd.wav", 11025.5, 2, 80000},
         "\"odd.wav\" cannot be analysed: its sample rate is 11025.50 Hz; the chord recognition takes 16000 Hz to "
         "768000 Hz."},
        {Outcome::refused, {"bat.wav", 1536000.0, 1, 80000},
         "\"bat.wav\" cannot be analysed: its sample rate is 1536000 Hz; the chord recognition takes 16000 Hz to "
         "768000 Hz."},
        // An empty file at a refused rate: the emptiness is what matters.
        {Outcome::refused, {"empty.wav", 8000.0, 1, 0}, "\"empty.wav\" cannot be analysed: it holds no audio."},
        {Outcome::refused, {"mute.wav", 44100.0, 0, 1000}, "\"mute.wav\" cannot be analysed: it has no audio channel."},
        {Outcome::refused, {"many.wav", 44100.0, 65, 2048},
         "\"many.wav\" cannot be analysed: it has 65 channels; the analysis takes 1 to 64."},
        {Outcome::refused, {"long.wav", 44100.0, 2, juce::int64(INT_MAX) + 1},
         "\"long.wav\" cannot be analysed: it is too long: the chord recognition takes up to 2147483647 frames, the "
         "file has 2147483648."},
        {Outcome::failed, {"song.wav", 44100.0, 2, 44100},
         "The analysis of \"song.wav\" failed: the chord recognition found no chords in it."},
        {Outcome::analysed, {"song.wav", 44100.0, 2, 44100}, ""},
        {Outcome::cancelled, {"song.wav", 44100.0, 2, 44100}, ""},
    };
    // The file name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisMessage::describeFailure(c.outcome, c.facts), juce::String(c.expected)) << c.facts.fileName;
    // The cancel has its own text; describeFailure gives an empty one for cancelled and analysed.
    EXPECT_EQ(AnalysisMessage::describeCancel("song.wav"), "The analysis of \"song.wav\" was cancelled.");
}
