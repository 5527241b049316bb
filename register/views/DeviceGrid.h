#pragma once

#include "register/DeviceColumns.h"

#include <QString>
#include <QTableView>

class DeviceRegister;
class DeviceTable;
class DeviceTableModel;
class KeyedMenu;

// The grid grdDevices: the device table's rows in its sort order, with the
// row popup (rename, delete), copy on double click and the cell tooltips.
// A rename or a delete is asked of the register, which changes the table and
// the database.
class DeviceGrid final : public QTableView {
    Q_OBJECT
public:
    explicit DeviceGrid(DeviceRegister& devices, QWidget* parent = nullptr);
    ~DeviceGrid() override;

    DeviceTableModel& tableModel() const { return *m_model; }
    KeyedMenu& popup() const { return *m_popup; }

    // Widths, visible columns and the sort state of the table.
    void buildDeviceGrid();
    // The designed width, widened where a caption would not fit.
    int defaultColumnWidth(DeviceColumn column) const;
    void languageChanged();

    // The row popup for a table row (1-based) at a global position.
    void openRowPopup(int row, const QPoint& globalPosition);
    // Serial number and caption of the row the popup was opened for.
    QString popupSerial() const { return m_popupSerial; }
    QString popupCaption() const { return m_popupCaption; }
    void renameDevice();
    void deleteDevice();

    // Puts the cell on the clipboard; false when the column offers nothing
    // to copy or the clipboard refused.
    bool copyCell(int row, int column);

    // The tooltip of a cell: its whole text first when the cell is too
    // narrow to show it, then the copy hint.
    QString cellToolTip(const QModelIndex& index) const;

    // "Name (serial)" as the popup and its boxes show it.
    static QString rowCaption(const QString& deviceName, const QString& serialNumber);

signals:
    // Enter on a row, or "History…" in its popup: the device's history is asked for.
    void historyRequested(const QString& serialNumber);
    // A text for the status bar's message panel, shown for that many main ticks.
    void statusMessage(const QString& text, int ticks);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Delete, F2 and Enter on the current row: delete, rename, history.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Makes the row (1-based, the table's) the one the commands act on.
    bool chooseRow(int row);
    void applyColumnVisibility();
    void showSortState();
    void followRelocatedRow(int from, int to);
    void popupItemClicked(const QString& key);

    DeviceRegister& m_devices;
    DeviceTable& m_table;
    DeviceTableModel* m_model;
    KeyedMenu* m_popup;
    QString m_popupSerial;
    QString m_popupCaption;
};
