#pragma once
// The waveform view: the loaded file's waveform in a horizontally scrollable, zoomable strip
// with one labelled zone per chord, a red cursor while playing that the view can follow, a
// seek on click, and a hint while no file is loaded.

#include <juce_audio_utils/juce_audio_utils.h>

#include "DrawnZone.h"

class trvAudioThumbnail : public juce::Component,
                          public juce::Button::Listener,
                          private juce::Timer,
                          private DrawnZone::Listener,
                          private juce::ScrollBar::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The strip was clicked; getClickedPosition() tells where.
        virtual void playPositionClicked() = 0;
    };

    /// A viewport that leaves wheel events to the view (zoom and scroll).
    class MyViewport : public juce::Viewport
    {
    public:
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    };

    /// The waveform summary reads files through formatManager, which must outlive the view.
    explicit trvAudioThumbnail(juce::AudioFormatManager& formatManager);
    ~trvAudioThumbnail() override;
    trvAudioThumbnail(const trvAudioThumbnail&) = delete;
    trvAudioThumbnail& operator=(const trvAudioThumbnail&) = delete;

    /// Empties the view: no waveform, no chords, the hint, zoom 1, following the cursor.
    void reset();
    /// "Press load to open a file, or drag a file here."
    static juce::String getLoadHint();
    /// What the empty view says (the load hint at first); kept through reset and init.
    void setHintText(const juce::String& text);
    /// Shows file, of lengthInSamples frames at sampleRate Hz, at twice the view's width.
    void init(juce::File file, juce::uint64 lengthInSamples, double sampleRate);
    /// Adds the zone of a chord starting at startSeconds; zones must come in time order.
    void addCuePoint(float startSeconds, juce::Colour zoneColour, juce::String name, juce::Colour lineColour);
    void removeCuePoints();
    /// Mirrors the transport; starting playback makes the view follow the cursor again.
    void setPlaying(bool isPlaying);
    /// Seconds from the file's start.
    void setPlayPosition(double seconds);
    /// Seconds from the file's start of the last click on the strip.
    double getClickedPosition() const;
    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void buttonClicked(juce::Button* button) override;

    // For tests and the end-to-end check.
    DrawnZone& getDrawnZone() { return drawnZone; }
    MyViewport& getViewport() { return viewport; }
    juce::Button& getZoomInButton() { return zoomInButton; }
    juce::Button& getZoomOutButton() { return zoomOutButton; }
    const juce::Label& getHintLabel() const { return hintLabel; }
    double getLengthInSeconds() const { return lengthInSeconds; }

private:
    void timerCallback() override;
    void scrollBarMoved(juce::ScrollBar* scrollBar, double newRangeStart) override;
    void positionClicked() override;
    /// Moves the view; the scroll bar's notification of this move is not taken for the user's.
    void setViewPosition(int x, int y);

    DrawnZone drawnZone;
    juce::TextButton zoomInButton{"+"};
    juce::TextButton zoomOutButton{"-"};
    juce::Label hintLabel;
    juce::uint64 lengthInSamples = 0;
    double lengthInSeconds = 0.0;
    juce::TooltipWindow tooltipWindow;
    MyViewport viewport;
    juce::ListenerList<Listener> listeners;
    bool movingView = false;
};
