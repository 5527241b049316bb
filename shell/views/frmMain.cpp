/*
 * Ties the menu, the device grid, the status bar and the tray icon into the main window and turns
 * menu keys into actions. Chosen items and their shortcuts end in MenuItemClicked, where a command
 * registered from outside goes before the built-in branch. Settings dialogs come from registered
 * factories and are tracked by menu key, so an item whose dialog is visible opens no second one.
 * CreateMenu has to run before BuildTrayIcon and SetLanguage, which change items that must already
 * exist.
 */
#include "shell/views/frmMain.h"

#include "register/DeviceTable.h"
#include "register/views/DeviceGrid.h"
#include "register/views/frmSettingsCols.h"
#include "shell/ErrorReport.h"
#include "shell/Frontend.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "shell/views/DialogWait.h"
#include "shell/views/KeyNames.h"
#include "shell/views/MainMenuItems.h"
#include "shell/views/MainStatusBar.h"
#include "shell/views/WindowPlacement.h"
#include "shell/views/clsCommonMenu.h"
#include "shell/views/frmTraceFlags.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include <exception>
#include <utility>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kNetwork = QStringLiteral("Network");
const QString kColumnsKey = QStringLiteral("mnuSettingsCols");
constexpr int kDefaultBalloonSeconds = 5;
constexpr int kMaxBalloonSeconds = 32;

// Both heads end in a space. setLastUpdate strips exactly what ShowLastUpdate puts in front again,
// so the two have to share these texts.
const QString& germanHead()
{
    static const QString text = QStringLiteral("Letztes Update: ");
    return text;
}

const QString& englishHead()
{
    static const QString text = QStringLiteral("Last Update: ");
    return text;
}

}  // namespace

frmMain::frmMain(DeviceTable& table, DeviceStore& store, frmMainServices services, QWidget* parent)
    : QMainWindow(parent),
      m_table(table),
      m_services(std::move(services)),
      m_menu(new clsCommonMenu(this)),
      m_grid(new DeviceGrid(table, store, m_services.deleteDevice, this)),
      m_status(new MainStatusBar(this))
{
    setObjectName(QStringLiteral("frmMain"));
    m_captionText = QStringLiteral("Talu") + InstanceSuffix();
    setWindowTitle(m_captionText);
    setCentralWidget(m_grid);
    setStatusBar(m_status);
    // The size is given in twips, the same 11300 by 5000 that LoadWindowPosition passes on.
    resize(11300 / TwipsPerPixel, 5000 / TwipsPerPixel);

    connect(m_grid, &DeviceGrid::statusMessage, this, &frmMain::ShowStatusMessage);
    connect(m_status, &MainStatusBar::traceDialogRequested, this, &frmMain::ShowTraceFlagsDialog);
    connect(m_menu, &clsCommonMenu::ItemClicked, this, &frmMain::MenuItemClicked);

    // Runs out when a balloon's time is over and then sends an empty message of 1 ms in its place.
    // Starting it again while it runs begins the wait anew, so a newer balloon gets its full time.
    m_fade.setSingleShot(true);
    m_fade.setInterval(kDefaultBalloonSeconds * 1000);
    connect(&m_fade, &QTimer::timeout, this, [this]() {
        m_fade.stop();
        if (m_tray != nullptr)
            m_tray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
    });

    // The window sees every key first, as a form with KeyPreview does.
    qApp->installEventFilter(this);
}

frmMain::~frmMain()
{
    // The filter hangs on the whole application, so it comes off first: closing the dialogs sends
    // further events that should no longer pass through this window.
    qApp->removeEventFilter(this);
    CloseDialogs();
}

void frmMain::setSettingsDialog(const QString& menuKey, DialogFactory create)
{
    m_dialogFactories.insert(menuKey, std::move(create));
}

void frmMain::setCommand(const QString& menuKey, Command command) { m_commands.insert(menuKey, std::move(command)); }

// A dialog counts as open only while it exists and is visible. Entries stay in the map after a
// dialog has closed; the QPointer turns null once the object is deleted, and an unknown key gives
// a null pointer as well.
QWidget* frmMain::openDialog(const QString& menuKey) const
{
    const QPointer<QWidget> dialog = m_dialogs.value(menuKey);
    return !dialog.isNull() && dialog->isVisible() ? dialog.data() : nullptr;
}

void frmMain::LoadWindowPosition() { RestoreWindowPlacement(this, kMain, true, QString(), 11300, 5000, false); }

void frmMain::SetProgramIcon() { SetIcon(this); }

void frmMain::CreateMenu()
{
    if (!m_menu->Create(this, QStringLiteral("mnuMain")))
        return;
    for (const MainMenuItem& item : MainMenuItems()) {
        // A parent has to be listed before its children, because the lookup finds only items added
        // so far. The index found serves as the parent handle.
        const int parent = item.parentKey != nullptr ? m_menu->ItemIndex(QLatin1String(item.parentKey)) : -1;
        const QString key = QLatin1String(item.key);
        // The German text decides: a leading '-' makes the item a separator.
        const bool separator = *item.german == '-';
        // The key stands in as the caption until SetLanguage puts in the German or English text.
        m_menu->AddItem(separator ? QStringLiteral("-") : key, key, parent, item.shortcut, item.ctrl, item.shift);
    }
    // Only a further instance can be started automatically.
    m_menu->setItemVisible(QStringLiteral("mnuSettingsStartThisInstance"), InstanceNumber() > 1);
    m_menu->ShowInHost(menuBar());
}

void frmMain::CreatePopupMenu() { m_grid->popup().ClearItems(); }

void frmMain::BuildDeviceGrid() { m_grid->BuildDeviceGrid(); }

// May run again: the settings are read anew each time, while the icon and its connections are made
// only once.
void frmMain::BuildTrayIcon()
{
    m_menu->setItemChecked(QStringLiteral("mnuSettingsAutoStart"), GetSettingBool(kMain, QStringLiteral("AutoStart"), false));
    m_showInTray = GetSettingBool(kMain, QStringLiteral("ShowInTray"), false);
    m_menu->setItemChecked(QStringLiteral("mnuSettingsShowInTray"), m_showInTray);
    m_menu->setItemChecked(QStringLiteral("mnuSettingsStartThisInstance"),
                           GetSettingBool(kMain, QStringLiteral("StartInstanceAutomatically"), false));
    m_balloonSeconds = BalloonSeconds(GetSettingInt(kMain, QStringLiteral("BalloonTimeout"), kDefaultBalloonSeconds));
    m_fade.setInterval(m_balloonSeconds * 1000);

    if (m_tray == nullptr) {
        m_tray = new QSystemTrayIcon(windowIcon().isNull() ? ProgramIcon() : windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("TALU"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Context)
                restoreFromTray();
        });
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &frmMain::restoreFromTray);
    }
}

// For example, 0 and -3 give 5, 20 stays 20 and 90 gives 32.
int frmMain::BalloonSeconds(int stored)
{
    if (stored < 1)
        return kDefaultBalloonSeconds;
    return qMin(stored, kMaxBalloonSeconds);
}

// The public address falls back to the local one, and the port to 50000 plus the instance number:
// instance 2 with nothing stored shows port 50002 in both places.
void frmMain::UpdateCaption()
{
    const QString local = GetSettingString(kNetwork, QStringLiteral("LocalIPAddress"), QStringLiteral("127.0.0.1"));
    const QString publicAddress = GetSettingString(kNetwork, QStringLiteral("PublicIPAddress"), local);
    const QString port = QString::number(GetSettingHex(kNetwork, QStringLiteral("Port"), 50000 + InstanceNumber()));
    setWindowTitle(m_captionText + QStringLiteral(" - ") + publicAddress + QLatin1Char(':') + port + QStringLiteral("  (")
                   + Tr(QStringLiteral("lokal"), QStringLiteral("local")) + QLatin1Char(' ') + local + QLatin1Char(':')
                   + port + QLatin1Char(')'));
}

void frmMain::CloseDialogs()
{
    for (const QPointer<QWidget>& dialog : std::as_const(m_dialogs)) {
        if (!dialog.isNull())
            dialog->close();
    }
    // The trace dialog is not kept in m_dialogs, so the loop above does not reach it.
    if (frmTraceFlags* trace = OpenTraceFlagsDialog())
        trace->close();
}

void frmMain::RemoveTrayIcon()
{
    // The timer stops first, or it could still send its empty message to an icon that has been
    // hidden.
    m_fade.stop();
    if (m_tray != nullptr)
        m_tray->hide();
}

// The leading :: picks the free function; without it the name would resolve to this method.
void frmMain::SaveWindowPlacement() { ::SaveWindowPlacement(this, kMain); }

void frmMain::SetLanguage(Language language)
{
    // The language has to change before the texts below are rebuilt, since ShowLastUpdate picks
    // its head by CurrentLanguage().
    SetCurrentLanguage(language);
    SaveSettingInt(kMain, QStringLiteral("Language"), language == Language::English ? 1 : 0);
    const bool german = language == Language::German;
    for (const MainMenuItem& item : MainMenuItems())
        m_menu->setItemCaption(QLatin1String(item.key), QString::fromUtf8(german ? item.german : item.english));
    // Only the language not in use is offered.
    m_menu->setItemVisible(QStringLiteral("mnuGerman"), !german);
    m_menu->setItemVisible(QStringLiteral("mnuEnglish"), german);
    m_menu->ShowInHost(menuBar());
    m_grid->languageChanged();
    ShowLastUpdate(false);
}

void frmMain::ShowStatusMessage(const QString& text, int ticks) { m_status->ShowStatusMessage(text, ticks); }

void frmMain::ShowMirrorStatus(const QString& text) { m_status->ShowMirrorStatus(text); }

void frmMain::setLastUpdate(const QString& text)
{
    // Keeping the bare text makes it independent of the language: "Last Update: 12:30" is stored
    // as "12:30" and shown in German as "Letztes Update: 12:30".
    if (text.startsWith(germanHead()))
        m_lastUpdate = text.mid(germanHead().size());
    else if (text.startsWith(englishHead()))
        m_lastUpdate = text.mid(englishHead().size());
    else
        m_lastUpdate = text;
    // A balloon is asked for only when the tray option is on and the window is out of sight;
    // otherwise the status bar alone carries the text.
    ShowLastUpdate(m_showInTray && (isMinimized() || !isVisible()));
}

void frmMain::ShowLastUpdate(bool withBalloon)
{
    if (m_lastUpdate.isEmpty()) {
        ShowStatusMessage(QString(), 0);
        return;
    }
    const QString text = (CurrentLanguage() == Language::German ? germanHead() : englishHead()) + m_lastUpdate;
    ShowStatusMessage(text, 0);
    // minimizedToTray shows the icon and restoreFromTray hides it, so a window minimised to the
    // task bar gets no balloon.
    if (withBalloon && m_tray != nullptr && m_tray->isVisible()) {
        m_tray->showMessage(QStringLiteral("TALU"), text, QSystemTrayIcon::Information, m_balloonSeconds * 1000);
        m_fade.start(m_balloonSeconds * 1000);
    }
}

void frmMain::StatusCountdown()
{
    // Once countDown() returns true, the last-update text goes back into the status bar, without a
    // balloon.
    if (m_status->countDown())
        ShowLastUpdate(false);
}

void frmMain::MenuItemClicked(const QString& key)
{
    // A registered command replaces the built-in action entirely; even an empty one ends the
    // handling here.
    if (const auto command = m_commands.constFind(key); command != m_commands.cend()) {
        if (*command)
            (*command)();
        return;
    }
    if (key == QLatin1String("mnuFileQuit")) {
        close();
    } else if (key == QLatin1String("mnuSettingsNetwork")) {
        // With wait set, the call returns only after the dialog has closed, so the caption and the
        // link cipher are renewed afterwards. If no dialog was opened, neither is touched.
        if (openSettingsDialog(key, true)) {
            UpdateCaption();
            if (m_services.initLinkCipher)
                m_services.initLinkCipher();
        }
    } else if (key == QLatin1String("mnuSettingsDataBase") || key == QLatin1String("mnuSettingsActions")) {
        openSettingsDialog(key, false);
    } else if (key == QLatin1String("mnuSettingsNotifications")) {
        openSettingsDialog(key, true);
    } else if (key == kColumnsKey) {
        showColumnsDialog();
    } else if (key == QLatin1String("mnuSettingsAutoStart")) {
        toggleSetting(key, QStringLiteral("AutoStart"));
        // The service gets the state after the toggle, true when the item is now checked.
        if (m_services.autoStartTask)
            m_services.autoStartTask(m_menu->ItemChecked(key));
    } else if (key == QLatin1String("mnuSettingsShowInTray")) {
        toggleSetting(key, QStringLiteral("ShowInTray"));
        // The cached flag has to follow the check mark, because minimizedToTray and setLastUpdate
        // read the flag and not the stored setting.
        m_showInTray = m_menu->ItemChecked(key);
    } else if (key == QLatin1String("mnuSettingsProgramCaption")) {
        askProgramCaption();
    } else if (key == QLatin1String("mnuSettingsStartThisInstance")) {
        toggleSetting(key, QStringLiteral("StartInstanceAutomatically"));
    } else if (key == QLatin1String("mnuHelpAbout")) {
        ShowMessage(m_appTitleVersion, MsgBox::Ok, QStringLiteral("TALU"));
    } else if (key == QLatin1String("mnuGerman")) {
        SetLanguage(Language::German);
    } else if (key == QLatin1String("mnuEnglish")) {
        SetLanguage(Language::English);
    } else if (key == QLatin1String("Filler")) {
        // nothing
    } else {
        DebugOut(key + QStringLiteral(" clicked"));
    }
}

// False covers three cases: the dialog is already open, no factory is registered for the key, or
// the factory returned null.
bool frmMain::openSettingsDialog(const QString& key, bool wait)
{
    if (openDialog(key) != nullptr)
        return false;
    const DialogFactory create = m_dialogFactories.value(key);
    if (!create)
        return false;
    QWidget* dialog = create(this);
    if (dialog == nullptr)
        return false;
    // The dialog deletes itself on closing, which clears its entry in m_dialogs. The raw pointer
    // must therefore not be used after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Entered before the wait, so that openDialog and CloseDialogs can find the dialog while it is
    // up.
    m_dialogs.insert(key, dialog);
    if (wait) {
        ShowAndWaitUntilClosed(dialog);
    } else {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    return true;
}

void frmMain::showColumnsDialog()
{
    if (openDialog(kColumnsKey) != nullptr)
        return;
    // This dialog needs the device table and is built here instead of by a factory. It goes into
    // m_dialogs all the same, so CloseDialogs reaches it.
    auto* dialog = new frmSettingsCols(m_table, this);
    m_dialogs.insert(kColumnsKey, dialog);
    ShowAndWaitUntilClosed(dialog);
}

void frmMain::ShowTraceFlagsDialog() { ::ShowTraceFlagsDialog(this); }

void frmMain::toggleSetting(const QString& key, const QString& settingKey)
{
    // The check mark is the state being flipped, not the stored setting, so BuildTrayIcon must
    // have loaded the marks beforehand.
    const bool checked = !m_menu->ItemChecked(key);
    m_menu->setItemChecked(key, checked);
    SaveSettingBool(kMain, settingKey, checked);
}

void frmMain::askProgramCaption()
{
    // Cancel answers with an empty text, which becomes the caption as well:
    // the stored value is deleted and the default returns at the next start.
    const QString answer = InputBox(Tr(QStringLiteral("Neue Bezeichnung für die Titelzeile ?"),
                                       QStringLiteral("New caption for the title bar ?")),
                                    m_captionText, m_captionText);
    m_captionText = answer;
    SaveSettingString(kMain, QStringLiteral("Caption"), answer);
    UpdateCaption();
}

bool frmMain::handleKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int shift = ShiftStateOf(modifiers);
    // Tested before the menu, so Ctrl+1 and Ctrl+2 work even while the matching language item is
    // hidden. The comparison is exact: Ctrl+Shift+1 goes on to the menu.
    if (shift == ShiftState::Ctrl && qtKey == Qt::Key_1) {
        SetLanguage(Language::German);
        return true;
    }
    if (shift == ShiftState::Ctrl && qtKey == Qt::Key_2) {
        SetLanguage(Language::English);
        return true;
    }
    // The call comes from an event filter, and Qt does not support exceptions passing through its
    // event loop. After an error the key counts as not handled and goes on to the focused control.
    try {
        return m_menu->CheckShortCut(VirtualKeyOf(qtKey), shift);
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(QStringLiteral("frmMain_KeyDown") + ErrorSuffix(QStringLiteral(": ")));
        return false;
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Dialogs are windows of their own, so keys typed there fail the window() test and are left
    // alone. Returning true below keeps the key from the control that has the focus.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Does no shutdown work itself; saving the placement and removing the tray icon are separate
    // steps for the receiver of closed().
    event->accept();
    emit closed();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Put off until control returns to the event loop, so the window is not hidden in the middle
    // of its own state change. It may have been restored by then, which is why minimizedToTray
    // tests isMinimized() again.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &frmMain::minimizedToTray);
}

void frmMain::minimizedToTray()
{
    if (!isMinimized() || m_tray == nullptr)
        return;
    // Without a notification area the window stays in the task bar, or it
    // could not be reached again.
    if (m_showInTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
        hide();
    } else {
        m_tray->hide();
    }
}

void frmMain::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
    // The icon is needed only while the window is hidden; minimizedToTray shows it again.
    if (m_tray != nullptr)
        m_tray->hide();
}
