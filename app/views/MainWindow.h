#pragma once

#include "app/BalloonLimit.h"
#include "app/FleetStatus.h"
#include "register/HistoryRecorder.h"
#include "register/StatusDisplay.h"
#include "shell/Result.h"
#include "shell/Language.h"
#include "shell/Settings.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class Clock;
class DeviceFilterBar;
class DeviceGrid;
class DeviceRegister;
class DeviceTable;
class MainStatusBar;
class QAction;
class QMenu;
class QSystemTrayIcon;
class KeyedMenu;

// What the main window asks of the rest of the program. Each may be empty.
struct MainWindowServices {
    // Run after the network settings have been closed (the key phrase may
    // have changed).
    std::function<void()> initLinkCipher;
    // Creates (true) or deletes the logon task.
    std::function<void(bool)> autoStartTask;
    // Reads a device's history, newest first, off this thread; done gets
    // it on this thread (at once, or later, or not at all once the reader is gone).
    std::function<void(const QString& serialNumber, std::function<void(Result<std::vector<HistoryEvent>>)> done)> readHistory;
    // What quitting now would cut short (see Application::busyNotes).
    std::function<QStringList()> busyNotes;
};

// The main window: menu bar, the device grid and the status bar, the tray
// icon, the language switch and the window caption.
//
// Menu commands run the built-in action of their key. Two ways to fill them
// in from outside: setSettingsDialog() gives a settings item the dialog it
// opens (the window keeps the "open" mark, waits where the item waits and
// runs what follows the dialog), setCommand() replaces a key's action
// altogether (help, context help).
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    using DialogFactory = std::function<QWidget*(QWidget* parent)>;
    using Command = std::function<void()>;

    // The clock decides when the next tray balloon may go.
    MainWindow(DeviceRegister& devices, const Clock& clock, MainWindowServices services = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setSettingsDialog(const QString& menuKey, DialogFactory create);
    void setCommand(const QString& menuKey, Command command);
    // The dialog of a menu key while it is open, else null.
    QWidget* openDialog(const QString& menuKey) const;

    // Start-up steps, in the order the start-up runs them.
    void loadWindowPosition();
    void setProgramIcon();
    void createMenu();
    void createRowPopup();
    void buildDeviceGrid();
    // Check marks from their settings, the balloon time; the tray icon.
    void buildTrayIcon();
    void updateCaption();
    // shutdown steps.
    void closeDialogs();
    void removeTrayIcon();
    void saveWindowPlacement();

    void setLanguage(Language language);
    // Caption text and program title, known after the start checks.
    void setCaptionText(const QString& text) { m_captionText = text; }
    QString captionText() const { return m_captionText; }
    void setAppTitleVersion(const QString& text) { m_appTitleVersion = text; }

    void showStatusMessage(const QString& text, int ticks);
    void showMirrorStatus(const QString& text);
    // The last applied report, shown in the current language (and in the
    // tray balloon while the window is in the tray).
    void setLastUpdate(const LastUpdateStatus& update);
    void showLastUpdate(bool withBalloon);
    // "Letztes Update: <time>: <device name> (<network>)", in English "Last Update: ...".
    static QString lastUpdateText(const LastUpdateStatus& update, Language language);
    // The counts and the link's health, asked for once a second from here on.
    void setFleetStatusSource(std::function<FleetStatus()> source);
    void showFleetStatus(const FleetStatus& status);
    QMenu* trayMenu() const { return m_trayMenu; }
    // One main tick of the "Action" panel countdown.
    void statusCountdown();

    // Seconds a tray balloon stays: stored values below 1 give the default
    // 5, values above 32 are held at 32.
    static int balloonSeconds(int stored);

    void menuItemClicked(const QString& key);
    // The history dialog of a device (one at a time).
    void showHistory(const QString& serialNumber);
    void showTraceFlagsDialog();

    KeyedMenu& menu() const { return *m_menu; }
    DeviceGrid& grid() const { return *m_grid; }
    DeviceFilterBar& filterBar() const { return *m_filterBar; }
    MainStatusBar& statusPanels() const { return *m_status; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    bool showInTray() const { return m_showInTray; }

    // Quit from the menu or Ctrl+Q: asks when work would be cut short.
    void quit();

signals:
    // The window has been closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleKey(int qtKey, Qt::KeyboardModifiers modifiers);
    // Opens the dialog of a menu key unless it is open; true when it was opened.
    bool openSettingsDialog(const QString& key, bool wait);
    void toggleSetting(const QString& key, const BoolKey& setting);
    void askProgramCaption();
    void showColumnsDialog();
    void minimizedToTray();
    void refreshFleetStatus();
    void trayTextsChanged();
    void showBalloon(const QString& text);
    void restoreFromTray();
    bool trayUsable() const;
    // Asks before a quit that would cut work short; true to go on.
    bool confirmQuit();

    DeviceTable& m_table;
    MainWindowServices m_services;
    KeyedMenu* m_menu;
    DeviceGrid* m_grid;
    DeviceFilterBar* m_filterBar;
    MainStatusBar* m_status;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_fade;  // tmrFade
    QTimer m_fleetTimer;
    std::function<FleetStatus()> m_fleetSource;
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayShow = nullptr;
    QAction* m_trayCounts = nullptr;
    QAction* m_trayQuit = nullptr;
    BalloonLimit m_balloons;

    QHash<QString, DialogFactory> m_dialogFactories;
    QHash<QString, QPointer<QWidget>> m_dialogs;
    QHash<QString, Command> m_commands;

    QString m_captionText;
    QString m_appTitleVersion;
    std::optional<LastUpdateStatus> m_lastUpdate;
    bool m_showInTray = false;
    bool m_quitAsked = false;  // Quit from the menu: closing ends the program even with the tray
    int m_balloonSeconds = 5;
};
