#pragma once
// Tree::Node<T>: a parent link and the ordered child links of a tree of T. Neither is owned.

#include <vector>

namespace tervan
{
namespace Tree
{
template <typename T>
class Node
{
public:
    virtual ~Node() = default;

    /// The parent, or null for a root.
    T* getParent() const { return m_pParent; }
    /// The children in registration order.
    const std::vector<T*>& getChildren() const { return m_children; }

protected:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    T* m_pParent = nullptr;
    std::vector<T*> m_children;
};
} // namespace Tree
} // namespace tervan
