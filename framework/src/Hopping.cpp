#include "tervan/Hopping.h"

#include <climits>
#include <cstring>

#include "tervan/AlgorithmExceptions.h"
#include "tervan/Validators.h"

namespace tervan
{
const Parameter<int> Hopping::PrepareParameters::blockSize("blockSize", IsGreaterThan<int>(0));
const Parameter<int> Hopping::PrepareParameters::hopSize("hopSize", IsGreaterThan<int>(0));

namespace
{
// Room for this many frames in the buffer: the frame is shifted back once it has moved on by
// three frame lengths, not at every hop.
constexpr int kFramesOfRoom = 4;
} // namespace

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
    return Specification<Vector<float> >(m_iBlockSize);
}

int Hopping::getLatencyInSamples() const
{
    return m_iBlockSize - m_iHopSize;
}

int Hopping::getNumSamplesInBuffer() const
{
    const int block = m_iBlockSize;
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
    const int64_t room = static_cast<int64_t>(blockSize) * kFramesOfRoom;
    m_buffer.reallocate(room <= INT_MAX ? static_cast<int>(room) : blockSize);
    m_iBlockSize = blockSize;
    m_iStart = 0;
    m_iHopSize = hopSize;
    m_uiFrameCount = 0;
}

void Hopping::onReset()
{
    m_iStart = 0;
    if (m_iBlockSize > 0)
        std::memset(m_buffer.data(), 0, static_cast<size_t>(m_iBlockSize) * sizeof(float));
}

void Hopping::onReleaseResources()
{
    m_buffer.reallocate(0);
    m_iBlockSize = 0;
    m_iStart = 0;
    m_iHopSize = 0;
}

void Hopping::advance(const Vector<float>& input)
{
    const int block = m_iBlockSize;
    const int n = input.size();
    float* buffer = m_buffer.data();
    if (m_iStart + block + n > m_buffer.size())
    {
        std::memmove(buffer, buffer + m_iStart + n, static_cast<size_t>(block - n) * sizeof(float));
        m_iStart = 0;
    }
    else
        m_iStart += n;
    std::memcpy(buffer + m_iStart + block - n, input.data(), static_cast<size_t>(n) * sizeof(float));
    ++m_uiFrameCount;
}

void Hopping::onProcess(const Vector<float>& input, Vector<float>& output)
{
    advance(input);
    std::memcpy(output.data(), m_buffer.data() + m_iStart, static_cast<size_t>(output.size()) * sizeof(float));
}

Vector<float>::Section Hopping::processInPlace(const Vector<float>& input)
{
    // The texts of a refusal are built only for a hop of the wrong size or before prepare; the
    // frame's own place stands in for the output that process would check.
    if (!isPrepared() || input.size() != m_iHopSize)
    {
        const Result check = canProcess(input, Vector<float>::Section(m_buffer, m_iStart, m_iBlockSize));
        if (!check)
            throw AlgorithmExceptions::CannotProcess(this, check.getAggregatedErrors());
    }
    advance(input);
    setProcessWasCalledAtLeastOnce(true);
    return Vector<float>::Section(m_buffer, m_iStart, m_iBlockSize);
}

} // namespace tervan
