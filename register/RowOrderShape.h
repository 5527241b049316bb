#pragma once

#include <memory>
#include <vector>

// Calls f(slot) for every node of a binary tree in order, without
// recursion; children(t) gives t's .left and .right (-1 for none).
template <typename Children, typename F>
void walkTreeInOrder(int root, Children children, F f)
{
    std::vector<int> stack;
    int t = root;
    while (t >= 0 || !stack.empty()) {
        while (t >= 0) {
            stack.push_back(t);
            t = children(t).left;
        }
        t = stack.back();
        stack.pop_back();
        f(t);
        t = children(t).right;
    }
}

// The shape of a RowOrderTree alone (each slot's two children and the
// root), enough to walk the rows in order elsewhere: the exports take it on
// the main thread, and it is a quarter of the tree's memory.
class RowOrderShape {
public:
    int count() const { return m_count; }
    bool isEmpty() const { return m_capacity == 0; }

    // Calls f(slot) for every slot in order.
    template <typename F>
    void forEachInOrder(F f) const
    {
        walkTreeInOrder(m_root, [this](int t) { return m_children[static_cast<std::size_t>(t)]; }, f);
    }

private:
    friend class RowOrderTree;
    struct Children {
        int left;
        int right;
    };
    // Made without clearing, all of it written by each copy.
    std::unique_ptr<Children[]> m_children;
    std::size_t m_capacity = 0;
    int m_root = -1;
    int m_count = 0;
};
