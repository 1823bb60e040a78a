/*
 * Spells pitch classes as a letter, stored as staff positions above C with -1 for none, plus a
 * signed count of sharps or flats. Names parse and print as the letter followed by repeated '#' or
 * 'b'. Adding an interval moves the letter by the interval's staff-position difference and chooses
 * the modifier that reaches the target chroma, so the spelling follows the interval number.
 * Subtracting two classes gives an interval folded into the base octave, and the
 * AllAlphabeticPitchClasses lookups scan the static allInstances set.
 */
#include "MusicTheory/PitchClass.h"

namespace tervan
{
namespace MusicTheory
{
namespace
{
const char* const kNoneLetterMessage = "Operation is not defined on AlphabeticPitchClass::none.";

// Semitones above C for each letter, indexed by staff position above C in the same order as
// kLetterNames.
constexpr int kLetterChroma[ScaleDegree::iNumDegreesPerOctave] = {0, 2, 4, 5, 7, 9, 11};
const char* const kLetterNames[ScaleDegree::iNumDegreesPerOctave] = {"C", "D", "E", "F", "G", "A", "B"};

// Empty gives -1, the none letter. A single letter in either case maps A to 5, B to 6 and C to 0,
// up to G at 4; anything else throws.
int staffPositionOfName(const std::string& name)
{
    if (name.empty())
        return -1;
    if (name.size() == 1)
    {
        char c = name[0];
        if (c >= 'a' && c <= 'g')
            c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'G')
            return (c - 'A' + 5) % 7;
        throw InvalidArgumentException("name", "'name' must be empty or one of C, D, E, F, G, A, B, c, d, e, f, g, a, b");
    }
    throw InvalidArgumentException("name", "'name' must be one of C, D, E, F, G, A, B, c, d, e, f, g, a, b");
}
} // namespace

// ---- AlphabeticPitchClass -------------------------------------------------------------------

AlphabeticPitchClass::AlphabeticPitchClass(const std::string& name) : m_iNumStaffPositionsAboveC(staffPositionOfName(name)) {}

std::string AlphabeticPitchClass::getName() const
{
    if (m_iNumStaffPositionsAboveC == -1)
        return "none";
    // Values other than -1 and 0..6 are reported as an internal error instead of being read past
    // the table bounds.
    if (m_iNumStaffPositionsAboveC < -1 || m_iNumStaffPositionsAboveC >= ScaleDegree::iNumDegreesPerOctave)
        throw InternalErrorException("");
    return kLetterNames[m_iNumStaffPositionsAboveC];
}

int AlphabeticPitchClass::getChromaIndex() const
{
    if (m_iNumStaffPositionsAboveC == -1)
        return -1;
    if (m_iNumStaffPositionsAboveC < -1 || m_iNumStaffPositionsAboveC >= ScaleDegree::iNumDegreesPerOctave)
        throw InternalErrorException("");
    return kLetterChroma[m_iNumStaffPositionsAboveC];
}

// Letters wrap within 0..6, so B plus 1 is C; no octave is tracked here.
AlphabeticPitchClass AlphabeticPitchClass::operator+(int k) const
{
    if (m_iNumStaffPositionsAboveC == -1)
        throw InvalidOperationException(kNoneLetterMessage);
    return AlphabeticPitchClass(wrap(m_iNumStaffPositionsAboveC + k, 0, ScaleDegree::iNumDegreesPerOctave - 1));
}

// Repeats the none check so subtraction fails with the same message before k is negated.
AlphabeticPitchClass AlphabeticPitchClass::operator-(int k) const
{
    if (m_iNumStaffPositionsAboveC == -1)
        throw InvalidOperationException(kNoneLetterMessage);
    return *this + (-k);
}

// ---- AllAlphabeticPitchClasses --------------------------------------------------------------

int AllAlphabeticPitchClasses::getNumAlphabeticPitchClasses() { return static_cast<int>(allInstances.size()); }

const AlphabeticPitchClass* AllAlphabeticPitchClasses::findByName(const std::string& name)
{
    for (const AlphabeticPitchClass* p : allInstances)
        if (p->getName() == name)
            return p;
    return nullptr;
}

// Returns the first letter whose chroma equals the index, so indices that fall between letters,
// such as 1, find nothing.
const AlphabeticPitchClass* AllAlphabeticPitchClasses::findByChromaIndex(int iChromaIndex)
{
    if (iChromaIndex < 0 || iChromaIndex > 12)
        return nullptr;
    for (const AlphabeticPitchClass* p : allInstances)
        if (p->getChromaIndex() == iChromaIndex)
            return p;
    return nullptr;
}

// Bounded by the number of registered letters, then found by a linear search.
const AlphabeticPitchClass* AllAlphabeticPitchClasses::findByNumStaffPositionsAboveC(int iNumStaffPositionsAboveC)
{
    if (iNumStaffPositionsAboveC < 0 || iNumStaffPositionsAboveC >= getNumAlphabeticPitchClasses())
        return nullptr;
    for (const AlphabeticPitchClass* p : allInstances)
        if (p->getNumStaffPositionsAboveC() == iNumStaffPositionsAboveC)
            return p;
    return nullptr;
}

// Copies the pointers of allInstances into a new vector in the same order.
std::vector<const AlphabeticPitchClass*> AllAlphabeticPitchClasses::initAllInstances()
{
    return std::vector<const AlphabeticPitchClass*>(allInstances.begin(), allInstances.end());
}

// ---- PitchClass -----------------------------------------------------------------------------

PitchClass::PitchClass(const std::string& name)
    : m_alphabeticPitchClass(name.empty() ? std::string() : name.substr(0, 1)), m_iModifier(0)
{
    // The first character is the letter, and the rest must be all '#' or all 'b', counted into a
    // positive or negative modifier: F## gives +2, bb is letter B with one flat, and a mix such as
    // C#b throws.
    if (name.size() <= 1)
        return;
    const std::string rest = name.substr(1);
    if (rest.find_first_not_of('#') == std::string::npos)
        m_iModifier = static_cast<int>(rest.size());
    else if (rest.find_first_not_of('b') == std::string::npos)
        m_iModifier = -static_cast<int>(rest.size());
    else
        throw InvalidArgumentException("name", "'name' must be a string as returned by PitchClass::getName()");
}

std::string PitchClass::getName() const
{
    std::string name = m_alphabeticPitchClass.getName();
    // Repeats '#' for a positive modifier and 'b' for a negative one; the negation is done in long
    // long, so even INT_MIN cannot overflow.
    if (m_iModifier > 0)
        name.append(static_cast<size_t>(m_iModifier), '#');
    else if (m_iModifier < 0)
        name.append(static_cast<size_t>(-static_cast<long long>(m_iModifier)), 'b');
    return name;
}

int PitchClass::getChromaIndex() const
{
    if (m_alphabeticPitchClass == AlphabeticPitchClass::none)
        return -1; // "none" has chroma index -1, never 11
    // Folds letter chroma plus modifier into 0..11, so B# gives 11 + 1 = 12, which wraps to 0, and
    // Cb gives -1, which wraps to 11.
    return wrap(m_alphabeticPitchClass.getChromaIndex() + m_iModifier % 12, 0, 11);
}

// Two none classes compare equal here, because both have chroma -1.
bool PitchClass::isEnharmonicEquivalentOf(const PitchClass& other) const { return getChromaIndex() == other.getChromaIndex(); }

PitchClass PitchClass::operator+(const Interval& interval) const
{
    // 1. New letter (throws for the none letter).
    const AlphabeticPitchClass letter = m_alphabeticPitchClass + interval.getNumber().getDifferenceInStaffPositions();
    // 2. Target chroma; 3. modifier relative to the new letter, kept in -5..6.
    const int iTarget = wrap(interval.getNumSemitones() % 12 + m_alphabeticPitchClass.getChromaIndex() + m_iModifier % 12, 0, 11);
    // Worked case: E plus an interval with staff difference 2 and 4 semitones gives letter G
    // (chroma 7) and target 4 + 4 = 8, so the modifier is 1 and the result is G#. The modifier is
    // wrapped into -5..6, so a needed offset of 7 would be stored as -5.
    return PitchClass(letter, wrap(iTarget - letter.getChromaIndex(), -5, 6));
}

PitchClass PitchClass::operator-(const Interval& interval) const
{
    // Negating both parts moves the letter down and reuses the modifier logic of operator+.
    return *this + Interval(-interval.getNumber(), -interval.getNumSemitones());
}

Interval PitchClass::operator-(const PitchClass& other) const
{
    if (m_alphabeticPitchClass == AlphabeticPitchClass::none || other.m_alphabeticPitchClass == AlphabeticPitchClass::none)
        throw InvalidOperationException(kNoneLetterMessage);
    // The number comes from the letter difference and the semitones from the chroma difference,
    // and both are then folded, so a raw chroma difference of -4 becomes 8 semitones.
    const int iNumber = Interval::Number::numberOfDifference(m_alphabeticPitchClass.getNumStaffPositionsAboveC() -
                                                             other.m_alphabeticPitchClass.getNumStaffPositionsAboveC());
    return Interval(iNumber, getChromaIndex() - other.getChromaIndex()).mappedToBaseOctave();
}
} // namespace MusicTheory
} // namespace tervan
