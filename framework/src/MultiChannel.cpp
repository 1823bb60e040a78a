/*
 * Checks a multichannel float buffer against a specification on channel count, channel layout and
 * visible element count. Each failing aspect adds its own error to a single result.
 */
#include "tervan/MultiChannel.h"

#include <sstream>

namespace tervan
{
MultiChannelBase::~MultiChannelBase() = default;

Result Specification<MultiChannel<Vector<float> > >::isInstanceCompatible(const MultiChannel<Vector<float> >& instance) const
{
    Result result(true);
    const int numChannels = instance.getLayout().getNumChannels();
    if (!m_numChannels.isNumElementsCompatible(numChannels))
        result.addError("actual number of channels: " + std::to_string(numChannels) +
                        "; specified number of channels: " + m_numChannels.toString());
    // The layout is compared only when one is specified, it is not multi-mono and it names at
    // least one channel, so a multi-mono specification accepts any layout with a matching count.
    if (m_pLayout && !m_pLayout->isMultiMono() && m_pLayout->getNumChannels() >= 1 && instance.getLayout() != *m_pLayout)
    {
        std::ostringstream text;
        text << "actual channel layout: " << instance.getLayout() << "; specified channel layout: " << *m_pLayout;
        result.addError(text.str());
    }
    // Every channel shows the same number of visible elements.
    for (int c = 0; c < instance.getNumChannels(); ++c)
        result.merge(m_elements.getNumElementsSpecification().isNumElementsCompatible(instance.getNumElements()));
    return result;
}

} // namespace tervan
