#include "MusicTheory/Clef.h"

#include <cmath>

#include "MusicTheory/Key.h"

namespace tervan
{
namespace MusicTheory
{
Pitch Clef::getPitchForStaffLine(int iStaffLine) const
{
    // 1. Distance in staff positions (each line is two positions above the one below it).
    const int s = 2 * (iStaffLine - m_iReferenceStaffLine);
    // 2. Whole octaves in that distance, rounded toward minus infinity (single precision).
    const int o = static_cast<int>(std::floor(static_cast<float>(s) / 7.0f));
    // 3. Degrees in C major: of the reference pitch, and s degrees above it.
    const Pitch reference = m_type.getReference();
    const Key cMajor(PitchClass::C, KeyType::major);
    const ScaleDegree g = cMajor.getScaleDegreeFor(reference.getPitchClass());
    const ScaleDegree gTarget = g + s;
    // 4. The interval between their pitch classes, within one octave.
    const Interval diff = cMajor.getPitchClassAt(gTarget) - cMajor.getPitchClassAt(g);
    // 5. Reference moved by o octaves, then by diff. Done as one move by the sum of the two
    //    intervals (same pitch class, same floor-divided octave), so that only a result below
    //    octave -1 throws, not an intermediate pitch on the way to a representable one.
    return reference + (Interval::octave * o + diff);
}
} // namespace MusicTheory
} // namespace tervan
