// On a virtual display: the analysis behind its modal progress window, a dropped file, and what
// needs keyboard focus.

#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "DemoLook.h"
#include "DemoTestSupport.h"
#include "MainComponent.h"

// process runs the whole analysis and returns its outcome, then loads the file for playback.
TEST(EngineProcess, AnalysesTheExampleBehindItsWindowAndLoadsItForPlayback)
{
    AudioEngine engine;
    EXPECT_EQ(engine.process(demotest::getExampleFile()), VeskaFileProcessor::Outcome::analysed);
    EXPECT_TRUE(engine.hasFile());

    const auto chords = engine.getFileProcessor().getChords();
    juce::StringArray names;
    for (const auto& chord : chords)
        names.add(chord.name);
    // The recording's G:7 comes out as G:maj, and the list has an N at each end.
    EXPECT_EQ(names.joinIntoString(" "), "N C:maj A:min F:maj G:maj C:maj N");
    // The grid comes from a separate tracker run on the same file.
    demotest::expectOnHalfBeatGrid(chords, demotest::trackerBeats(demotest::getExampleFile()));
    EXPECT_EQ(engine.getFileProcessor().getLengthInSamples(), 1164240);
}

TEST(EngineProcess, AnUnreadableFileEndsTheAnalysisWithNothingToPlay)
{
    demotest::TempFolder folder;
    const juce::File text = folder.getFile("notes.wav");
    text.replaceWithText("not audio");
    AudioEngine engine;
    // A good file first, so that the failed second one must clear the earlier chords and playback.
    EXPECT_EQ(engine.process(demotest::getExampleFile()), VeskaFileProcessor::Outcome::analysed);
    EXPECT_EQ(engine.process(text), VeskaFileProcessor::Outcome::unreadable);
    EXPECT_FALSE(engine.hasFile());
    EXPECT_TRUE(engine.getFileProcessor().getChords().empty());
}

TEST(MainComponentOnScreen, ADroppedFileIsAnalysedAndShownWithItsChords)
{
    // pulledByCaller, so no audio device has to be opened.
    MainComponent main{AudioEngine::Output::pulledByCaller};
    main.setSize(1000, 600);
    // The checks right after rely on filesDropped returning only once the analysis is done; the
    // second path names a file that is not there.
    main.filesDropped({demotest::getExampleFile().getFullPathName(), "/music/ignored.wav"}, 10, 10);

    const auto chords = main.getAudioEngine().getFileProcessor().getChords();
    ASSERT_FALSE(chords.empty());
    DrawnZone& strip = main.getThumbnail().getDrawnZone();
    // One cue point per chord, labelled with its name in the same order.
    ASSERT_EQ(strip.getNumCuePoints(), static_cast<int>(chords.size()));
    for (int i = 0; i < strip.getNumCuePoints(); ++i)
        EXPECT_EQ(strip.getCuePoint(i).label->getText(), chords[static_cast<size_t>(i)].name);
    EXPECT_FALSE(main.getThumbnail().getHintLabel().isVisible());
    // Children are found by index in MainComponent's child order; the streamed text names which
    // control each index is.
    EXPECT_TRUE(main.getChildComponent(1)->isEnabled()) << "Play";
    EXPECT_TRUE(main.getChildComponent(8)->isEnabled()) << "vocabulary";
}

TEST(MainComponentOnScreen, AnUnreadableDropEndsWithAMessage)
{
    demotest::TempFolder folder;
    const juce::File text = folder.getFile("notes.wav");
    text.replaceWithText("not audio");
    MainComponent main;
    main.setSize(1000, 600);
    main.filesDropped({text.getFullPathName()}, 10, 10);

    auto& modal = *juce::ModalComponentManager::getInstance();
    // The alert comes up through the message loop, so the test pumps until it is there.
    ASSERT_TRUE(demotest::pumpMessagesUntil([&] { return modal.getNumModalComponents() > 0; }));
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(0));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Analyse");
    EXPECT_TRUE(main.getThumbnail().getHintLabel().isVisible()) << "the view stays empty";
    EXPECT_FALSE(main.getChildComponent(1)->isEnabled()) << "nothing to play";
    // The alert is closed and the loop pumped so no modal component is left over for later tests,
    // which look at modal component 0.
    alert->exitModalState(0);
    demotest::pumpMessages(50);
}

namespace
{
/// The alert the main component left up, closed after reading its message; empty without one.
juce::String takeAlertMessage()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Empty when no modal component is up within the default 5 s.
    if (!demotest::pumpMessagesUntil([&] { return modal.getNumModalComponents() > 0; }))
        return {};
    auto* alert = dynamic_cast<juce::AlertWindow*>(modal.getModalComponent(0));
    if (alert == nullptr)
        return {};
    // JUCE gives the title and the message to the screen reader as "title. message".
    const juce::String message = alert->getDescription();
    alert->exitModalState(0);
    demotest::pumpMessages(50);
    return message;
}

/// Presses the cancel button of the analysis window as soon as it is up.
class CancelAnalysis : private juce::Timer
{
public:
    // Every 20 ms on the message thread, so it also fires while the analysis window's modal loop
    // is running.
    CancelAnalysis() { startTimer(20); }
    bool pressed = false;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
        // The window is not up yet; the timer tries again.
        if (alert == nullptr)
            return;
        for (juce::Component* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
            {
                // The button is clicked as a user would, so the window's own cancel handling runs.
                button->triggerClick();
                pressed = true;
                stopTimer();
            }
    }
};
} // namespace

TEST(MainComponentOnScreen, ARefusedDropSaysWhyAndShowsNothing)
{
    demotest::TempFolder folder;
    const juce::File low = folder.getFile("phone.wav");
    // 16000 frames at 8000 Hz: 2 s, below the 16000 Hz the chord recognition takes.
    demotest::writeToneWav(low, 16000, 8000.0);
    MainComponent main{AudioEngine::Output::pulledByCaller};
    main.setSize(1000, 600);
    // An analysed file first: nothing of it may stay.
    main.filesDropped({demotest::getExampleFile().getFullPathName()}, 10, 10);
    ASSERT_TRUE(main.getChildComponent(1)->isEnabled());

    main.filesDropped({low.getFullPathName()}, 10, 10);
    // getDescription puts the window title "Analyse" before the message text.
    EXPECT_EQ(takeAlertMessage(), "Analyse. \"phone.wav\" cannot be analysed: its sample rate is 8000 Hz; the chord "
                                  "recognition takes 16000 Hz to 768000 Hz.");
    EXPECT_TRUE(main.getThumbnail().getHintLabel().isVisible()) << "the view stays empty";
    EXPECT_EQ(main.getThumbnail().getDrawnZone().getNumCuePoints(), 0);
    EXPECT_FALSE(main.getChildComponent(1)->isEnabled()) << "Play";
    EXPECT_FALSE(main.getChildComponent(8)->isEnabled()) << "vocabulary";
    EXPECT_FALSE(main.getAudioEngine().hasFile());
}

TEST(MainComponentOnScreen, ACancelledAnalysisLeavesTheViewEmptyAndSaysSo)
{
    // Long enough that the analysis is still running when the button is pressed: the example
    // alone can be analysed before the progress window's timer passes the cancel on.
    demotest::TempFolder folder;
    const juce::File longFile = folder.getFile("long.wav");
    // 13,230,000 frames: ten minutes at 22050 Hz.
    demotest::writeToneWav(longFile, 10 * 60 * 22050, 22050.0);
    MainComponent main{AudioEngine::Output::pulledByCaller};
    main.setSize(1000, 600);
    // Created before the drop so its timer is already running when the analysis window goes up.
    CancelAnalysis cancel;
    main.filesDropped({longFile.getFullPathName()}, 10, 10);
    // pressed is set at the moment of the click, so true here means the cancel was clicked before
    // filesDropped returned.
    ASSERT_TRUE(cancel.pressed);
    // The cancel text followed by the view's usual hint.
    EXPECT_EQ(main.getThumbnail().getHintLabel().getText(),
              "The analysis of \"long.wav\" was cancelled.\nPress load to open a file, or drag a file here.");
    EXPECT_TRUE(main.getThumbnail().getHintLabel().isVisible());
    EXPECT_EQ(main.getThumbnail().getDrawnZone().getNumCuePoints(), 0);
    EXPECT_FALSE(main.getChildComponent(1)->isEnabled()) << "Play";
    // A cancel puts up no alert, unlike the refused and unreadable drops.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no warning for a cancel";
}

TEST(MainComponentOnScreen, WithoutAnOutputDeviceTheChordsShowButPlayStaysOff)
{
    // With no output the chords are still analysed and drawn.
    MainComponent main{AudioEngine::Output::none};
    main.setSize(1000, 600);
    main.filesDropped({demotest::getExampleFile().getFullPathName()}, 10, 10);
    EXPECT_GT(main.getThumbnail().getDrawnZone().getNumCuePoints(), 0);
    EXPECT_TRUE(main.getChildComponent(8)->isEnabled()) << "vocabulary";
    auto& play = dynamic_cast<juce::Button&>(*main.getChildComponent(1));
    EXPECT_FALSE(play.isEnabled());
    EXPECT_EQ(play.getTooltip(), "No audio output device: files are analysed and shown, not played.");
}

TEST(DemoLookOnScreen, AFocusedComboBoxHasATwoPixelOutline)
{
    DemoLook look;
    juce::Component window;
    window.setLookAndFeel(&look);
    juce::ComboBox box;
    window.addAndMakeVisible(box);
    window.setBounds(100, 100, 200, 60);
    box.setBounds(10, 10, 150, 25);
    window.addToDesktop(0);
    window.setVisible(true);
    // Focus arrives through the message loop, hence the wait.
    box.grabKeyboardFocus();
    ASSERT_TRUE(demotest::pumpMessagesUntil([&] { return box.hasKeyboardFocus(false); }));

    // A cleared image the size of the box.
    juce::Image image(juce::Image::ARGB, 150, 25, true);
    {
        juce::Graphics g(image);
        // Drawn straight into the image with the focused box: width 150, height 25, not pressed,
        // arrow button at x 125, size 25 by 25.
        look.drawComboBox(g, 150, 25, false, 125, 0, 25, 25, box);
    }
    // Rows 0 and 1 carry the outline colour and row 2 does not: the outline is exactly two pixels
    // thick.
    EXPECT_EQ(image.getPixelAt(60, 0).getARGB(), 0xff969696u);
    EXPECT_EQ(image.getPixelAt(60, 1).getARGB(), 0xff969696u) << "second pixel of the outline";
    EXPECT_EQ(image.getPixelAt(60, 2).getARGB(), 0xffe6e6e6u);
    // The window leaves the desktop and drops the look before the test's objects are destroyed.
    window.removeFromDesktop();
    window.setLookAndFeel(nullptr);
}
