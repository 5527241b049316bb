/*
 * Shows a check box for each column of a device table and applies the choice when the dialog is
 * accepted. The constructor reads the current visibility into the boxes, and accept writes them
 * back through the same table reference, so the table has to outlive the dialog. Both ways of
 * closing pass through done, which stores the window's placement.
 */
#include "register/views/ColumnsDialog.h"

#include "register/DeviceTable.h"
#include "shell/Language.h"
#include "shell/views/WindowPlacement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

ColumnsDialog::ColumnsDialog(DeviceTable& table, QWidget* parent) : QDialog(parent), m_table(table)
{
    setObjectName(QStringLiteral("frmSettingsCols"));
    setAttribute(Qt::WA_DeleteOnClose);
    useMainIcon(this);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);  // 120 twips between the boxes
    for (int column = 0; column < DeviceColumnCount; ++column) {
        const auto deviceColumn = static_cast<DeviceColumn>(column);
        auto* box = new QCheckBox(columnCaption(deviceColumn, currentLanguage()), this);
        box->setObjectName(QStringLiteral("chkCol%1").arg(column));
        box->setChecked(m_table.isColumnVisible(deviceColumn));
        layout->addWidget(box);
        // The position in m_boxes is the column number; accept and columnBox index by it.
        m_boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    buttons->addButton(translated(QStringLiteral("&Abbrechen"), QStringLiteral("&Cancel")), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // The fixed size follows the contents; the title needs its room too, or
    // the window manager cuts it (with room for the title bar's buttons).
    const QString title = translated(QStringLiteral("Sichtbare Tabellenspalten"), QStringLiteral("Visible table columns"));
    // Example: a title 150 pixels wide with a font height of 16 gives 150 + 32 + 96 = 278 pixels.
    buttons->setMinimumWidth(fontMetrics().horizontalAdvance(title) + 2 * fontMetrics().height() + 96);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();  // centred by its real size
    restoreWindowPlacement(this, objectName(), true, title);
}

void ColumnsDialog::accept()
{
    for (int column = 0; column < DeviceColumnCount; ++column)
        m_table.setColumnVisible(static_cast<DeviceColumn>(column), m_boxes[static_cast<std::size_t>(column)]->isChecked());
    // One refresh after all the columns are set.
    m_table.refresh();
    QDialog::accept();
}

void ColumnsDialog::done(int result)
{
    // Saved while the window is still open: QDialog::done hides it, and WA_DeleteOnClose then has
    // it deleted.
    saveWindowPlacement(this, objectName());
    QDialog::done(result);
}
