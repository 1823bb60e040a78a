// The waveform view without a display: zoom, seek clicks, chord zones, the cursor and follow mode.

#include <gtest/gtest.h>

#include "DemoTestSupport.h"
#include "trvAudioThumbnail.h"

namespace
{
// 1164240 / 44100.0 gives 26.4 s. showExample passes the same two numbers to init, so
// getLengthInSeconds is expected to equal this, and the seek and cursor positions below scale from
// it.
constexpr double kExampleLengthInS = 1164240 / 44100.0;

// Counts playPositionClicked notifications so a test can check that each strip click reached the
// listener.
class ClickListener : public trvAudioThumbnail::Listener
{
public:
    void playPositionClicked() override { ++clicks; }
    int clicks = 0;
};

class WaveformViewTest : public ::testing::Test
{
protected:
    // formats is declared before view, so it is built before view's constructor receives it; its
    // basic formats are registered afterwards in the body, and the fixed 800 x 300 size gives the
    // layout checked in the first test.
    WaveformViewTest() : view(formats)
    {
        formats.registerBasicFormats();
        view.setSize(800, 300);
        view.addListener(&listener);
    }

    // Loads the example with the numbers behind kExampleLengthInS; before this the view has no
    // file and no length.
    void showExample() { view.init(demotest::getExampleFile(), 1164240, 44100.0); }

    DrawnZone& strip() { return view.getDrawnZone(); }
    // Horizontal scroll offset of the viewport, that is the strip x shown at the viewport's left
    // edge.
    int viewX() { return view.getViewport().getViewPositionX(); }

    // Sends a mouse-down straight to the strip at strip x, with y fixed at 100 and a click count
    // of 1; the strip is both event component and originator, so x needs no conversion.
    void clickStripAt(int x)
    {
        const juce::Point<float> position(static_cast<float>(x), 100.f);
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                     juce::MouseInputSource::defaultPressure, 0.f, 0.f, 0.f, 0.f, &strip(), &strip(),
                                     now, position, now, 1, false);
        strip().mouseDown(event);
    }

    juce::AudioFormatManager formats;
    trvAudioThumbnail view;
    ClickListener listener;
};
} // namespace

// Expected layout: the viewport is inset 3 px on each side (800 - 6 = 794), the hint label sits 20
// px inside the viewport, and the two 24 px zoom buttons end flush with its top right, 773 + 24 =
// 797 = 3 + 794.
TEST_F(WaveformViewTest, ShowsTheHintUntilAFileIsShownAtTwiceTheViewWidth)
{
    EXPECT_TRUE(view.getHintLabel().isVisible());
    EXPECT_EQ(view.getHintLabel().getBounds(), juce::Rectangle<int>(20, 20, 794 - 40, 294 - 40));
    EXPECT_EQ(view.getViewport().getBounds(), juce::Rectangle<int>(3, 3, 794, 294));
    EXPECT_EQ(view.getZoomOutButton().getBounds(), juce::Rectangle<int>(749, 3, 24, 24));
    EXPECT_EQ(view.getZoomInButton().getBounds(), juce::Rectangle<int>(773, 3, 24, 24));

    showExample();
    EXPECT_FALSE(view.getHintLabel().isVisible());
    EXPECT_FLOAT_EQ(strip().getZoom(), 2.f);
    EXPECT_EQ(strip().getWidth(), 2 * 794);
    EXPECT_DOUBLE_EQ(view.getLengthInSeconds(), kExampleLengthInS);

    view.reset();
    EXPECT_TRUE(view.getHintLabel().isVisible());
    EXPECT_FLOAT_EQ(strip().getZoom(), 1.f);
    EXPECT_EQ(view.getLengthInSeconds(), 0.0);
}

TEST_F(WaveformViewTest, ZoomButtonsStepByATenthWithinOneToAHundred)
{
    showExample();
    // Each zoom-in click multiplies by 1.1 and each zoom-out by 0.9, and the strip width follows
    // as roundToInt(794 * zoom): 794 * 2.2 = 1746.8, so 1747.
    view.buttonClicked(&view.getZoomInButton());
    EXPECT_FLOAT_EQ(strip().getZoom(), 2.f * 1.1f);
    EXPECT_EQ(strip().getWidth(), juce::roundToInt(794 * 2.2f));
    view.buttonClicked(&view.getZoomOutButton());
    EXPECT_FLOAT_EQ(strip().getZoom(), 2.2f * 0.9f);

    // 2.2 * 0.9^n drops under 1 within a few clicks and 1.1^100 is far above 100, so these loops
    // check the clamp to [1, 100], with widths 794 and 79400.
    for (int i = 0; i < 100; ++i)
        view.buttonClicked(&view.getZoomOutButton());
    EXPECT_FLOAT_EQ(strip().getZoom(), 1.f);
    EXPECT_EQ(strip().getWidth(), 794);
    for (int i = 0; i < 100; ++i)
        view.buttonClicked(&view.getZoomInButton());
    EXPECT_FLOAT_EQ(strip().getZoom(), 100.f);
    EXPECT_EQ(strip().getWidth(), 79400);
}

TEST_F(WaveformViewTest, ZoomKeepsTheCentreOrThePointUnderTheMouse)
{
    showExample();
    view.getViewport().setViewPosition(400, 0);
    // Strip fraction under the viewport centre: on the 1588 px strip, (400 + 397) / 1588, about
    // 0.502; a button zoom is expected to keep it within 0.001.
    const double centre = (400 + 794 / 2) / static_cast<double>(strip().getWidth());
    view.buttonClicked(&view.getZoomInButton());
    EXPECT_NEAR((viewX() + 794 / 2) / static_cast<double>(strip().getWidth()), centre, 0.001);

    // The wheel zooms about the mouse: the strip point under it stays under it.
    const juce::Point<float> mouse(300.f, 100.f);  // in the view
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), mouse, {},
                                 juce::MouseInputSource::defaultPressure, 0.f, 0.f, 0.f, 0.f, &view, &view, now, mouse,
                                 now, 0, false);
    // The mouse is in view coordinates, so the 3 px border is subtracted to reach the viewport and
    // viewX added to reach the strip.
    const double before = (viewX() + 300 - 3) / static_cast<double>(strip().getWidth());
    juce::MouseWheelDetails wheel{};
    // A wheel delta of 0.5 is expected to scale the zoom by 1.5, so 2.2 becomes 3.3.
    wheel.deltaY = 0.5f;
    view.mouseWheelMove(event, wheel);
    EXPECT_FLOAT_EQ(strip().getZoom(), 2.2f * 1.5f);
    EXPECT_NEAR((viewX() + 300 - 3) / static_cast<double>(strip().getWidth()), before, 0.001);
}

TEST_F(WaveformViewTest, AClickSeeksToTheClickedFraction)
{
    showExample();
    const int width = strip().getWidth();
    // The expected time is x / width of the length: with width 1588, x 794 gives 13.2 s and x 397
    // gives 6.6 s. The cases are out of order, so each seek is checked apart from the one before.
    const struct
    {
        int x;
        double seconds;
    } cases[] = {{width / 2, kExampleLengthInS / 2}, {width, kExampleLengthInS}, {0, 0.0}, {width / 4, kExampleLengthInS / 4}};
    for (const auto& c : cases)
    {
        clickStripAt(c.x);
        EXPECT_NEAR(view.getClickedPosition(), c.seconds, 1e-5) << c.x;
    }
    // One listener notification per click, four in all.
    EXPECT_EQ(listener.clicks, 4);
}

TEST_F(WaveformViewTest, NarrowChordZonesLoseLineAndRectangleButKeepTheirLabel)
{
    showExample();
    // Cue times are multiples of the seconds per strip pixel, so the four cues start on pixels 0,
    // 100, 102 and 107, with gaps of 100, 2 and 5 px.
    const double secondsPerPixel = kExampleLengthInS / strip().getWidth();
    view.addCuePoint(0.f, juce::Colours::transparentBlack, "N", juce::Colours::blue);
    view.addCuePoint(static_cast<float>(100 * secondsPerPixel), juce::Colours::transparentBlack, "C:maj", juce::Colours::blue);
    view.addCuePoint(static_cast<float>(102 * secondsPerPixel), juce::Colours::transparentBlack, "A:min", juce::Colours::blue);
    view.addCuePoint(static_cast<float>(107 * secondsPerPixel), juce::Colours::transparentBlack, "F:maj", juce::Colours::blue);
    ASSERT_EQ(strip().getNumCuePoints(), 4);

    const struct
    {
        bool line, zone;
    } atLoad[] = {{true, true}, {true, true}, {false, false}, {false, true}};
    for (int i = 0; i < 4; ++i)
    {
        const auto& cue = strip().getCuePoint(i);
        EXPECT_EQ(cue.line->isVisible(), atLoad[i].line) << i;
        EXPECT_EQ(cue.zone->isVisible(), atLoad[i].zone) << i;
        EXPECT_TRUE(cue.label->isVisible()) << i;
    }
    EXPECT_EQ(strip().getCuePoint(1).label->getText(), "C:maj");
    EXPECT_EQ(strip().getCuePoint(1).label->getBounds(), juce::Rectangle<int>(103, 0, 2, 24));

    // Laid out again at five times the width: the zones are 10 and 25 px wide now.
    strip().setSize(5 * strip().getWidth(), strip().getHeight());
    // After the fivefold widening the cues start at 0, 500, 510 and 535 px, and only the second
    // cue's line is expected hidden.
    const struct
    {
        bool line, zone;
    } wider[] = {{true, true}, {false, true}, {true, true}, {true, true}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(strip().getCuePoint(i).line->isVisible(), wider[i].line) << i;
        EXPECT_EQ(strip().getCuePoint(i).zone->isVisible(), wider[i].zone) << i;
    }

    view.removeCuePoints();
    EXPECT_EQ(strip().getNumCuePoints(), 0);
}

TEST_F(WaveformViewTest, CursorShowsOnlyWhilePlaying)
{
    // No file: the timer runs and hides the cursor.
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return !strip().getCursor().isVisible(); }));

    // Playing with no file: the cursor is expected to appear yet stay at x 0 although the position
    // is 3 s.
    view.setPlaying(true);  // still no file: the length is 0 s
    view.setPlayPosition(3.0);
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return strip().getCursor().isVisible(); }));
    EXPECT_EQ(strip().getCursor().getX(), 0);

    // Playing is still on from above, so loading is enough for the cursor to move to a quarter of
    // the strip, 1588 / 4 = 397 px.
    showExample();
    view.setPlayPosition(kExampleLengthInS / 4);
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return strip().getCursor().getX() == strip().getWidth() / 4; }));
    view.setPlaying(false);
    EXPECT_TRUE(demotest::pumpMessagesUntil([this] { return !strip().getCursor().isVisible(); }));
}

TEST_F(WaveformViewTest, FollowModeKeepsTheCursorInViewPageAfterPage)
{
    showExample();
    view.setPlaying(true);
    // At zoom 2 the strip is 1588 px and the viewport 794, so the cursor at 0.3, 0.6 and 0.9 (476,
    // 952 and 1429 px after truncation) leaves the first page; the view has to scroll for it to
    // stay within [viewX, viewX + 794].
    for (const double fraction : {0.3, 0.6, 0.9})
    {
        view.setPlayPosition(kExampleLengthInS * fraction);
        const int expected = static_cast<int>(fraction * strip().getWidth());
        EXPECT_TRUE(demotest::pumpMessagesUntil([&] { return strip().getCursor().getX() == expected; }));
        demotest::pumpMessages(50);  // the view's jump, and whatever the scroll bar reports of it
        const int cursor = strip().getCursor().getX();
        EXPECT_TRUE(strip().isFollowing()) << fraction;
        EXPECT_LE(viewX(), cursor) << fraction;
        EXPECT_LE(cursor, viewX() + view.getViewport().getWidth()) << fraction;
    }

    // The user's scroll bar move stops the following; starting playback again restores it.
    view.getViewport().getHorizontalScrollBar().setCurrentRangeStart(10.0, juce::sendNotificationSync);
    // The synchronous notification delivers the scroll bar move before this check, so no message
    // pumping is needed.
    EXPECT_FALSE(strip().isFollowing());
    view.setPlaying(false);
    view.setPlaying(true);
    EXPECT_TRUE(strip().isFollowing());
    // So does a zoom while playing.
    view.buttonClicked(&view.getZoomInButton());
    // Following is off again, though playback continues.
    EXPECT_FALSE(strip().isFollowing());
    // A click on the strip follows again.
    clickStripAt(10);
    // The click at strip x 10 turns following back on.
    EXPECT_TRUE(strip().isFollowing());
}

TEST_F(WaveformViewTest, ASecondFileStartsAgainAtZoomTwoFollowingTheCursor)
{
    showExample();
    // Gives the second load three things to undo: a cue, a zoom of 2 * 1.1 * 1.1, and following
    // switched off by the zoom during playback.
    view.addCuePoint(1.f, juce::Colours::transparentBlack, "C:maj", juce::Colours::blue);
    view.buttonClicked(&view.getZoomInButton());
    view.setPlaying(true);
    view.buttonClicked(&view.getZoomInButton());
    ASSERT_FALSE(strip().isFollowing());

    view.setPlaying(false);  // loading stops playback first
    view.reset();
    showExample();
    // Reset followed by a fresh init restores zoom 2 and following, and leaves the cue list empty.
    EXPECT_FLOAT_EQ(strip().getZoom(), 2.f);
    EXPECT_TRUE(strip().isFollowing());
    EXPECT_EQ(strip().getNumCuePoints(), 0);
}
