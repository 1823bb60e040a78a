/*
 * Draws the demo's controls in flat greys. The constructor sets the colour ids that
 * LookAndFeel_V2's own drawing reads, and the overrides replace the drawing of buttons, tick
 * boxes, progress bars, pop-up menu backgrounds and combo boxes. Tick boxes and toggle buttons
 * share a helper that draws at a fixed spot.
 */
#include "DemoLook.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour kDarkText(0xff4b4b4b);
const juce::Colour kButtonText(0xff333333);
const juce::Colour kLightGrey(0xffe6e6e6);
const juce::Colour kMidGrey(0xff969696);

// Draws at fixed coordinates, whatever size the caller's box has; a toggle button's text is laid
// out to the right of this spot.
void drawTickBoxAt(juce::Graphics& g, bool ticked)
{
    g.setColour(kMidGrey);
    g.drawRoundedRectangle(3.f, 3.f, 20.f, 20.f, 4.f, 1.f);
    if (!ticked)
        return;
    g.setColour(juce::Colours::black);
    g.drawRect(8.f, 8.f, 10.f, 10.f, 1.f);
    g.fillRect(8.f, 8.f, 10.f, 10.f);
}
} // namespace

DemoLook::DemoLook()
{
    setColour(juce::Label::textColourId, kDarkText);
    setColour(juce::TextButton::textColourOffId, kButtonText);
    setColour(juce::TextButton::textColourOnId, kButtonText);
    setColour(juce::ScrollBar::backgroundColourId, kLightGrey);
    setColour(juce::ScrollBar::trackColourId, kLightGrey);
    setColour(juce::ScrollBar::thumbColourId, kMidGrey);
    setColour(juce::ProgressBar::foregroundColourId, kMidGrey);
    setColour(juce::ComboBox::backgroundColourId, kLightGrey);
    setColour(juce::ComboBox::buttonColourId, kMidGrey);
    setColour(juce::ComboBox::outlineColourId, kMidGrey);
    setColour(juce::ComboBox::arrowColourId, kMidGrey);
}

void DemoLook::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus raises the saturation and disabling halves the alpha; base then only sets how strong
    // the outline strokes are.
    juce::Colour base = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                            .withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        base = base.contrasting(shouldDrawButtonAsDown ? 0.2f : 0.1f);

    // One pixel less than the size, so that the 1 px outline drawn at 0.5 stays inside the button.
    const float w = static_cast<float>(button.getWidth()) - 1.f;
    const float h = static_cast<float>(button.getHeight()) - 1.f;
    if (w <= 0.f || h <= 0.f)
        return;

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();
    juce::Path outline;
    // A corner is rounded only where neither of its two sides joins a neighbouring button, so
    // grouped buttons meet square.
    outline.addRoundedRectangle(0.5f, 0.5f, w, h, 4.f, 4.f, !(left || top), !(right || top), !(left || bottom),
                                !(right || bottom));

    // The fill is the same for every button: the colour only tints the outline.
    g.setGradientFill(juce::ColourGradient(kLightGrey, w / 2.f, h, juce::Colours::white, w / 2.f, 0.f, false));
    g.fillPath(outline);

    // Example: alpha 0.9 and brightness 1 give a white highlight at 0.36 alpha and a black outline
    // at 0.36 alpha; a dark base dims only the highlight.
    const float a = base.getFloatAlpha();
    const float b = base.getBrightness();
    g.setColour(juce::Colours::white.withAlpha(0.4f * a * b * b));
    // The highlight is moved down 1 px and squeezed to (h - 1.6) / h of the height, so it sits
    // just inside the black outline.
    g.strokePath(outline, juce::PathStrokeType(1.f),
                 juce::AffineTransform::translation(0.f, 1.f).scaled(1.f, (h - 1.6f) / h));
    g.setColour(juce::Colours::black.withAlpha(0.4f * a));
    g.strokePath(outline, juce::PathStrokeType(1.f));
}

void DemoLook::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Example: a 16 px high button gets a 12 pt font; from 20 px up the font stays at 15.
    const float fontSize = std::min(15.f, static_cast<float>(button.getHeight()) * 0.75f);
    g.setFont(fontSize);
    drawTickBoxAt(g, button.getToggleState());

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    // The text starts after the tick box: with a 12 pt font it skips 13 + 5 = 18 px, is
    // right-justified and may wrap over up to 10 lines.
    g.drawFittedText(button.getButtonText(),
                     button.getLocalBounds().withTrimmedLeft(juce::roundToInt(fontSize * 1.1f) + 5).withTrimmedRight(2),
                     juce::Justification::centredRight, 10);
}

void DemoLook::drawTickBox(juce::Graphics& g, juce::Component&, float, float, float, float, bool ticked, bool, bool,
                           bool)
{
    drawTickBoxAt(g, ticked);
}

void DemoLook::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                               const juce::String& textToShow)
{
    // Outside [0, 1) the base draws its running or finished bar.
    if (progress < 0.0 || progress >= 1.0)
    {
        juce::LookAndFeel_V2::drawProgressBar(g, bar, width, height, progress, textToShow);
        return;
    }
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    g.setColour(foreground);
    // Example: width 102 and progress 0.5 fill 50 px inside a 1 px border; the clamp keeps the
    // fill within the bar.
    const int filled = std::max(0, std::min(width - 2, juce::roundToInt((width - 2) * progress)));
    g.fillRect(1, 1, filled, height - 2);
    if (textToShow.isNotEmpty())
    {
        // The text takes a colour that contrasts with both background and fill, so it stays
        // readable over either.
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void DemoLook::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    // Menu items draw only their own text and highlight: the background must be fresh pixels.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void DemoLook::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                            int buttonH, juce::ComboBox& box)
{
    // A focused, enabled box gets a 2 px border in the button colour; any other box gets a 1 px
    // outline.
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::ComboBox::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }

    const float x = static_cast<float>(buttonX);
    const float y = static_cast<float>(buttonY);
    const float w = static_cast<float>(buttonW);
    const float h = static_cast<float>(buttonH);
    const float arrowX = 0.3f;
    const float arrowH = 0.2f;
    juce::Path arrows;
    // Two triangles spanning 0.3 to 0.7 of the button's width, each 0.2 of its height: one points
    // up above 0.45 of the height, the other points down below 0.55.
    arrows.addTriangle(x + w * 0.5f, y + h * (0.45f - arrowH), x + w * 0.7f, y + h * 0.45f,
                       x + w * arrowX, y + h * 0.45f);
    arrows.addTriangle(x + w * 0.5f, y + h * (0.55f + arrowH), x + w * 0.7f, y + h * 0.55f,
                       x + w * arrowX, y + h * 0.55f);
    // A disabled box shows its arrows at 30 % of their colour's alpha.
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.f : 0.3f));
    g.fillPath(arrows);
}
