#include "actions/views/ShowSaveDialog.h"

#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

QString showSaveDialog(const QString& extension, const QString& kind, const QString& currentPath, QWidget* parent)
{
    const QString title = QStringLiteral("Speichern einer ") + kind;
    try {
        const QString ext = extension.mid(extension.lastIndexOf(QLatin1Char('.')) + 1);
        const QFileInfo current(currentPath);
        QString folder = currentPath.isEmpty() ? programDataFolder() : current.path();
        if (!QFileInfo(folder).isDir())
            folder = programDataFolder();

        QFileDialog dialog(parent, title, folder, kind + QStringLiteral(" (*.") + ext + QLatin1Char(')'));
        dialog.setObjectName(QStringLiteral("dlgCommon"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(ext);
        // The choice is only returned: the caller decides what the file is for.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (!currentPath.isEmpty())
            dialog.selectFile(current.completeBaseName());
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const QStringList chosen = dialog.selectedFiles();
        return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.constFirst());
    } catch (const std::exception& e) {
        reportFailure(kind + QStringLiteral(" nicht gespeichert"), Error::fromException(e));
        showMessage(kind + QStringLiteral(" nicht gespeichert"), MessageStyle::Warning, title);
        return {};
    }
}
