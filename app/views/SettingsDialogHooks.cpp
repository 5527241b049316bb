#include "app/views/SettingsDialogHooks.h"

#include "app/Application.h"
#include "link/views/NetworkSettingsDialog.h"
#include "register/views/DatabaseSettingsDialog.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

// Shows the dialog without making it modal and returns when it has closed
// or a stop was asked for (a signal does not end this local loop by itself);
// timers and sockets keep running meanwhile. True when the user saved.
bool showAndWait(QDialog* dialog, const Application& talu)
{
    QPointer<QDialog> open(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QEventLoop loop;
    bool accepted = false;
    QObject::connect(dialog, &QDialog::finished, &loop, [&loop, &accepted](int result) {
        accepted = result == QDialog::Accepted;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&loop, &talu]() {
        if (talu.stopRequested())
            loop.quit();
    });
    stopCheck.start(100);
    loop.exec();
    if (open && open->isVisible())
        open->close();  // the program is stopping
    return accepted;
}

}  // namespace

void connectFirstRunDialogs(Application& talu)
{
    ApplicationHooks& hooks = talu.hooks();
    hooks.networkFirstRun = [&talu] { return showAndWait(new NetworkSettingsDialog(), talu); };
    hooks.databaseFirstRun = [&talu] { return showAndWait(new DatabaseSettingsDialog(), talu); };
}
