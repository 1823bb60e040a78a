#include "tervan/Hopping.h"

#include <cstring>

#include "tervan/Validators.h"

namespace tervan
{
const Parameter<int> Hopping::PrepareParameters::blockSize("blockSize", IsGreaterThan<int>(0));
const Parameter<int> Hopping::PrepareParameters::hopSize("hopSize", IsGreaterThan<int>(0));

Hopping::Hopping(const std::string& id) : Algorithm("Hopping", id)
{
    registerSupportedPrepareParameter(PrepareParameters::blockSize);
    registerSupportedPrepareParameter(PrepareParameters::hopSize);
}

Hopping::~Hopping() = default;

Specification<Vector<float> > Hopping::getInputRequirements() const
{
    return Specification<Vector<float> >(m_iHopSize);
}

Specification<Vector<float> > Hopping::getOutputRequirements() const
{
    return Specification<Vector<float> >(m_frame.size());
}

int Hopping::getLatencyInSamples() const
{
    return m_frame.size() - m_iHopSize;
}

int Hopping::getNumSamplesInBuffer() const
{
    const int block = m_frame.size();
    if (m_iHopSize < 1)
        return 0;
    if (static_cast<float>(m_uiFrameCount) >= static_cast<float>(block) / static_cast<float>(m_iHopSize))
        return block;
    return static_cast<int>(m_uiFrameCount) * m_iHopSize;
}

Result Hopping::onCanPrepare(const Parameters& parameters) const
{
    Result result = Algorithm::onCanPrepare(parameters);
    // The frame shift needs hop <= block; compare only values that passed their own checks.
    if (result && parameters.get(PrepareParameters::hopSize, this) > parameters.get(PrepareParameters::blockSize, this))
        result.addError("hopSize must not be greater than blockSize");
    return result;
}

void Hopping::onPrepare(const Parameters& parameters)
{
    const int hopSize = parameters.get(PrepareParameters::hopSize, this);
    const int blockSize = parameters.get(PrepareParameters::blockSize, this);
    m_frame.reallocate(blockSize);
    m_iHopSize = hopSize;
    m_uiFrameCount = 0;
}

void Hopping::onReset()
{
    if (m_frame.size() > 0)
        std::memset(m_frame.data(), 0, static_cast<size_t>(m_frame.size()) * sizeof(float));
}

void Hopping::onReleaseResources()
{
    m_frame.reallocate(0);
    m_iHopSize = 0;
}

void Hopping::onProcess(const Vector<float>& input, Vector<float>& output)
{
    const int block = m_frame.size();
    const int n = input.size();
    float* frame = m_frame.data();
    std::memmove(frame, frame + n, static_cast<size_t>(block - n) * sizeof(float));
    std::memcpy(frame + block - n, input.data(), static_cast<size_t>(n) * sizeof(float));
    std::memcpy(output.data(), frame, static_cast<size_t>(output.size()) * sizeof(float));
    ++m_uiFrameCount;
}

} // namespace tervan
