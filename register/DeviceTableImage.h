#pragma once

#include "register/DeviceColumns.h"
#include "register/LastUpdateTime.h"
#include "register/RowOrderShape.h"

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// A copy of some columns of the device table that owns all it holds, for a
// reader on another thread (the exports). Taking it is what the main thread
// pays, so DeviceTable copies memory in the order it lies: each row's cells
// into one record, slot by slot of storage, and the shape of the row-order
// tree; the display order is walked on the copy. A copy taken again into
// the same image reuses its memory.
class DeviceTableImage {
public:
    const std::vector<DeviceColumn>& columns() const { return m_columns; }
    int rowCount() const { return m_order.count(); }
    // Whether it holds memory of a copy (to give back).
    bool isEmpty() const { return m_records.isEmpty() && m_order.isEmpty(); }

    // Calls visit(cells, lastUpdate) for every row in display order, cells
    // holding the texts of the columns (Latin-1 or UTF-16). A LastUpdate
    // that is a time has an empty text and its value in lastUpdate (no value
    // when the column is not copied).
    template <typename F>
    void forEachRow(F visit) const
    {
        const std::size_t columnCount = m_columns.size();
        std::vector<QAnyStringView> cells(columnCount);
        std::vector<std::uint32_t> ends(columnCount);
        m_order.forEachInOrder([&](int slot) {
            const char16_t* record = m_records.record(slot);
            quint64 word = 0;
            std::memcpy(&word, record, sizeof word);
            const bool longEnds = (word & LongEndsBit) != 0;
            if (longEnds) {
                std::memcpy(ends.data(), record + TimeUnits, columnCount * sizeof(std::uint32_t));
            } else {
                for (std::size_t i = 0; i < columnCount; ++i)
                    ends[i] = record[TimeUnits + i];
            }
            const char16_t* text = record + headerUnits(columnCount, longEnds);
            const bool narrow = (word & NarrowBit) != 0;
            std::uint32_t begin = 0;
            for (std::size_t i = 0; i < columnCount; ++i) {
                const auto length = static_cast<qsizetype>(ends[i] - begin);
                if (narrow)
                    cells[i] = QLatin1StringView(reinterpret_cast<const char*>(text) + begin, length);
                else
                    cells[i] = QStringView(text + begin, length);
                begin = ends[i];
            }
            visit(cells.data(), LastUpdateTime::fromPacked(word & ~(NarrowBit | LongEndsBit)));
        });
    }

private:
    friend class DeviceTable;

    // A record: the LastUpdate value, then per column where its text ends
    // (it begins where the one before it ends), then the texts; in 16-bit
    // units, the value read and written with memcpy. The texts of a row
    // whose characters are all Latin-1 (almost every row) take one byte
    // each: half the memory and half the copying. The value's top bit, which
    // no time uses, tells which. A cell's end takes one unit; only a row
    // whose texts are longer than that counts (the next bit) takes two.
    static constexpr quint64 NarrowBit = quint64(1) << 63;
    static constexpr quint64 LongEndsBit = quint64(1) << 62;
    static constexpr std::size_t TimeUnits = sizeof(quint64) / sizeof(char16_t);
    static constexpr std::size_t headerUnits(std::size_t columnCount, bool longEnds)
    {
        return TimeUnits + columnCount * (longEnds ? sizeof(std::uint32_t) / sizeof(char16_t) : 1);
    }

    // The records of the slots, in blocks that are kept for the next copy.
    // Nothing copied ever moves when more is added: a copy spread over many
    // steps must not pay for moving what it has copied so far, and never
    // touches memory it does not write (new blocks are not cleared).
    class Records {
    public:
        const char16_t* record(int slot) const
        {
            const auto s = static_cast<std::size_t>(slot);
            return m_pages[s / PageSlots][s % PageSlots];
        }
        // Room for the slot's record of this many units; the slot's record
        // from now on (an earlier one of the slot is left unused).
        char16_t* place(int slot, std::size_t units)
        {
            const auto s = static_cast<std::size_t>(slot);
            if (s / PageSlots >= m_pages.size())
                m_pages.resize(s / PageSlots + 1);
            auto& page = m_pages[s / PageSlots];
            if (!page)
                page = std::make_unique<const char16_t*[]>(PageSlots);
            while (m_block < m_blocks.size() && m_used + units > m_blocks[m_block].size) {
                ++m_block;
                m_used = 0;
            }
            if (m_block == m_blocks.size())
                m_blocks.push_back({std::make_unique_for_overwrite<char16_t[]>(std::max(units, BlockUnits)),
                                    std::max(units, BlockUnits)});
            char16_t* at = m_blocks[m_block].data.get() + m_used;
            m_used += units;
            page[s % PageSlots] = at;
            return at;
        }
        bool isEmpty() const { return m_pages.empty() && m_blocks.empty(); }
        // Starts again at the first block (a new copy).
        void rewind()
        {
            m_block = 0;
            m_used = 0;
        }

    private:
        static constexpr std::size_t PageSlots = 4096;
        static constexpr std::size_t BlockUnits = std::size_t(1) << 20;  // 2 MiB
        struct Block {
            std::unique_ptr<char16_t[]> data;
            std::size_t size = 0;
        };
        std::vector<std::unique_ptr<const char16_t*[]>> m_pages;
        std::vector<Block> m_blocks;
        std::size_t m_block = 0;
        std::size_t m_used = 0;
    };

    std::vector<DeviceColumn> m_columns;
    RowOrderShape m_order;
    Records m_records;
};
