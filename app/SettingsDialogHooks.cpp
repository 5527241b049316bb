#include "app/SettingsDialogHooks.h"

#include "app/Application.h"
#include "link/views/frmSettingsNetwork.h"
#include "register/views/frmSettingsDataBase.h"
#include "shell/Instance.h"

#include <QEventLoop>
#include <QPointer>

namespace {

// Shows the dialog without making it modal and returns when it has closed;
// timers and sockets keep running meanwhile.
void showAndWait(QDialog* dialog)
{
    QPointer<QDialog> open(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    if (open && open->isVisible())
        open->close();  // the program is stopping
}

}  // namespace

void ConnectFirstRunDialogs(Application& talu)
{
    ApplicationHooks& hooks = talu.hooks();
    hooks.networkFirstRun = [] { showAndWait(new frmSettingsNetwork(InstanceNumber())); };
    hooks.databaseFirstRun = [] { showAndWait(new frmSettingsDataBase()); };
}
