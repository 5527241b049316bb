#pragma once

#include "register/DeviceColumns.h"
#include "register/DeviceTableObserver.h"

#include <QAbstractTableModel>

class DeviceTable;

// The device table as a Qt model, without a copy of the rows: every call
// reads the table, and the table's change notices become the model's
// begin/end calls. A report that moves its row changes the rows between its
// old and new place (rowRelocated tells the view where it went); only a new
// sort state resets.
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

    DeviceTable& m_table;
};
