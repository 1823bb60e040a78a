#pragma once
// The demo's only window: holds the main component, which is the whole user interface.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

class MainAppWindow : public juce::DocumentWindow
{
public:
    /// Opens the window centred on the main display at half its width and a third of its height
    /// (at least 600 x 300), titled with the library's name and version.
    MainAppWindow();
    ~MainAppWindow() override;
    MainAppWindow(const MainAppWindow&) = delete;
    MainAppWindow& operator=(const MainAppWindow&) = delete;

    /// Quits the application.
    void closeButtonPressed() override;

    MainComponent& getMainComponent() { return *mainComponent; }

private:
    std::unique_ptr<MainComponent> mainComponent;
};
