#pragma once
// The demo's flat grey look: a few colours and six drawing operations over JUCE's LookAndFeel_V2.
// Made JUCE's default by the main component, so it also draws the analysis progress window and
// the vocabulary box's pop-up menu.

#include <juce_gui_basics/juce_gui_basics.h>

class DemoLook : public juce::LookAndFeel_V2
{
public:
    DemoLook();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    /// Draws a fixed 20 x 20 box at (3, 3), whatever position and size are asked for; a black
    /// square inside it shows the ticked state.
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
};
