#pragma once
// Pitch classes: letters C..B (AlphabeticPitchClass, with the "none" letter) and
// PitchClass = letter + modifier (+1 per sharp, -1 per flat). C# and Db are different pitch
// classes that are merely enharmonically equivalent.
//
// The predefined letters and pitch classes are constant-initialised (see Statics.cpp); the
// registry AllAlphabeticPitchClasses::allInstances is a constant array of their addresses.

#include <array>
#include <string>
#include <vector>

#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/ScaleDegree.h"

namespace tervan
{
namespace MusicTheory
{
class AlphabeticPitchClass
{
public:
    /** Staff position above C: -1 (none), 0 (C) .. 6 (B); else OutOfRangeException("iStaffPosition"). */
    constexpr explicit AlphabeticPitchClass(int iNumStaffPositionsAboveC) : m_iNumStaffPositionsAboveC(iNumStaffPositionsAboveC)
    {
        if (iNumStaffPositionsAboveC < -1 || iNumStaffPositionsAboveC >= ScaleDegree::iNumDegreesPerOctave)
            throw OutOfRangeException("iStaffPosition", "");
    }
    /** "" gives none; one of A..G or a..g gives that letter; anything else InvalidArgumentException("name"). */
    explicit AlphabeticPitchClass(const std::string& name);
    virtual ~AlphabeticPitchClass() = default;
    AlphabeticPitchClass(const AlphabeticPitchClass&) = default;
    AlphabeticPitchClass& operator=(const AlphabeticPitchClass&) = default;

    /** "none", "C", ... "B". */
    std::string getName() const;
    /** Semitones above C: none -1, C 0, D 2, E 4, F 5, G 7, A 9, B 11. */
    int getChromaIndex() const;
    int getNumStaffPositionsAboveC() const { return m_iNumStaffPositionsAboveC; }

    /** The letter k staff positions higher (wrapping within C..B); InvalidOperationException on none. */
    AlphabeticPitchClass operator+(int k) const;
    AlphabeticPitchClass operator-(int k) const;

    bool operator==(const AlphabeticPitchClass& other) const { return m_iNumStaffPositionsAboveC == other.m_iNumStaffPositionsAboveC; }
    bool operator!=(const AlphabeticPitchClass& other) const { return m_iNumStaffPositionsAboveC != other.m_iNumStaffPositionsAboveC; }

    static const AlphabeticPitchClass none;
    static const AlphabeticPitchClass C;
    static const AlphabeticPitchClass D;
    static const AlphabeticPitchClass E;
    static const AlphabeticPitchClass F;
    static const AlphabeticPitchClass G;
    static const AlphabeticPitchClass A;
    static const AlphabeticPitchClass B;

private:
    int m_iNumStaffPositionsAboveC;
};

/** Registry of the 8 predefined letters in the order none, C, D, E, F, G, A, B. Look-ups return null, never throw. */
class AllAlphabeticPitchClasses
{
public:
    static constexpr int kNumInstances = 8;

    static int getNumAlphabeticPitchClasses();
    /** First letter whose getName() equals the name exactly (case-sensitive), else null. */
    static const AlphabeticPitchClass* findByName(const std::string& name);
    /** Null outside 0..12; else the first letter with that chroma index, else null. */
    static const AlphabeticPitchClass* findByChromaIndex(int iChromaIndex);
    /** Null for a negative value or one not below the registry's length; else first match, else null. */
    static const AlphabeticPitchClass* findByNumStaffPositionsAboveC(int iNumStaffPositionsAboveC);
    /** The 8 addresses in registry order. */
    static std::vector<const AlphabeticPitchClass*> initAllInstances();

    /** The registry: addresses of the predefined letters (constant-initialised). */
    static const std::array<const AlphabeticPitchClass*, kNumInstances> allInstances;
};

class PitchClass
{
public:
    /** The none pitch class (none letter, modifier 0). */
    constexpr PitchClass() : m_alphabeticPitchClass(-1), m_iModifier(0) {}
    /** The given pair, not validated. */
    PitchClass(const AlphabeticPitchClass& alphabeticPitchClass, int iModifier)
        : m_alphabeticPitchClass(alphabeticPitchClass), m_iModifier(iModifier)
    {
    }
    /** Parses a name as returned by getName() ("C#", "eb", "Bbb"; "" gives none). */
    explicit PitchClass(const std::string& name);
    virtual ~PitchClass() = default;
    PitchClass(const PitchClass&) = default;
    PitchClass& operator=(const PitchClass&) = default;

    /** Letter name followed by modifier x "#" or -modifier x "b"; the none pitch class gives "none". */
    std::string getName() const;
    AlphabeticPitchClass getAlphabeticPitchClass() const { return m_alphabeticPitchClass; }
    int getModifier() const { return m_iModifier; }
    /** wrap(letter chroma + modifier, 0, 11); -1 for a pitch class whose letter is none. */
    int getChromaIndex() const;
    /** Both chroma indices equal. */
    bool isEnharmonicEquivalentOf(const PitchClass& other) const;

    /** Transposition up by an interval (correctly spelled); InvalidOperationException on none. */
    PitchClass operator+(const Interval& interval) const;
    /** Transposition down by an interval; InvalidOperationException on none. */
    PitchClass operator-(const Interval& interval) const;
    /**
     * The interval from other up to this pitch class, within one octave (number 1..7, semitones
     * 0..11). InvalidOperationException when either side is none.
     */
    Interval operator-(const PitchClass& other) const;

    /** Letter and modifier both equal. */
    bool operator==(const PitchClass& other) const
    {
        return m_alphabeticPitchClass == other.m_alphabeticPitchClass && m_iModifier == other.m_iModifier;
    }
    bool operator!=(const PitchClass& other) const { return !(*this == other); }

    static const PitchClass none;
    static const PitchClass CDoubleFlat, CFlat, C, CSharp, CDoubleSharp;
    static const PitchClass DDoubleFlat, DFlat, D, DSharp, DDoubleSharp;
    static const PitchClass EDoubleFlat, EFlat, E, ESharp, EDoubleSharp;
    static const PitchClass FDoubleFlat, FFlat, F, FSharp, FDoubleSharp;
    static const PitchClass GDoubleFlat, GFlat, G, GSharp, GDoubleSharp;
    static const PitchClass ADoubleFlat, AFlat, A, ASharp, ADoubleSharp;
    static const PitchClass BDoubleFlat, BFlat, B, BSharp, BDoubleSharp;

private:
    struct ConstantTag
    {
    };
    /** Used for constant-initialised predefined objects (Statics.cpp, Pitch). */
    constexpr PitchClass(int iNumStaffPositionsAboveC, int iModifier, ConstantTag)
        : m_alphabeticPitchClass(iNumStaffPositionsAboveC), m_iModifier(iModifier)
    {
    }
    friend class Pitch;

    AlphabeticPitchClass m_alphabeticPitchClass;
    int m_iModifier;
};
} // namespace MusicTheory
} // namespace tervan
