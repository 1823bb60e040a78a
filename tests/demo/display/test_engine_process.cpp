// The analysis behind its modal progress window, on a virtual display.

#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "DemoTestSupport.h"

TEST(EngineProcess, AnalysesTheExampleBehindItsWindowAndLoadsItForPlayback)
{
    AudioEngine engine;
    EXPECT_EQ(engine.process(demotest::getExampleFile()), VeskaFileProcessor::Outcome::analysed);
    EXPECT_TRUE(engine.hasFile());

    juce::StringArray names;
    for (const auto& chord : engine.getFileProcessor().getChords())
        names.add(chord.name);
    EXPECT_EQ(names.joinIntoString(" "), "N C:maj A:min F:maj G:maj C:maj N");
    EXPECT_EQ(engine.getFileProcessor().getLengthInSamples(), 1164240);
}

TEST(EngineProcess, AnUnreadableFileEndsTheAnalysisWithNothingToPlay)
{
    demotest::TempFolder folder;
    const juce::File text = folder.getFile("notes.wav");
    text.replaceWithText("not audio");
    AudioEngine engine;
    EXPECT_EQ(engine.process(demotest::getExampleFile()), VeskaFileProcessor::Outcome::analysed);
    EXPECT_EQ(engine.process(text), VeskaFileProcessor::Outcome::unreadable);
    EXPECT_FALSE(engine.hasFile());
    EXPECT_TRUE(engine.getFileProcessor().getChords().empty());
}
