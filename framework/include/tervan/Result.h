#pragma once
// Result: a success flag and the error texts that explain it. The framework's checks collect
// their findings in one and throw once with the joined texts.

#include <memory>
#include <string>
#include <vector>

namespace tervan
{
class Result
{
public:
    explicit Result(bool success) : m_bSuccess(success) {}
    /// Adds the text only when it is not empty (a null pointer counts as empty); keeps the flag.
    Result(bool success, const char* error);
    Result(bool success, const std::string& error);
    /// Always owns a copy of the list, possibly empty.
    Result(bool success, const std::vector<std::string>& errors);
    Result(const Result& other);
    Result(Result&& other) noexcept = default;
    Result& operator=(const Result& other);
    Result& operator=(Result&& other) noexcept = default;
    ~Result() = default;

    explicit operator bool() const { return m_bSuccess; }

    /// Appends the text and clears the success flag.
    void addError(const char* error);
    void addError(const std::string& error);

    /// Success only when both are successful; each of other's texts is appended as
    /// prefix + ": " + text.
    void merge(const char* prefix, const Result& other);
    void merge(const std::string& prefix, const Result& other);
    /// Success only when both are successful; other's texts are appended unchanged.
    void merge(const Result& other);

    int getNumErrors() const;
    /// The error texts in order; an empty list before the first error.
    const std::vector<std::string>& getErrors() const;
    /// All texts joined with "; "; empty when there are none.
    std::string getAggregatedErrors() const;

private:
    std::vector<std::string>& errorList();

    bool m_bSuccess;
    std::unique_ptr<std::vector<std::string>> m_pErrors; // created with the first error
};

} // namespace tervan
