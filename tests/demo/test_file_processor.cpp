// The file analysis without a window: progress, refused and unreadable files, cancelling, and
// the vocabulary change on the kept analysis, against the beat tracker and the chord library run
// directly.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DemoTestSupport.h"
#include "Veska.h"
#include "VeskaFileProcessor.h"

namespace
{
using Outcome = VeskaFileProcessor::Outcome;

/// Runs processFile, recording every progress report; cancelAt is the report (1-based) at which
/// the cancel flag is raised, 0 for never.
struct AnalysisRun
{
    Outcome outcome = Outcome::cancelled;
    // These are the values of state.progress read inside onProgress, kept in the order they
    // arrived.
    std::vector<float> reports;
};

AnalysisRun analyse(VeskaFileProcessor& processor, const juce::File& file, int cancelAt = 0)
{
    AnalysisRun run;
    ProcessingStateRef state;
    // The callback raises cancel from inside the cancelAt-th report itself, so the processor finds
    // the flag set before its next step.
    state.onProgress = [&] {
        run.reports.push_back(state.progress.load());
        if (cancelAt > 0 && static_cast<int>(run.reports.size()) == cancelAt)
            state.cancel = true;
    };
    // processFile returns the outcome directly, and the reports it made along the way are already
    // in run by then.
    run.outcome = processor.processFile(file, state);
    return run;
}

/// The chord sequence of file from the chord library alone, decoded on beats (none: without a
/// grid), as the processor should report it.
std::vector<VeskaFileProcessor::ChordInfo> libraryChords(const juce::File& file, int vocabulary,
                                                         const std::vector<VeskaGlobals::Beat>& beats)
{
    // Gets the chord library with the file already pre-processed; a null result fails the test and
    // returns no chords.
    const std::unique_ptr<tervan::Veska> veska = demotest::preProcessedChords(file);
    if (!veska)
    {
        ADD_FAILURE() << "the chord library refused " << file.getFullPathName();
        return {};
    }
    EXPECT_EQ(veska->setChordDictionaryType(static_cast<tervan::Veska::ChordDictionaryType>(vocabulary)),
              tervan::Veska::kNoError);
    // An empty beat list selects the gridless process(false); otherwise the library decodes on the
    // given beats.
    EXPECT_EQ(beats.empty() ? veska->process(false) : veska->process(beats, true, false), tervan::Veska::kNoError);
    std::vector<tervan::Veska::ChordSequenceElement> sequence;
    EXPECT_EQ(veska->getResult(sequence, false), tervan::Veska::kNoError);

    std::vector<VeskaFileProcessor::ChordInfo> chords;
    for (const auto& element : sequence)
        chords.push_back({element.startTimeInS, juce::String(element.chord.GetName()), element.probability});
    return chords;
}

void expectSameChords(const std::vector<VeskaFileProcessor::ChordInfo>& actual,
                      const std::vector<VeskaFileProcessor::ChordInfo>& expected)
{
    // ASSERT ends the helper on a size mismatch, so the loop below never indexes past the end of
    // the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ(actual[i].name, expected[i].name) << "chord " << i;
        // Start times and probabilities are floats, so they are compared to within a few units in
        // the last place.
        EXPECT_FLOAT_EQ(actual[i].startTimeInS, expected[i].startTimeInS) << "chord " << i;
        EXPECT_FLOAT_EQ(actual[i].probability, expected[i].probability) << "chord " << i;
    }
}

juce::StringArray names(const std::vector<VeskaFileProcessor::ChordInfo>& chords)
{
    juce::StringArray result;
    for (const auto& chord : chords)
        result.add(chord.name);
    return result;
}
} // namespace

TEST(FileProcessor, ReportsProgressAfterEveryBlockAndWhileFinishing)
{
    struct Case
    {
        int frames;
        std::vector<float> blockProgress;
    };
    // With 1024-frame blocks: 2048 frames give 0.5 then 1; 1500 frames give 1024 / 1500 = 1 - 476
    // / 1500 then 1; and 1024 frames give a single report of 1.
    const Case cases[] = {
        {2048, {0.5f, 1.f}},
        {1500, {1.f - 476.f / 1500.f, 1.f}},
        {1024, {1.f}},
    };
    demotest::TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        const juce::File file = folder.getFile("tone" + juce::String(c.frames) + ".wav");
        demotest::writeToneWav(file, c.frames);
        VeskaFileProcessor processor;
        const AnalysisRun run = analyse(processor, file);
        EXPECT_EQ(run.outcome, Outcome::analysed);
        EXPECT_EQ(processor.getLengthInSamples(), c.frames);
        EXPECT_EQ(processor.getSampleRate(), 44100.0);
        // One report per block, then one at 1 after each of the three finishing steps (the chord
        // library's, the beat network, the beat decoding).
        ASSERT_EQ(run.reports.size(), c.blockProgress.size() + 3);
        for (size_t i = 0; i < c.blockProgress.size(); ++i)
            EXPECT_FLOAT_EQ(run.reports[i], c.blockProgress[i]);
        // Every report after the blocks must equal 1 exactly, not merely come close to it.
        for (size_t i = c.blockProgress.size(); i < run.reports.size(); ++i)
            EXPECT_EQ(run.reports[i], 1.f);
    }
}

TEST(FileProcessor, FilesThatCannotBeAnalysedLeaveNoChordsAndNoAnalysis)
{
    demotest::TempFolder folder;
    const juce::File text = folder.getFile("notes.wav");
    text.replaceWithText("not audio at all");
    const juce::File wma = folder.getFile("song.wma");
    demotest::writeToneWav(wma, 44100);  // a WAV inside, but no decoder goes by the name
    const juce::File missing = folder.getFile("missing.wav");
    const juce::File lowRate = folder.getFile("low.wav");
    demotest::writeToneWav(lowRate, 8000, 8000.0);
    const juce::File empty = folder.getFile("empty.wav");
    demotest::writeToneWav(empty, 0);
    const juce::File manyChannels = folder.getFile("many.wav");
    // This file is 2048 frames of silence in 65 channels at 44100 Hz.
    demotest::writeWav(manyChannels, 44100.0, 65, 2048, [](int, int) { return 0.f; });

    struct Case
    {
        juce::File file;
        Outcome outcome;
        juce::int64 length;
        double rate;
    };
    // Unreadable files keep length and rate at 0, while refused files were opened and keep theirs:
    // 8000 frames at 8000 Hz, 0 frames at 44100 Hz, and 2048 frames with 65 channels.
    const Case cases[] = {
        {text, Outcome::unreadable, 0, 0.0},
        {missing, Outcome::unreadable, 0, 0.0},
        {lowRate, Outcome::refused, 8000, 8000.0},
        {empty, Outcome::refused, 0, 44100.0},
        {manyChannels, Outcome::refused, 2048, 44100.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName().toStdString());
        // A completed analysis first, so that every trace of it must go.
        VeskaFileProcessor processor;
        ASSERT_EQ(analyse(processor, demotest::getExampleFile()).outcome, Outcome::analysed);
        ASSERT_FALSE(processor.getChords().empty());

        const AnalysisRun run = analyse(processor, c.file);
        EXPECT_EQ(run.outcome, c.outcome);
        // There is no progress report at all, so each failure happens before the first block.
        EXPECT_TRUE(run.reports.empty());
        EXPECT_TRUE(processor.getChords().empty());
        EXPECT_EQ(processor.getLengthInSamples(), c.length);
        EXPECT_EQ(processor.getSampleRate(), c.rate);
        // Changing the vocabulary must not bring back the chords of the earlier good analysis.
        processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
        EXPECT_TRUE(processor.getChords().empty()) << "a vocabulary change after a failed analysis";
    }
    // ".wma" has no decoder here, whatever the file holds.
    VeskaFileProcessor processor;
    // This case uses a fresh processor outside the loop, and only its outcome is checked.
    EXPECT_EQ(analyse(processor, wma).outcome, Outcome::unreadable);
}

TEST(FileProcessor, CancelStopsBetweenBlocksAndBetweenFinishingSteps)
{
    const juce::File file = demotest::getExampleFile();
    // The example's frames in 1024-frame blocks, rounded up: (1164240 + 1023) / 1024 = 1137 block
    // reports before the first finishing step.
    const int numBlocks = (1164240 + 1023) / 1024;
    // Raised at the first block, at the last block (before any finishing step), after each of the
    // three finishing steps (before the chord decoding).
    for (const int cancelAt : {1, numBlocks, numBlocks + 1, numBlocks + 2, numBlocks + 3})
    {
        SCOPED_TRACE(cancelAt);
        VeskaFileProcessor processor;
        const AnalysisRun run = analyse(processor, file, cancelAt);
        EXPECT_EQ(run.outcome, Outcome::cancelled);
        // The report count equals cancelAt, so a request raised inside a report stops the run
        // before it makes another report.
        EXPECT_EQ(static_cast<int>(run.reports.size()), cancelAt) << "nothing runs after the request";
        EXPECT_TRUE(processor.getChords().empty());
        processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
        EXPECT_TRUE(processor.getChords().empty()) << "a vocabulary change after a cancelled analysis";
    }
}

TEST(FileProcessor, FindsTheExampleChordsOnTheTrackersHalfBeatGrid)
{
    VeskaFileProcessor processor;
    ASSERT_EQ(analyse(processor, demotest::getExampleFile()).outcome, Outcome::analysed);
    const auto chords = processor.getChords();
    // These are the tracker's own beats for the file, and the processor must match the library
    // decoded on exactly these beats.
    const auto beats = demotest::trackerBeats(demotest::getExampleFile());
    ASSERT_GT(beats.size(), 10u);
    expectSameChords(chords,
                     libraryChords(demotest::getExampleFile(), tervan::Veska::kChordDictionaryTriadsSuspended, beats));
    demotest::expectOnHalfBeatGrid(chords, beats);
    EXPECT_EQ(names(chords).joinIntoString(" "), "N C:maj A:min F:maj G:maj C:maj N");
    // Start times must strictly increase, so no two chords share a start.
    for (size_t i = 1; i < chords.size(); ++i)
        EXPECT_LT(chords[i - 1].startTimeInS, chords[i].startTimeInS);
}

TEST(FileProcessor, VocabularyChangeRedecodesWithoutTheFile)
{
    demotest::TempFolder folder;
    const juce::File copy = folder.getFile("example.wav");
    ASSERT_TRUE(demotest::getExampleFile().copyFileTo(copy));
    // Both reference results are computed from the copy before the processor analyses it.
    const auto beats = demotest::trackerBeats(copy);
    const auto majorMinor = libraryChords(copy, tervan::Veska::kChordDictionaryMajorMinor, beats);
    const auto extended = libraryChords(copy, tervan::Veska::kChordDictionaryTriadsSuspended, beats);

    VeskaFileProcessor processor;
    ASSERT_EQ(analyse(processor, copy).outcome, Outcome::analysed);
    // The copy is deleted after the analysis, so the vocabulary changes below can only use what
    // the processor kept.
    ASSERT_TRUE(copy.deleteFile());

    processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
    expectSameChords(processor.getChords(), majorMinor);
    demotest::expectOnHalfBeatGrid(processor.getChords(), beats);
    processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryTriadsSuspended);
    expectSameChords(processor.getChords(), extended);
    // The next analysis keeps the vocabulary last chosen.
    processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
    // The file is copied back for a second analysis, and with major and minor still chosen the
    // result must match majorMinor without choosing it again.
    ASSERT_TRUE(demotest::getExampleFile().copyFileTo(copy));
    ASSERT_EQ(analyse(processor, copy).outcome, Outcome::analysed);
    expectSameChords(processor.getChords(), majorMinor);
}

TEST(FileProcessor, ASecondAnalysisReplacesTheFirstFilesChords)
{
    demotest::TempFolder folder;
    const juce::File tone = folder.getFile("tone.wav");
    // This is one second of tone at 44100 Hz, which is why the length below is 44100 and every
    // chord starts before 1 s.
    demotest::writeToneWav(tone, 44100);

    VeskaFileProcessor processor;
    ASSERT_EQ(analyse(processor, demotest::getExampleFile()).outcome, Outcome::analysed);
    ASSERT_EQ(analyse(processor, tone).outcome, Outcome::analysed);
    expectSameChords(processor.getChords(),
                     libraryChords(tone, tervan::Veska::kChordDictionaryTriadsSuspended, demotest::trackerBeats(tone)));
    // A start at or after 1 s could only come from the example analysed first.
    for (const auto& chord : processor.getChords())
        EXPECT_LT(chord.startTimeInS, 1.f);
    EXPECT_EQ(processor.getLengthInSamples(), 44100);
}

TEST(FileProcessor, NoBarToNumberBeatsFromLeavesTheChordsWithoutAGrid)
{
    // A short tone that fades out: the tracker finds no bar to number beats from (nor, now, a
    // beat at all), so the chords are decoded without a grid.
    demotest::TempFolder folder;
    const juce::File tone = folder.getFile("short.wav");
    // 17640 frames at 44100 Hz last 0.4 s, and the fade takes the amplitude linearly from 0.25
    // down towards 0 over that span.
    constexpr int kFrames = 17640;
    demotest::writeWav(tone, 44100.0, 1, kFrames, [](int, int i) {
        const double fade = 1.0 - static_cast<double>(i) / kFrames;
        return static_cast<float>(0.25 * fade * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * i / 44100.0));
    });
    double lengthInS = 0.0;
    // trackerResult returns the raw beats and fills lengthInS; every beat found must have
    // numberInBar 0.
    for (const auto& beat : demotest::trackerResult(tone, lengthInS))
        ASSERT_EQ(beat.numberInBar, 0) << beat.timeInS;
    EXPECT_TRUE(demotest::trackerBeats(tone).empty());

    VeskaFileProcessor processor;
    // The example is analysed first, so the gridless result must replace a gridded one.
    ASSERT_EQ(analyse(processor, demotest::getExampleFile()).outcome, Outcome::analysed);
    ASSERT_EQ(analyse(processor, tone).outcome, Outcome::analysed);
    const auto chords = processor.getChords();
    ASSERT_FALSE(chords.empty());
    // An empty beat list makes the reference gridless too, here and for the major and minor check
    // below.
    expectSameChords(chords, libraryChords(tone, tervan::Veska::kChordDictionaryTriadsSuspended, {}));
    processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
    expectSameChords(processor.getChords(), libraryChords(tone, tervan::Veska::kChordDictionaryMajorMinor, {}));
}

TEST(FileProcessor, RecordingsWithoutBeatsStillGetTheirChords)
{
    // Silence and beatless noise: whether the tracker finds no beats or a few, the chords are
    // decoded (without a grid when there are none) rather than the analysis failing.
    demotest::TempFolder folder;
    constexpr int kFrames = 5 * 44100;
    const juce::File silence = folder.getFile("silence.wav");
    demotest::writeWav(silence, 44100.0, 2, kFrames, [](int, int) { return 0.f; });
    const juce::File noise = folder.getFile("noise.wav");
    // The fixed seed 7 makes the noise, and so the tracker's beats, the same on every run.
    juce::Random random(7);
    // Each sample is uniform between -0.2 and 0.2.
    demotest::writeWav(noise, 44100.0, 1, kFrames, [&](int, int) { return 0.2f * (random.nextFloat() * 2.f - 1.f); });

    for (const juce::File& file : {silence, noise})
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        // Whatever the tracker finds here, empty or not, is the grid the reference chords are
        // decoded on.
        const auto beats = demotest::trackerBeats(file);
        VeskaFileProcessor processor;
        ASSERT_EQ(analyse(processor, file).outcome, Outcome::analysed);
        const auto chords = processor.getChords();
        ASSERT_FALSE(chords.empty());
        expectSameChords(chords, libraryChords(file, tervan::Veska::kChordDictionaryTriadsSuspended, beats));
        processor.changeChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor);
        expectSameChords(processor.getChords(), libraryChords(file, tervan::Veska::kChordDictionaryMajorMinor, beats));
    }
}
