#pragma once

#include <QWidget>

class DeviceTableModel;
class QCheckBox;
class QLineEdit;

// The line above the grid: a search field that filters the rows as one
// types (serial number, name, type, addresses) and the "overdue only"
// switch. Escape in the field clears it.
class DeviceFilterBar final : public QWidget {
    Q_OBJECT
public:
    explicit DeviceFilterBar(DeviceTableModel& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QCheckBox* overdueOnlyBox() const { return m_overdueOnly; }

    // Ctrl+F: the field takes the focus with its text selected.
    void focusSearch();
    // Shows every row again.
    void clearFilter();
    void languageChanged();

signals:
    // Escape has cleared the field: the grid may take the focus back.
    void cleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();

    DeviceTableModel& m_model;
    QLineEdit* m_search;
    QCheckBox* m_overdueOnly;
};
