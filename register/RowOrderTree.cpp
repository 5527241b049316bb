/*
 * Keeps the row order as a treap whose nodes sit in one vector indexed by slot and link to each
 * other by index, -1 for none. In-order position is the row order, and a parent's priority is
 * never below its child's, which keeps the expected depth logarithmic. After a change of links or
 * bits the counts must be pulled from the changed node up to the root, because the lookups steer
 * by them.
 */
#include "register/RowOrderTree.h"

#include <memory>

// Each shift step is invertible, so the nonzero seed never leads to a zero state, which would
// repeat for ever and give equal priorities.
quint32 RowOrderTree::nextPriority()
{
    // xorshift64*: deterministic, so runs are reproducible.
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    return static_cast<quint32>((m_random * 0x2545F4914F6CDD1DULL) >> 32);
}

void RowOrderTree::resetNode(int slot)
{
    Node& n = node(slot);
    const bool flag = n.flag;
    const bool mark = n.mark;
    n = Node{};
    n.flag = flag;
    n.mark = mark;
}

void RowOrderTree::prepare(int slot)
{
    if (idx(slot) >= m_nodes.size())
        m_nodes.resize(idx(slot) + 1);
    resetNode(slot);
    Node& n = node(slot);
    n.size = 1;
    n.flagged = n.flag ? 1 : 0;
    n.marked = n.mark ? 1 : 0;
    n.priority = nextPriority();
    n.inTree = true;
}

void RowOrderTree::pull(int slot)
{
    Node& n = node(slot);
    n.size = 1 + sizeOf(n.left) + sizeOf(n.right);
    n.flagged = (n.flag ? 1 : 0) + flaggedOf(n.left) + flaggedOf(n.right);
    n.marked = (n.mark ? 1 : 0) + markedOf(n.left) + markedOf(n.right);
}

void RowOrderTree::setLeft(int parent, int child)
{
    node(parent).left = child;
    if (child >= 0)
        node(child).parent = parent;
}

void RowOrderTree::setRight(int parent, int child)
{
    node(parent).right = child;
    if (child >= 0)
        node(child).parent = parent;
}

void RowOrderTree::pullUpFrom(int slot)
{
    for (int t = slot; t >= 0; t = node(t).parent)
        pull(t);
}

// Every slot in low must come before every slot in high. The root with the higher priority stays
// on top and the other tree goes into its inner side. The caller sets the result's parent link.
int RowOrderTree::merge(int low, int high)
{
    if (low < 0)
        return high;
    if (high < 0)
        return low;
    if (node(low).priority > node(high).priority) {
        setRight(low, merge(node(low).right, high));
        pull(low);
        return low;
    }
    setLeft(high, merge(low, node(high).left));
    pull(high);
    return high;
}

int RowOrderTree::rankOf(int slot) const
{
    if (!contains(slot))
        return -1;
    int rank = sizeOf(node(slot).left) + 1;
    for (int t = slot; node(t).parent >= 0; t = node(t).parent) {
        const int p = node(t).parent;
        // Coming up from the right, the parent and its whole left subtree go before the slot: with
        // 3 slots on that left, 4 is added. Coming up from the left adds nothing.
        if (node(p).right == t)
            rank += sizeOf(node(p).left) + 1;
    }
    return rank;
}

int RowOrderTree::slotAt(int row) const
{
    if (row < 1 || row > count())
        return -1;
    int t = m_root;
    while (t >= 0) {
        const int leftSize = sizeOf(node(t).left);
        if (row <= leftSize) {
            t = node(t).left;
        } else if (row == leftSize + 1) {
            return t;
        } else {
            // Row 5 with 2 slots on the left becomes row 2 of the right subtree.
            row -= leftSize + 1;
            t = node(t).right;
        }
    }
    return -1;
}

void RowOrderTree::append(int slot)
{
    prepare(slot);
    m_root = merge(m_root, slot);
    node(m_root).parent = -1;
}

void RowOrderTree::erase(int slot)
{
    if (!contains(slot))
        return;
    Node& n = node(slot);
    const int parent = n.parent;
    // The two subtrees hold the neighbours on either side of the slot, so joining them keeps the
    // order of the rest.
    const int joined = merge(n.left, n.right);
    if (parent < 0) {
        m_root = joined;
        if (joined >= 0)
            node(joined).parent = -1;
    } else {
        if (node(parent).left == slot)
            setLeft(parent, joined);
        else
            setRight(parent, joined);
        pullUpFrom(parent);
    }
    resetNode(slot);
}

void RowOrderTree::clear()
{
    m_nodes.clear();
    m_root = -1;
}

void RowOrderTree::setBit(int slot, bool Node::*bit, bool on)
{
    if (idx(slot) >= m_nodes.size())
        m_nodes.resize(idx(slot) + 1);
    Node& n = node(slot);
    if (n.*bit == on)
        return;
    n.*bit = on;
    // Outside the tree the bit is only stored; prepare counts it when the slot enters.
    if (n.inTree)
        pullUpFrom(slot);
}

void RowOrderTree::setFlag(int slot, bool flagged) { setBit(slot, &Node::flag, flagged); }

int RowOrderTree::firstFlaggedRow() const
{
    if (flaggedOf(m_root) == 0)
        return -1;
    int row = 0;
    int t = m_root;
    while (t >= 0) {
        const Node& n = node(t);
        if (flaggedOf(n.left) > 0) {
            t = n.left;
        } else if (n.flag) {
            return row + sizeOf(n.left) + 1;
        } else {
            row += sizeOf(n.left) + 1;
            t = n.right;
        }
    }
    return -1;
}

void RowOrderTree::setMark(int slot, bool marked) { setBit(slot, &Node::mark, marked); }

int RowOrderTree::markedBefore(int slot) const
{
    if (!contains(slot))
        return 0;
    int before = markedOf(node(slot).left);
    for (int t = slot; node(t).parent >= 0; t = node(t).parent) {
        const Node& p = node(node(t).parent);
        if (p.right == t)
            before += markedOf(p.left) + (p.mark ? 1 : 0);
    }
    return before;
}

int RowOrderTree::markedSlotAt(int k) const
{
    if (k < 1 || k > markedCount())
        return -1;
    int t = m_root;
    while (t >= 0) {
        const Node& n = node(t);
        const int left = markedOf(n.left);
        if (k <= left) {
            t = n.left;
            continue;
        }
        k -= left;
        // k drops here only at a marked node. With 2 marked on the left, k = 3 has become 1, so a
        // marked node is the answer, while an unmarked one passes k = 1 to the right.
        if (n.mark && --k == 0)
            return t;
        t = n.right;
    }
    return -1;
}

void RowOrderTree::pullAll()
{
    // Children before parents: a post-order walk.
    std::vector<std::pair<int, bool>> stack;
    if (m_root >= 0)
        stack.emplace_back(m_root, false);
    while (!stack.empty()) {
        auto [t, childrenDone] = stack.back();
        stack.pop_back();
        if (childrenDone) {
            pull(t);
            continue;
        }
        // Goes back under its children, so it comes up again only after both subtrees are counted.
        stack.emplace_back(t, true);
        if (node(t).left >= 0)
            stack.emplace_back(node(t).left, false);
        if (node(t).right >= 0)
            stack.emplace_back(node(t).right, false);
    }
}

void RowOrderTree::rebuild(const std::vector<int>& orderedSlots)
{
    // Cartesian-tree construction over the order, keeping each slot's flag.
    m_root = -1;
    // The path from the root along right children, with priorities never rising towards the end.
    // Each slot enters once and leaves at most once, so the loop is linear.
    std::vector<int> rightSpine;
    for (int slot : orderedSlots) {
        prepare(slot);
        int last = -1;
        while (!rightSpine.empty() && node(rightSpine.back()).priority < node(slot).priority) {
            last = rightSpine.back();
            rightSpine.pop_back();
        }
        // The popped slots all come before this one and become its left subtree. With priorities
        // 5, 3, 4 the third slot pops the second, takes it as left child and becomes the right
        // child of the first.
        setLeft(slot, last);
        if (rightSpine.empty()) {
            node(slot).parent = -1;
            m_root = slot;
        } else {
            setRight(rightSpine.back(), slot);
        }
        rightSpine.push_back(slot);
    }
    pullAll();
}

void RowOrderTree::copyShape(RowOrderShape& shape) const
{
    const std::size_t slots = m_nodes.size();
    // A larger array from an earlier copy is kept; m_capacity then exceeds the slots written
    // below.
    if (shape.m_capacity < slots) {
        shape.m_children = std::make_unique_for_overwrite<RowOrderShape::Children[]>(slots);
        shape.m_capacity = slots;
    }
    RowOrderShape::Children* to = shape.m_children.get();
    for (std::size_t slot = 0; slot < slots; ++slot)
        to[slot] = {m_nodes[slot].left, m_nodes[slot].right};
    shape.m_root = m_root;
    shape.m_count = count();
}
