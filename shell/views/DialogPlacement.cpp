/*
 * Builds a dialog's window title from a caption, trimmed and freed of its "&" mnemonic marks.
 */
#include "shell/views/DialogPlacement.h"

#include "shell/Instance.h"

#include <QWidget>

void RestoreDialogPlacement(QWidget* dialog, const QString& caption)
{
    QString text = caption.trimmed();
    text.remove(QLatin1Char('&'));
    dialog->setWindowTitle(text + InstanceSuffix());
}

void SaveDialogPlacement(QWidget* dialog) { Q_UNUSED(dialog); }
