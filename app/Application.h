#pragma once

#include "link/ports/MainTickSource.h"
#include "mirror/MirrorStatus.h"
#include "mirror/MirrorExchange.h"
#include "platform/InstanceLock.h"
#include "platform/ServiceNotifier.h"
#include "register/ChangeActions.h"
#include "register/StatusDisplay.h"
#include "app/FleetStatus.h"
#include "app/StartChecks.h"
#include "link/FrameRejections.h"
#include "shell/MinuteCounter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeviceDatabase;
class DeviceHistory;
class DeviceRegister;
class DeviceTable;
class MetricsEndpoint;
class MirrorConnection;
class LinkPortSet;
class MirrorLink;
class PendingReports;
class PublicAddressLookup;
class LinkCipher;

// Steps of the start-up and the shutdown that belong to parts of the program
// that may be absent (windows, menus, tray, push, mirror). Each one that
// is set runs at its place in the sequence.
struct ApplicationHooks {
    std::function<void()> loadWindowPosition;
    std::function<void()> setIcon;
    std::function<void()> createMenu;
    std::function<void()> createPopupMenu;
    std::function<void()> buildDeviceGrid;
    std::function<void()> applyLanguage;
    // Shows the network settings until a public address is stored; false
    // when the user cancelled them (the program then ends).
    std::function<bool()> networkFirstRun;
    // Shows the database settings until a mode is stored; false when cancelled.
    std::function<bool()> databaseFirstRun;
    std::function<void()> loadActions;
    std::function<void()> buildTrayIcon;
    std::function<void()> updateCaption;
    std::function<void()> initPushOver;
    std::function<void()> startNotification;
    std::function<void()> initMirrorLink;
    // A warning for the status bar's message panel (it is also in the main
    // log and on standard error).
    std::function<void(const QString&)> showLinkWarning;
    // The mirror panel of the status bar; without it the status goes to the log.
    std::function<void(const QString&)> showMirrorStatus;
    // Push notification (message, priority).
    std::function<void(const QString&, int)> notify;
    std::function<void()> overdueSupervision;   // once per clock minute
    std::function<void()> statusCountdown;      // every tick
    // Once at the end of a tick that applied reports: the work that concerns
    // the whole table rather than one report.
    std::function<void()> afterReportBatch;
    std::function<void(const LastUpdateStatus&)> showLastUpdate;
    std::function<void()> terminationNotification;
    std::function<void()> closeDialogs;
    std::function<void()> removeTrayIcon;
    std::function<void()> saveWindowPlacement;
};

// The life cycle of one Talu process and the owner of what lives from
// start-up to shutdown: the link cipher, the device table, the pending
// reports, the database, the link ports and the main timer.
class Application final : public QObject,
                          public MainTickSource,
                          private StatusDisplay,
                          private ChangeActions,
                          private MirrorRegister {
    Q_OBJECT
public:
    explicit Application(Clock& clock, QObject* parent = nullptr);
    ~Application() override;

    ApplicationHooks& hooks() { return m_hooks; }

    // Start checks, then the start-up sequence. False when the start ended.
    bool start();
    // Safe to call twice; the second call does nothing.
    void shutdown();
    // A stop asked for while start-up still waits for a first-run dialog
    // ends the start there; start() then returns false.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    int startResult() const { return m_startResult; }
    bool startCompleted() const { return m_startCompleted; }
    bool terminating() const { return m_terminating; }
    const StartValues& startValues() const { return m_values; }

    // One main tick; the main timer calls it every 55 ms.
    void mainTick();

    DeviceTable& table() { return *m_table; }
    // The table and the database for a user's rename and delete; a deleted
    // device is listed for the mirror peer.
    DeviceRegister& devices() { return *m_devices; }
    PendingReports& reports() { return *m_reports; }
    DeviceDatabase& database() { return *m_database; }
    DeviceHistory& history() { return *m_history; }
    LinkCipher& cipher() { return *m_cipher; }
    // Null before start-up has created the ports.
    LinkPortSet* ports() { return m_ports.get(); }
    // Null before start-up has created the mirror port.
    MirrorLink* mirror() { return m_mirror.get(); }

    // Counts of the fleet and the state of the link, made now.
    FleetStatus fleetStatus() const;
    FrameRejections& rejections() { return m_rejections; }
    // Null unless "Metrics"/"Enabled" and it listens.
    MetricsEndpoint* metrics() { return m_metrics.get(); }

    // "Settings"/"Supervision" as read at start-up, in minutes.
    qint16 supervisionMinutes() const { return m_supervision; }

    // Runs for every applied report; without it reports only update the
    // table and the database. Not owned.
    void setChangeActions(ChangeActions* actions) { m_changeActions = actions; }

    // The devices deleted here and not yet confirmed by the mirror peer:
    // serial numbers each followed by code 0.
    QString deletedDevices() const;

    // Lines for standard output: where Talu listens and keeps its files.
    QStringList locationReport() const;

    // What a quit now would cut short, one line each in the current
    // language (devices connected, reports or requests waiting); empty when
    // nothing is.
    QStringList busyNotes() const;
    // Why the program stops, for the main log line of the shutdown.
    void setStopReason(const QString& reason) { m_stopReason = reason; }

    // MainTickSource
    QString timerName() const override { return QStringLiteral("tmrMain"); }
    bool isTimerEnabled() const override { return m_mainTimer.isActive(); }
    quint64 tickCount() const override { return m_mainTickCounter; }
    bool isShuttingDown() const override { return m_terminating; }

private:
    // False when a stop was asked for during a first-run dialog.
    bool startUp();
    // The network and database first-run steps; false when the start ends there.
    bool askNetworkSettings();
    bool askDatabaseSettings();
    // Shows the dialog until stored() holds (without a dialog: withoutDialog);
    // what names the settings, in German and English.
    bool askFirstRun(const std::function<bool()>& stored, const std::function<bool()>& dialog,
                     const std::function<void()>& withoutDialog, const std::pair<QString, QString>& what);
    // Ends the start after a cancelled first-run dialog, saying what happens next time.
    bool firstRunCancelled(const QString& germanWhat, const QString& englishWhat);
    // Looks the public address up in the background when none is known.
    void lookUpPublicAddress();
    void step(const char* name);
    void applyPendingReports();
    void restoreUnstoredRows();
    void saveUnstoredRows();
    void applicationStop();
    void startMetrics();

    // StatusDisplay
    void showLastUpdate(const LastUpdateStatus& update) override;
    // ChangeActions
    Status doChangeActions(const DeviceEntry& entry, bool fromDatabase) override;
    // The mirror link's results: its status for the window (headless the
    // log), and its notifications.
    void mirrorStatus(const MirrorStatus& status);
    void notifyMirror(const QString& message);
    // MirrorRegister
    bool storeEntry(const DeviceEntry& entry) override;
    bool deleteFromDatabase(const QString& serialNumber) override;

    Clock& m_clock;
    ApplicationHooks m_hooks;
    InstanceLock m_instanceLock;
    StartValues m_values;
    int m_startResult = StartResult::InProgress;
    bool m_startCompleted = false;
    bool m_terminating = false;
    bool m_stopped = false;
    bool m_stopRequested = false;
    QString m_stopReason;

    std::unique_ptr<LinkCipher> m_cipher;
    std::unique_ptr<DeviceTable> m_table;
    std::unique_ptr<DeviceDatabase> m_database;
    std::unique_ptr<DeviceHistory> m_history;
    std::unique_ptr<DeviceRegister> m_devices;
    std::unique_ptr<PendingReports> m_reports;
    std::unique_ptr<LinkPortSet> m_ports;
    std::unique_ptr<MirrorConnection> m_mirrorPort;
    std::unique_ptr<MirrorLink> m_mirror;
    std::unique_ptr<PublicAddressLookup> m_addressLookup;
    ChangeActions* m_changeActions = nullptr;

    QTimer m_mainTimer;
    ServiceNotifier m_serviceNotifier;  // ready and alive, to the service manager
    QTimer m_catchUpTimer;  // applies more pending reports between ticks
    quint64 m_mainTickCounter = 0;
    int m_minuteMarker = 60;
    qint16 m_reportTimeBudgetMs = 25;
    bool m_unstoredRowsSaved = false;
    std::optional<MirrorStatus> m_mirrorStatus;  // the last one logged headless
    std::optional<MirrorStatus> m_lastMirrorStatus;
    FrameRejections m_rejections;
    std::unique_ptr<MetricsEndpoint> m_metrics;
    MinuteCounter m_reportRate;
    int m_reportsThisBatch = 0;
    qint64 m_mirrorStatusLoggedMs = 0;
    qint16 m_supervision = 1500;
    qint16 m_balloonTimeout = 5;
};
