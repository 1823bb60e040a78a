#pragma once
// The audio file extensions the demo offers in its file chooser and accepts when dropped.

#include <juce_core/juce_core.h>

class CtrvFileExtensionCheck
{
public:
    /// ".wav", ".aiff", ".aif", ".mp3", ".wma", in this order.
    static juce::StringArray getWildcardList();
    /// The file's extension is one of the list, in any case; false without extension.
    static bool isFileValid(const juce::File& file);
};
