/*
 * Builds the window, sizes and centres it, and owns the main component while showing it as unowned
 * content. The destructor detaches that content before destroying it.
 */
#include "MainAppWindow.h"

#include "MainComponent.h"

// The title comes from the application's name, or stays empty without an application instance; the
// version title replaces it below.
MainAppWindow::MainAppWindow()
    : juce::DocumentWindow(juce::JUCEApplication::getInstance() != nullptr
                               ? juce::JUCEApplication::getInstance()->getApplicationName()
                               : juce::String(),
                           juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    juce::Rectangle<int> userArea;
    if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    centreWithSize(userArea.getWidth() / 2, userArea.getHeight() / 3);
    setVisible(true);
    setResizeLimits(600, 300, 10000, 10000);
    setResizable(true, true);
    setUsingNativeTitleBar(true);
    mainComponent = std::make_unique<MainComponent>();
    setName(MainComponent::getAppNameVersion());
    // The window shows the component but does not own it, and keeps its own size.
    setContentNonOwned(mainComponent.get(), false);
}

MainAppWindow::~MainAppWindow()
{
    // The content is taken out of the window before the component it points to is destroyed.
    clearContentComponent();
    mainComponent.reset();
}

void MainAppWindow::closeButtonPressed()
{
    // Closing asks the running application to quit, if there is one.
    if (juce::JUCEApplicationBase* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
