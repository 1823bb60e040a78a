/*
 * Result pairs a success flag with an error list that is allocated on first use, so a result with
 * no errors holds no vector. Copies duplicate the list. The merge overloads combine two flags with
 * a logical AND and append the other result's errors, with an optional "prefix: " before each.
 */
#include "tervan/Result.h"

namespace tervan
{
// A null or empty text adds no entry, and the flag is kept as given, so a failed Result can carry
// no messages.
Result::Result(bool success, const char* error) : m_bSuccess(success)
{
    if (error && *error)
        errorList().push_back(error);
}

Result::Result(bool success, const std::string& error) : m_bSuccess(success)
{
    if (!error.empty())
        errorList().push_back(error);
}

// Unlike the text constructors, this one always allocates a list, even when errors is empty.
Result::Result(bool success, const std::vector<std::string>& errors)
    : m_bSuccess(success), m_pErrors(new std::vector<std::string>(errors))
{
}

Result::Result(const Result& other)
    : m_bSuccess(other.m_bSuccess), m_pErrors(other.m_pErrors ? new std::vector<std::string>(*other.m_pErrors) : nullptr)
{
}

Result& Result::operator=(const Result& other)
{
    if (this != &other)
    {
        // The copy is built before any member changes, so a failed allocation leaves this object
        // as it was.
        std::unique_ptr<std::vector<std::string>> pCopy(other.m_pErrors ? new std::vector<std::string>(*other.m_pErrors)
                                                                         : nullptr);
        m_bSuccess = other.m_bSuccess;
        m_pErrors = std::move(pCopy);
    }
    return *this;
}

std::vector<std::string>& Result::errorList()
{
    if (!m_pErrors)
        m_pErrors.reset(new std::vector<std::string>());
    return *m_pErrors;
}

void Result::addError(const char* error)
{
    // A null text is stored as an empty entry; adding any error always marks the result as failed.
    errorList().push_back(error ? error : "");
    m_bSuccess = false;
}

void Result::addError(const std::string& error)
{
    errorList().push_back(error);
    m_bSuccess = false;
}

void Result::merge(const char* prefix, const Result& other)
{
    merge(std::string(prefix ? prefix : ""), other);
}

void Result::merge(const std::string& prefix, const Result& other)
{
    m_bSuccess = m_bSuccess && other.m_bSuccess;
    if (!other.m_pErrors || other.m_pErrors->empty())
        return;
    // Copy first: other may be this very object.
    const std::vector<std::string> texts = *other.m_pErrors;
    std::vector<std::string>& list = errorList();
    for (const std::string& text : texts)
        list.push_back(prefix + ": " + text);
}

void Result::merge(const Result& other)
{
    m_bSuccess = m_bSuccess && other.m_bSuccess;
    if (!other.m_pErrors)
        return;
    // Copied first for the same reason as the prefixed merge. Errors are appended without a
    // prefix, and an empty list is still copied.
    const std::vector<std::string> texts = *other.m_pErrors;
    std::vector<std::string>& list = errorList();
    list.insert(list.end(), texts.begin(), texts.end());
}

int Result::getNumErrors() const
{
    return m_pErrors ? static_cast<int>(m_pErrors->size()) : 0;
}

const std::vector<std::string>& Result::getErrors() const
{
    // The static empty list lets the method return a reference without allocating one.
    static const std::vector<std::string> kNoErrors;
    return m_pErrors ? *m_pErrors : kNoErrors;
}

// Joins the errors with "; ", so two errors "a" and "b" give "a; b". No list gives an empty
// string.
std::string Result::getAggregatedErrors() const
{
    std::string joined;
    if (!m_pErrors)
        return joined;
    for (size_t i = 0; i < m_pErrors->size(); ++i)
    {
        if (i > 0)
            joined += "; ";
        joined += (*m_pErrors)[i];
    }
    return joined;
}

} // namespace tervan
