/*
 * Draws the strip and keeps two parallel lists, one with each chord zone's description and one
 * with its drawn parts. addCuePoint appends to both and cuts the previous zone off at the new
 * start. resized and replaceDescription lay the zones out again from the stored relative starts.
 * The cursor's place comes from playPosition and lengthSeconds, which the owner sets through the
 * setters before updateCursor. The waveform summary repaints the strip as it changes.
 */
#include "DrawnZone.h"

#include <algorithm>

namespace
{
// The waveform summary reads 128 source samples per summary sample; its cache holds up to 5
// summaries.
constexpr int kThumbnailCacheSize = 5;
constexpr int kSamplesPerThumbnailSample = 128;
constexpr float kLineWidth = 1.5f;
constexpr int kLabelHeight = 24;
constexpr int kLabelIndent = 3;
// Band at the top kept free for the chord labels, and the strip's height below the channels.
constexpr int kLabelBand = 25;
constexpr int kChannelsMargin = 33;

// Drawable rectangles take a parallelogram; this wraps an axis-aligned rectangle.
juce::Parallelogram<float> rect(float x, float y, float w, float h)
{
    return juce::Parallelogram<float>(juce::Rectangle<float>(x, y, w, h));
}
} // namespace

DrawnZone::DrawnZone(juce::AudioFormatManager& formatManager)
    : thumbnailCache(kThumbnailCacheSize), audioThumbnail(kSamplesPerThumbnailSample, formatManager, thumbnailCache)
{
    // The summary fills in as the file is read, and each change it broadcasts repaints the strip.
    audioThumbnail.addChangeListener(this);
    cursor.setFill(juce::Colours::red);
    addAndMakeVisible(cursor);
}

DrawnZone::~DrawnZone()
{
    audioThumbnail.removeChangeListener(this);
}

float DrawnZone::getCursorX() const
{
    // Before a length is set the cursor stays at the left edge instead of dividing by zero.
    if (lengthSeconds == 0.0)
        return 0.f;
    // Example: 30 s into a 120 s file on an 800 px strip puts the cursor at 200 px.
    return static_cast<float>(playPosition / lengthSeconds) * static_cast<float>(getWidth());
}

void DrawnZone::updateCursor()
{
    if (!playing)
    {
        cursor.setVisible(false);
        return;
    }
    const auto shape = rect(getCursorX(), 0.f, kLineWidth, static_cast<float>(getHeight()));
    // The cursor's shape is set only when it differs from the current one.
    if (cursor.getRectangle() != shape)
        cursor.setRectangle(shape);
    cursor.setVisible(true);
}

void DrawnZone::changeZoom(float delta)
{
    // Example: zoom 2 and delta 0.1 give 2.2; a delta of -1 would give 0, which the clamp raises
    // to 1.
    zoom = std::min(100.f, std::max(1.f, zoom + delta * zoom));
    // The position and height stay; only the width follows the zoom, so the strip needs a parent.
    setBounds(getX(), getY(), juce::roundToInt(static_cast<float>(getParentWidth()) * zoom), getHeight());
    updateCursor();
    if (playing)
        follow = false;
}

void DrawnZone::mouseDown(const juce::MouseEvent& event)
{
    const int width = getWidth();
    // Example: a click at x 200 on an 800 px strip gives 0.25 of the file's length; a strip
    // without width gives 0.
    const double fraction = width > 0 ? static_cast<double>(static_cast<float>(event.x) / static_cast<float>(width))
                                      : 0.0;
    clickedPosition = fraction * lengthSeconds;
    // A click makes the view follow the cursor again, whatever the zoom set.
    follow = true;
    listeners.call([](Listener& l) { l.positionClicked(); });
}

void DrawnZone::paint(juce::Graphics& g)
{
    const double total = audioThumbnail.getTotalLength();
    const int numChannels = audioThumbnail.getNumChannels();
    const int parentHeight = getParentHeight();
    // The parent's height less the margin is shared among the channels, each shifted down by the
    // label band. Example: parent 233 px, two channels: 0 to 100 and 100 to 200, drawn from y 25
    // and y 125.
    for (int k = 0; k < numChannels; ++k)
    {
        const int top = k * (parentHeight - kChannelsMargin) / numChannels;
        const int next = (k + 1) * (parentHeight - kChannelsMargin) / numChannels;
        audioThumbnail.drawChannel(g, juce::Rectangle<int>(0, top + kLabelBand, getWidth(), next - top), 0.0, total, k,
                                   1.f);
    }
}

void DrawnZone::resized()
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Each zone runs from its start to the next zone's start, the last one to the strip's right
    // edge.
    for (size_t i = 0; i < cuePoints.size(); ++i)
    {
        const float x = cueDescriptions[i].relativeStart * w;
        const float end = i + 1 < cuePoints.size() ? cueDescriptions[i + 1].relativeStart * w : w;
        const float zoneWidth = end - x;
        CuepointDrawn& cue = *cuePoints[i];
        cue.line->setRectangle(rect(x, 0.f, kLineWidth, h));
        cue.label->setBounds(juce::roundToInt(x) + kLabelIndent, 0, juce::roundToInt(zoneWidth), kLabelHeight);
        cue.zone->setRectangle(rect(x, 0.f, zoneWidth, h));
        // Narrow zones lose their line, very narrow ones their rectangle; labels stay.
        cue.line->setVisible(zoneWidth > 10.f);
        cue.zone->setVisible(zoneWidth > 3.f);
    }
}

void DrawnZone::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &audioThumbnail)
        repaint();
}

void DrawnZone::replaceDescription(int viewX)
{
    const int n = getNumCuePoints();
    if (n == 0)
        return;
    const int w = getWidth();
    // Looks for the zone whose start line and next start line bound viewX; its label moves to
    // viewX and shrinks to what is left of the zone, less an indent on each side.
    for (int i = 0; i + 1 < n; ++i)
    {
        const int x = cuePoints[static_cast<size_t>(i)]->line->getX();
        const int next = cuePoints[static_cast<size_t>(i + 1)]->line->getX();
        if (x <= viewX && viewX <= next)
        {
            const float end = cueDescriptions[static_cast<size_t>(i + 1)].relativeStart * static_cast<float>(w);
            cuePoints[static_cast<size_t>(i)]->label->setBounds(
                viewX + kLabelIndent, 0, juce::roundToInt(end - static_cast<float>(viewX)) - 2 * kLabelIndent,
                kLabelHeight);
            return;
        }
    }
    // Past the last start line the last zone's label runs to the strip's right edge; before the
    // first line no label moves.
    CuepointDrawn& last = *cuePoints.back();
    if (last.line->getX() <= viewX)
        last.label->setBounds(viewX + kLabelIndent, 0, (w - viewX) - 2 * kLabelIndent, kLabelHeight);
}

void DrawnZone::addCuePoint(float relativeStart, juce::Colour zoneColour, const juce::String& name,
                            juce::Colour lineColour)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float x = w * relativeStart;
    // The description goes in first, so the previous zone's start is read from the second-last
    // entry.
    cueDescriptions.push_back({relativeStart, zoneColour, name});

    auto cue = std::make_unique<CuepointDrawn>();
    cue->zone = std::make_unique<juce::DrawableRectangle>();
    // Until another chord follows, the new zone reaches to the strip's right edge.
    cue->zone->setRectangle(rect(x, 0.f, w - x, h));
    cue->zone->setFill(zoneColour);

    float gap = 0.f;
    const bool hasPrevious = !cuePoints.empty();
    if (hasPrevious)
    {
        // The previous zone ends where this one starts.
        CuepointDrawn& previous = *cuePoints.back();
        const float px = w * cueDescriptions[cueDescriptions.size() - 2].relativeStart;
        gap = x - px;
        previous.zone->setRectangle(rect(px, 0.f, gap, h));
        previous.label->setBounds(juce::roundToInt(px) + kLabelIndent, 0, juce::roundToInt(gap), kLabelHeight);
    }

    cue->line = std::make_unique<juce::DrawableRectangle>();
    cue->line->setRectangle(rect(x, 0.f, kLineWidth, h));
    cue->line->setFill(lineColour);
    cue->label = std::make_unique<juce::Label>();
    cue->label->setText(name, juce::dontSendNotification);
    cue->label->setBounds(juce::roundToInt(x) + kLabelIndent, 0, juce::roundToInt(w - x), kLabelHeight);
    cue->label->setTooltip(name);
    addAndMakeVisible(*cue->zone);
    addAndMakeVisible(*cue->line);
    addAndMakeVisible(*cue->label);

    // A zone starting 8 px or less after the previous one hides its line, and under 3 px its
    // rectangle as well.
    if (hasPrevious && gap <= 8.f)
        cue->line->setVisible(false);
    if (hasPrevious && gap < 3.f)
        cue->zone->setVisible(false);

    cuePoints.push_back(std::move(cue));
    // The cursor is brought back above the zones, lines and labels just added.
    cursor.toFront(true);
}

void DrawnZone::removeCuePoints()
{
    // Each drawn part is owned by its unique_ptr; destroying a component takes it out of the
    // strip.
    while (!cuePoints.empty())
        cuePoints.pop_back();
    cueDescriptions.clear();
}
