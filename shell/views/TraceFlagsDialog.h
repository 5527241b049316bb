#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;

// The trace categories, one box each: a click switches the category at once,
// OK closes the dialog.
class TraceFlagsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TraceFlagsDialog(QWidget* parent = nullptr);

    QCheckBox* flagBox(int flag) const { return m_boxes[static_cast<std::size_t>(flag)]; }

protected:
    void done(int result) override;

private:
    std::vector<QCheckBox*> m_boxes;
};

// Shows the dialog without making it modal, waits until it is closed and then
// rebuilds the current trace flags text. A second call while it is open does
// nothing.
void showTraceFlagsDialog(QWidget* parent);
// The open dialog, or null.
TraceFlagsDialog* openTraceFlagsDialog();
