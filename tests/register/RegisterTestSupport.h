/*
 * Provides a table observer that keeps its own copy of the serial number column, changed only by
 * the notifications it receives. Announcements are checked against the copy before it changes, and
 * comparing the copy with the table afterwards shows whether a notification was left out or
 * misplaced.
 */
#pragma once

#include "register/DeviceTable.h"
#include "register/DeviceTableObserver.h"
#include "support/DeviceEntries.h"

#include <QString>
#include <QStringList>

// Replays the table's notifications on a list of serial numbers, as a view
// model would, and counts notifications that do not fit the table.
class SerialMirror final : public DeviceTableObserver {
public:
    // The table has to outlive the mirror, whose destructor still calls it. The resync takes over
    // rows that existed before.
    explicit SerialMirror(DeviceTable& table) : m_table(table) { m_table.addObserver(this); resync(); }
    ~SerialMirror() override { m_table.removeObserver(this); }

    QStringList rows;
    int errors = 0;
    int changes = 0;
    int resets = 0;

    // A new row may go directly behind the last one, so the limit is one higher than for removal.
    void rowAboutToBeInserted(int row) override { expectRow(row, rows.size() + 1); }
    // Reads the table at once, so the row has to be in place when this notification arrives.
    void rowInserted(int row) override { rows.insert(row - 1, serialAt(row)); }
    void rowAboutToBeRemoved(int row) override { expectRow(row, rows.size()); }
    void rowRemoved(int row) override { rows.removeAt(row - 1); }
    void rowAboutToBeMoved(int from, int to) override
    {
        expectRow(from, rows.size());
        expectRow(to, rows.size());
        if (from >= 1 && from <= rows.size() && rows[from - 1] != serialAt(from))
            ++errors;
        // Remembered while the row is still at its old place, to check on arrival that the same
        // row was moved.
        m_moving = serialAt(from);
    }
    void rowMoved(int from, int to) override
    {
        rows.move(from - 1, to - 1);
        if (serialAt(to) != m_moving)
            ++errors;
    }
    void rowsChanged(int, int) override { ++changes; }
    void tableReset() override
    {
        ++resets;
        resync();
    }

private:
    QString serialAt(int row) const { return m_table.cell(row, DeviceColumn::SerialNumber); }
    void resync()
    {
        rows.clear();
        for (int r = 1; r <= m_table.rowCount(); ++r)
            rows.append(serialAt(r));
    }
    void expectRow(int row, qsizetype max)
    {
        if (row < 1 || row > max)
            ++errors;
    }

    DeviceTable& m_table;
    QString m_moving;
};
