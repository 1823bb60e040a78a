/*
 * Implements a tree of processing blocks in which each block declares prepare parameters, process
 * parameters and aux outputs, and decides per child which of these that child publishes upward.
 * Preparation first runs canPrepare over the whole tree. It then prepares children in order before
 * the block's own onPrepare hook, and releases the children it prepared if anything throws. reset
 * and releaseResources handle the children before the block's own hook. Process parameters and aux
 * outputs are offered to the block itself first and then to publishing children in registration
 * order, and the first taker wins.
 */
#include "tervan/AlgorithmBase.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "tervan/AlgorithmUtils.h"

namespace tervan
{
// Streams the object's address, so the text format is whatever the standard library gives for a
// pointer. The separator appears only after a non-empty prefix, so an empty prefix yields the bare
// address.
std::string makeUniqueId(const void* object, const std::string& prefix, const std::string& separator)
{
    std::ostringstream out;
    out << prefix;
    if (!prefix.empty())
        out << separator;
    out << object;
    return out.str();
}

AlgorithmBase::AlgorithmBase(const std::string& type, const std::string& id)
    : m_type(type), m_id(id.empty() ? makeUniqueId(this, "", "-") : id)
{
}

AlgorithmBase::~AlgorithmBase()
{
    // Keep the tree free of dangling links whichever side goes first.
    if (m_pParent)
        m_pParent->deregisterChildAlgorithm(*this);
    // Children are not destroyed here; only those whose parent link still points at this block are
    // detached.
    for (AlgorithmBase* child : m_children)
        if (child->m_pParent == this)
            child->m_pParent = nullptr;
}

void AlgorithmBase::registerSupportedPrepareParameter(const ParameterBase& parameter)
{
    // The entry records this block as its owner; the tree printer uses that owner to list only a
    // block's own parameters.
    m_supportedPrepareParameters.emplace_back(parameter, this);
}

void AlgorithmBase::registerSupportedProcessParameter(const ParameterBase& parameter)
{
    m_supportedProcessParameters.emplace_back(parameter, this);
}

void AlgorithmBase::registerSupportedAuxOutput(const ParameterBase& parameter)
{
    m_supportedAuxOutputs.emplace_back(parameter, this);
}

void AlgorithmBase::registerChildAlgorithm(AlgorithmBase& child, PublishOptions options, int index)
{
    // Registering the same child again overwrites its publish options but adds it to the child
    // list a second time.
    m_childPublishOptions[&child] = options;
    child.m_pParent = this;
    // Example with three children: index 1 inserts before the current second child, while index 3
    // or -1 appends.
    if (index < 0 || static_cast<size_t>(index) >= m_children.size())
        m_children.push_back(&child);
    else
        m_children.insert(m_children.begin() + index, &child);
}

void AlgorithmBase::deregisterChildAlgorithm(AlgorithmBase& child)
{
    m_childPublishOptions.erase(&child);
    // Only the first occurrence is removed. The publish options are dropped at once, but the
    // parent link is cleared only when no other occurrence remains.
    const auto it = std::find(m_children.begin(), m_children.end(), &child);
    if (it != m_children.end())
        m_children.erase(it);
    if (child.m_pParent == this && std::find(m_children.begin(), m_children.end(), &child) == m_children.end())
        child.m_pParent = nullptr;
}

bool AlgorithmBase::publishes(const AlgorithmBase* child, ListKind kind) const
{
    // A child absent from the options map publishes nothing, whatever the kind.
    const auto it = m_childPublishOptions.find(child);
    if (it == m_childPublishOptions.end())
        return false;
    switch (kind)
    {
    case ListKind::kPrepare:
        return it->second.publishesSupportedPrepareParameters();
    case ListKind::kProcess:
        return it->second.publishesSupportedProcessParameters();
    case ListKind::kAux:
        return it->second.publishesSupportedAuxOutputs();
    }
    return false;
}

void AlgorithmBase::collectSupported(ListKind kind, std::vector<ParameterInfo>& out) const
{
    // Depth-first: this block's own entries come first, then each publishing child's full list in
    // registration order, with each child applying its own publish options to its grandchildren.
    const std::vector<ParameterInfo>& own = kind == ListKind::kPrepare   ? m_supportedPrepareParameters
                                            : kind == ListKind::kProcess ? m_supportedProcessParameters
                                                                         : m_supportedAuxOutputs;
    out.insert(out.end(), own.begin(), own.end());
    for (const AlgorithmBase* child : m_children)
        if (publishes(child, kind))
            child->collectSupported(kind, out);
}

std::vector<ParameterInfo> AlgorithmBase::getSupportedPrepareParameters() const
{
    std::vector<ParameterInfo> list;
    collectSupported(ListKind::kPrepare, list);
    return list;
}

std::vector<ParameterInfo> AlgorithmBase::getSupportedProcessParameters() const
{
    std::vector<ParameterInfo> list;
    collectSupported(ListKind::kProcess, list);
    return list;
}

std::vector<ParameterInfo> AlgorithmBase::getSupportedAuxOutputs() const
{
    std::vector<ParameterInfo> list;
    collectSupported(ListKind::kAux, list);
    return list;
}

Result AlgorithmBase::canPrepare(const Parameters& parameters) const
{
    if (m_bPrepared)
        return Result(false, "was already prepared");
    // Errors from hooks, including thrown exceptions, come back as a failed Result rather than
    // propagating to the caller.
    try
    {
        Result collected(true);
        collected.merge(onCanPrepare(parameters));
        // With the default canPrepareChildAlgorithm, each child is checked through its own
        // canPrepare, so an already prepared child also makes this check fail.
        for (const AlgorithmBase* child : m_children)
            collected.merge(canPrepareChildAlgorithm(parameters, child));
        Result result(true);
        // The collected result is merged in under this block's "[Type] id" text, as formatted by
        // AlgorithmUtils.
        result.merge(AlgorithmUtils::formatAlgorithmTypeAndId(*this), collected);
        return result;
    }
    catch (const std::exception& e)
    {
        return Result(false, e.what());
    }
    catch (...)
    {
        return Result(false, "unknown exception");
    }
}

Result AlgorithmBase::onCanPrepare(const Parameters& parameters) const
{
    Result result(true);
    for (const ParameterInfo& info : m_supportedPrepareParameters)
        result.merge(parameters.check(info, this));
    return result;
}

// This default hook hands each child the parent's parameters unchanged. canPrepareChildAlgorithm
// and prepareChildAlgorithm both go through it, so a child is checked with the same parameters it
// is later prepared with.
Parameters AlgorithmBase::getChildAlgorithmParameters(const Parameters& parameters, const AlgorithmBase*) const
{
    return parameters;
}

Result AlgorithmBase::canPrepareChildAlgorithm(const Parameters& parameters, const AlgorithmBase* child) const
{
    return child->canPrepare(getChildAlgorithmParameters(parameters, child));
}

void AlgorithmBase::prepareChildAlgorithm(const Parameters& parameters, AlgorithmBase* child)
{
    // resetAfterwards is false because the parent's own reset, when requested, already walks every
    // child.
    child->prepare(getChildAlgorithmParameters(parameters, child), false);
}

void AlgorithmBase::onPrepare(const Parameters&) {}

void AlgorithmBase::prepare(const Parameters& parameters, bool resetAfterwards)
{
    const Result check = canPrepare(parameters);
    if (!check)
        throw AlgorithmExceptions::CannotPrepare(this, check.getAggregatedErrors());

    // Children this call prepares; released again when preparation fails, so that the tree
    // can be prepared once more.
    std::vector<AlgorithmBase*> preparedHere;
    try
    {
        // Iterates a copy of the child list, so registrations or removals made during a child's
        // preparation do not disturb this loop.
        for (AlgorithmBase* child : std::vector<AlgorithmBase*>(m_children))
        {
            const bool wasPrepared = child->isPrepared();
            prepareChildAlgorithm(parameters, child);
            // Only children that this call moved from unprepared to prepared are recorded, so the
            // rollback never releases one that was prepared before.
            if (!wasPrepared && child->isPrepared())
                preparedHere.push_back(child);
        }
        // The block's own hook runs after its children, so it can rely on them being prepared.
        onPrepare(parameters);
    }
    catch (...)
    {
        for (AlgorithmBase* child : preparedHere)
        {
            try
            {
                child->releaseResources();
            }
            catch (...)
            {
                // The original failure is the one to report.
            }
        }
        // m_bPrepared is still false at this point, so the block stays unprepared and the original
        // exception propagates.
        throw;
    }

    // Skips copying when the caller passed this block's own stored parameters.
    if (&parameters != &m_currentPrepareParameters)
        m_currentPrepareParameters = parameters;
    // Set before reset, because reset does nothing on an unprepared block.
    m_bPrepared = true;
    if (resetAfterwards)
        reset();
}

void AlgorithmBase::reset()
{
    if (!m_bPrepared)
        return;
    // Children are reset before this block's own hook runs.
    for (AlgorithmBase* child : m_children)
        child->reset();
    onReset();
}

void AlgorithmBase::onReset()
{
    // onPrepare gets a local copy, so it is unaffected if the stored parameters are replaced or
    // cleared while it runs.
    const Parameters parameters(m_currentPrepareParameters);
    try
    {
        onReleaseResources();
        onPrepare(parameters);
    }
    catch (...)
    {
        // Never leave the block flagged prepared with nothing allocated.
        try
        {
            // releaseResources clears the prepared flag and the stored parameters, and releases
            // the children as well.
            releaseResources();
        }
        catch (...)
        {
        }
        throw;
    }
}

void AlgorithmBase::releaseResources()
{
    if (!m_bPrepared)
        return;
    // Clearing the flag first makes any repeated call return at once.
    m_bPrepared = false;
    m_bProcessWasCalledAtLeastOnce = false;
    m_currentPrepareParameters = Parameters();
    m_currentProcessParameters = Parameters();
    // Children are released before this block's own onReleaseResources hook.
    for (AlgorithmBase* child : m_children)
        child->releaseResources();
    onReleaseResources();
}

void AlgorithmBase::onReleaseResources() {}

Result AlgorithmBase::setProcessParameters(const Parameters& parameters)
{
    Result result(true);
    // Each key is tried on its own: a refused key does not stop the remaining ones, and all
    // outcomes are merged.
    for (const auto& entry : parameters.getRawMap())
        result.merge(setProcessParameterInternal(entry.first, entry.second));
    return result;
}

Result AlgorithmBase::setProcessParameterInternal(const std::string& key, const any& value)
{
    if (!m_bPrepared)
        return Result(false, "is not prepared");
    // The hook's answer decides both whether the value is stored here and whether children are
    // asked at all.
    const SetProcessParameterResult answer = onSetProcessParameter(key, value);
    if (answer)
        m_currentProcessParameters.set(key, value);
    if (!answer.shouldForward())
        return answer;
    // A value accepted by this block is never offered to children. Otherwise, publishing children
    // are asked in registration order until one accepts. The returned Result carries only the
    // accept flag, so child messages are dropped.
    bool accepted = static_cast<bool>(answer);
    for (AlgorithmBase* child : m_children)
    {
        if (accepted)
            break;
        if (publishes(child, ListKind::kProcess))
            accepted = static_cast<bool>(child->setProcessParameterInternal(key, value));
    }
    return Result(accepted);
}

AlgorithmBase::SetProcessParameterResult AlgorithmBase::onSetProcessParameter(const std::string&, const any&)
{
    return SetProcessParameterResult::wasNotConsumed(true);
}

AlgorithmBase::CanComputeAuxOutputResult AlgorithmBase::onCanComputeAuxOutput(const std::string& name,
                                                                              const std::type_info* type) const
{
    if (!type)
        return CanComputeAuxOutputResult::notSupported();
    // getSupportedAuxOutputs includes outputs published by children. A match here is therefore
    // judged by this block's own prepared and process flags, before any child is asked.
    for (const ParameterInfo& info : getSupportedAuxOutputs())
    {
        // Both the name and the exact type must match.
        if (info.getName() != name || info.getType() != *type)
            continue;
        if (!m_bPrepared)
            return CanComputeAuxOutputResult::supported(Result(false, "was not prepared"));
        if (!m_bProcessWasCalledAtLeastOnce)
            return CanComputeAuxOutputResult::supported(Result(false, "process() was not called yet"));
        return CanComputeAuxOutputResult::supported(Result(true));
    }
    return CanComputeAuxOutputResult::notSupported();
}

AlgorithmBase::CanComputeAuxOutputResult AlgorithmBase::canComputeAuxOutputInternal(const std::string& name,
                                                                                    const std::type_info* type) const
{
    const CanComputeAuxOutputResult own = onCanComputeAuxOutput(name, type);
    // The first supported answer wins, whether or not it reports the output as computable now.
    if (own.isSupported())
        return own;
    for (const AlgorithmBase* child : m_children)
    {
        if (!publishes(child, ListKind::kAux))
            continue;
        const CanComputeAuxOutputResult answer = child->canComputeAuxOutputInternal(name, type);
        if (answer.isSupported())
            return answer;
    }
    return CanComputeAuxOutputResult::notSupported();
}

any AlgorithmBase::onComputeAuxOutput(const std::string&)
{
    return any();
}

any AlgorithmBase::computeAuxOutputInternal(const std::string& name)
{
    // An empty value means not handled, so an output whose value is empty cannot be told apart
    // from one that no block provides.
    any value = onComputeAuxOutput(name);
    if (value.has_value())
        return value;
    for (AlgorithmBase* child : m_children)
    {
        if (!publishes(child, ListKind::kAux))
            continue;
        value = child->computeAuxOutputInternal(name);
        if (value.has_value())
            return value;
    }
    return any();
}

} // namespace tervan
