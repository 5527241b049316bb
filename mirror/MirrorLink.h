#pragma once

#include "mirror/MirrorCodes.h"
#include "mirror/MirrorEvent.h"
#include "mirror/MirrorExchange.h"
#include "mirror/MirrorSettings.h"
#include "mirror/MirrorStatus.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class Clock;
class DeviceTable;
class MirrorPort;
class StatusDisplay;

// Where the mirror link reads its settings and keeps the peer's ID; the
// settings store unless a test hands in its own.
struct MirrorSettingsSource {
    std::function<MirrorSettings()> read = &MirrorSettings::fromStore;
    std::function<void(const QString& id)> saveRemoteID = &saveMirrorRemoteID;
};

// The link between two mirrored instances: decides who connects and who
// listens, keeps the connection, introduces both sides with Login and drives
// the exchange on the timer tmrMirror. A state machine with one input: the
// ticks of tmrMirror and the events of the mirror port all go to handle().
// Deadlines count main-timer ticks of 55 ms on the injected clock.
class MirrorLink final : public QObject, private MirrorExchangeLink {
    Q_OBJECT

public:
    static constexpr int TimerIntervalMs = 110;
    static constexpr int MainTickMs = 55;
    static constexpr int ErrorReconnectTicks = 90;
    static constexpr int MasterLoginIdleTicks = 9;

    MirrorLink(MirrorPort& port, DeviceTable& table, MirrorRegister& store, StatusDisplay& status,
               const Clock& clock, QString version,
               MirrorSettingsSource settings = MirrorSettingsSource(), QObject* parent = nullptr);
    ~MirrorLink() override;

    // Start-up step "Init mirror link": state reset, tmrMirror runs exactly
    // when "Use" is on, and its first tick then starts the link.
    void initMirrorLink();
    // The mirror settings or the key phrase changed; acted on in "Not used".
    void mirrorParameterChanged() { m_restartPending = true; }
    // shutdown: the timer stops and a disconnect no longer restarts anything.
    void stop();

    // The one input: a tick of tmrMirror or an event of the mirror port.
    void handle(const MirrorEvent& event);

    void sendMirrorMessage(MirrorMessageCode code, const QString& payload) override;
    void setMirrorRole(MirrorLinkRole role);
    void setMirrorState(MirrorLinkState state, int ticks) override;

    MirrorLinkRole role() const override { return m_role; }
    MirrorLinkState state() const override { return m_state; }
    int ticksLeft() const override;
    bool hasDeadline() const { return m_deadlineSet; }
    bool isTimerActive() const { return m_timer.isActive(); }
    bool problemNotified() const { return m_problemNotified; }
    QString localID() const { return m_localID; }
    QString remoteID() const { return m_remoteID; }
    const MirrorSettings& settings() const { return m_settings; }
    DeletedDevices& deletedDevices();
    MirrorExchange& exchange() { return *m_exchange; }

    // Closes the connection after a failure of the peer and starts again
    // after the short pause.
    void dropLink(const QString& reason) override;

signals:
    // What the mirror panel of the status bar shows.
    void statusChanged(const MirrorStatus& status);
    // A message about the link for the user (sent with priority 0).
    void notification(const QString& message);

private:
    // What the state decides: the deadlines of a tick, whether an offered
    // connection is taken.
    void step(const MirrorEvent& event);
    bool takeExpiredDeadline();
    void receiveMessage(const QString& text);
    void linkConnected(const QString& address, qint32 port);
    void linkDisconnected(const QString& address, qint32 port);
    void linkFailed(qint32 errorCode, const QString& errorText);
    bool acceptsPeer(const QString& address, qint32 port) const;
    void evaluateMirrorRole();
    void startMirrorByRole();
    void connectMirrorServer();
    void startMirrorListen();
    void restartMirrorLink();
    void checkRemoteMirrorID(const QString& payload);
    bool isAcceptedPeer(const QString& address) const;
    void showMirrorStatus(const MirrorStatus& status) override;
    void notify(const QString& german, const QString& english, const QString& detail = QString());
    qint64 nowMs() const;

    MirrorPort& m_port;
    DeviceTable& m_table;
    const Clock& m_clock;
    QString m_version;
    MirrorSettingsSource m_settingsSource;
    MirrorSettings m_settings;
    std::unique_ptr<MirrorExchange> m_exchange;

    MirrorLinkRole m_role = MirrorLinkRole::Unknown;
    MirrorLinkState m_state = MirrorLinkState::NotUsed;
    bool m_deadlineSet = false;
    qint64 m_deadlineSetMs = 0;
    qint64 m_deadlineSpanMs = 0;
    bool m_problemNotified = false;
    bool m_restartPending = false;
    bool m_stopped = false;
    QString m_localID;
    QString m_remoteID;
    QTimer m_timer;
};
