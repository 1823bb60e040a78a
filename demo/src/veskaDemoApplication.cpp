/*
 * Gives the demo application its fixed name and version, lets several copies run at once, opens
 * the main window at start-up and ends the message loop when the system asks to quit.
 */
#include "veskaDemoApplication.h"

veskaDemoApplication::~veskaDemoApplication() = default;

const juce::String veskaDemoApplication::getApplicationName()
{
    return "SDK Demo";
}

const juce::String veskaDemoApplication::getApplicationVersion()
{
    return "0.1.0";
}

bool veskaDemoApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void veskaDemoApplication::initialise(const juce::String&)
{
    mainWindow = std::make_unique<MainAppWindow>();
}

void veskaDemoApplication::shutdown() {}

void veskaDemoApplication::anotherInstanceStarted(const juce::String&) {}

void veskaDemoApplication::systemRequestedQuit()
{
    // Ending the dispatch loop is what lets the application shut down; shutdown() itself does no
    // cleanup.
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
