#pragma once

#include <QDialog>

#include <vector>

class DeviceTable;
class QCheckBox;

// The column choice: one box per column of the device grid, in column order,
// labelled with the column's caption. OK makes exactly the ticked columns
// visible; Cancel changes nothing.
class ColumnsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ColumnsDialog(DeviceTable& table, QWidget* parent = nullptr);

    QCheckBox* columnBox(int column) const { return m_boxes[static_cast<std::size_t>(column)]; }
    void accept() override;

protected:
    void done(int result) override;

private:
    DeviceTable& m_table;
    std::vector<QCheckBox*> m_boxes;
};
