/*
 * Builds the whole user interface and wires it to the audio engine. The buttons, a dropped file
 * and the space key go to the engine. The engine's notifications and the strip's clicks come back
 * through listener callbacks. Loading a file runs the analysis through the engine, then fills the
 * waveform view with the chords or shows why it could not. The vocabulary box changes the
 * dictionary and redraws the chords from the processor's list.
 */
#include "MainComponent.h"

#include <cmath>

#include "AnalysisMessage.h"
#include "ChordNavigation.h"
#include "CtrvFileExtensionCheck.h"
#include "DemoArtwork.h"
#include "Veska.h"

namespace
{
const juce::Colour kBackgroundTop(0xffeaeaea);
// Chord zones show only their start line and label.
const juce::Colour kZoneColour = juce::Colours::transparentBlack;
const juce::Colour kLineColour = juce::Colours::blue.darker(0.4f);
const juce::String kNoOutputDevice = "No audio output device: files are analysed and shown, not played.";

// The logo is an embedded SVG text; when it does not parse the logo button gets no image.
std::unique_ptr<juce::Drawable> createLogoDrawable()
{
    const auto xml = juce::parseXML(juce::String::fromUTF8(Resources::tervanLogo2020vectortransparent,
                                                           Resources::tervanLogo2020vectortransparentSize));
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}
} // namespace

// The waveform view reads through the engine's format manager, so the engine must be built first:
// member declaration order decides this.
MainComponent::MainComponent(AudioEngine::Output output)
    : audioEngine(output), thumbnail(audioEngine.getFormatManager())
{
    // Set as the default, the look also draws windows and menus that are not children of this
    // component.
    juce::LookAndFeel::setDefaultLookAndFeel(&demoLook);
    thumbnail.addListener(this);
    audioEngine.addListener(this);

    // The play button's tooltip tells up front when there is no output device.
    playButton.setTooltip(audioEngine.canPlay() ? "Play" : kNoOutputDevice);
    updatePlayButtonState();
    showHint({});
    playButton.onClick = [this] {
        audioEngine.switchPlayStop();
        updatePlayButtonText();
    };
    loadButton.setTooltip("Load");
    // The view is cleared and playback stopped before the chooser opens, so cancelling the chooser
    // leaves an empty view.
    loadButton.onClick = [this] {
        prepareForNewFile();
        // Example: the list becomes "*.wav;*.aiff;*.aif;*.mp3;*.wma".
        juce::StringArray patterns;
        for (const juce::String& extension : CtrvFileExtensionCheck::getWildcardList())
            patterns.add("*" + extension);
        juce::FileChooser chooser("Please select an audio file...",
                                  juce::File::getSpecialLocation(juce::File::userHomeDirectory),
                                  patterns.joinIntoString(";"));
        if (chooser.browseForFileToOpen())
            loadFile(chooser.getResult());
    };
    cueFwdButton.onClick = [this] { showNextChord(); };
    cueBackButton.onClick = [this] { showPreviousChord(); };

    // The notice takes the current year from the clock.
    noticeLabel.setText("Copyright " + juce::String(juce::Time::getCurrentTime().getYear())
                            + " the Tervan developers. All rights reserved.",
                        juce::dontSendNotification);
    noticeLabel.setFont(juce::Font(12.f));
    appNameLabel.setText(getAppNameVersion(), juce::dontSendNotification);
    appNameLabel.setFont(juce::Font(24.f));
    sdkDemoLabel.setText("SDK Demo", juce::dontSendNotification);
    sdkDemoLabel.setFont(juce::Font(24.f));

    vocabularyBox.addItem("detect chords: extended", 1);
    vocabularyBox.addItem("detect chords: major and minor", 2);
    // The asynchronous notification reaches comboBoxChanged after the listener below is added,
    // which sets the extended dictionary once at start.
    vocabularyBox.setSelectedId(1, juce::sendNotificationAsync);
    // The box stays disabled until a file has been analysed.
    vocabularyBox.setEnabled(false);
    vocabularyBox.addListener(this);

    logoDrawable = createLogoDrawable();
    logoButton.setImages(logoDrawable.get());
    logoButton.setTooltip("launch : " + getWebAddress());
    logoButton.onClick = [] { juce::URL(getWebAddress()).launchInDefaultBrowser(); };
    logoImage.setImage(juce::ImageFileFormat::loadFrom(Resources::temp14, Resources::temp14Size));
    logoImage.setOverlayColour(juce::Colours::black);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &loadButton, &playButton, &cueBackButton, &cueFwdButton, &appNameLabel, &sdkDemoLabel, &noticeLabel,
             &thumbnail, &vocabularyBox, &logoButton, &logoImage})
        addAndMakeVisible(child);
}

MainComponent::~MainComponent()
{
    // JUCE must not keep a default look and feel that is about to go.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

juce::String MainComponent::getAppNameVersion()
{
    // Example: a version "1.2.3-beta+x" is cut at the "+" to "1.2.3-beta", then at the "-" to
    // "1.2.3".
    const juce::String version(tervan::Veska::getVersion());
    return "VESKA " + version.upToFirstOccurrenceOf("+", false, false).upToFirstOccurrenceOf("-", false, false);
}

juce::String MainComponent::getWebAddress()
{
    return "https://tervan.example.org/";
}

// Only the first dragged file is checked, and only it is loaded when dropped.
bool MainComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return CtrvFileExtensionCheck::isFileValid(juce::File(files[0]));
}

void MainComponent::filesDropped(const juce::StringArray& files, int, int)
{
    prepareForNewFile();
    loadFile(juce::File(files[0]));
}

void MainComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &vocabularyBox)
        return;
    // Id 2 selects the major and minor dictionary; any other id selects the extended one.
    const int type = vocabularyBox.getSelectedId() == 2 ? tervan::Veska::kChordDictionaryMajorMinor
                                                         : tervan::Veska::kChordDictionaryTriadsSuspended;
    audioEngine.getFileProcessor().changeChordDictionaryType(type);
    // The zones are rebuilt from the chord list the processor holds after the change.
    thumbnail.removeCuePoints();
    addChordsToAudioThumbnail();
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // Only a plain space toggles playback, and only with a file loaded.
    if (key.getKeyCode() != juce::KeyPress::spaceKey || key.getModifiers().isAnyModifierKeyDown()
        || !audioEngine.hasFile())
        return false;
    juce::AudioTransportSource& transport = audioEngine.getTransport();
    if (!transport.isPlaying())
    {
        // A file that has played to its end starts again from the beginning.
        if (transport.hasStreamFinished())
            transport.setPosition(0.0);
        // Without an output device the engine does not start: the button stays at "Play".
        audioEngine.start();
    }
    else
    {
        audioEngine.stop();
        transport.setPosition(0.0);
    }
    updatePlayButtonText();
    // The key is reported as not used in every case.
    return false;
}

void MainComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The gradient runs from white at the bottom left to light grey at the top right.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.f, h, kBackgroundTop, w, 0.f, false));
    g.fillRoundedRectangle(0.f, 0.f, w, h, 2.f);
}

void MainComponent::resized()
{
    using Item = juce::FlexItem;

    juce::FlexBox columnA;
    columnA.flexDirection = juce::FlexBox::Direction::column;
    // The name column is exactly as wide as the name's text in its font.
    const float nameWidth = std::ceil(appNameLabel.getFont().getStringWidthFloat(appNameLabel.getText()));
    columnA.items.add(Item(appNameLabel).withFlex(1).withWidth(nameWidth));
    columnA.items.add(Item(noticeLabel).withFlex(1));

    juce::FlexBox rowB;
    rowB.flexDirection = juce::FlexBox::Direction::row;
    // The picture is scaled into a box derived from this item, not laid out as a component.
    rowB.items.add(Item().withWidth(55));
    rowB.items.add(Item().withWidth(10));
    rowB.items.add(Item(columnA).withWidth(250));

    juce::FlexBox rowC;
    rowC.items.add(Item(thumbnail).withFlex(1));

    juce::FlexBox rowD;
    rowD.flexDirection = juce::FlexBox::Direction::row;
    rowD.items.add(Item(loadButton).withWidth(100));
    rowD.items.add(Item().withWidth(20));
    rowD.items.add(Item(playButton).withWidth(100));
    rowD.items.add(Item().withWidth(25));
    rowD.items.add(Item(cueBackButton).withWidth(30));
    rowD.items.add(Item().withWidth(25));
    rowD.items.add(Item(cueFwdButton).withWidth(30));
    rowD.items.add(Item().withWidth(25));
    rowD.items.add(Item(vocabularyBox).withWidth(150));
    rowD.items.add(Item().withFlex(1));
    rowD.items.add(Item(logoButton).withWidth(100));

    juce::FlexBox columnE;
    columnE.flexDirection = juce::FlexBox::Direction::column;
    columnE.items.add(Item(rowB).withHeight(70));
    columnE.items.add(Item().withHeight(10));
    columnE.items.add(Item(rowC).withFlex(1));
    columnE.items.add(Item().withHeight(20));
    columnE.items.add(Item(rowD).withHeight(25));
    columnE.items.add(Item().withHeight(10));

    // The nested boxes are laid out inside a 10 px margin: header row, waveform, then the button
    // row.
    columnE.performLayout(getLocalBounds().reduced(10));

    // The logo button grows 5 px up and 5 px to the right beyond its layout box.
    logoButton.setBounds(logoButton.getBounds().withTop(logoButton.getY() - 5).withRight(logoButton.getRight() + 5));
    // The picture's box is the header's first item, shifted 5 px left and up and widened by 10 px.
    const juce::Rectangle<float> image = rowB.items.getReference(0).currentBounds;
    logoImage.setBoundingBox(juce::Rectangle<float>(image.getX() - 5.f, image.getY() - 5.f, image.getWidth() + 10.f,
                                                    image.getHeight()));
    const juce::Rectangle<float> rowBArea = columnE.items.getReference(0).currentBounds;
    // The label sits just right of the name. Example: with the 10 px margin the header starts at y
    // 10, so the label's top is at -8.
    sdkDemoLabel.setBounds(appNameLabel.getRight() + 2, 2 - juce::roundToInt(rowBArea.getY()), getWidth(),
                           juce::roundToInt(rowBArea.getHeight()));
}

void MainComponent::playbackStateChanged()
{
    // The strip shows its cursor only while the transport plays.
    thumbnail.setPlaying(audioEngine.getTransport().isPlaying());
    updatePlayButtonText();
}

void MainComponent::playbackPositionChanged()
{
    // Called every 20 ms while playing; the strip only stores the position here.
    thumbnail.setPlayPosition(audioEngine.getTransport().getCurrentPosition());
}

void MainComponent::playPositionClicked()
{
    // A click on the strip seeks to the position the strip computed from the click.
    audioEngine.getTransport().setPosition(thumbnail.getClickedPosition());
}

void MainComponent::prepareForNewFile()
{
    // Stops, rewinds, clears the view and shows the plain hint before any new file is chosen.
    audioEngine.stop();
    audioEngine.getTransport().setPosition(0.0);
    thumbnail.reset();
    showHint({});
}

void MainComponent::loadFile(const juce::File& file)
{
    using Outcome = VeskaFileProcessor::Outcome;
    // Runs the modal analysis; the outcome decides everything below.
    const Outcome outcome = audioEngine.process(file);
    VeskaFileProcessor& processor = audioEngine.getFileProcessor();
    if (outcome != Outcome::analysed)
    {
        // Half a result would look like a recording without chords: the view stays empty, and
        // the user learns why.
        audioEngine.unload();
        thumbnail.reset();
        vocabularyBox.setEnabled(false);
        updatePlayButtonState();
        // A cancel only adds a line to the hint; every other failure shows an alert.
        if (outcome == Outcome::cancelled)
        {
            showHint(AnalysisMessage::describeCancel(file.getFileName()));
            return;
        }
        // The facts for the message are read back from the processor after the failed analysis.
        const AnalysisMessage::FileFacts facts{file.getFileName(), processor.getSampleRate(),
                                               processor.getNumChannels(), processor.getLengthInSamples()};
        // The alert is asynchronous, so loadFile returns before the user closes it.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Analyse",
                                               AnalysisMessage::describeFailure(outcome, facts));
        return;
    }
    // The view gets the length in samples and the sample rate the analysis found.
    thumbnail.init(file, static_cast<juce::uint64>(processor.getLengthInSamples()), processor.getSampleRate());
    addChordsToAudioThumbnail();
    updatePlayButtonState();
    vocabularyBox.setEnabled(true);
}

// The hint has the optional note first, then the load hint, then the no-device line when nothing
// can play; one line each.
void MainComponent::showHint(const juce::String& note)
{
    juce::StringArray lines;
    if (note.isNotEmpty())
        lines.add(note);
    lines.add(trvAudioThumbnail::getLoadHint());
    if (!audioEngine.canPlay())
        lines.add(kNoOutputDevice);
    thumbnail.setHintText(lines.joinIntoString("\n"));
}

void MainComponent::addChordsToAudioThumbnail()
{
    // The chords are added in the processor's list order.
    for (const VeskaFileProcessor::ChordInfo& chord : audioEngine.getFileProcessor().getChords())
        thumbnail.addCuePoint(chord.startTimeInS, kZoneColour, chord.name, kLineColour);
}

void MainComponent::showNextChord()
{
    juce::AudioTransportSource& transport = audioEngine.getTransport();
    // With no chord after the position, the start found is 0 and playback rewinds.
    transport.setPosition(ChordNavigation::getNextChordStart(audioEngine.getFileProcessor().getChords(),
                                                             transport.getCurrentPosition()));
}

void MainComponent::showPreviousChord()
{
    juce::AudioTransportSource& transport = audioEngine.getTransport();
    transport.setPosition(ChordNavigation::getPreviousChordStart(audioEngine.getFileProcessor().getChords(),
                                                                 transport.getCurrentPosition()));
}

void MainComponent::updatePlayButtonText()
{
    playButton.setButtonText(audioEngine.getTransport().isPlaying() ? "Stop" : "Play");
}

void MainComponent::updatePlayButtonState()
{
    // The play button works only with a file loaded and something to pull the audio.
    playButton.setEnabled(audioEngine.hasFile() && audioEngine.canPlay());
}
