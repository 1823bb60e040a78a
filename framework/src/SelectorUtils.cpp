/*
 * Matches algorithms in a parent/child tree against selector strings written in a CSS style. The
 * tokenizer splits a string into element tokens and the combinators " " (any ancestor) and ">"
 * (direct parent). The parser folds these from left to right into nested CombinatorSelectors. Each
 * element is a type, an #id, or both. Matching tests the rightmost element on the node itself,
 * then walks up the parent chain. findMatchingNodes applies a selector to every node below a root.
 */
#include "tervan/SelectorUtils.h"

#include "tervan/AlgorithmBase.h"

namespace tervan
{
namespace AlgorithmUtils
{
namespace SelectorUtils
{
namespace
{
bool isCombinatorToken(const std::string& token)
{
    return token == " " || token == ">";
}
} // namespace

bool TypeSelector::matches(const AlgorithmBase& algorithm) const
{
    return algorithm.getType() == m_type;
}

bool IdSelector::matches(const AlgorithmBase& algorithm) const
{
    return algorithm.getId() == m_id;
}

bool MultiSelector::matches(const AlgorithmBase& algorithm) const
{
    for (const std::unique_ptr<Selector>& selector : m_selectors)
        if (!selector->matches(algorithm))
            return false;
    return true;
}

// The right part must match the node itself. With '>' the left part must match the direct parent.
// With ' ' it may match any ancestor up to the root. Any other character never matches.
bool CombinatorSelector::matches(const AlgorithmBase& algorithm) const
{
    if (!m_right->matches(algorithm))
        return false;
    const AlgorithmBase* parent = algorithm.getParent();
    if (m_combinator == '>')
        return parent && m_left->matches(*parent);
    if (m_combinator == ' ')
    {
        for (const AlgorithmBase* ancestor = parent; ancestor; ancestor = ancestor->getParent())
            if (m_left->matches(*ancestor))
                return true;
    }
    return false;
}

// Blanks around '>' are absorbed, and a run of blanks between two elements becomes a single " "
// token. For example, " Chain > Gain#g1" gives ["Chain", ">", "Gain#g1"], and "A  B" gives ["A", "
// ", "B"].
std::vector<std::string> Tokenizer::tokenize(const std::string& selector)
{
    std::vector<std::string> tokens;
    const size_t n = selector.size();
    size_t i = 0;
    while (i < n && selector[i] == ' ')
        ++i;
    std::string current;
    while (i < n)
    {
        const char c = selector[i];
        if (c != ' ' && c != '>')
        {
            current += c;
            ++i;
            continue;
        }
        tokens.push_back(current);
        current.clear();
        while (i < n && selector[i] == ' ')
            ++i;
        // Trailing blanks end the scan without adding a combinator, so "A " gives just ["A"].
        if (i == n)
            break; // trailing blanks
        if (selector[i] == '>')
        {
            tokens.push_back(">");
            ++i;
            while (i < n && selector[i] == ' ')
                ++i;
        }
        else
        {
            tokens.push_back(" ");
        }
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// Consumes one element token and advances cursor. It gives null at the end of the list or on a
// combinator. "Gain" selects by type, "#g1" by id, and "Gain#g1" requires both; only the first '#'
// splits the token.
std::unique_ptr<Selector> parseElementSelector(const std::vector<std::string>& tokens, size_t& cursor)
{
    if (cursor >= tokens.size() || isCombinatorToken(tokens[cursor]))
        return nullptr;
    const std::string& token = tokens[cursor++];
    const std::string::size_type hash = token.find('#');
    if (hash == std::string::npos)
        return std::unique_ptr<Selector>(new TypeSelector(token));
    if (hash == 0)
        return std::unique_ptr<Selector>(new IdSelector(token.substr(1)));
    std::unique_ptr<MultiSelector> both(new MultiSelector());
    both->add(std::unique_ptr<Selector>(new TypeSelector(token.substr(0, hash))));
    both->add(std::unique_ptr<Selector>(new IdSelector(token.substr(hash + 1))));
    return std::unique_ptr<Selector>(both.release());
}

// Returns null for an empty string or for a malformed token sequence. "A > B C" becomes ((A > B)
// C): the node must match C and have an ancestor that is a B whose parent is an A.
std::unique_ptr<Selector> parseSelector(const std::string& selector)
{
    const std::vector<std::string> tokens = Tokenizer::tokenize(selector);
    size_t cursor = 0;
    std::unique_ptr<Selector> current = parseElementSelector(tokens, cursor);
    if (!current)
        return nullptr;
    while (cursor < tokens.size())
    {
        const std::string& combinator = tokens[cursor];
        if (!isCombinatorToken(combinator))
            return nullptr;
        ++cursor;
        std::unique_ptr<Selector> element = parseElementSelector(tokens, cursor);
        if (!element)
            return nullptr; // a combinator without an element after it
        current.reset(new CombinatorSelector(std::move(current), std::move(element), combinator[0]));
    }
    return current;
}

// Walks the tree depth first in preorder, root included, and appends the matches to whatever
// matches already holds.
void findMatchingNodes(const Selector& selector, const AlgorithmBase& root, std::vector<const AlgorithmBase*>& matches)
{
    if (selector.matches(root))
        matches.push_back(&root);
    for (const AlgorithmBase* child : root.getChildren())
        findMatchingNodes(selector, *child, matches);
}

} // namespace SelectorUtils
} // namespace AlgorithmUtils
} // namespace tervan
