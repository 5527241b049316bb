/*
 * Keeps the link to the mirror server up and moves it from state to state. InitMirrorLink starts
 * the timer, whose tick in NotUsed derives the role from the two IDs and lets a master connect or
 * a slave listen. Once connected, this side sends its Login, and the peer's Login opens the
 * exchange of rows and deletions, which is left to MirrorExchange. One deadline is shared by the
 * states, so a step that waits sets both together through SetMirrorState. A lost connection, a
 * socket error or a missing Login leads to WaitForReconnect, from where the timer starts again by
 * role.
 */
#include "mirror/MirrorLink.h"

#include "mirror/MirrorEvents.h"
#include "mirror/MirrorExchange.h"
#include "mirror/MirrorMessages.h"
#include "mirror/MirrorPort.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

const QString MirrorLog = QStringLiteral("Mirror");
const QString PortPrefix = QStringLiteral("[M] ");

// Socket errors that are part of a normal retry (address still in use, time-out).
bool isQuietError(qint32 code)
{
    // Quiet for the log alone: status text, notification and reconnect follow as for other errors.
    return code == QAbstractSocket::AddressInUseError || code == QAbstractSocket::SocketTimeoutError;
}

QString endpoint(const QString& address, qint32 port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

}  // namespace

// The exchange gets *this while the link is still being built, which works because its constructor
// just stores the reference. The timer stays off until InitMirrorLink.
MirrorLink::MirrorLink(MirrorPort& port, DeviceTable& table, MirrorRegister& store, StatusDisplay& status,
                       MirrorEvents& events, const Clock& clock, QString version, MirrorSettingsSource settings,
                       QObject* parent)
    : QObject(parent),
      m_port(port),
      m_table(table),
      m_events(events),
      m_clock(clock),
      m_version(std::move(version)),
      m_settingsSource(std::move(settings)),
      m_exchange(std::make_unique<MirrorExchange>(*this, table, store, status))
{
    m_timer.setObjectName(QStringLiteral("tmrMirror"));
    connect(&m_timer, &QTimer::timeout, this, &MirrorLink::MirrorTimer);
}

// Defined here, where MirrorExchange is a complete type, as destroying the object held by
// m_exchange needs it.
MirrorLink::~MirrorLink() = default;

DeletedDevices& MirrorLink::deletedDevices() { return m_exchange->deletedDevices(); }

qint64 MirrorLink::nowMs() const { return m_clock.msecsSinceEpoch(); }

// Prepares the start without connecting. With the mirror in use, the next timer tick finds NotUsed
// and m_restartPending and calls RestartMirrorLink.
void MirrorLink::InitMirrorLink()
{
    m_settings = m_settingsSource.read();
    m_problemNotified = false;
    SetMirrorState(MirrorLinkState::NotUsed, 0);
    m_timer.setInterval(TimerIntervalMs);
    if (m_settings.use)
        m_timer.start();
    else
        m_timer.stop();
    m_restartPending = m_settings.use;
}

void MirrorLink::Stop()
{
    // Disconnected and Error test this flag, so a socket that closes during shutdown starts no
    // reconnect and sends no notification.
    m_stopped = true;
    m_timer.stop();
}

// --- messages, role and state -------------------------------------------------

void MirrorLink::SendMirrorMessage(MirrorMessageCode code, const QString& payload)
{
    // Repeated Nops are kept out of the trace, not off the link; otherwise an idle link would fill
    // the log.
    if (IsTraceOn(TraceCategory::MirrorMessages) && !(code == MirrorMessageCode::Nop && m_port.enqTxCount() > 1))
        WriteLog(MirrorLog, QStringLiteral("Send: ") + MirrorMessageName(code) + QLatin1Char(' ') + payload);
    m_port.SendLinkMessage(BuildMirrorMessage(code, payload));
}

void MirrorLink::HandleMirrorMessage(const QString& text)
{
    // A message is one character whose value is the code, then a tab, then the payload, which may
    // be empty. The size is tested first so that text[1] exists.
    if (text.size() < 2 || text[1] != QLatin1Char('\t')) {
        WriteLog(MirrorLog, QStringLiteral("ERR : Invalid rx data from Mirror: ") + text);
        return;
    }
    const int code = text[0].unicode();
    const QString payload = text.mid(2);
    if (IsTraceOn(TraceCategory::MirrorMessages) && !(code == int(MirrorMessageCode::Nop) && m_port.enqRxCount() > 1))
        WriteLog(MirrorLog, QStringLiteral("Rcvd: ") + MirrorMessageName(code) + QLatin1Char(' ') + payload);
    // An answer may carry a result behind the serial number: "A1", a tab and "Created" yield "A1".
    const auto firstField = [&payload] { return payload.section(QLatin1Char('\t'), 0, 0); };
    switch (static_cast<MirrorMessageCode>(code)) {
    case MirrorMessageCode::Login: CheckRemoteMirrorID(payload); break;
    case MirrorMessageCode::SyncReq: m_exchange->EvaluateSyncReq(payload); break;
    case MirrorMessageCode::SyncAck: m_exchange->EvaluateSyncAck(firstField()); break;
    case MirrorMessageCode::SyncNak: m_exchange->EvaluateSyncNak(firstField()); break;
    // A Nop changes neither the state nor the deadline on this side.
    case MirrorMessageCode::Nop: break;
    case MirrorMessageCode::DeleteReq: m_exchange->EvaluateDeleteReq(payload); break;
    case MirrorMessageCode::DeleteAck: m_exchange->EvaluateDeleteAck(); break;
    case MirrorMessageCode::DeleteNak: m_exchange->EvaluateDeleteNak(); break;
    default:
        WriteLog(MirrorLog, QStringLiteral("ERR : Invalid opcode from Mirror: ") + text[0] + QStringLiteral(" - ") + payload);
        break;
    }
}

void MirrorLink::SetMirrorRole(MirrorLinkRole role)
{
    if (role != m_role && IsTraceOn(TraceCategory::MirrorRole))
        WriteLog(MirrorLog, QStringLiteral("Role: ") + MirrorRoleName(m_role) + QStringLiteral(" > ") + MirrorRoleName(role));
    m_role = role;
}

// Setting the state that already holds still has an effect: it restarts the deadline. With ticks
// of 0 or less there is no deadline, and the state lasts until something other than time changes
// it.
void MirrorLink::SetMirrorState(MirrorLinkState state, int ticks)
{
    if (state != m_state && IsTraceOn(TraceCategory::MirrorStates))
        WriteLog(MirrorLog,
                 QStringLiteral("Stat: ") + MirrorStateName(m_state) + QStringLiteral(" > ") + MirrorStateName(state));
    m_state = state;
    m_deadlineSet = ticks > 0;
    if (m_deadlineSet) {
        m_deadlineSetMs = nowMs();
        // Widened before the multiplication, so that a long wait is not computed in int.
        m_deadlineSpanMs = qint64(ticks) * MainTickMs;
    }
}

MirrorLinkState MirrorLink::idleState() const
{
    // An Unknown role gives SlaveIdle as well.
    return m_role == MirrorLinkRole::Master ? MirrorLinkState::MasterIdle : MirrorLinkState::SlaveIdle;
}

// --- timer --------------------------------------------------------------------

void MirrorLink::MirrorTimer()
{
    bool expired = false;
    if (m_deadlineSet) {
        const qint64 now = nowMs();
        // A clock set back counts as expired rather than stalling the link.
        expired = now - m_deadlineSetMs > m_deadlineSpanMs || now < m_deadlineSetMs;
        // An expired deadline counts once; the step it triggers sets the next one if it needs one.
        if (expired)
            m_deadlineSet = false;
    }
    switch (m_state) {
    case MirrorLinkState::NotUsed:
        // The settings are read again, so a mirror switched off meanwhile is not started.
        if (m_restartPending && m_settingsSource.read().use)
            RestartMirrorLink();
        break;
    case MirrorLinkState::WaitForConnect:
        if (expired)
            ConnectMirrorServer();
        break;
    case MirrorLinkState::Connecting:
        // A failed attempt is followed by a pause of the same length before ConnectMirrorServer
        // tries again.
        if (expired)
            SetMirrorState(MirrorLinkState::WaitForConnect, m_settings.longWaitTicks);
        break;
    case MirrorLinkState::WaitForLogin:
        // A peer that connects and never logs in would hold the link for good.
        if (expired)
            dropLink(QStringLiteral("no Login received"));
        break;
    // Listening waits for the port, and the Rx states are left again by the call that handles the
    // peer's request, so time alone moves nothing here.
    case MirrorLinkState::Listening:
    case MirrorLinkState::MasterSyncRx:
    case MirrorLinkState::SlaveSyncRx:
    case MirrorLinkState::MasterDeleteRx:
    case MirrorLinkState::SlaveDeleteRx:
        break;
    case MirrorLinkState::MasterSyncTx:
    case MirrorLinkState::SlaveSyncTx:
        if (expired)
            m_exchange->SyncAnswerMissing();
        break;
    case MirrorLinkState::MasterDeleteTx:
    case MirrorLinkState::SlaveDeleteTx:
        if (expired)
            m_exchange->DeleteAnswerMissing();
        break;
    case MirrorLinkState::MasterIdle:
    case MirrorLinkState::SlaveIdle:
        // A changed table is offered at the next tick instead of at the deadline.
        if (expired || m_table.TableChanged())
            m_exchange->IdleStep();
        break;
    case MirrorLinkState::WaitForReconnect:
        if (expired)
            StartMirrorByRole();
        break;
    default:
        WriteLog(MirrorLog, QStringLiteral("ERR : MirrorTimer - unexpected state: ") + QString::number(int(m_state)));
        m_timer.stop();
        break;
    }
}

// --- connection ---------------------------------------------------------------

void MirrorLink::EvaluateMirrorRole()
{
    // Both sides compare the same two IDs and so reach opposite roles: with "A" here and "B"
    // there, this side is Master and connects, the other is Slave and listens. Without a remote ID
    // the role stays Unknown until the peer's Login names one. Equal IDs give Slave.
    m_localID = m_settings.localID;
    m_remoteID = m_settings.remoteID;
    MirrorLinkRole role = MirrorLinkRole::Slave;
    if (m_remoteID.isEmpty())
        role = MirrorLinkRole::Unknown;
    else if (QString::compare(m_localID, m_remoteID, Qt::CaseSensitive) < 0)
        role = MirrorLinkRole::Master;
    SetMirrorRole(role);
}

void MirrorLink::StartMirrorByRole()
{
    m_port.ResetEnqCounters();
    // An Unknown role connects, just like a master.
    if (m_role == MirrorLinkRole::Slave)
        StartMirrorListen();
    else
        ConnectMirrorServer();
}

void MirrorLink::ConnectMirrorServer()
{
    // State and status first: a connect that fails at once reports through
    // the Error event, which must have the last word.
    SetMirrorState(MirrorLinkState::Connecting, m_settings.longWaitTicks);
    m_events.MirrorStatus(Tr(QStringLiteral("Verbinde mit Spiegelserver "), QStringLiteral("Connecting MirrorServer "))
                          + endpoint(m_port.RemoteHost(), m_port.RemotePort()));
    m_port.Connect();
}

void MirrorLink::StartMirrorListen()
{
    // State before Listen, because IncomingConnection refuses a peer in any state but Listening.
    SetMirrorState(MirrorLinkState::Listening, 0);
    status(QStringLiteral("Warte auf Spiegelserver"), QStringLiteral("Waiting for MirrorServer"));
    m_port.Listen();
}

void MirrorLink::RestartMirrorLink()
{
    m_settings = m_settingsSource.read();
    // Remains of an earlier connection must not be taken for the start of the next message.
    m_port.ResetReceiveState();
    SetMirrorState(MirrorLinkState::Init, 0);
    EvaluateMirrorRole();
    if (!m_localID.isEmpty() && m_localID == m_remoteID)
        WriteLog(MirrorLog, QStringLiteral("LocalID and RemoteID are both ") + m_localID
                                + QStringLiteral(": both sides listen; give one of them another MirrorServer/LocalID"));
    StartMirrorByRole();
}

void MirrorLink::CheckRemoteMirrorID(const QString& payload)
{
    const LoginPayload login = ParseLoginPayload(payload);
    if (login.id.isEmpty()) {
        WriteLog(MirrorLog, QStringLiteral("ERR : Login without ID from Mirror"));
        return;
    }
    // A peer with another ID than the stored one is adopted: the ID is saved for later starts and
    // the role is worked out again. The connection stays as it is, whichever side opened it.
    if (login.id != m_remoteID) {
        m_remoteID = login.id;
        m_settings.remoteID = login.id;
        m_settingsSource.saveRemoteID(login.id);
        m_localID = m_settings.localID;
        SetMirrorRole(QString::compare(m_localID, m_remoteID, Qt::CaseSensitive) < 0 ? MirrorLinkRole::Master
                                                                                    : MirrorLinkRole::Slave);
    }
    // Only a peer that logged in is a link again: a connection the peer
    // refuses right away is no reason to call the link re-established.
    if (m_problemNotified) {
        notify(QStringLiteral("Verbindung zum Spiegelserver wieder hergestellt"),
               QStringLiteral("Connection to MirrorServer re-established"));
        m_problemNotified = false;
    }
    // The smaller of the two windows counts, but at least 1: 8 from the peer and 4 in the settings
    // give 4, and a 0 on either side gives 1, which means one request at a time.
    const int window = qMax(1, qMin(login.window, m_settings.window));
    WriteLog(MirrorLog, QStringLiteral("Link up: peer ") + login.id + QStringLiteral(", role ") + MirrorRoleName(m_role)
                            + (window > 1 ? QStringLiteral(", window %1").arg(window) : QStringLiteral(", one row at a time")));
    // The master makes the first move after MasterLoginIdleTicks. The slave gets no deadline, so
    // it starts sending when its table has changed or after a request from the peer has given it
    // one.
    if (m_role == MirrorLinkRole::Master)
        SetMirrorState(MirrorLinkState::MasterIdle, MasterLoginIdleTicks);
    else
        SetMirrorState(MirrorLinkState::SlaveIdle, 0);
    m_exchange->linkUp(window);
}

bool MirrorLink::isAcceptedPeer(const QString& address) const
{
    if (!m_settings.acceptOnlyRemoteIPAds)
        return true;
    const QHostAddress peer(address);
    const QHostAddress configured(m_settings.remoteIPAds);
    // The conversion lets an IPv4 peer match even when a dual-stack socket reports it in the
    // mapped IPv6 form.
    if (!configured.isNull())
        return peer.isEqual(configured, QHostAddress::ConvertV4MappedToIPv4);
    // A host name: one of its addresses.
    const QList<QHostAddress> addresses = QHostInfo::fromName(m_settings.remoteIPAds).addresses();
    for (const QHostAddress& candidate : addresses) {
        if (peer.isEqual(candidate, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    // Also reached when the name can't be resolved, as the list is then empty: the peer is
    // refused.
    return false;
}

void MirrorLink::dropLink(const QString& reason)
{
    WriteLog(MirrorLog, QStringLiteral("ERR : ") + reason + QStringLiteral(" - closing the link"));
    m_port.Recreate();
    // The exchange forgets which rows were on their way, so their ">" marks have to be cleared in
    // the table as well; otherwise those rows would not be offered again.
    m_exchange->linkDown();
    m_table.MarkAllUnsynced();
    status(QStringLiteral("Warte auf erneute Verbindung zum Spiegelserver"),
           QStringLiteral("Wait for reconnect to th MirrorServer"));
    SetMirrorState(MirrorLinkState::WaitForReconnect, ErrorReconnectTicks);
}

void MirrorLink::status(const QString& german, const QString& english) { m_events.MirrorStatus(Tr(german, english)); }

void MirrorLink::notify(const QString& german, const QString& english, const QString& detail)
{
    m_events.NotifyMirror(Tr(german, english) + detail);
}

// --- events of the mirror port --------------------------------------------------

void MirrorLink::Accepted(const QString&, int) {}

void MirrorLink::Connected(const QString&, int, const QString& strIPAds, qint32 lngIPPort)
{
    if (IsTraceOn(TraceCategory::Connections))
        WriteLog(QStringLiteral("Connections"), PortPrefix + QStringLiteral("Connected to ") + endpoint(strIPAds, lngIPPort));
    status(QStringLiteral("Verbunden mit Spiegelserver"), QStringLiteral("Connected to MirrorServer"));
    // Nothing confirmed over an earlier connection is relied on: with each new one the whole table
    // is offered again.
    m_table.MarkAllUnsynced();
    m_exchange->linkDown();
    // Carries the own ID, version and window, from which the peer works out its role and how many
    // requests it may send at once. Rows wait until the peer's Login has come.
    SendMirrorMessage(MirrorMessageCode::Login, BuildLoginPayload(m_localID, m_version, m_settings.window));
    SetMirrorState(MirrorLinkState::WaitForLogin, m_settings.longWaitTicks);
}

void MirrorLink::Disconnected(const QString&, int, const QString& strIPAds, qint32 lngIPPort)
{
    if (IsTraceOn(TraceCategory::Connections))
        WriteLog(QStringLiteral("Connections"),
                 PortPrefix + QStringLiteral("Disconnected from ") + endpoint(strIPAds, lngIPPort));
    if (m_stopped)
        return;
    WriteLog(MirrorLog, QStringLiteral("Link down: disconnected from ") + endpoint(strIPAds, lngIPPort));
    // One notification for an outage: the flag stays set through failed retries until
    // CheckRemoteMirrorID gets a Login with an ID.
    if (m_settings.notifyOnProblems && !m_problemNotified) {
        notify(QStringLiteral("Verbindung zum Spiegelserver abgebaut"), QStringLiteral("Link to MirrorServer disconnected"));
        m_problemNotified = true;
    }
    status(QStringLiteral("Warte auf erneute Verbindung zum Spiegelserver"),
           QStringLiteral("Wait for reconnect to th MirrorServer"));
    SetMirrorState(MirrorLinkState::WaitForReconnect, m_settings.longWaitTicks);
    // A message cut off by the disconnect must not run into the first one of the next connection.
    m_port.ResetReceiveState();
    m_table.MarkAllUnsynced();
    m_exchange->linkDown();
}

void MirrorLink::DataReceived(const QString&, int, const QByteArray&, const QString&, qint32)
{
    // The link ports hand the data to the receive pipeline, which calls HandleMirrorMessage.
}

void MirrorLink::Error(const QString&, int, qint32 lngError, const QString& strErrorMsg)
{
    if (m_stopped)
        return;
    // The port is replaced right away, so the retry after ErrorReconnectTicks starts on a new one.
    m_port.Recreate();
    if (!isQuietError(lngError))
        WriteLog(MirrorLog, QStringLiteral("ERR : ") + QString::number(lngError) + QStringLiteral(" (") + strErrorMsg
                                + QLatin1Char(')'));
    if (m_settings.notifyOnProblems && !m_problemNotified) {
        m_problemNotified = true;
        notify(QStringLiteral("Verbindung zum Spiegelserver abgebaut"), QStringLiteral("Link to MirrorServer disconnected"),
               QStringLiteral(" - ") + strErrorMsg);
    }
    // The Synced marks stay as they are here; Connected resets them before the next exchange.
    m_exchange->linkDown();
    status(QStringLiteral("Warte auf erneute Verbindung zum Spiegelserver"),
           QStringLiteral("Wait for reconnect to th MirrorServer"));
    SetMirrorState(MirrorLinkState::WaitForReconnect, ErrorReconnectTicks);
}

void MirrorLink::IncomingConnection(const QString&, int, const QString& strIPAds, qint32 lngIPPort, qint32,
                                    bool& blnAccept)
{
    if (IsTraceOn(TraceCategory::MirrorStates))
        WriteLog(MirrorLog, QStringLiteral("CONN: IncomingConnection from ") + endpoint(strIPAds, lngIPPort));
    // Refused unless both tests pass. The first also turns away a second peer, since Connected has
    // moved the state on from Listening.
    blnAccept = false;
    if (m_state != MirrorLinkState::Listening)
        return;
    if (!isAcceptedPeer(strIPAds)) {
        WriteLog(MirrorLog, QStringLiteral("Refused mirror connection from ") + endpoint(strIPAds, lngIPPort)
                                + QStringLiteral(": only ") + m_settings.remoteIPAds + QStringLiteral(" is accepted"));
        return;
    }
    blnAccept = true;
}

void MirrorLink::SendComplete(const QString&, int)
{
    // Serves the trace alone: the exchange goes by the peer's answers, not by the end of sending.
    if (IsTraceOn(TraceCategory::ConnectionsFull))
        WriteLog(QStringLiteral("Connections"), PortPrefix + QStringLiteral("SendComplete"));
}
