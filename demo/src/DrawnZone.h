#pragma once
// The strip inside the waveform view's viewport: the file's waveform, one zone per chord (a start
// line, a rectangle and a label with the chord's name), and the red play cursor. Its width is the
// viewport's width times the zoom. A click asks its listeners to seek.

#include <memory>
#include <vector>

#include <juce_audio_utils/juce_audio_utils.h>

class DrawnZone : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The strip was clicked; getClickedPosition() tells where.
        virtual void positionClicked() = 0;
    };

    /// The drawn parts of one chord zone, all children of the strip.
    struct CuepointDrawn
    {
        std::unique_ptr<juce::DrawableRectangle> line;  ///< 1.5 px wide at the chord's start
        std::unique_ptr<juce::DrawableRectangle> zone;  ///< spans the chord
        std::unique_ptr<juce::Label> label;             ///< the chord's name
    };

    /// The waveform summary reads files through formatManager, which must outlive the strip.
    explicit DrawnZone(juce::AudioFormatManager& formatManager);
    ~DrawnZone() override;
    DrawnZone(const DrawnZone&) = delete;
    DrawnZone& operator=(const DrawnZone&) = delete;

    /// Multiplies the zoom by 1 + delta, within 1 .. 100, and resizes the strip to the parent's
    /// width times the zoom. While playing, the view stops following the cursor.
    virtual void changeZoom(float delta);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    /// Lays out the chord zones for the new width.
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /// Moves the label of the zone under viewX (strip pixels) into view.
    void replaceDescription(int viewX);
    /// Appends the zone of a chord starting at relativeStart (0 .. 1 of the file); the previous
    /// zone ends there.
    void addCuePoint(float relativeStart, juce::Colour zoneColour, const juce::String& name, juce::Colour lineColour);
    void removeCuePoints();
    void addListener(Listener* listener) { listeners.add(listener); }

    /// Shows the cursor at the play position while playing, else hides it.
    void updateCursor();

    juce::AudioThumbnail& getAudioThumbnail() { return audioThumbnail; }
    float getZoom() const { return zoom; }
    void setZoom(float newZoom) { zoom = newZoom; }
    bool isFollowing() const { return follow; }
    void setFollowing(bool shouldFollow) { follow = shouldFollow; }
    bool isPlaying() const { return playing; }
    void setPlaying(bool isPlaying) { playing = isPlaying; }
    void setPlayPosition(double seconds) { playPosition = seconds; }
    void setLengthSeconds(double seconds) { lengthSeconds = seconds; }
    /// Seconds from the file's start of the last click.
    double getClickedPosition() const { return clickedPosition; }
    const juce::DrawableRectangle& getCursor() const { return cursor; }
    int getNumCuePoints() const { return static_cast<int>(cuePoints.size()); }
    const CuepointDrawn& getCuePoint(int index) const { return *cuePoints[static_cast<size_t>(index)]; }

private:
    struct CueDescription
    {
        float relativeStart;
        juce::Colour zoneColour;
        juce::String name;
    };

    /// Cursor x in strip pixels for the play position.
    float getCursorX() const;

    juce::AudioThumbnailCache thumbnailCache;
    juce::AudioThumbnail audioThumbnail;
    std::vector<CueDescription> cueDescriptions;
    std::vector<std::unique_ptr<CuepointDrawn>> cuePoints;  // parallel to cueDescriptions
    juce::DrawableRectangle cursor;
    float zoom = 1.f;
    bool follow = true;
    bool playing = false;
    double playPosition = 0.0;
    double lengthSeconds = 0.0;
    double clickedPosition = 0.0;
    juce::ListenerList<Listener> listeners;
};
