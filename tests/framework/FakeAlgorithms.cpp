/*
 * Defines the static parameter descriptors that Leaf and Parent register, with validators
 * requiring blockSize above zero and gain within 0 to 4.
 */
#include "FakeAlgorithms.h"

namespace fake
{
const Parameter<int> Leaf::PrepareParameters::blockSize("blockSize", IsGreaterThan<int>(0));
const OptionalParameter<float> Leaf::PrepareParameters::gain("gain", 1.f, IsInRange<float>(0.f, 4.f, true));
const Parameter<int> Leaf::ProcessParameters::mode("mode");
const Parameter<int> Leaf::AuxOutputs::processCount("processCount");
const Parameter<bool> Parent::PrepareParameters::enabled("enabled");
} // namespace fake
