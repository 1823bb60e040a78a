/*
 * Accepts rows whose three values each lie in [0, 1] and sum to 1 within the tolerance, stopping
 * at the first row that fails.
 */
#include "BeatProbabilityCheck.h"

#include <cmath>

namespace tervan
{
bool BeatProbabilityCheck::isValidRow(const float* row)
{
    double sum = 0.0;
    for (std::size_t c = 0; c < kNumColumns; ++c)
    {
        // The test is written negated so that a NaN, which fails every comparison, is rejected.
        if (!(row[c] >= 0.f && row[c] <= 1.f))
            return false;
        sum += row[c];
    }
    return std::fabs(sum - 1.0) <= kRowSumTolerance;
}

bool BeatProbabilityCheck::areValid(const float* values, std::size_t frames)
{
    for (std::size_t t = 0; t < frames; ++t)
        if (!isValidRow(values + t * kNumColumns))
            return false;
    return true;
}
} // namespace tervan
