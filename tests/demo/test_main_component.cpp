// The main component without a display: layout, controls, drag filter, chord navigation, the
// vocabulary box and the space key, on an analysis run without the progress window.

#include <gtest/gtest.h>

#include "DemoLook.h"
#include "DemoTestSupport.h"
#include "MainComponent.h"
#include "Veska.h"

namespace
{
// The children in the order they are added.
enum Child
{
    kLoad,
    kPlay,
    kCueBack,
    kCueFwd,
    kAppName,
    kSdkDemo,
    kNotice,
    kThumbnail,
    kVocabulary,
    kLogoButton,
    kLogoImage,
    // This equals the number of children, so each enum value above is an index into
    // getChildComponent only while the component adds its children in this order.
    kNumChildren
};

class MainComponentTest : public ::testing::Test
{
protected:
    // Every fixture test starts at 1000 x 600, which is the size the layout expectations are
    // written for.
    MainComponentTest() { main.setSize(1000, 600); }

    juce::Component& child(Child c) { return *main.getChildComponent(c); }
    // A dynamic_cast to a reference throws std::bad_cast if the child at that index is not of the
    // expected type.
    juce::Button& button(Child c) { return dynamic_cast<juce::Button&>(child(c)); }
    juce::ComboBox& vocabularyBox() { return dynamic_cast<juce::ComboBox&>(child(kVocabulary)); }
    juce::AudioTransportSource& transport() { return main.getAudioEngine().getTransport(); }

    /// Analyses the example without the progress window and loads it for playback, as a
    /// finished load does.
    void loadExample()
    {
        AudioEngine& engine = main.getAudioEngine();
        ProcessingStateRef state;
        ASSERT_EQ(engine.getFileProcessor().processFile(demotest::getExampleFile(), state),
                  VeskaFileProcessor::Outcome::analysed);
        ASSERT_TRUE(engine.loadForPlayback(demotest::getExampleFile()));
        // The transport is prepared with 512-sample blocks at 44100 Hz, as a device would do
        // before pulling audio, and TearDown releases it again.
        transport().prepareToPlay(512, 44100.0);
        chords = engine.getFileProcessor().getChords();
        // At least four chords are needed, because the arrow test reads chords[1] to chords[3].
        ASSERT_GE(chords.size(), 4u);
    }

    void TearDown() override { transport().releaseResources(); }

    // The test pulls the audio itself, as a device would.
    MainComponent main{AudioEngine::Output::pulledByCaller};
    std::vector<VeskaFileProcessor::ChordInfo> chords;
};
} // namespace

TEST_F(MainComponentTest, LaysOutItsControlsAt1000By600)
{
    ASSERT_EQ(main.getNumChildComponents(), kNumChildren);
    const struct
    {
        Child child;
        juce::Rectangle<int> bounds;
    } cases[] = {
        {kLoad, {10, 555, 100, 25}},        {kPlay, {130, 555, 100, 25}},
        {kCueBack, {255, 555, 30, 25}},     {kCueFwd, {310, 555, 30, 25}},
        {kVocabulary, {365, 555, 150, 25}}, {kLogoButton, {890, 550, 105, 30}},
        {kThumbnail, {10, 90, 980, 445}},   {kNotice, {75, 45, 250, 35}},
    };
    // On failure, c.child is printed as its enum number.
    for (const auto& c : cases)
        EXPECT_EQ(child(c.child).getBounds(), c.bounds) << c.child;
    // The logo picture is scaled into a box 5 px wider on both sides and 5 px higher than its item.
    auto& logo = dynamic_cast<juce::DrawableImage&>(child(kLogoImage));
    EXPECT_EQ(logo.getBoundingBox().getBoundingBox(), juce::Rectangle<float>(5.f, 5.f, 65.f, 70.f));
    EXPECT_EQ(logo.getBoundsInParent(), juce::Rectangle<int>(5, 5, 65, 70));

    // The name is as wide as its text; "SDK Demo" follows it on the same line.
    const juce::Label& name = dynamic_cast<juce::Label&>(child(kAppName));
    // The expected width is the float text width rounded up, computed from the label's own font,
    // so font metrics on the test machine cancel out.
    const int nameWidth = static_cast<int>(std::ceil(name.getFont().getStringWidthFloat(name.getText())));
    EXPECT_EQ(name.getBounds(), juce::Rectangle<int>(75, 10, nameWidth, 35));
    // The label starts 2 px after the name, 18 px higher (10 - 8) and 70 px tall.
    EXPECT_EQ(child(kSdkDemo).getBounds(), juce::Rectangle<int>(75 + nameWidth + 2, -8, 1000, 70));
}

TEST_F(MainComponentTest, StartsWithPlayAndVocabularyDisabled)
{
    EXPECT_EQ(MainComponent::getAppNameVersion(), "VESKA 2.1.5");
    EXPECT_EQ(button(kLoad).getButtonText(), "Load");
    EXPECT_EQ(button(kLoad).getTooltip(), "Load");
    EXPECT_EQ(button(kPlay).getButtonText(), "Play");
    EXPECT_FALSE(button(kPlay).isEnabled());
    EXPECT_EQ(child(kCueFwd).getName(), "cueFwd");
    EXPECT_EQ(child(kCueBack).getName(), "cueBack");
    EXPECT_FALSE(vocabularyBox().isEnabled());
    EXPECT_EQ(vocabularyBox().getText(), "detect chords: extended");
    EXPECT_EQ(vocabularyBox().getItemText(1), "detect chords: major and minor");
    EXPECT_EQ(dynamic_cast<juce::Label&>(child(kSdkDemo)).getText(), "SDK Demo");
    EXPECT_TRUE(dynamic_cast<juce::Label&>(child(kNotice)).getText().contains(
        juce::String(juce::Time::getCurrentTime().getYear())));
    EXPECT_EQ(button(kLogoButton).getTooltip(), "launch : " + MainComponent::getWebAddress());
    EXPECT_NE(dynamic_cast<juce::DrawableButton&>(child(kLogoButton)).getNormalImage(), nullptr);
    EXPECT_EQ(dynamic_cast<juce::DrawableImage&>(child(kLogoImage)).getImage().getWidth(), 136);
    // Constructing the main component installs DemoLook as the default look, and the lifetime test
    // below checks that it is removed again.
    EXPECT_NE(dynamic_cast<DemoLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // The first selection's notification arrives, with nothing analysed: the view stays empty.
    demotest::pumpMessages(50);
    EXPECT_EQ(main.getThumbnail().getDrawnZone().getNumCuePoints(), 0);
    EXPECT_TRUE(main.getThumbnail().getHintLabel().isVisible());
}

TEST_F(MainComponentTest, AcceptsDragsByTheFirstFilesExtension)
{
    // Only the first path's extension decides, so a .txt after a .mp3 is accepted, a .txt before a
    // .wav is refused, and so is an empty list.
    EXPECT_TRUE(main.isInterestedInFileDrag({"/music/song.WAV"}));
    EXPECT_TRUE(main.isInterestedInFileDrag({"/music/song.mp3", "/music/notes.txt"}));
    EXPECT_FALSE(main.isInterestedInFileDrag({"/music/song.flac"}));
    EXPECT_FALSE(main.isInterestedInFileDrag({"/music/notes.txt", "/music/song.wav"}));
    EXPECT_FALSE(main.isInterestedInFileDrag({"/music/song"}));
    EXPECT_FALSE(main.isInterestedInFileDrag(juce::StringArray()));
}

TEST_F(MainComponentTest, ArrowsJumpFromChordToChord)
{
    loadExample();
    // Measured from the third chord: 0.3 s after its start goes back to the second chord, 0.5 s
    // after returns to its own start, and forward from past the last start wraps to 0.
    const double third = chords[2].startTimeInS;
    const struct
    {
        Child arrow;
        double position, target;
    } cases[] = {
        {kCueBack, third + 0.3, chords[1].startTimeInS},
        {kCueBack, third + 0.5, third},
        {kCueBack, 0.0, 0.0},
        {kCueFwd, third + 0.5, chords[3].startTimeInS},
        {kCueFwd, chords.back().startTimeInS + 0.1, 0.0},
    };
    for (const auto& c : cases)
    {
        transport().setPosition(c.position);
        // onClick is called directly, with no mouse event involved.
        button(c.arrow).onClick();
        // The transport counts whole frames.
        EXPECT_NEAR(transport().getCurrentPosition(), c.target, 1.0 / 44100) << c.arrow << " at " << c.position;
    }
}

TEST_F(MainComponentTest, VocabularyBoxRedecodesAndRedrawsTheChords)
{
    loadExample();
    // Giving the thumbnail the example's 1164240 frames at 44100 Hz lets it place one cue point
    // per chord.
    main.getThumbnail().init(demotest::getExampleFile(), 1164240, 44100.0);
    // Id 2 is the "major and minor" item, and sendNotificationSync makes the redecode and redraw
    // finish before the next line runs.
    vocabularyBox().setSelectedId(2, juce::sendNotificationSync);
    const auto majorMinor = main.getAudioEngine().getFileProcessor().getChords();
    EXPECT_EQ(main.getThumbnail().getDrawnZone().getNumCuePoints(), static_cast<int>(majorMinor.size()));
    for (const auto& chord : majorMinor)
        EXPECT_TRUE(chord.name == "N" || chord.name.endsWith(":maj") || chord.name.endsWith(":min")) << chord.name;
    const auto& firstLine = *main.getThumbnail().getDrawnZone().getCuePoint(0).line;
    EXPECT_EQ(firstLine.getFill().colour.getARGB(), 0xff0000b6u);
}

TEST_F(MainComponentTest, SpaceKeyPlaysAndStops)
{
    const juce::KeyPress space(juce::KeyPress::spaceKey);
    // keyPressed returns false in every case here, whether it acted or not, so the effect is read
    // from the transport and the button instead.
    EXPECT_FALSE(main.keyPressed(space));
    EXPECT_FALSE(transport().isPlaying()) << "no file yet";

    loadExample();
    transport().setPosition(5.0);
    EXPECT_FALSE(main.keyPressed(space));
    EXPECT_TRUE(transport().isPlaying());
    EXPECT_EQ(button(kPlay).getButtonText(), "Stop");
    EXPECT_NEAR(transport().getCurrentPosition(), 5.0, 1e-3) << "starts where it is";

    EXPECT_FALSE(main.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(transport().isPlaying()) << "shift+space is not handled";

    EXPECT_FALSE(main.keyPressed(space));
    EXPECT_FALSE(transport().isPlaying());
    // Stopping also rewinds the transport to 0.
    EXPECT_EQ(transport().getCurrentPosition(), 0.0);
    EXPECT_EQ(button(kPlay).getButtonText(), "Play");
}

TEST(MainComponentWithoutDevice, PlayStaysDisabledAndTheViewSaysWhy)
{
    // With no output there is nothing to pull the transport, and the play button's tooltip and the
    // hint label both carry the same explanation.
    MainComponent main{AudioEngine::Output::none};
    main.setSize(1000, 600);
    auto& play = dynamic_cast<juce::Button&>(*main.getChildComponent(kPlay));
    const juce::String why = "No audio output device: files are analysed and shown, not played.";
    EXPECT_FALSE(play.isEnabled());
    EXPECT_EQ(play.getTooltip(), why);
    EXPECT_EQ(main.getThumbnail().getHintLabel().getText(), "Press load to open a file, or drag a file here.\n" + why);

    // The space key does not start a transport that nothing would pull.
    ASSERT_TRUE(main.getAudioEngine().loadForPlayback(demotest::getExampleFile()));
    EXPECT_FALSE(main.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(main.getAudioEngine().getTransport().isPlaying());
    EXPECT_EQ(play.getButtonText(), "Play");
}

TEST(MainComponentLifetime, LeavesNoDefaultLookAndFeelBehind)
{
    {
        // Creating the component sets DemoLook as the default look, and destroying it at the end
        // of this block must undo that.
        MainComponent main;
        EXPECT_NE(dynamic_cast<DemoLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }
    EXPECT_EQ(dynamic_cast<DemoLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
