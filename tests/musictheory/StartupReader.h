/*
 * Declares the record that is filled from predefined music-theory objects during static
 * initialisation, and the one global instance that main() checks after start-up. Each field starts
 * at zero, false or empty, so a field left unread fails its check.
 */
#pragma once
#include <string>

/** Values read from the model during static initialisation (StartupReader.cpp). */
struct StartupSnapshot
{
    int iNumChordTypes = 0;
    int iNumLetters = 0;
    int iNumDiatonicScales = 0;
    bool bChordRegistryFirstIsNone = false;
    bool bScaleRegistryFirstIsMajor = false;
    int iMajorThirdSemitones = 0;
    int iMajorThirdNumber = 0;
    int iThirteenth = 0;
    std::string fSharpName;
    int iCFlatChroma = 0;
    int iLetterBPosition = 0;
    int iDegreeV = 0;
    std::string c4Name;
    std::string transposed;
    // Scales, keys and clefs.
    std::string vFlatName;
    int iVFlatSemitones = 0;
    int iVFlatDegree = 0;
    std::string trebleReference;
    int iTrebleLine = 0;
    std::string bassReference;
};

extern const StartupSnapshot g_startupSnapshot;
