#pragma once
// The main window's content: loads or takes a dropped audio file, runs its analysis, shows the
// chords over the waveform, plays it, jumps from chord to chord, and switches the chord
// vocabulary. Owns the look and feel, the waveform view and the playback engine.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "AudioEngine.h"
#include "DemoLook.h"
#include "trvAudioThumbnail.h"

class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::ComboBox::Listener,
                      private AudioEngine::Listener,
                      private trvAudioThumbnail::Listener
{
public:
    /// output: where the engine plays (without a device, Play stays disabled and says why).
    explicit MainComponent(AudioEngine::Output output = AudioEngine::Output::defaultDevice);
    ~MainComponent() override;
    MainComponent(const MainComponent&) = delete;
    MainComponent& operator=(const MainComponent&) = delete;

    /// "VESKA " and the chord library's version up to its first "-" or "+" ("VESKA 2.1.5").
    static juce::String getAppNameVersion();
    /// The page the logo button opens.
    static juce::String getWebAddress();

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    /// Loads the first dropped file.
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    /// The space key plays and stops; every key is passed on to the parents as well.
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    AudioEngine& getAudioEngine() { return audioEngine; }
    trvAudioThumbnail& getThumbnail() { return thumbnail; }

private:
    void playbackStateChanged() override;
    void playbackPositionChanged() override;
    void playPositionClicked() override;

    /// Stops playback and empties the view before a new file.
    void prepareForNewFile();
    /// Analyses file and shows it; a file that was not analysed is neither shown nor played.
    void loadFile(const juce::File& file);
    /// The empty view's text: note (may be empty) above the load hint.
    void showHint(const juce::String& note);
    void addChordsToAudioThumbnail();
    void showNextChord();
    void showPreviousChord();
    void updatePlayButtonText();
    /// Play is enabled while a file is loaded and something can play it.
    void updatePlayButtonState();

    DemoLook demoLook;
    // The engine comes before the view: the view's waveform summary reads through the engine's
    // format manager, also on its own thread, so the engine must outlive it.
    AudioEngine audioEngine;
    trvAudioThumbnail thumbnail;
    juce::TextButton playButton{"Play"};
    juce::TextButton loadButton{"Load"};
    juce::ArrowButton cueFwdButton{"cueFwd", 0.0f, juce::Colours::black};
    juce::ArrowButton cueBackButton{"cueBack", 0.5f, juce::Colours::black};
    juce::Label noticeLabel;
    juce::Label appNameLabel;
    juce::Label sdkDemoLabel;
    juce::ComboBox vocabularyBox;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::DrawableButton logoButton{"", juce::DrawableButton::ImageFitted};
    juce::DrawableImage logoImage;
};
