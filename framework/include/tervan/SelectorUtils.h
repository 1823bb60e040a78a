#pragma once
// The selector language of AlgorithmUtils::selectAlgorithms: tokenizer, element parser and the
// selector classes.

#include <memory>
#include <string>
#include <vector>

namespace tervan
{
class AlgorithmBase;

namespace AlgorithmUtils
{
namespace SelectorUtils
{
class Selector
{
public:
    virtual ~Selector() = default;
    virtual bool matches(const AlgorithmBase& algorithm) const = 0;
};

/// The algorithm's type equals the given one (case-sensitive).
class TypeSelector : public Selector
{
public:
    explicit TypeSelector(const std::string& type) : m_type(type) {}
    bool matches(const AlgorithmBase& algorithm) const override;

private:
    std::string m_type;
};

/// The algorithm's id equals the given one.
class IdSelector : public Selector
{
public:
    explicit IdSelector(const std::string& id) : m_id(id) {}
    bool matches(const AlgorithmBase& algorithm) const override;

private:
    std::string m_id;
};

/// Every selector of the list matches (an empty list matches everything).
class MultiSelector : public Selector
{
public:
    void add(std::unique_ptr<Selector> selector) { m_selectors.push_back(std::move(selector)); }
    bool matches(const AlgorithmBase& algorithm) const override;

private:
    std::vector<std::unique_ptr<Selector> > m_selectors;
};

/// right matches, and for '>' the parent matches left, for ' ' some ancestor does.
class CombinatorSelector : public Selector
{
public:
    CombinatorSelector(std::unique_ptr<Selector> left, std::unique_ptr<Selector> right, char combinator)
        : m_left(std::move(left)), m_right(std::move(right)), m_combinator(combinator)
    {
    }
    bool matches(const AlgorithmBase& algorithm) const override;

private:
    std::unique_ptr<Selector> m_left;
    std::unique_ptr<Selector> m_right;
    char m_combinator;
};

class Tokenizer
{
public:
    /// Element tokens separated by the combinator tokens " " and ">".
    static std::vector<std::string> tokenize(const std::string& selector);
};

/// The element selector of tokens[cursor] (cursor then moves on); null at the end or at a
/// combinator token.
std::unique_ptr<Selector> parseElementSelector(const std::vector<std::string>& tokens, size_t& cursor);

/// The whole selector; null when it is empty or an element is missing.
std::unique_ptr<Selector> parseSelector(const std::string& selector);

/// Appends root and every algorithm below it that the selector matches, in pre-order.
void findMatchingNodes(const Selector& selector, const AlgorithmBase& root, std::vector<const AlgorithmBase*>& matches);
} // namespace SelectorUtils
} // namespace AlgorithmUtils

} // namespace tervan
