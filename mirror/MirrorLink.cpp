#include "mirror/MirrorLink.h"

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

MirrorLink::MirrorLink(MirrorPort& port, DeviceTable& table, MirrorRegister& store, StatusDisplay& status,
                       const Clock& clock, QString version, MirrorSettingsSource settings,
                       QObject* parent)
    : QObject(parent),
      m_port(port),
      m_table(table),
      m_clock(clock),
      m_version(std::move(version)),
      m_settingsSource(std::move(settings)),
      m_exchange(std::make_unique<MirrorExchange>(static_cast<MirrorExchangeLink&>(*this), table, store, status))
{
    m_timer.setObjectName(QStringLiteral("tmrMirror"));
    connect(&m_timer, &QTimer::timeout, this, [this] { handle(MirrorEvent::tick()); });
    connect(&m_port, &MirrorPort::portEvent, this, &MirrorLink::handle);
}

// Defined here, where MirrorExchange is a complete type, as destroying the object held by
// m_exchange needs it.
MirrorLink::~MirrorLink() = default;

DeletedDevices& MirrorLink::deletedDevices() { return m_exchange->deletedDevices(); }

// Deadlines hold when the wall clock is set.
qint64 MirrorLink::nowMs() const { return m_clock.monotonicMsecs(); }

void MirrorLink::initMirrorLink()
{
    m_settings = m_settingsSource.read();
    m_problemNotified = false;
    setMirrorState(MirrorLinkState::NotUsed, 0);
    m_timer.setInterval(TimerIntervalMs);
    if (m_settings.use)
        m_timer.start();
    else
        m_timer.stop();
    m_restartPending = m_settings.use;
}

void MirrorLink::stop()
{
    m_stopped = true;
    m_timer.stop();
}

// --- messages, role and state -------------------------------------------------

void MirrorLink::sendMirrorMessage(MirrorMessageCode code, const QString& payload)
{
    if (isTraceOn(TraceCategory::MirrorMessages) && !(code == MirrorMessageCode::Nop && m_port.enqTxCount() > 1))
        writeLog(MirrorLog, QStringLiteral("Send: ") + mirrorMessageName(code) + QLatin1Char(' ') + payload);
    m_port.sendLinkMessage(buildMirrorMessage(code, payload));
}

void MirrorLink::receiveMessage(const QString& text)
{
    if (text.size() < 2 || text[1] != QLatin1Char('\t')) {
        writeLog(MirrorLog, QStringLiteral("ERR : Invalid rx data from Mirror: ") + text);
        return;
    }
    const int code = text[0].unicode();
    const QString payload = text.mid(2);
    if (isTraceOn(TraceCategory::MirrorMessages) && !(code == int(MirrorMessageCode::Nop) && m_port.enqRxCount() > 1))
        writeLog(MirrorLog, QStringLiteral("Rcvd: ") + mirrorMessageName(code) + QLatin1Char(' ') + payload);
    const auto firstField = [&payload] { return payload.section(QLatin1Char('\t'), 0, 0); };
    switch (static_cast<MirrorMessageCode>(code)) {
    case MirrorMessageCode::Login: checkRemoteMirrorID(payload); break;
    case MirrorMessageCode::SyncReq: m_exchange->evaluateSyncReq(payload); break;
    case MirrorMessageCode::SyncAck: m_exchange->evaluateSyncAck(firstField()); break;
    case MirrorMessageCode::SyncNak: m_exchange->evaluateSyncNak(firstField()); break;
    case MirrorMessageCode::Nop: break;
    case MirrorMessageCode::DeleteReq: m_exchange->evaluateDeleteReq(payload); break;
    case MirrorMessageCode::DeleteAck: m_exchange->evaluateDeleteAck(); break;
    case MirrorMessageCode::DeleteNak: m_exchange->evaluateDeleteNak(); break;
    default:
        writeLog(MirrorLog, QStringLiteral("ERR : Invalid opcode from Mirror: ") + text[0] + QStringLiteral(" - ") + payload);
        break;
    }
}

void MirrorLink::setMirrorRole(MirrorLinkRole role)
{
    if (role != m_role && isTraceOn(TraceCategory::MirrorRole))
        writeLog(MirrorLog, QStringLiteral("Role: ") + mirrorRoleName(m_role) + QStringLiteral(" > ") + mirrorRoleName(role));
    m_role = role;
}

void MirrorLink::setMirrorState(MirrorLinkState state, int ticks)
{
    if (state != m_state && isTraceOn(TraceCategory::MirrorStates))
        writeLog(MirrorLog,
                 QStringLiteral("Stat: ") + mirrorStateName(m_state) + QStringLiteral(" > ") + mirrorStateName(state));
    m_state = state;
    m_deadlineSet = ticks > 0;
    if (m_deadlineSet) {
        m_deadlineSetMs = nowMs();
        m_deadlineSpanMs = qint64(ticks) * MainTickMs;
    }
}

int MirrorLink::ticksLeft() const
{
    if (!m_deadlineSet)
        return -1;
    const qint64 left = m_deadlineSpanMs - (nowMs() - m_deadlineSetMs);
    return left <= 0 ? 0 : int((left + MainTickMs - 1) / MainTickMs);
}

// --- the input -----------------------------------------------------------------

void MirrorLink::handle(const MirrorEvent& event)
{
    switch (event.kind) {
    case MirrorEvent::Kind::Message: receiveMessage(event.text); return;
    case MirrorEvent::Kind::Connected: linkConnected(event.address, event.port); return;
    case MirrorEvent::Kind::Disconnected: linkDisconnected(event.address, event.port); return;
    case MirrorEvent::Kind::Failed: linkFailed(event.errorCode, event.text); return;
    case MirrorEvent::Kind::SendComplete:
        if (isTraceOn(TraceCategory::ConnectionsFull))
            writeLog(QStringLiteral("Connections"), PortPrefix + QStringLiteral("SendComplete"));
        return;
    case MirrorEvent::Kind::ConnectionOffered:
        if (isTraceOn(TraceCategory::MirrorStates))
            writeLog(MirrorLog, QStringLiteral("CONN: IncomingConnection from ") + endpoint(event.address, event.port));
        *event.accept = false;
        break;
    case MirrorEvent::Kind::Tick: break;
    }
    step(event);
}

// A deadline is checked on the ticks only, and counts once.
bool MirrorLink::takeExpiredDeadline()
{
    if (!m_deadlineSet)
        return false;
    const qint64 now = nowMs();
    // A clock set back counts as expired rather than stalling the link.
    const bool expired = now - m_deadlineSetMs > m_deadlineSpanMs || now < m_deadlineSetMs;
    if (expired)
        m_deadlineSet = false;
    return expired;
}

void MirrorLink::step(const MirrorEvent& event)
{
    const bool tick = event.kind == MirrorEvent::Kind::Tick;
    const bool expired = tick && takeExpiredDeadline();
    switch (m_state) {
    case MirrorLinkState::NotUsed:
        if (tick && m_restartPending && m_settingsSource.read().use)
            restartMirrorLink();
        break;
    case MirrorLinkState::WaitForConnect:
        if (expired)
            connectMirrorServer();
        break;
    case MirrorLinkState::Connecting:
        if (expired)
            setMirrorState(MirrorLinkState::WaitForConnect, m_settings.longWaitTicks);
        break;
    case MirrorLinkState::WaitForLogin:
        // A peer that connects and never logs in would hold the link for good.
        if (expired)
            dropLink(QStringLiteral("no Login received"));
        break;
    case MirrorLinkState::Listening:
        // Only a listening Slave takes a peer.
        if (event.kind == MirrorEvent::Kind::ConnectionOffered)
            *event.accept = acceptsPeer(event.address, event.port);
        break;
    case MirrorLinkState::MasterSyncRx:
    case MirrorLinkState::SlaveSyncRx:
    case MirrorLinkState::MasterDeleteRx:
    case MirrorLinkState::SlaveDeleteRx:
        break;
    case MirrorLinkState::MasterSyncTx:
    case MirrorLinkState::SlaveSyncTx:
        if (expired)
            m_exchange->syncAnswerMissing();
        break;
    case MirrorLinkState::MasterDeleteTx:
    case MirrorLinkState::SlaveDeleteTx:
        if (expired)
            m_exchange->deleteAnswerMissing();
        break;
    case MirrorLinkState::MasterIdle:
    case MirrorLinkState::SlaveIdle:
        if (expired || (tick && m_table.tableChanged()))
            m_exchange->idleStep();
        break;
    case MirrorLinkState::WaitForReconnect:
        if (expired)
            startMirrorByRole();
        break;
    default:
        if (tick) {
            writeLog(MirrorLog, QStringLiteral("ERR : MirrorTimer - unexpected state: ") + QString::number(int(m_state)));
            m_timer.stop();
        }
        break;
    }
}

// --- connection ---------------------------------------------------------------

void MirrorLink::evaluateMirrorRole()
{
    m_localID = m_settings.localID;
    m_remoteID = m_settings.remoteID;
    MirrorLinkRole role = MirrorLinkRole::Slave;
    if (m_remoteID.isEmpty())
        role = MirrorLinkRole::Unknown;
    else if (QString::compare(m_localID, m_remoteID, Qt::CaseSensitive) < 0)
        role = MirrorLinkRole::Master;
    setMirrorRole(role);
}

void MirrorLink::startMirrorByRole()
{
    m_port.resetEnqCounters();
    if (m_role == MirrorLinkRole::Slave)
        startMirrorListen();
    else
        connectMirrorServer();
}

void MirrorLink::connectMirrorServer()
{
    // state and status first: a connect that fails at once reports through
    // the error event, which must have the last word.
    setMirrorState(MirrorLinkState::Connecting, m_settings.longWaitTicks);
    showMirrorStatus({MirrorStatus::Kind::Connecting, endpoint(m_port.remoteHost(), m_port.remotePort())});
    m_port.connectToHost();
}

void MirrorLink::startMirrorListen()
{
    setMirrorState(MirrorLinkState::Listening, 0);
    showMirrorStatus({MirrorStatus::Kind::WaitingForServer, QString()});
    m_port.listen();
}

void MirrorLink::restartMirrorLink()
{
    m_settings = m_settingsSource.read();
    m_port.resetReceiveState();
    setMirrorState(MirrorLinkState::Init, 0);
    evaluateMirrorRole();
    if (!m_localID.isEmpty() && m_localID == m_remoteID)
        writeLog(MirrorLog, QStringLiteral("LocalID and RemoteID are both ") + m_localID
                                + QStringLiteral(": both sides listen; give one of them another MirrorServer/LocalID"));
    startMirrorByRole();
}

void MirrorLink::checkRemoteMirrorID(const QString& payload)
{
    const LoginPayload login = parseLoginPayload(payload);
    if (login.id.isEmpty()) {
        writeLog(MirrorLog, QStringLiteral("ERR : Login without ID from Mirror"));
        return;
    }
    if (login.id != m_remoteID) {
        m_remoteID = login.id;
        m_settings.remoteID = login.id;
        m_settingsSource.saveRemoteID(login.id);
        m_localID = m_settings.localID;
        setMirrorRole(QString::compare(m_localID, m_remoteID, Qt::CaseSensitive) < 0 ? MirrorLinkRole::Master
                                                                                    : MirrorLinkRole::Slave);
    }
    // Only a peer that logged in is a link again: a connection the peer
    // refuses right away is no reason to call the link re-established.
    if (m_problemNotified) {
        notify(QStringLiteral("Verbindung zum Spiegelserver wieder hergestellt"),
               QStringLiteral("Connection to MirrorServer re-established"));
        m_problemNotified = false;
    }
    const int window = qMax(1, qMin(login.window, m_settings.window));
    writeLog(MirrorLog, QStringLiteral("Link up: peer ") + login.id + QStringLiteral(", role ") + mirrorRoleName(m_role)
                            + (window > 1 ? QStringLiteral(", window %1").arg(window) : QStringLiteral(", one row at a time")));
    if (m_role == MirrorLinkRole::Master)
        setMirrorState(MirrorLinkState::MasterIdle, MasterLoginIdleTicks);
    else
        setMirrorState(MirrorLinkState::SlaveIdle, 0);
    m_exchange->linkUp(window);
}

bool MirrorLink::isAcceptedPeer(const QString& address) const
{
    if (!m_settings.acceptOnlyRemoteAddress)
        return true;
    const QHostAddress peer(address);
    const QHostAddress configured(m_settings.remoteAddress);
    if (!configured.isNull())
        return peer.isEqual(configured, QHostAddress::ConvertV4MappedToIPv4);
    // A host name: one of its addresses.
    const QList<QHostAddress> addresses = QHostInfo::fromName(m_settings.remoteAddress).addresses();
    for (const QHostAddress& candidate : addresses) {
        if (peer.isEqual(candidate, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void MirrorLink::dropLink(const QString& reason)
{
    writeLog(MirrorLog, QStringLiteral("ERR : ") + reason + QStringLiteral(" - closing the link"));
    m_port.recreate();
    m_exchange->linkDown();
    m_table.markAllUnsynced();
    showMirrorStatus({MirrorStatus::Kind::WaitingForReconnect, QString()});
    setMirrorState(MirrorLinkState::WaitForReconnect, ErrorReconnectTicks);
}

void MirrorLink::showMirrorStatus(const MirrorStatus& status) { emit statusChanged(status); }

void MirrorLink::notify(const QString& german, const QString& english, const QString& detail)
{
    emit notification(translated(german, english) + detail);
}

// --- events of the mirror port --------------------------------------------------

void MirrorLink::linkConnected(const QString& address, qint32 port)
{
    if (isTraceOn(TraceCategory::Connections))
        writeLog(QStringLiteral("Connections"), PortPrefix + QStringLiteral("Connected to ") + endpoint(address, port));
    showMirrorStatus({MirrorStatus::Kind::Connected, QString()});
    m_table.markAllUnsynced();
    m_exchange->linkDown();
    sendMirrorMessage(MirrorMessageCode::Login, buildLoginPayload(m_localID, m_version, m_settings.window));
    setMirrorState(MirrorLinkState::WaitForLogin, m_settings.longWaitTicks);
}

void MirrorLink::linkDisconnected(const QString& address, qint32 port)
{
    if (isTraceOn(TraceCategory::Connections))
        writeLog(QStringLiteral("Connections"),
                 PortPrefix + QStringLiteral("Disconnected from ") + endpoint(address, port));
    if (m_stopped)
        return;
    writeLog(MirrorLog, QStringLiteral("Link down: disconnected from ") + endpoint(address, port));
    if (m_settings.notifyOnProblems && !m_problemNotified) {
        notify(QStringLiteral("Verbindung zum Spiegelserver abgebaut"), QStringLiteral("Link to MirrorServer disconnected"));
        m_problemNotified = true;
    }
    showMirrorStatus({MirrorStatus::Kind::WaitingForReconnect, QString()});
    setMirrorState(MirrorLinkState::WaitForReconnect, m_settings.longWaitTicks);
    m_port.resetReceiveState();
    m_table.markAllUnsynced();
    m_exchange->linkDown();
}

void MirrorLink::linkFailed(qint32 errorCode, const QString& errorText)
{
    if (m_stopped)
        return;
    m_port.recreate();
    // While the peer is down this repeats at every reconnect: limited.
    if (errorCode == QAbstractSocket::ConnectionRefusedError)
        writeRepeatableLog(MirrorLog, QStringLiteral("ERR : connection refused"),
                           QStringLiteral("ERR : connection refused by ")
                               + endpoint(m_port.remoteHost(), m_port.remotePort())
                               + QStringLiteral(" (the mirror peer is not running or not listening there)"));
    else if (!isQuietError(errorCode))
        writeRepeatableLog(MirrorLog, QStringLiteral("ERR : ") + QString::number(errorCode),
                           QStringLiteral("ERR : ") + QString::number(errorCode) + QStringLiteral(" (") + errorText
                               + QLatin1Char(')'));
    if (m_settings.notifyOnProblems && !m_problemNotified) {
        m_problemNotified = true;
        notify(QStringLiteral("Verbindung zum Spiegelserver abgebaut"), QStringLiteral("Link to MirrorServer disconnected"),
               QStringLiteral(" - ") + errorText);
    }
    m_exchange->linkDown();
    showMirrorStatus({MirrorStatus::Kind::WaitingForReconnect, QString()});
    setMirrorState(MirrorLinkState::WaitForReconnect, ErrorReconnectTicks);
}

bool MirrorLink::acceptsPeer(const QString& address, qint32 port) const
{
    if (!isAcceptedPeer(address)) {
        writeRepeatableLog(MirrorLog, QStringLiteral("Refused mirror connection from ") + address,
                           QStringLiteral("Refused mirror connection from ") + endpoint(address, port)
                               + QStringLiteral(": only ") + m_settings.remoteAddress + QStringLiteral(" is accepted"));
        return false;
    }
    return true;
}
