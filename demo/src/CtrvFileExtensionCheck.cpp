/*
 * Compares a file's extension, dot included, with the fixed list, ignoring case.
 */
#include "CtrvFileExtensionCheck.h"

juce::StringArray CtrvFileExtensionCheck::getWildcardList()
{
    return {".wav", ".aiff", ".aif", ".mp3", ".wma"};
}

bool CtrvFileExtensionCheck::isFileValid(const juce::File& file)
{
    const juce::String extension = file.getFileExtension();
    // A file without extension never matches.
    if (extension.isEmpty())
        return false;
    for (const juce::String& entry : getWildcardList())
        if (extension.equalsIgnoreCase(entry))
            return true;
    return false;
}
