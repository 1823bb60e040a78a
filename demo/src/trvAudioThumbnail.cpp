/*
 * Shows an audio file's waveform in a horizontally scrolling viewport, with zoom buttons, wheel
 * zoom and scroll, a hint label while empty, and a 20 ms timer that moves the play cursor and
 * keeps it in view during playback. The drawn zone inside the viewport holds the thumbnail, cue
 * points, zoom, play and following state; this class converts seconds to fractions of the file and
 * keeps the view position steady across resizes and zooms. init must come before addCuePoint,
 * since cue positions are divided by the length it sets. Every programmatic view move goes through
 * setViewPosition, which raises movingView so scrollBarMoved can tell it from a user's drag.
 */
#include "trvAudioThumbnail.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kTimerIntervalMs = 20;
constexpr int kBorder = 3;
constexpr int kZoomButtonSize = 24;
constexpr int kHintInset = 20;
constexpr float kZoomStep = 0.1f;
const juce::Colour kFrameColour(0xffbcbcbc);
} // namespace

trvAudioThumbnail::trvAudioThumbnail(juce::AudioFormatManager& formatManager) : drawnZone(formatManager)
{
    hintLabel.setText(getLoadHint(), juce::dontSendNotification);
    hintLabel.setFont(juce::Font(24.f));
    hintLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    hintLabel.setJustificationType(juce::Justification::centred);

    // Registered for nested children too, so wheel events over the drawn zone reach mouseWheelMove
    // here.
    viewport.addMouseListener(this, true);
    viewport.getHorizontalScrollBar().addListener(this);
    // The viewport does not own the drawn zone; it is a member of this class.
    viewport.setViewedComponent(&drawnZone, false);
    viewport.setScrollBarsShown(false, true, false, true);
    addAndMakeVisible(viewport);
    drawnZone.addListener(this);
    drawnZone.setBounds(drawnZone.getParentComponent()->getLocalBounds());
    drawnZone.toFront(false);
    // The zone is the view's width times the zoom (zoom 2 on a 500-pixel view gives 1000 pixels),
    // less the scroll bar's height.
    drawnZone.setSize(juce::roundToInt(static_cast<float>(viewport.getWidth()) * drawnZone.getZoom()),
                      viewport.getHeight() - viewport.getScrollBarThickness());

    addAndMakeVisible(hintLabel);
    addAndMakeVisible(zoomInButton);
    addAndMakeVisible(zoomOutButton);
    zoomInButton.addListener(this);
    zoomOutButton.addListener(this);
    viewport.getHorizontalScrollBar().setAutoHide(false);
    startTimer(kTimerIntervalMs);
}

trvAudioThumbnail::~trvAudioThumbnail()
{
    // Undoes the registrations made in the constructor.
    viewport.getHorizontalScrollBar().removeListener(this);
    viewport.removeMouseListener(this);
}

void trvAudioThumbnail::reset()
{
    drawnZone.removeCuePoints();
    hintLabel.setVisible(true);
    lengthInSamples = 0;
    lengthInSeconds = 0.0;
    drawnZone.setBounds(drawnZone.getX(), drawnZone.getY(), getWidth(),
                        viewport.getHeight() - viewport.getScrollBarThickness() - kBorder);
    drawnZone.getAudioThumbnail().clear();
    drawnZone.setZoom(1.f);
    drawnZone.setFollowing(true);
    drawnZone.setLengthSeconds(0.0);
}

juce::String trvAudioThumbnail::getLoadHint()
{
    return "Press load to open a file, or drag a file here.";
}

void trvAudioThumbnail::setHintText(const juce::String& text)
{
    hintLabel.setText(text, juce::dontSendNotification);
}

void trvAudioThumbnail::init(juce::File file, juce::uint64 newLengthInSamples, double sampleRate)
{
    reset();
    // The hint is hidden even when the file gives no waveform.
    hintLabel.setVisible(false);
    if (!file.isDirectory())
        drawnZone.getAudioThumbnail().setSource(new juce::FileInputSource(file, false));
    lengthInSamples = newLengthInSamples;
    // A file that could not be read has no rate: it is shown as 0 s long.
    lengthInSeconds = sampleRate > 0.0 ? static_cast<double>(lengthInSamples) / sampleRate : 0.0;
    drawnZone.setLengthSeconds(lengthInSeconds);
    drawnZone.changeZoom(1.f / drawnZone.getZoom());
}

void trvAudioThumbnail::addCuePoint(float startSeconds, juce::Colour zoneColour, juce::String name,
                                    juce::Colour lineColour)
{
    // A cue is placed as a fraction of the file: 30 s into a 120 s file gives 0.25; with no length
    // every cue lands at 0.
    const double relativeStart = lengthInSeconds > 0.0 ? startSeconds / lengthInSeconds : 0.0;
    drawnZone.addCuePoint(static_cast<float>(relativeStart), zoneColour, name, lineColour);
}

void trvAudioThumbnail::removeCuePoints()
{
    drawnZone.removeCuePoints();
}

void trvAudioThumbnail::setPlaying(bool isPlaying)
{
    // Starting play turns following back on, so the view catches up with the cursor after the user
    // scrolled away; a zone already playing keeps its following setting.
    if (isPlaying && !drawnZone.isPlaying())
        drawnZone.setFollowing(true);
    drawnZone.setPlaying(isPlaying);
}

void trvAudioThumbnail::setPlayPosition(double seconds)
{
    drawnZone.setPlayPosition(seconds);
}

double trvAudioThumbnail::getClickedPosition() const
{
    return drawnZone.getClickedPosition();
}

void trvAudioThumbnail::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int t = viewport.getScrollBarThickness();
    const int v = viewport.getHeight();
    g.fillAll(juce::Colours::white);
    g.setColour(kFrameColour);
    // A 3-pixel band in the frame colour along the top of the scroll bar.
    g.fillRect(0, v - t, w, 3);
    g.drawRoundedRectangle(1.f, 1.f, static_cast<float>(std::max(0, w - 2)), static_cast<float>(std::max(0, h - 2)),
                           4.f, 3.f);
    // Behind the scroll bar.
    g.fillRoundedRectangle(0.f, static_cast<float>(h - t - 3), static_cast<float>(w), static_cast<float>(t + 3), 4.f);
}

void trvAudioThumbnail::resized()
{
    const int w = getWidth();
    viewport.setBounds(kBorder, kBorder, w - 2 * kBorder, getHeight() - 2 * kBorder);
    zoomOutButton.setBounds(w - 2 * (kZoomButtonSize + kBorder) + kBorder, kBorder, kZoomButtonSize, kZoomButtonSize);
    zoomInButton.setBounds(w - kZoomButtonSize - kBorder, kBorder, kZoomButtonSize, kZoomButtonSize);

    // Keep the same part of the file in view.
    const int viewX = viewport.getViewPositionX();
    const int viewY = viewport.getViewPositionY();
    // The view's start as a fraction of the zone's width, taken before the bounds are reset and
    // applied to the width afterwards: 250 of 1000 gives 0.25, so a zone then 1200 wide is viewed
    // from 300.
    const double r = drawnZone.getWidth() > 0 ? static_cast<double>(viewX) / drawnZone.getWidth() : 0.0;
    {
        // Raised so scroll bar moves caused by the new bounds do not stop the following.
        const juce::ScopedValueSetter<bool> moving(movingView, true);
        drawnZone.setBounds(viewport.getX(), viewport.getY(), drawnZone.getWidth(), viewport.getHeight());
    }
    setViewPosition(static_cast<int>(std::floor(drawnZone.getWidth() * r + 0.5)), viewY);
    drawnZone.replaceDescription(viewport.getViewPositionX());

    hintLabel.setBounds(kHintInset, kHintInset, std::max(0, viewport.getWidth() - 2 * kHintInset),
                        std::max(0, viewport.getHeight() - 2 * kHintInset));
}

void trvAudioThumbnail::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A mostly vertical wheel zooms; a mostly horizontal one scrolls.
    if (std::abs(wheel.deltaY) > std::abs(wheel.deltaX))
    {
        // Zoom about the mouse: the point under it stays put.
        const int m = event.getEventRelativeTo(&drawnZone).x;
        const int w0 = drawnZone.getWidth();
        drawnZone.changeZoom(wheel.deltaY);
        const int mouseInViewport = event.getEventRelativeTo(&viewport).x;
        // Mouse at 300 in a 1000-pixel zone gives 0.3; zoomed to 1500 that point is at 450, so the
        // view starts at 450 minus the mouse's x in the viewport.
        const double fraction = w0 > 0 ? static_cast<double>(m) / w0 : 0.0;
        setViewPosition(juce::roundToInt(fraction * drawnZone.getWidth()) - mouseInViewport, 0);
    }
    else
    {
        // The step scales with the view's width: deltaX 0.1 on a 600-pixel view moves 60 pixels
        // left.
        setViewPosition(viewport.getViewPositionX() - juce::roundToInt(wheel.deltaX * viewport.getViewWidth()),
                        viewport.getViewPositionY());
        // Following is stopped here explicitly, because this move went through setViewPosition and
        // scrollBarMoved ignores it.
        if (drawnZone.isPlaying())
            drawnZone.setFollowing(false);
    }
    drawnZone.replaceDescription(viewport.getViewPositionX());
}

void trvAudioThumbnail::buttonClicked(juce::Button* button)
{
    // Taken before the zoom changes the zone's width.
    const int w0 = drawnZone.getWidth();
    const int viewX = viewport.getViewPositionX();
    const int viewWidth = viewport.getViewWidth();
    if (button == &zoomInButton)
        drawnZone.changeZoom(kZoomStep);
    else if (button == &zoomOutButton)
        drawnZone.changeZoom(-kZoomStep);
    else
        return;
    // Keep the centre of the view.
    const int centre = viewX + viewWidth / 2;
    // View at 200, width 400: centre 400; a zone growing from 1000 to 1100 puts it at 440, so the
    // view starts at 240.
    const double scaled = w0 > 0 ? static_cast<double>(drawnZone.getWidth()) * centre / w0 : 0.0;
    setViewPosition(juce::roundToInt(scaled) - viewWidth / 2, 0);
}

void trvAudioThumbnail::timerCallback()
{
    // The cursor is updated on every tick, even when the view does not follow it.
    drawnZone.updateCursor();
    if (!drawnZone.isPlaying() || !drawnZone.isFollowing())
        return;
    const int cursorX = drawnZone.getCursor().getX();
    const int viewX = viewport.getViewPositionX();
    // Once the cursor leaves the visible span, the view jumps so the cursor is at its left edge.
    if (cursorX < viewX || cursorX > viewX + viewport.getWidth())
        setViewPosition(cursorX, 0);
    drawnZone.replaceDescription(viewport.getViewPositionX());
}

void trvAudioThumbnail::scrollBarMoved(juce::ScrollBar*, double)
{
    // Only the user's moves stop the following; the view's own moves come back here too, from
    // inside setViewPosition.
    if (drawnZone.isPlaying() && !movingView)
        drawnZone.setFollowing(false);
}

void trvAudioThumbnail::positionClicked()
{
    // Forwards the drawn zone's click to every listener.
    listeners.call([](Listener& l) { l.playPositionClicked(); });
}

void trvAudioThumbnail::setViewPosition(int x, int y)
{
    // The setter restores the earlier value on return, so a call from inside resized, which also
    // raises the flag, leaves it raised.
    const juce::ScopedValueSetter<bool> moving(movingView, true);
    viewport.setViewPosition(x, y);
}
