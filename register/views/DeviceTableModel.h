#pragma once

#include "register/DeviceColumns.h"
#include "register/DeviceTableObserver.h"

#include <QAbstractTableModel>
#include <QStringMatcher>

#include <vector>

class DeviceRowCells;
class DeviceTable;

// The device table as a Qt model, without a copy of the rows: every call
// reads the table, and the table's change notices become the model's
// begin/end calls. A report that moves its row changes the rows between its
// old and new place (rowRelocated tells the view where it went); only a new
// sort state resets.
//
// A filter (a text found in the serial number, name, type or an address,
// and/or overdue rows only) shows a subset: the rows it shows carry the
// table's row mark, which stays with a row through moves and re-sorts, and
// the model follows each change of the table by the row it concerns. A
// model row and its table row are found from each other in O(log n), so a
// report costs about the same with a filter as without, and a re-sort does
// not filter anew. Rows that stop matching (an overdue device that reports)
// leave, and rows that begin to match come, together once the event loop
// runs again: the view pays for every removed row, and for a change of the
// layout, with a walk over all its rows, so a busy tick lets as many rows
// come as go change places as one change of the rows between them, and
// removes the rest in one step. Without a filter the rows are the table's.
class DeviceTableModel final : public QAbstractTableModel, private DeviceTableObserver {
    Q_OBJECT
public:
    explicit DeviceTableModel(DeviceTable& table, QObject* parent = nullptr);
    ~DeviceTableModel() override;

    DeviceTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The table sorts itself and keeps the new state as its sortOrder.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Empty text and overdueOnly false show every row.
    void setFilter(const QString& text, bool overdueOnly);
    QString filterText() const { return m_filterText; }
    bool overdueOnly() const { return m_overdueOnly; }
    bool isFiltered() const { return m_filtered; }
    // The table's row (1-based) of a model row, and back (-1: not shown).
    int tableRow(int modelRow) const;
    int modelRow(int tableRow) const;
    // Whether the filter shows this table row.
    bool accepts(int tableRow) const;

    // Captions and tooltips follow the current language.
    void languageChanged();

    // A cell text as the grid shows it: control characters as visible
    // symbols, very long texts cut.
    static QString displayText(const QString& cell);

signals:
    void columnsVisibilityChanged();
    // A row moved from one place to another (0-based), the rows between
    // shifting by one.
    void rowRelocated(int from, int to);

private:
    // The text a cell shows: the typed cells' texts are made here.
    QString cellText(int row, DeviceColumn column) const;
    // The table row (1-based) of a valid index, else 0.
    int shownTableRow(const QModelIndex& index) const;
    QVariant cellData(int row, DeviceColumn column, int role) const;

    void rowAboutToBeInserted(int row) override;
    void rowInserted(int row) override;
    void rowAboutToBeRemoved(int row) override;
    void rowRemoved(int row) override;
    void rowAboutToBeMoved(int from, int to) override;
    void rowMoved(int from, int to) override;
    void rowsChanged(int firstRow, int lastRow) override;
    void tableAboutToBeReset() override;
    void tableReset() override;
    void columnsChanged() override;

    bool matches(QStringView text) const { return m_matcher.indexIn(text) >= 0; }
    bool acceptsCells(const DeviceRowCells& cells) const;
    // The shown rows anew from the whole table (or, narrowing, from the rows
    // shown now).
    void rebuildShown(bool narrowing);
    // Shows or hides the table row as the filter says, once the event loop
    // runs again.
    void filteredRowChanged(int row);
    void queueShownChange(std::vector<QString>& serials, int row);
    // The table rows of the queued serial numbers that are still to be
    // shown (shown false) or hidden (shown true); the list is emptied.
    std::vector<int> pendingRows(std::vector<QString>& serials, bool shown);
    // The queued rows that still do not match leave, those that still match come.
    void applyShownChanges();
    // As many leaving rows as coming ones change places without a removal;
    // what is left of either list stays in it.
    void exchangeShownRows(std::vector<int>& leaving, std::vector<int>& entering);
    void removeLeavingRows(const std::vector<int>& rows);
    std::vector<int> tableRows(const QModelIndexList& indexes) const;

    DeviceTable& m_table;
    QString m_filterText;
    QStringMatcher m_matcher;
    bool m_overdueOnly = false;
    bool m_filtered = false;
    int m_removing = -1;  // model row of the row being removed
    int m_moving = -1;    // model row of the row being moved
    std::vector<QString> m_leaving;   // serial numbers of rows that stopped matching
    std::vector<QString> m_entering;  // serial numbers of rows that began to match
    bool m_changeQueued = false;
};
