/*
 * Shows a check box for each trace category and applies each toggle immediately, so closing the
 * dialog has nothing left to commit. g_open keeps it to one visible dialog; once that is closed,
 * showTraceFlagsDialog rebuilds the flags text.
 */
#include "shell/views/TraceFlagsDialog.h"

#include "shell/TraceFlags.h"
#include "shell/views/DialogWait.h"
#include "shell/views/WindowPlacement.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The dialog deletes itself on closing, which turns this pointer null.
QPointer<TraceFlagsDialog> g_open;
}

TraceFlagsDialog::TraceFlagsDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmTraceFlags"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    useMainIcon(this);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);  // each box directly below the previous one
    for (int number = 0; number < TraceCategoryCount; ++number) {
        auto* box = new QCheckBox(traceCategoryName(number), this);
        box->setObjectName(QStringLiteral("chkFlag%1").arg(number));
        box->setMinimumSize(2775 / TwipsPerPixel, 375 / TwipsPerPixel);
        // Set before the connect, so showing the present state does not write it back.
        box->setChecked(isTraceOn(static_cast<TraceCategory>(number)));
        connect(box, &QCheckBox::toggled, this,
                [number](bool on) { setTraceFlag(static_cast<TraceCategory>(number), on); });
        layout->addWidget(box);
        // The position equals the category number, which flagBox relies on.
        m_boxes.push_back(box);
    }
    layout->addSpacing(120 / TwipsPerPixel);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();  // centred by its real size
    restoreWindowPlacement(this, objectName(), true, QStringLiteral("TraceFlags"));
}

// OK, Escape and the close button all pass through here, so the placement is saved whichever way
// the dialog ends.
void TraceFlagsDialog::done(int result)
{
    saveWindowPlacement(this, objectName());
    QDialog::done(result);
}

// A closed dialog can exist a little longer until its deferred deletion runs; the visibility test
// rules it out.
TraceFlagsDialog* openTraceFlagsDialog() { return !g_open.isNull() && g_open->isVisible() ? g_open.data() : nullptr; }

void showTraceFlagsDialog(QWidget* parent)
{
    if (openTraceFlagsDialog() != nullptr)
        return;
    g_open = new TraceFlagsDialog(parent);
    showAndWaitUntilClosed(g_open);
    setCurrentTraceFlagsText(buildTraceFlagsText());
}
