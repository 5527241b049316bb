/*
 * Ties the device grid, filter bar, menu, status bar and tray icon together into the main window.
 * Menu clicks, shortcuts and the tray's quit entry meet in menuItemClicked, which runs a command
 * set from outside or else the built-in action. Device reports enter through setLastUpdate and go
 * to the status bar, and also to a balloon while the window is out of sight. Closing and
 * minimising may only hide the window, depending on the tray setting, so a real end goes through
 * quit.
 */
#include "app/views/MainWindow.h"

#include "app/views/MainMenuItems.h"
#include "app/views/MainStatusBar.h"
#include "link/NetworkSettings.h"
#include "register/DeviceRegister.h"
#include "register/CellColour.h"
#include "register/DeviceTable.h"
#include "register/views/ColumnsDialog.h"
#include "register/views/DeviceFilterBar.h"
#include "register/views/DeviceGrid.h"
#include "register/views/HistoryDialog.h"
#include "register/views/DeviceTableModel.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"
#include "shell/views/DialogWait.h"
#include "shell/views/KeyNames.h"
#include "shell/views/KeyedMenu.h"
#include "shell/views/TraceFlagsDialog.h"
#include "shell/views/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kColumnsKey = QStringLiteral("mnuSettingsCols");
constexpr int kDefaultBalloonSeconds = ShellKeys::BalloonTimeout.defaultValue;
constexpr int kMaxBalloonSeconds = 32;

}  // namespace

MainWindow::MainWindow(DeviceRegister& devices, const Clock& clock, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      m_table(devices.table()),
      m_services(std::move(services)),
      m_menu(new KeyedMenu(this)),
      m_grid(new DeviceGrid(devices)),
      m_filterBar(new DeviceFilterBar(m_grid->tableModel())),
      m_status(new MainStatusBar(this)),
      m_balloons(clock)
{
    setObjectName(QStringLiteral("frmMain"));
    m_captionText = QStringLiteral("Talu") + instanceSuffix();
    setWindowTitle(m_captionText);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_grid, 1);
    setCentralWidget(central);
    connect(m_grid, &DeviceGrid::historyRequested, this, &MainWindow::showHistory);
    connect(m_filterBar, &DeviceFilterBar::cleared, m_grid, [this] { m_grid->setFocus(); });
    setStatusBar(m_status);
    // The size is given in twips and converted to pixels; loadWindowPosition passes the same two
    // numbers unconverted.
    resize(11300 / TwipsPerPixel, 5000 / TwipsPerPixel);

    connect(m_grid, &DeviceGrid::statusMessage, this, &MainWindow::showStatusMessage);
    connect(m_status, &MainStatusBar::traceDialogRequested, this, &MainWindow::showTraceFlagsDialog);
    connect(m_menu, &KeyedMenu::itemClicked, this, &MainWindow::menuItemClicked);

    m_fade.setSingleShot(true);
    m_fade.setInterval(kDefaultBalloonSeconds * 1000);
    // When the balloon's time is over, an empty message lasting one millisecond is sent after it
    // to displace the text.
    connect(&m_fade, &QTimer::timeout, this, [this]() {
        m_fade.stop();
        if (m_tray != nullptr)
            m_tray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
    });

    // Only set up here; it starts running once setFleetStatusSource has supplied something to
    // poll.
    m_fleetTimer.setInterval(1000);
    connect(&m_fleetTimer, &QTimer::timeout, this, &MainWindow::refreshFleetStatus);

    // The window sees every key first, as a form with KeyPreview does.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // The filter sits on the application, which would otherwise go on passing events here while
    // this object is being taken apart.
    qApp->removeEventFilter(this);
    closeDialogs();
}

void MainWindow::setSettingsDialog(const QString& menuKey, DialogFactory create)
{
    m_dialogFactories.insert(menuKey, std::move(create));
}

// A command set here wins over the built-in action of the same key in menuItemClicked. An empty
// one therefore turns the item off.
void MainWindow::setCommand(const QString& menuKey, Command command) { m_commands.insert(menuKey, std::move(command)); }

QWidget* MainWindow::openDialog(const QString& menuKey) const
{
    // The QPointer turns null when a dialog deletes itself on closing, so old map entries do no
    // harm. A dialog that exists but is hidden counts as not open.
    const QPointer<QWidget> dialog = m_dialogs.value(menuKey);
    return !dialog.isNull() && dialog->isVisible() ? dialog.data() : nullptr;
}

void MainWindow::loadWindowPosition() { restoreWindowPlacement(this, kMain, true, QString(), 11300, 5000, false); }

void MainWindow::setProgramIcon() { setIcon(this); }

void MainWindow::createMenu()
{
    if (!m_menu->create(this, QStringLiteral("mnuMain")))
        return;
    // Items get their bare key as caption at first. setLanguage puts in the readable texts, so it
    // has to run after this method.
    for (const MainMenuItem& item : mainMenuItems()) {
        const int parent = item.parentKey != nullptr ? m_menu->itemIndex(QLatin1String(item.parentKey)) : -1;
        const QString key = QLatin1String(item.key);
        const bool separator = *item.german == '-';
        m_menu->addItem(separator ? QStringLiteral("-") : key, key, parent, item.shortcut, item.ctrl, item.shift);
    }
    // Only a further instance can be started automatically.
    m_menu->setItemVisible(QStringLiteral("mnuSettingsStartThisInstance"), instanceNumber() > 1);
    m_menu->showInHost(menuBar());
}

void MainWindow::createRowPopup() { m_grid->popup().clearItems(); }

void MainWindow::buildDeviceGrid() { m_grid->buildDeviceGrid(); }

// May be called again: the settings are read afresh each time, but the icon and its menu are
// created once. The icon is not shown here; that happens when the window is hidden or minimised.
void MainWindow::buildTrayIcon()
{
    m_menu->setItemChecked(QStringLiteral("mnuSettingsAutoStart"), readSetting(ShellKeys::AutoStart));
    m_showInTray = readSetting(ShellKeys::ShowInTray);
    m_menu->setItemChecked(QStringLiteral("mnuSettingsShowInTray"), m_showInTray);
    m_menu->setItemChecked(QStringLiteral("mnuSettingsStartThisInstance"),
                           readSetting(ShellKeys::StartInstanceAutomatically));
    m_balloonSeconds = balloonSeconds(readSetting(ShellKeys::BalloonTimeout));
    m_fade.setInterval(m_balloonSeconds * 1000);

    if (m_tray == nullptr) {
        m_tray = new QSystemTrayIcon(windowIcon().isNull() ? programIcon() : windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("TALU"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A click for the context menu must only open that menu, not bring the window back.
            if (reason != QSystemTrayIcon::Context)
                restoreFromTray();
        });
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &MainWindow::restoreFromTray);
        m_trayMenu = new QMenu(this);
        m_trayShow = m_trayMenu->addAction(QString(), this, &MainWindow::restoreFromTray);
        m_trayCounts = m_trayMenu->addAction(QString());
        // A line for reading only; showFleetStatus fills in the counts.
        m_trayCounts->setEnabled(false);
        m_trayMenu->addSeparator();
        // Takes the same way as the menu item, so a command set for that key applies here too.
        m_trayQuit = m_trayMenu->addAction(QString(), this, [this] { menuItemClicked(QStringLiteral("mnuFileQuit")); });
        m_tray->setContextMenu(m_trayMenu);
        trayTextsChanged();
    }
}

// Turns the stored number into a usable one: 0 or a negative value gives the default, 10 stays 10
// and 45 is cut to 32.
int MainWindow::balloonSeconds(int stored)
{
    if (stored < 1)
        return kDefaultBalloonSeconds;
    return qMin(stored, kMaxBalloonSeconds);
}

// Puts the public address behind the caption and the local one in brackets, both with the same
// port. It has to run again whenever the network settings or the caption change.
void MainWindow::updateCaption()
{
    const CaptionEndpoint endpoint = readCaptionEndpoint();
    const QString& local = endpoint.localAddress;
    const QString& publicAddress = endpoint.publicAddress;
    const QString port = QString::number(endpoint.port);
    setWindowTitle(m_captionText + QStringLiteral(" - ") + publicAddress + QLatin1Char(':') + port + QStringLiteral("  (")
                   + translated(QStringLiteral("lokal"), QStringLiteral("local")) + QLatin1Char(' ') + local + QLatin1Char(':')
                   + port + QLatin1Char(')'));
}

void MainWindow::closeDialogs()
{
    // Entries of dialogs already deleted read as null and are passed over. The trace dialog is not
    // kept in this map and is looked up separately below.
    for (const QPointer<QWidget>& dialog : std::as_const(m_dialogs)) {
        if (!dialog.isNull())
            dialog->close();
    }
    if (TraceFlagsDialog* trace = openTraceFlagsDialog())
        trace->close();
}

void MainWindow::removeTrayIcon()
{
    // Stopped first, so that the timer does not send its empty message to an icon already hidden.
    m_fade.stop();
    if (m_tray != nullptr)
        m_tray->hide();
}

// The leading colons reach the free function, which the member of the same name hides.
void MainWindow::saveWindowPlacement() { ::saveWindowPlacement(this, kMain); }

void MainWindow::setLanguage(Language language)
{
    // Must come first: the grid, the filter bar, the tray texts and the last-update line are
    // renewed below, and texts made with translated follow the current language.
    setCurrentLanguage(language);
    writeSetting(ShellKeys::Language, language == Language::English ? 1 : 0);
    const bool german = language == Language::German;
    for (const MainMenuItem& item : mainMenuItems())
        m_menu->setItemCaption(QLatin1String(item.key), QString::fromUtf8(german ? item.german : item.english));
    // Only the language not in use is offered in the menu.
    m_menu->setItemVisible(QStringLiteral("mnuGerman"), !german);
    m_menu->setItemVisible(QStringLiteral("mnuEnglish"), german);
    m_menu->showInHost(menuBar());
    m_grid->languageChanged();
    m_filterBar->languageChanged();
    trayTextsChanged();
    refreshFleetStatus();
    // No balloon here, because the line is merely worded anew and no report has come in.
    showLastUpdate(false);
}

void MainWindow::showStatusMessage(const QString& text, int ticks) { m_status->showStatusMessage(text, ticks); }

void MainWindow::showMirrorStatus(const QString& text) { m_status->showMirrorStatus(text); }

QString MainWindow::lastUpdateText(const LastUpdateStatus& update, Language language)
{
    return (language == Language::German ? QStringLiteral("Letztes Update: ") : QStringLiteral("Last Update: "))
           + update.time + QStringLiteral(": ") + update.deviceName + QStringLiteral(" (") + update.network
           + QLatin1Char(')');
}

void MainWindow::setLastUpdate(const LastUpdateStatus& update)
{
    m_lastUpdate = update;
    // A balloon is wanted only when the tray setting is on and the user cannot see the status bar,
    // with the window minimised or hidden.
    showLastUpdate(m_showInTray && (isMinimized() || !isVisible()));
}

void MainWindow::showLastUpdate(bool withBalloon)
{
    if (!m_lastUpdate) {
        showStatusMessage(QString(), 0);
        return;
    }
    const QString text = lastUpdateText(*m_lastUpdate, currentLanguage());
    // Zero ticks keep the line standing until another message takes its place.
    showStatusMessage(text, 0);
    if (withBalloon && m_tray != nullptr && m_tray->isVisible()) {
        // An empty answer means the report is held back for now; refreshFleetStatus asks for it
        // again later.
        if (const std::optional<QString> balloon = m_balloons.offer(text))
            showBalloon(*balloon);
    }
}

void MainWindow::showBalloon(const QString& balloon)
{
    m_tray->showMessage(QStringLiteral("TALU"), balloon, QSystemTrayIcon::Information, m_balloonSeconds * 1000);
    // Starting the timer again also puts off the clearing that was due for an earlier balloon, so
    // the new one gets its full time.
    m_fade.start(m_balloonSeconds * 1000);
}

void MainWindow::setFleetStatusSource(std::function<FleetStatus()> source)
{
    m_fleetSource = std::move(source);
    // Polled once at once, so the panels do not stay empty for the first second.
    refreshFleetStatus();
    m_fleetTimer.start();
}

void MainWindow::refreshFleetStatus()
{
    if (m_fleetSource)
        showFleetStatus(m_fleetSource());
    // Reports held back from a balloon get theirs once the minute is over.
    if (m_balloons.held() > 0 && m_lastUpdate && m_tray != nullptr && m_tray->isVisible()) {
        // The text is built from the latest report in the current language, whatever was held back
        // before. If nothing is due yet, the next refresh tries again a second later.
        if (const std::optional<QString> balloon = m_balloons.takeDue(lastUpdateText(*m_lastUpdate, currentLanguage())))
            showBalloon(*balloon);
    }
}

void MainWindow::showFleetStatus(const FleetStatus& status)
{
    const QString fleet = fleetText(status);
    m_status->showFleetStatus(fleet, linkText(status));
    // The icon and its menu exist only after buildTrayIcon, while the counts may arrive earlier.
    // The next refresh then brings them to the tray.
    if (m_tray != nullptr)
        m_tray->setToolTip(QStringLiteral("TALU\n") + fleet);
    if (m_trayCounts != nullptr)
        m_trayCounts->setText(fleet);
}

void MainWindow::trayTextsChanged()
{
    if (m_trayMenu == nullptr)
        return;
    m_trayShow->setText(translated(QStringLiteral("Anzeigen"), QStringLiteral("Show")));
    m_trayQuit->setText(translated(QStringLiteral("Beenden"), QStringLiteral("Quit")));
}

// Called once per main tick. When a timed message runs out, the last-update line returns; without
// a report so far the panel is emptied and hidden.
void MainWindow::statusCountdown()
{
    if (m_status->countDown())
        showLastUpdate(false);
}

void MainWindow::menuItemClicked(const QString& key)
{
    // Looked up before the built-in actions, and the click ends here even if the stored command is
    // empty.
    if (const auto command = m_commands.constFind(key); command != m_commands.cend()) {
        if (*command)
            (*command)();
        return;
    }
    if (key == QLatin1String("mnuFileQuit")) {
        quit();
    } else if (key == QLatin1String("mnuSettingsNetwork")) {
        // The call waits until the dialog is closed, so the new values can be read afterwards.
        // True says only that a dialog was shown, not that it was confirmed, so caption and cipher
        // are renewed after a cancel as well.
        if (openSettingsDialog(key, true)) {
            updateCaption();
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
        toggleSetting(key, ShellKeys::AutoStart);
        // The item has been switched already, so this passes on the new state.
        if (m_services.autoStartTask)
            m_services.autoStartTask(m_menu->itemChecked(key));
    } else if (key == QLatin1String("mnuSettingsShowInTray")) {
        toggleSetting(key, ShellKeys::ShowInTray);
        // The copy decides from now on what closing and minimising do and whether balloons appear.
        m_showInTray = m_menu->itemChecked(key);
    } else if (key == QLatin1String("mnuSettingsProgramCaption")) {
        askProgramCaption();
    } else if (key == QLatin1String("mnuSettingsStartThisInstance")) {
        toggleSetting(key, ShellKeys::StartInstanceAutomatically);
    } else if (key == QLatin1String("mnuHelpAbout")) {
        showMessage(m_appTitleVersion, MessageStyle::Ok, QStringLiteral("TALU"));
    } else if (key == QLatin1String("mnuGerman")) {
        setLanguage(Language::German);
    } else if (key == QLatin1String("mnuEnglish")) {
        setLanguage(Language::English);
    } else if (key == QLatin1String("Filler")) {
        // nothing
    } else {
        debugTrace(key + QStringLiteral(" clicked"));
    }
}

// Returns true once a dialog has been shown. A dialog already open, a key without a factory and a
// factory that returns null all give false.
bool MainWindow::openSettingsDialog(const QString& key, bool wait)
{
    if (openDialog(key) != nullptr)
        return false;
    const DialogFactory create = m_dialogFactories.value(key);
    if (!create)
        return false;
    QWidget* dialog = create(this);
    if (dialog == nullptr)
        return false;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Entered before the wait, so that a second click on the item finds the dialog open and does
    // not create another.
    m_dialogs.insert(key, dialog);
    if (wait) {
        showAndWaitUntilClosed(dialog);
    } else {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    return true;
}

void MainWindow::showHistory(const QString& serialNumber)
{
    const int row = m_table.findRowBySerial(serialNumber);
    // A row number below 1 counts as not found, and no dialog appears.
    if (row < 1)
        return;
    const QString historyKey = QStringLiteral("History");
    // There is one history dialog at a time: the one for the previous device is closed, and the
    // new one takes over its map entry.
    if (QWidget* open = openDialog(historyKey))
        open->close();
    QDateTime overdueSince;
    // Whether a device is overdue is read from the colour of its cell, so the dialog agrees with
    // what the grid shows. For a device not overdue the time stays null.
    if (m_table.cellBackground(row, DeviceColumn::LastUpdate) == OverdueColour) {
        const LastUpdateTime last = m_table.lastUpdate(row);
        overdueSince = QDateTime(last.date(), last.time());
    }
    auto* dialog = new HistoryDialog(DeviceGrid::rowCaption(m_table.cell(row, DeviceColumn::DeviceName), serialNumber),
                                     overdueSince, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialogs.insert(historyKey, dialog);
    dialog->show();
    if (!m_services.readHistory) {
        dialog->showHistory({}, translated(QStringLiteral("keine Datenbank"), QStringLiteral("no database")));
        return;
    }
    // The rows come when the database has answered; the dialog may be closed by then.
    const QPointer<HistoryDialog> shown = dialog;
    // The callback holds its own dialog rather than looking it up by key, so a late answer for one
    // device cannot land in the dialog of the next.
    m_services.readHistory(serialNumber, [shown](Result<std::vector<HistoryEvent>> events) {
        if (shown.isNull())
            return;
        if (events)
            shown->showHistory(*events);
        else
            shown->showHistory({}, events.error().message);
    });
}

void MainWindow::showColumnsDialog()
{
    if (openDialog(kColumnsKey) != nullptr)
        return;
    auto* dialog = new ColumnsDialog(m_table, this);
    m_dialogs.insert(kColumnsKey, dialog);
    showAndWaitUntilClosed(dialog);
}

void MainWindow::showTraceFlagsDialog() { ::showTraceFlagsDialog(this); }

void MainWindow::toggleSetting(const QString& key, const BoolKey& setting)
{
    // The check mark in the menu is the starting point, not the stored setting. Both hold the new
    // value afterwards.
    const bool checked = !m_menu->itemChecked(key);
    m_menu->setItemChecked(key, checked);
    writeSetting(setting, checked);
}

void MainWindow::askProgramCaption()
{
    // Cancel answers with an empty text, which becomes the caption as well:
    // the stored value is deleted and the default returns at the next start.
    const QString answer = askText(translated(QStringLiteral("Neue Bezeichnung für die Titelzeile ?"),
                                       QStringLiteral("New caption for the title bar ?")),
                                    m_captionText, m_captionText);
    m_captionText = answer;
    writeSetting(ShellKeys::Caption, answer);
    updateCaption();
}

bool MainWindow::handleKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int shift = shiftStateOf(modifiers);
    // The modifiers are compared as a whole, so Ctrl has to be the only one held.
    if (shift == ShiftState::Ctrl && qtKey == Qt::Key_1) {
        setLanguage(Language::German);
        return true;
    }
    if (shift == ShiftState::Ctrl && qtKey == Qt::Key_2) {
        setLanguage(Language::English);
        return true;
    }
    if (shift == ShiftState::Ctrl && qtKey == Qt::Key_F) {
        m_filterBar->focusSearch();
        return true;
    }
    // Escape is taken only while the grid has the focus and a filter is active. Otherwise it goes
    // on to the menu's shortcuts and then to the widget.
    if (shift == 0 && qtKey == Qt::Key_Escape && m_grid->hasFocus() && m_grid->tableModel().isFiltered()) {
        m_filterBar->clearFilter();
        return true;
    }
    try {
        // Called from an event filter, and Qt does not support exceptions passing through its
        // event handling, so they are reported here and the key counts as unused.
        return m_menu->checkShortCut(virtualKeyOf(qtKey), shift);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("frmMain_KeyDown"), Error::fromException(e));
        return false;
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of the whole application. The window check leaves keys typed in
    // dialogs alone, and the type check comes first because the cast depends on it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::quit()
{
    // closeEvent runs inside close() and reads this flag to tell a real end from the close button.
    // It is reset afterwards, so that after a refused end the close button hides the window again.
    m_quitAsked = true;
    close();
    m_quitAsked = false;
}

// With the tray on, the close button only hides the window: the program
// goes on serving. A real end asks first when it would cut work short.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_quitAsked && m_showInTray && trayUsable()) {
        event->ignore();
        // The icon appears before the window goes, as it is the way back to it.
        m_tray->show();
        hide();
        return;
    }
    if (!confirmQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    // Sent only for an accepted close, not when the window is merely hidden or the user declines.
    emit closed();
}

bool MainWindow::trayUsable() const { return m_tray != nullptr && QSystemTrayIcon::isSystemTrayAvailable(); }

bool MainWindow::confirmQuit()
{
    // Without the service or without notes the window closes unasked. Otherwise the notes become a
    // list below the question, and only a Yes lets the program end.
    const QStringList notes = m_services.busyNotes ? m_services.busyNotes() : QStringList();
    if (notes.isEmpty())
        return true;
    const QString question = translated(QStringLiteral("TALU jetzt beenden?"), QStringLiteral("Quit TALU now?")) + QStringLiteral("\n\n- ")
                             + notes.join(QStringLiteral("\n- "));
    return showMessage(question, MessageStyle::Question | MessageStyle::YesNo | MessageStyle::DefaultButton2, m_captionText)
           == MessageAnswer::Yes;
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &MainWindow::minimizedToTray);
}

void MainWindow::minimizedToTray()
{
    // The window may have been restored since the call was queued, so its state is checked again.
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

void MainWindow::restoreFromTray()
{
    // Reports still held back need no balloon once the window is in view again.
    m_balloons.clear();
    showNormal();
    raise();
    activateWindow();
    if (m_tray != nullptr)
        m_tray->hide();
}
