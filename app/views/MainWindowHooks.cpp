/*
 * Joins the running Application to its MainWindow through callbacks in both directions: the window
 * gets services, commands and dialog factories, the Application gets hooks for start-up, running
 * and shutdown. The lambdas hold references and own nothing. So talu must outlive the window, and
 * no hook may run once the window is gone; main calls shutdown() before it destroys the window.
 * Values are read when a callback runs, not when it is connected.
 */
#include "app/views/MainWindowHooks.h"

#include "actions/views/ActionSettingsDialog.h"
#include "actions/views/NotificationSettingsDialog.h"
#include "app/Application.h"
#include "app/ApplicationActions.h"
#include "link/LinkCipherSetup.h"
#include "link/views/NetworkSettingsDialog.h"
#include "mirror/MirrorLink.h"
#include "register/DeviceTable.h"
#include "register/history/DeviceHistory.h"
#include "register/views/DatabaseSettingsDialog.h"
#include "shell/AutoStart.h"
#include "shell/Language.h"
#include "shell/help/DynamicHelp.h"
#include "shell/views/DynamicHelpViews.h"

#include <utility>

namespace {
// Main ticks a link warning stays in the message panel (about 10 s).
constexpr int LinkWarningTicks = 180;
}  // namespace

MainWindowServices mainWindowServices(Application& talu)
{
    MainWindowServices services;
    services.initLinkCipher = [&talu]() { initLinkCipher(talu.cipher()); };
    services.autoStartTask = applyAutoStart;
    // The callback is moved on to the history, which answers through it; nothing comes back from
    // this call itself.
    services.readHistory = [&talu](const QString& serialNumber, DeviceHistory::ReadDone done) {
        talu.history().read(serialNumber, std::move(done));
    };
    services.busyNotes = [&talu]() { return talu.busyNotes(); };
    return services;
}

// Belongs before talu.start(), as main has it. Each hook holds one target, so connecting a second
// window would take the hooks away from the first.
void connectMainWindow(Application& talu, MainWindow& window)
{
    ApplicationHooks& hooks = talu.hooks();
    hooks.loadWindowPosition = [&window]() { window.loadWindowPosition(); };
    hooks.setIcon = [&window]() { window.setProgramIcon(); };
    hooks.createMenu = [&window]() { window.createMenu(); };
    hooks.createPopupMenu = [&window]() { window.createRowPopup(); };
    hooks.buildDeviceGrid = [&window]() { window.buildDeviceGrid(); };
    hooks.applyLanguage = [&window]() { window.setLanguage(currentLanguage()); };
    hooks.buildTrayIcon = [&window]() { window.buildTrayIcon(); };
    // The start checks settle these texts after this lambda is made, so they are fetched when the
    // hook runs and handed over before the caption is updated.
    hooks.updateCaption = [&talu, &window]() {
        window.setCaptionText(talu.startValues().captionText);
        window.setAppTitleVersion(talu.startValues().appTitleVersion);
        window.updateCaption();
    };
    hooks.statusCountdown = [&window]() { window.statusCountdown(); };
    hooks.showLastUpdate = [&window](const LastUpdateStatus& update) { window.setLastUpdate(update); };
    hooks.closeDialogs = [&window]() { window.closeDialogs(); };
    hooks.removeTrayIcon = [&window]() { window.removeTrayIcon(); };
    hooks.saveWindowPlacement = [&window]() { window.saveWindowPlacement(); };
    hooks.showMirrorStatus = [&window](const QString& text) { window.showMirrorStatus(text); };
    hooks.showLinkWarning = [&window](const QString& text) { window.showStatusMessage(text, LinkWarningTicks); };
    // Here the window pulls: it asks for a fresh status itself instead of being told by a hook.
    window.setFleetStatusSource([&talu]() { return talu.fleetStatus(); });

    window.setCommand(QStringLiteral("mnuTALUHelp"), []() { showDynamicHelp(QString(), QString()); });
    window.setCommand(QStringLiteral("mnuContextHelp"), [&window]() { showContextHelpOf(&window); });

    // The settings dialogs the menu opens.
    window.setSettingsDialog(QStringLiteral("mnuSettingsNetwork"), [&talu](QWidget* parent) {
        auto* dialog = new NetworkSettingsDialog(parent);
        // Changed mirror settings are taken up when the link next restarts from "Not used".
        QObject::connect(dialog, &NetworkSettingsDialog::mirrorParameterChanged, dialog, [&talu]() {
            // Looked up when the signal comes, since there may be no mirror; the change is then
            // passed to nobody.
            if (MirrorLink* mirror = talu.mirror())
                mirror->mirrorParameterChanged();
        });
        return dialog;
    });
    window.setSettingsDialog(QStringLiteral("mnuSettingsDataBase"),
                             [](QWidget* parent) { return new DatabaseSettingsDialog(parent); });
}

// The factories keep references to actions, so it must live as long as the window can open these
// dialogs.
void connectActionDialogs(ApplicationActions& actions, Application& talu, MainWindow& window)
{
    window.setSettingsDialog(QStringLiteral("mnuSettingsActions"), [&actions, &talu](QWidget* parent) {
        DeviceTable& table = talu.table();
        // With 3 rows this reads row 1; with 0 rows it gives a default DeviceEntry and leaves the
        // table alone.
        auto firstEntry = [&table]() { return table.rowCount() > 0 ? table.readDeviceRow(1) : DeviceEntry(); };
        auto* dialog = new ActionSettingsDialog(actions.actions().settings(), firstEntry, parent);
        // Accepted settings return to the actions through this signal. The dialog is also the
        // context object, so the connection ends with it.
        QObject::connect(dialog, &ActionSettingsDialog::settingsAccepted, dialog,
                         [&actions](const ActionSettings& settings) { actions.actions().setSettings(settings); });
        return dialog;
    });
    window.setSettingsDialog(QStringLiteral("mnuSettingsNotifications"), [&actions, &window](QWidget* parent) {
        // Passed as a function, so the dialog gets the caption text of the moment it asks.
        return new NotificationSettingsDialog(actions.notifier(), [&window]() { return window.captionText(); }, parent);
    });
}
