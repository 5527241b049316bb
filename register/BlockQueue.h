#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <utility>

// A first-in first-out list in blocks of a fixed number of items. A block
// is given back as soon as its last item is taken, so a backlog of a million
// items shrinks while it is worked off instead of holding its whole room to
// the end (the start-up's rows: the table grows while the list shrinks). One
// emptied block is kept for the next, so a steady stream allocates nothing.
template <typename T, std::size_t BlockItems = 1024>
class BlockQueue {
public:
    BlockQueue() = default;
    ~BlockQueue() { clear(); }
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    bool isEmpty() const { return m_size == 0; }
    qsizetype size() const { return static_cast<qsizetype>(m_size); }

    const T& at(qsizetype i) const { return *slot(m_first + static_cast<std::size_t>(i)); }
    const T& first() const { return at(0); }

    template <typename U>
    void append(U&& item)
    {
        const std::size_t index = m_first + m_size;
        if (index / BlockItems == m_blocks.size())
            m_blocks.push_back(m_spare ? std::move(m_spare) : std::make_unique<Block>());
        new (slot(index)) T(std::forward<U>(item));
        ++m_size;
        m_largest = std::max(m_largest, m_size);
    }

    T takeFirst()
    {
        T* front = slot(m_first);
        T item = std::move(*front);
        front->~T();
        --m_size;
        if (++m_first == BlockItems)
            retireFront();
        else if (m_size == 0)
            m_first = 0;  // the block starts over
        return item;
    }

    void clear()
    {
        while (m_size > 0)
            takeFirst();
        m_blocks.clear();
        m_spare.reset();
        m_first = 0;
    }

    // The most items held at once since the last call (the size of the
    // backlog that was worked off when it is called on an empty list).
    qsizetype takeLargest()
    {
        return static_cast<qsizetype>(std::exchange(m_largest, m_size));
    }

private:
    struct Block {
        alignas(T) std::byte bytes[sizeof(T) * BlockItems];
    };

    T* slot(std::size_t index) const
    {
        return std::launder(reinterpret_cast<T*>(m_blocks[index / BlockItems]->bytes) + index % BlockItems);
    }
    void retireFront()
    {
        std::unique_ptr<Block> emptied = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_first = 0;
        if (!m_spare)
            m_spare = std::move(emptied);
    }

    std::deque<std::unique_ptr<Block>> m_blocks;
    std::unique_ptr<Block> m_spare;
    std::size_t m_first = 0;  // of the first item in the front block
    std::size_t m_size = 0;
    std::size_t m_largest = 0;
};
