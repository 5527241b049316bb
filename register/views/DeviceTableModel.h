#pragma once

#include "register/DeviceColumns.h"
#include "register/DeviceTableObserver.h"

#include <QAbstractTableModel>
#include <QStringMatcher>

#include <vector>

class DeviceTable;

// The device table as a Qt model, without a copy of the rows: every call
// reads the table, and the table's change notices become the model's
// begin/end calls. A report that moves its row changes the rows between its
// old and new place (rowRelocated tells the view where it went); only a new
// sort state resets.
//
// A filter (a text found in the serial number, name, type or an address,
// and/or overdue rows only) shows a subset: the model then keeps the table
// rows it shows, in table order, and follows each change of the table by
// the row it concerns, so a report costs the same as without a filter plus
// a step per shown row at most. Without a filter the rows are the table's.
class DeviceTableModel final : public QAbstractTableModel, private DeviceTableObserver {
    Q_OBJECT
public:
    explicit DeviceTableModel(DeviceTable& table, QObject* parent = nullptr);
    ~DeviceTableModel() override;

    DeviceTable& table() const { return m_table; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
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

    void rowAboutToBeInserted(int row) override;
    void rowInserted(int row) override;
    void rowAboutToBeRemoved(int row) override;
    void rowRemoved(int row) override;
    void rowMoved(int from, int to) override;
    void rowsChanged(int firstRow, int lastRow) override;
    void tableAboutToBeReset() override;
    void tableReset() override;
    void columnsChanged() override;

    bool matches(const QString& text) const { return m_matcher.indexIn(text) >= 0; }
    // The shown rows anew from the whole table (or, narrowing, from the rows
    // shown now).
    void rebuildShown(bool narrowing);
    // Index in m_shown of the first entry not below tableRow.
    qsizetype lowerBound(int tableRow) const;
    void shiftShown(int fromTableRow, int toTableRow, int delta);
    void filteredRowMoved(int from, int to);
    void filteredRowChanged(int row);

    DeviceTable& m_table;
    QString m_filterText;
    QStringMatcher m_matcher;
    bool m_overdueOnly = false;
    bool m_filtered = false;
    std::vector<int> m_shown;  // table rows, ascending, while filtered
    int m_removing = -1;       // index in m_shown of the row being removed
};
