#pragma once
// Clefs: a clef type (G, C or F, each standing for its reference pitch G4, C4, F3) and
// the staff line on which that pitch is written. Staff lines are numbered upward from 0 for the
// bottom line; negative numbers and numbers beyond the top line are ledger lines.
//
// The predefined clef types and clefs are constant-initialised (see Statics.cpp).

#include "MusicTheory/Pitch.h"

namespace tervan
{
namespace MusicTheory
{
class ClefType
{
public:
    explicit ClefType(const Pitch& reference) : m_reference(reference) {}

    Pitch getReference() const { return m_reference; }
    bool operator==(const ClefType& other) const { return m_reference == other.m_reference; }
    bool operator!=(const ClefType& other) const { return !(*this == other); }

    /** Reference G4. */
    static const ClefType G;
    /** Reference C4. */
    static const ClefType C;
    /** Reference F3. */
    static const ClefType F;

private:
    struct ConstantTag
    {
    };
    constexpr ClefType(int iNumStaffPositionsAboveC, int iModifier, int iOctave, ConstantTag)
        : m_reference(iNumStaffPositionsAboveC, iModifier, iOctave, Pitch::ConstantTag())
    {
    }
    friend class Clef;

    Pitch m_reference;
};

class Clef
{
public:
    /** Five staff lines. */
    Clef(const ClefType& type, int iReferenceStaffLine) : Clef(type, iReferenceStaffLine, 5) {}
    Clef(const ClefType& type, int iReferenceStaffLine, int iNumStaffLines)
        : m_type(type), m_iReferenceStaffLine(iReferenceStaffLine), m_iNumStaffLines(iNumStaffLines)
    {
    }

    ClefType getType() const { return m_type; }
    int getReferenceStaffLine() const { return m_iReferenceStaffLine; }
    int getNumStaffLines() const { return m_iNumStaffLines; }

    /**
     * The natural pitch written on the line (any line, including ledger lines). A result below
     * octave -1 raises InvalidArgumentException("iOctave").
     */
    Pitch getPitchForStaffLine(int iStaffLine) const;

    /** Reference pitch, reference line and number of lines all equal. */
    bool operator==(const Clef& other) const
    {
        return m_type == other.m_type && m_iReferenceStaffLine == other.m_iReferenceStaffLine && m_iNumStaffLines == other.m_iNumStaffLines;
    }
    bool operator!=(const Clef& other) const { return !(*this == other); }

    static const Clef FrenchViolin;
    static const Clef Treble;
    static const Clef Soprano;
    static const Clef MezzoSoprano;
    static const Clef Alto;
    static const Clef Tenor;
    static const Clef BaritoneC;
    static const Clef BaritoneF;
    static const Clef Bass;
    static const Clef Subbass;

private:
    struct ConstantTag
    {
    };
    /** Used for the constant-initialised predefined clefs (Statics.cpp): reference pitch as letter, modifier, octave. */
    constexpr Clef(int iNumStaffPositionsAboveC, int iModifier, int iOctave, int iReferenceStaffLine, ConstantTag)
        : m_type(iNumStaffPositionsAboveC, iModifier, iOctave, ClefType::ConstantTag()), m_iReferenceStaffLine(iReferenceStaffLine),
          m_iNumStaffLines(5)
    {
    }

    ClefType m_type;
    int m_iReferenceStaffLine;
    int m_iNumStaffLines;
};
} // namespace MusicTheory
} // namespace tervan
