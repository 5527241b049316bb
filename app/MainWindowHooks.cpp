/*
 * Connects the main window and its settings dialogs to the running program through lambdas stored
 * on either side. The application calls the window through its hooks during start-up, running and
 * shutdown, and the window calls back through its services, menu commands and dialog factories.
 * The lambdas hold references, so the application, the actions and the window must all exist for
 * as long as one of them can still be called.
 */
#include "app/MainWindowHooks.h"

#include "app/Application.h"
#include "app/ApplicationActions.h"
#include "actions/views/frmSettingsActions.h"
#include "actions/views/frmSettingsNotifications.h"
#include "register/DeviceTable.h"
#include "link/LinkCipherSetup.h"
#include "link/views/frmSettingsNetwork.h"
#include "mirror/MirrorLink.h"
#include "register/views/frmSettingsDataBase.h"
#include "shell/AutoStart.h"
#include "shell/help/DynamicHelp.h"
#include "shell/views/DynamicHelpViews.h"
#include "shell/Instance.h"
#include "shell/Language.h"

// Needed before the window exists, as its constructor takes the result; that is why this is
// separate from ConnectMainWindow.
frmMainServices MainWindowServices(Application& talu)
{
    frmMainServices services;
    services.deleteDevice = [&talu](const QString& serial) { talu.DeleteDevice(serial); };
    // The cipher is fetched when the service is called, not when it is set up.
    services.initLinkCipher = [&talu]() { InitLinkCipher(talu.cipher()); };
    services.autoStartTask = ApplyAutoStart;
    return services;
}

// The hooks stay set after this returns, so the window may only be destroyed once the application
// has run its shutdown, which is the order main keeps.
void ConnectMainWindow(Application& talu, frmMain& window)
{
    ApplicationHooks& hooks = talu.hooks();
    hooks.loadWindowPosition = [&window]() { window.LoadWindowPosition(); };
    hooks.setIcon = [&window]() { window.SetProgramIcon(); };
    hooks.createMenu = [&window]() { window.CreateMenu(); };
    hooks.createPopupMenu = [&window]() { window.CreatePopupMenu(); };
    hooks.buildDeviceGrid = [&window]() { window.BuildDeviceGrid(); };
    hooks.applyLanguage = [&window]() { window.SetLanguage(CurrentLanguage()); };
    hooks.buildTrayIcon = [&window]() { window.BuildTrayIcon(); };
    // The start values are read when the hook runs, because the start checks fill them in after
    // the window has been connected. Both texts are set before UpdateCaption so that it works with
    // the new ones.
    hooks.updateCaption = [&talu, &window]() {
        window.setCaptionText(talu.startValues().captionText);
        window.setAppTitleVersion(talu.startValues().appTitleVersion);
        window.UpdateCaption();
    };
    hooks.statusCountdown = [&window]() { window.StatusCountdown(); };
    hooks.showLastUpdate = [&window](const QString& text) { window.setLastUpdate(text); };
    hooks.closeDialogs = [&window]() { window.CloseDialogs(); };
    hooks.removeTrayIcon = [&window]() { window.RemoveTrayIcon(); };
    hooks.saveWindowPlacement = [&window]() { window.SaveWindowPlacement(); };
    hooks.showMirrorStatus = [&window](const QString& text) { window.ShowMirrorStatus(text); };

    window.setCommand(QStringLiteral("mnuTALUHelp"), []() { ShowDynamicHelp(QString(), QString()); });
    window.setCommand(QStringLiteral("mnuContextHelp"), [&window]() { ShowContextHelpOf(&window); });

    // The settings dialogs the menu opens.
    window.setSettingsDialog(QStringLiteral("mnuSettingsNetwork"), [&talu](QWidget* parent) {
        // The factory runs each time the dialog is asked for, and the new dialog is handed to the
        // caller with the given parent.
        auto* dialog = new frmSettingsNetwork(InstanceNumber(), parent);
        // Changed mirror settings are taken up when the link next restarts from "Not used".
        QObject::connect(dialog, &frmSettingsNetwork::mirrorParameterChanged, dialog, [&talu]() {
            // Asked for at the moment of the signal, since there may be no mirror link; the change
            // then needs no further step here.
            if (MirrorLink* mirror = talu.mirror())
                mirror->MirrorParameterChanged();
        });
        return dialog;
    });
    window.setSettingsDialog(QStringLiteral("mnuSettingsDataBase"),
                             [](QWidget* parent) { return new frmSettingsDataBase(parent); });
}

void ConnectActionDialogs(ApplicationActions& actions, Application& talu, frmMain& window)
{
    window.setSettingsDialog(QStringLiteral("mnuSettingsActions"), [&actions, &talu](QWidget* parent) {
        DeviceTable& table = talu.table();
        // Row 1 is read only if the table has a row; with a rowCount() of 0 the dialog gets a
        // default DeviceEntry. Capturing the local reference refers to the table itself, so the
        // callback stays usable after this factory returns.
        auto firstEntry = [&table]() { return table.rowCount() > 0 ? table.ReadDeviceRow(1) : DeviceEntry(); };
        auto* dialog = new frmSettingsActions(actions.actions().settings(), firstEntry, parent);
        // With the dialog as context object, the connection ends when the dialog is destroyed.
        QObject::connect(dialog, &frmSettingsActions::settingsAccepted, dialog,
                         [&actions](const ActionSettings& settings) { actions.actions().setSettings(settings); });
        return dialog;
    });
    window.setSettingsDialog(QStringLiteral("mnuSettingsNotifications"), [&actions, &window](QWidget* parent) {
        return new frmSettingsNotifications(actions.notifier(), [&window]() { return window.captionText(); }, parent);
    });
}
