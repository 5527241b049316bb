#pragma once

#include "register/DeviceColumns.h"
#include "register/LastUpdateTime.h"
#include "register/RowOrderTree.h"

#include <QStringView>

#include <cstdint>
#include <vector>

// A copy of some columns of the device table that owns all it holds, for a
// reader on another thread (the exports). Taking it is what the main thread
// pays, so DeviceTable::copyColumns copies memory in the order it lies: the
// rows' cell texts, row by row of storage, into one buffer, and the row-order
// tree as it is; the display order is walked on the copy. A copy taken again
// into the same image reuses its memory.
class DeviceTableImage {
public:
    const std::vector<DeviceColumn>& columns() const { return m_columns; }
    int rowCount() const { return m_order.count(); }

    // Calls visit(cells, lastUpdate) for every row in display order, cells
    // holding the texts of the columns. A LastUpdate that is a time has an
    // empty text and its value in lastUpdate (no value when the column is
    // not copied).
    template <typename F>
    void forEachRow(F visit) const
    {
        const std::size_t columnCount = m_columns.size();
        std::vector<QStringView> cells(columnCount);
        m_order.forEachInOrder([&](int slot) {
            std::size_t cell = static_cast<std::size_t>(slot) * columnCount;
            std::uint32_t begin = cell == 0 ? 0 : m_ends[cell - 1];
            for (std::size_t i = 0; i < columnCount; ++i, ++cell) {
                cells[i] = QStringView(m_text.data() + begin, m_ends[cell] - begin);
                begin = m_ends[cell];
            }
            visit(cells.data(), m_lastUpdates.empty() ? LastUpdateTime()
                                                      : m_lastUpdates[static_cast<std::size_t>(slot)]);
        });
    }

private:
    friend class DeviceTable;

    std::vector<DeviceColumn> m_columns;
    RowOrderTree m_order;
    std::vector<char16_t> m_text;
    // Per slot and column, slot by slot: where the cell's text ends in m_text
    // (it begins where the one before it ends).
    std::vector<std::uint32_t> m_ends;
    std::vector<LastUpdateTime> m_lastUpdates;  // per slot, when LastUpdate is copied
};
