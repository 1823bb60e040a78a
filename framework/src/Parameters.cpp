/*
 * Stores parameters as a map from key to any value, where a key is either a plain name or a
 * selector, a delimiter and a name. Lookups for an algorithm try its id-qualified key first, then
 * its type-qualified key, then the plain name. Merging copies the entries missing here and
 * requires equal type and value for keys that both sides hold. withResolvedSelectorKeys rewrites
 * each selector key into one id-qualified key per algorithm it selects under a root.
 */
#include "tervan/Parameters.h"

#include "tervan/AlgorithmBase.h"
#include "tervan/AlgorithmUtils.h"

namespace tervan
{
// Out-of-class definition of the static constexpr array, needed when it is concatenated into keys
// by pointer.
constexpr const char Parameters::m_KeyDelimiter[];
const any Parameters::m_NullValue;

namespace
{
Result compareEntries(const any& a, const any& b)
{
    // Types are compared before values, so values are compared only between entries of the same
    // type.
    if (a.type() != b.type())
        return Result(false, "types don't match");
    if (!a.has_value() && !b.has_value())
        return Result(true);
    if (!a.has_value() || !b.has_value())
        return Result(false, "one of the parameters doesn't have a value");
    if (a == b)
        return Result(true);
    return Result(false, "values are not equal");
}
} // namespace

std::string Parameters::getAlgorithmId(const AlgorithmBase& algorithm)
{
    return algorithm.getId();
}

std::string Parameters::getAlgorithmType(const AlgorithmBase& algorithm)
{
    return algorithm.getType();
}

const any* Parameters::find(const std::string& name, const AlgorithmBase* algorithm, const std::type_info* type) const
{
    auto lookUp = [&](const std::string& key) -> const any* {
        const auto it = m_entries.find(key);
        // An entry of the wrong type counts as absent, so the search falls through to a less
        // specific key. For example, a float under id::blockSize is skipped in favour of an int
        // under blockSize.
        if (it == m_entries.end() || (type && it->second.type() != *type))
            return nullptr;
        return &it->second;
    };
    if (algorithm)
    {
        if (const any* p = lookUp(getAlgorithmId(*algorithm) + m_KeyDelimiter + name))
            return p;
        if (const any* p = lookUp(getAlgorithmType(*algorithm) + m_KeyDelimiter + name))
            return p;
    }
    return lookUp(name);
}

void Parameters::throwInvalid(const AlgorithmBase* algorithm, const std::string& key, const Result& result)
{
    throw AlgorithmExceptions::InvalidParameterValue(algorithm, key, result.getAggregatedErrors());
}

void Parameters::throwMissing(const AlgorithmBase* algorithm, const std::string& name)
{
    throw AlgorithmExceptions::MissingRequiredParameter(algorithm, name);
}

Result Parameters::check(const ParameterBase& param, const AlgorithmBase* algorithm) const
{
    // No type filter here: whatever is found is handed to the parameter's own validator.
    if (const any* found = find(param.getName(), algorithm, nullptr))
        return param.validate(*found);
    // A missing optional parameter passes.
    if (param.isRequired())
        return Result(false, "Missing required parameter: " + param.getName());
    return Result(true);
}

Result Parameters::canBeMergedWith(const Parameters& other) const
{
    Result result(true);
    for (const auto& entry : other.m_entries)
    {
        const auto it = m_entries.find(entry.first);
        // Keys present only in other cannot conflict.
        if (it == m_entries.end())
            continue;
        const Result same = compareEntries(it->second, entry.second);
        if (!same)
            result.addError("cannot merge parameter \"" + entry.first + "\": " + same.getAggregatedErrors());
    }
    return result;
}

Result Parameters::canBeMergedWith(const Parameters& other, const std::string& key) const
{
    const auto mine = m_entries.find(key);
    const auto theirs = other.m_entries.find(key);
    // A key missing on either side is mergeable.
    if (mine == m_entries.end() || theirs == other.m_entries.end())
        return Result(true);
    const Result same = compareEntries(mine->second, theirs->second);
    if (same)
        return Result(true);
    return Result(false, "cannot merge parameter \"" + key + "\": " + same.getAggregatedErrors());
}

void Parameters::mergeWith(const Parameters& other)
{
    // Merging an object into itself could only compare each entry with itself.
    if (&other == this)
        return;
    for (const auto& entry : other.m_entries)
    {
        const auto it = m_entries.find(entry.first);
        if (it == m_entries.end())
            m_entries.insert(entry);
        else if (!compareEntries(it->second, entry.second))
            throw AlgorithmExceptions::Error(this, "Cannot merge parameters", "Found non-compatible entries.");
    }
}

Parameters Parameters::mergedWith(const Parameters& other) const
{
    Parameters merged(*this);
    merged.mergeWith(other);
    return merged;
}

Parameters Parameters::withResolvedSelectorKeys(const AlgorithmBase& root) const
{
    Parameters resolved;
    for (const auto& entry : m_entries)
    {
        const std::string& key = entry.first;
        const std::string::size_type pos = key.find(m_KeyDelimiter);
        if (pos == std::string::npos)
        {
            resolved.m_entries[key] = entry.second;
            continue;
        }
        // The name is taken from two characters past the start of the delimiter.
        const std::string name = key.substr(pos + 2);
        const std::vector<const AlgorithmBase*> selected = AlgorithmUtils::selectAlgorithms(root, key.substr(0, pos));
        // A selector that matches nothing keeps its original key.
        if (selected.empty())
            resolved.m_entries[key] = entry.second;
        for (const AlgorithmBase* algorithm : selected)
            resolved.m_entries[getAlgorithmId(*algorithm) + m_KeyDelimiter + name] = entry.second;
    }
    return resolved;
}

} // namespace tervan
