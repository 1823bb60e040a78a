#pragma once
// The demo application: one window, quits when it is closed.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "MainAppWindow.h"

class veskaDemoApplication : public juce::JUCEApplication
{
public:
    veskaDemoApplication() = default;
    ~veskaDemoApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    /// Opens the main window; the command line is ignored.
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    /// Stops the message loop; the window goes with the application object.
    void systemRequestedQuit() override;

private:
    std::unique_ptr<MainAppWindow> mainWindow;
};
