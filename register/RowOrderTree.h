#pragma once

#include "register/RowOrderShape.h"

#include <QtGlobal>

#include <vector>

// The display order of the table's rows as a randomised balanced search tree
// (treap) over stable slot numbers, with subtree sizes. Finding a row's place,
// a slot's row number, the slot at a row number, inserting and removing all
// take O(log n) expected time, so a report never costs a full sort or a
// renumbering of the rows behind it. Each node also counts "flagged" slots in
// its subtree (the unsynchronised rows), which finds the first flagged row in
// O(log n), and "marked" slots (the rows a view's filter shows), which maps a
// row to its place among the marked ones and back in O(log n). Both stay
// with their slot when it moves or the order is rebuilt.
//
// The tree does not know the sort keys: callers pass a predicate that tells
// whether a slot goes before the slot being placed.
class RowOrderTree {
public:
    int count() const { return m_root < 0 ? 0 : m_nodes[idx(m_root)].size; }
    bool contains(int slot) const { return slot >= 0 && slot < static_cast<int>(m_nodes.size()) && m_nodes[idx(slot)].inTree; }

    // 1-based row of a slot in the tree.
    int rankOf(int slot) const;
    // Slot at a 1-based row; -1 when out of range.
    int slotAt(int row) const;

    // Number of slots t with before(t); the tree must be ordered by it.
    template <typename Before>
    int countBefore(Before before) const
    {
        int result = 0;
        int t = m_root;
        while (t >= 0) {
            const Node& n = node(t);
            if (before(t)) {
                result += sizeOf(n.left) + 1;
                t = n.right;
            } else {
                t = n.left;
            }
        }
        return result;
    }

    // Places the slot after every t with before(t) and before all others.
    template <typename Before>
    void insert(int slot, Before before)
    {
        prepare(slot);
        auto [low, high] = split(m_root, before);
        m_root = merge(merge(low, slot), high);
        node(m_root).parent = -1;
    }
    void append(int slot);
    void erase(int slot);
    void clear();

    void setFlag(int slot, bool flagged);
    bool flag(int slot) const { return node(slot).flag; }
    // Row of the first flagged slot in order, or -1.
    int firstFlaggedRow() const;

    void setMark(int slot, bool marked);
    bool mark(int slot) const { return contains(slot) && node(slot).mark; }
    int markedCount() const { return markedOf(m_root); }
    // Marked slots before this one in order (the slot itself not counted).
    int markedBefore(int slot) const;
    // Slot of the k-th marked slot in order (1-based); -1 when out of range.
    int markedSlotAt(int k) const;
    // Sets the mark of every slot in the tree to marked(slot) and counts
    // them anew in one O(n) pass.
    template <typename F>
    void setMarks(F marked)
    {
        for (std::size_t slot = 0; slot < m_nodes.size(); ++slot) {
            if (m_nodes[slot].inTree)
                m_nodes[slot].mark = marked(static_cast<int>(slot));
        }
        pullAll();
    }

    // Calls f(slot) for every slot in order.
    template <typename F>
    void forEachInOrder(F f) const
    {
        walkTreeInOrder(m_root, [this](int t) -> const Node& { return node(t); }, f);
    }

    // Its shape into that of another walk, reusing its memory.
    void copyShape(RowOrderShape& shape) const;

    // Rebuilds the tree from slots already in the wanted order, O(n).
    void rebuild(const std::vector<int>& orderedSlots);

    std::size_t memoryPerSlot() const { return sizeof(Node); }

private:
    struct Node {
        int left = -1;
        int right = -1;
        int parent = -1;
        int size = 0;
        int flagged = 0;
        int marked = 0;
        quint32 priority = 0;
        bool flag = false;
        bool mark = false;
        bool inTree = false;
    };

    static std::size_t idx(int slot) { return static_cast<std::size_t>(slot); }
    Node& node(int slot) { return m_nodes[idx(slot)]; }
    const Node& node(int slot) const { return m_nodes[idx(slot)]; }
    int sizeOf(int slot) const { return slot < 0 ? 0 : node(slot).size; }
    int flaggedOf(int slot) const { return slot < 0 ? 0 : node(slot).flagged; }
    int markedOf(int slot) const { return slot < 0 ? 0 : node(slot).marked; }

    void prepare(int slot);
    void pull(int slot);
    void setLeft(int parent, int child);
    void setRight(int parent, int child);
    void pullUpFrom(int slot);
    // Every node's counts from its children's, bottom-up.
    void pullAll();
    // A node made anew for the slot keeps its flag and mark.
    void resetNode(int slot);
    void setBit(int slot, bool Node::*bit, bool on);
    int merge(int low, int high);
    quint32 nextPriority();

    template <typename Before>
    std::pair<int, int> split(int t, Before& before)
    {
        if (t < 0)
            return {-1, -1};
        if (before(t)) {
            auto [low, high] = split(node(t).right, before);
            setRight(t, low);
            pull(t);
            if (high >= 0)
                node(high).parent = -1;
            node(t).parent = -1;
            return {t, high};
        }
        auto [low, high] = split(node(t).left, before);
        setLeft(t, high);
        pull(t);
        if (low >= 0)
            node(low).parent = -1;
        node(t).parent = -1;
        return {low, t};
    }

    std::vector<Node> m_nodes;
    int m_root = -1;
    quint64 m_random = 0x9E3779B97F4A7C15ULL;
};
