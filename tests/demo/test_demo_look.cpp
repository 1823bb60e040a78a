// The look and feel: its colours, and its drawing rendered into images.

#include <gtest/gtest.h>

#include "DemoLook.h"
#include "DemoTestSupport.h"

namespace
{
// Draws into a new ARGB image whose last constructor argument clears it to transparent, so any
// pixel the drawing leaves alone reads back as 0u.
juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Returns the packed 0xAARRGGBB value of one pixel, which is the form of the hex constants the
// tests compare against.
juce::uint32 argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}
} // namespace

// Each case makes two checks: the JUCE colour id must equal the listed number, and the look must
// return the listed colour for that id.
TEST(DemoLook, SetsItsColours)
{
    DemoLook look;
    const struct
    {
        int id;
        // This is the number the id constant must have, and a mismatch fails before the colour is
        // looked up.
        int expectedId;
        juce::uint32 colour;
    } cases[] = {
        {juce::Label::textColourId, 0x1000281, 0xff4b4b4b},
        {juce::TextButton::textColourOffId, 0x1000102, 0xff333333},
        {juce::TextButton::textColourOnId, 0x1000103, 0xff333333},
        {juce::ScrollBar::backgroundColourId, 0x1000300, 0xffe6e6e6},
        {juce::ScrollBar::trackColourId, 0x1000401, 0xffe6e6e6},
        {juce::ScrollBar::thumbColourId, 0x1000400, 0xff969696},
        {juce::ProgressBar::foregroundColourId, 0x1001a00, 0xff969696},
        {juce::ComboBox::backgroundColourId, 0x1000b00, 0xffe6e6e6},
        {juce::ComboBox::buttonColourId, 0x1000d00, 0xff969696},
        {juce::ComboBox::outlineColourId, 0x1000c00, 0xff969696},
        {juce::ComboBox::arrowColourId, 0x1000e00, 0xff969696},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.id, c.expectedId);
        // The id is printed in hex so that a failing case shows it in the same form as expectedId.
        EXPECT_EQ(look.findColour(c.id).getARGB(), c.colour) << std::hex << c.id;
    }
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 18);
}

TEST(DemoLook, ButtonFillIgnoresStateAndColourWhileTheOutlineFades)
{
    DemoLook look;
    juce::TextButton button("Play");
    button.setSize(100, 25);
    // The lambda changes the one shared button before each render, so each image shows the enabled
    // state set just before it was drawn.
    const auto draw = [&](bool enabled, juce::Colour colour) {
        button.setEnabled(enabled);
        return render(100, 25, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, colour, false, false); });
    };
    const juce::Image enabled = draw(true, juce::Colours::red);
    const juce::Image disabled = draw(false, juce::Colours::red);
    const juce::Image otherColour = draw(true, juce::Colours::blue);

    // Inside: the same grey-to-white gradient, darker at the bottom.
    EXPECT_EQ(argb(enabled, 50, 12), argb(disabled, 50, 12));
    EXPECT_EQ(argb(enabled, 50, 12), argb(otherColour, 50, 12));
    // In this 25 px tall image row 22 is near the bottom and row 3 near the top, so lower
    // brightness at row 22 is the darker end of the gradient.
    EXPECT_LT(enabled.getPixelAt(50, 22).getBrightness(), enabled.getPixelAt(50, 3).getBrightness());
    // The black outline at 0.4 of the colour's alpha: 0.9 of it enabled, 0.5 disabled.
    EXPECT_LT(enabled.getPixelAt(50, 0).getBrightness(), disabled.getPixelAt(50, 0).getBrightness());
    // Corners are rounded: the very corner pixel stays (almost) transparent.
    EXPECT_LT(enabled.getPixelAt(0, 0).getAlpha(), 64);

    // Nothing is drawn for a button without area.
    button.setSize(1, 25);
    // The button is only 1 px wide but the image is 10 px, so if pixel (0, 10) stays 0 then not
    // even an outline was drawn.
    const juce::Image none = render(10, 25, [&](juce::Graphics& g) {
        look.drawButtonBackground(g, button, juce::Colours::red, false, false);
    });
    EXPECT_EQ(argb(none, 0, 10), 0u);
}

TEST(DemoLook, TickBoxShowsTheTickedState)
{
    DemoLook look;
    juce::ToggleButton toggle("tick");
    const auto draw = [&](bool ticked, bool enabled) {
        return render(30, 30, [&](juce::Graphics& g) {
            // The requested position (100, 100) and size 5 x 5 fall outside the 30 x 30 image, so
            // whatever appears inside it comes from the look's own fixed placement.
            look.drawTickBox(g, toggle, 100.f, 100.f, 5.f, 5.f, ticked, enabled, false, false);
        });
    };
    // The same checks run for both enabled states, so the box and the tick must not depend on that
    // flag.
    for (const bool enabled : {true, false})
    {
        const juce::Image ticked = draw(true, enabled);
        const juce::Image unticked = draw(false, enabled);
        // The fixed grey box at (3, 3), 20 x 20, whatever was asked for.
        EXPECT_GT(ticked.getPixelAt(3, 13).getAlpha(), 0);
        EXPECT_GT(unticked.getPixelAt(3, 13).getAlpha(), 0);
        // The black square inside only when ticked.
        EXPECT_EQ(argb(ticked, 13, 13), 0xff000000);
        // Both (8, 8) and (13, 13) are black, so the square covers at least the span between them.
        EXPECT_EQ(argb(ticked, 8, 8), 0xff000000);
        EXPECT_EQ(argb(unticked, 13, 13), 0u);
    }

    // drawToggleButton takes no ticked argument, so the change at (13, 13) between the two renders
    // comes from the button's own toggle state.
    toggle.setSize(120, 26);
    toggle.setToggleState(true, juce::dontSendNotification);
    const juce::Image on = render(120, 26, [&](juce::Graphics& g) { look.drawToggleButton(g, toggle, false, false); });
    EXPECT_EQ(argb(on, 13, 13), 0xff000000);
    toggle.setToggleState(false, juce::dontSendNotification);
    const juce::Image off = render(120, 26, [&](juce::Graphics& g) { look.drawToggleButton(g, toggle, false, false); });
    EXPECT_EQ(argb(off, 13, 13), 0u);
}

TEST(DemoLook, ProgressBarIsFlatBelowOne)
{
    DemoLook look;
    double progress = 0.0;
    juce::ProgressBar bar(progress);
    // Because the bar uses the look, findColour on the next line goes through DemoLook, and the
    // look is detached again at the end of the test.
    bar.setLookAndFeel(&look);
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    // drawProgressBar gets the value directly, so the bar's own progress variable stays at 0 and
    // does not affect what is drawn.
    const auto draw = [&](double value) {
        return render(200, 20, [&](juce::Graphics& g) { look.drawProgressBar(g, bar, 200, 20, value, {}); });
    };

    const juce::Image half = draw(0.5);
    // Filled: (1, 1) to (1 + 99, 19) in the foreground, flat; the rest background.
    for (const int x : {1, 50, 99})
        for (const int y : {1, 10, 18})
            EXPECT_EQ(argb(half, x, y), 0xff969696) << x << "," << y;
    // x 100 is the first pixel past a 0.5 fill of 200 px, and x 0 is the left inset, so both keep
    // the background colour.
    EXPECT_EQ(argb(half, 100, 10), background.getARGB());
    EXPECT_EQ(argb(half, 150, 10), background.getARGB());
    EXPECT_EQ(argb(half, 0, 10), background.getARGB());

    // At 0.999 the fill reaches x 197, but x 199 (the right inset) stays background, so even a
    // nearly full bar keeps its 1 px border.
    const juce::Image almost = draw(0.999);
    EXPECT_EQ(argb(almost, 197, 10), 0xff969696);
    EXPECT_EQ(argb(almost, 199, 10), background.getARGB());

    // At 1 the base look and feel draws its finished bar: not the flat fill.
    const juce::Image full = draw(1.0);
    // Row 10 is scanned across the whole interior, and one pixel that differs from the flat grey
    // is enough to show that the finished-bar drawing took over.
    bool allFlat = true;
    for (int x = 1; x < 199; ++x)
        allFlat = allFlat && argb(full, x, 10) == 0xff969696;
    EXPECT_FALSE(allFlat);
    bar.setLookAndFeel(nullptr);
}

TEST(DemoLook, PopupMenuBackgroundIsPainted)
{
    DemoLook look;
    juce::Image image(juce::Image::ARGB, 50, 40, true);
    image.clear(image.getBounds(), juce::Colours::red);  // stale pixels
    {
        // The Graphics lives in its own block so that it is gone before the pixel is read, and
        // because the image was red first, a match proves the area was painted over.
        juce::Graphics g(image);
        look.drawPopupMenuBackground(g, 50, 40);
    }
    EXPECT_EQ(argb(image, 25, 20), look.findColour(juce::PopupMenu::backgroundColourId).getARGB());
}

TEST(DemoLook, ComboBoxOutlineFollowsFocusAndArrowsFadeWhenDisabled)
{
    DemoLook look;
    juce::Component parent;
    juce::ComboBox box;
    // The box has no look of its own, so it uses its parent's, and colour lookups made while
    // drawing it go through DemoLook.
    parent.setLookAndFeel(&look);
    parent.setSize(200, 50);
    parent.addAndMakeVisible(box);
    box.setBounds(0, 0, 150, 25);
    const auto draw = [&] {
        // The box is 150 x 25, the button is not down, and the button area starts at x 125 and is
        // 25 x 25.
        return render(150, 25, [&](juce::Graphics& g) { look.drawComboBox(g, 150, 25, false, 125, 0, 25, 25, box); });
    };

    const juce::Image plain = draw();
    EXPECT_EQ(argb(plain, 60, 0), 0xff969696);
    EXPECT_EQ(argb(plain, 60, 1), 0xffe6e6e6) << "one-pixel outline";
    // Arrows: the upward apex at 0.25 of the height, the downward one at 0.75.
    EXPECT_EQ(argb(plain, 137, 8), 0xff969696);
    EXPECT_EQ(argb(plain, 137, 16), 0xff969696);
    EXPECT_EQ(argb(plain, 137, 12), 0xffe6e6e6) << "between the arrows";

    box.setEnabled(false);
    const juce::Image disabled = draw();
    // The disabled arrow is expected to be the background blended 0.3 of the way towards the arrow
    // grey, compared on the red channel with a tolerance of 2 for rounding.
    const juce::Colour fadedArrow = juce::Colour(0xffe6e6e6).interpolatedWith(juce::Colour(0xff969696), 0.3f);
    EXPECT_NEAR(disabled.getPixelAt(137, 8).getRed(), fadedArrow.getRed(), 2);
    parent.setLookAndFeel(nullptr);
}
