/*
 * Checks the ordered wildcard list and that validity depends only on the final extension, in any
 * letter case; files with no extension, a bare name, a longer suffix or an empty path are all
 * refused.
 */
#include <gtest/gtest.h>

#include "CtrvFileExtensionCheck.h"

TEST(FileExtensionCheck, ListsTheFiveExtensionsInOrder)
{
    // The joined string is compared as a whole, so both the order and the count of extensions
    // matter.
    EXPECT_EQ(CtrvFileExtensionCheck::getWildcardList().joinIntoString(" "), ".wav .aiff .aif .mp3 .wma");
}

TEST(FileExtensionCheck, AcceptsTheListedExtensionsInAnyCase)
{
    const struct
    {
        const char* path;
        bool valid;
    } cases[] = {
        {"/music/song.wav", true},   {"/music/song.WAV", true},  {"/music/song.Aiff", true},
        {"/music/song.aif", true},   {"/music/song.mp3", true},  {"/music/song.wma", true},
        {"/music/song.flac", false}, {"/music/song", false},     {"/music/song.wav.txt", false},
        {"/music/wav", false},       {"/music/song.wavx", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CtrvFileExtensionCheck::isFileValid(juce::File(c.path)), c.valid) << c.path;
}
