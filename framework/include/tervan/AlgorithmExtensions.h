#pragma once
// Interfaces that blocks with the property mix in as a second base.

#include "trvVector.h"

namespace tervan
{
/// Fills all elements of a vector with a window (WindowGenerator's functions are of this type).
typedef void (*AnalysisWindowFunction)(Vector<float>&);

namespace AlgorithmExtensions
{
/// A block that windows its input before analysing it.
class AppliesAnalysisWindow
{
public:
    virtual ~AppliesAnalysisWindow() = default;
    /// The window function given at the last prepare; throws AlgorithmExceptions::InvalidState
    /// when not prepared.
    virtual AnalysisWindowFunction getPreparedAnalysisWindow() const = 0;
};

/// A block whose output lags its input.
class IntroducesLatency
{
public:
    virtual ~IntroducesLatency() = default;
    /// The lag in samples.
    virtual int getLatencyInSamples() const = 0;
};
} // namespace AlgorithmExtensions

} // namespace tervan
