/*
 * Runs one TCP or UDP endpoint over Qt sockets and reports what happens to an owner object, or
 * through signals when there is none. Opening operations first drop the current socket through
 * closeSocket, then create a new one, attach its signals and store it as the live object. Socket
 * signals enter the on... handlers, which ignore objects that are no longer live and pass on to
 * the deliver... and raise... methods. The owner may call back into the port from a notification,
 * so HandlerScope holds back deletion and live pointers are tested again afterwards. SetParent
 * must come before SetName, which makes the port usable.
 */
#include "link/ports/clsCommonWinSockPort.h"

#include "link/ports/EventWait.h"
#include "link/ports/IfcCommonWinSock.h"
#include "link/ports/MainTickSource.h"
#include "link/ports/WinSockAddress.h"
#include "link/ports/WinSockOptions.h"
#include "shell/ErrorReport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Error number of the port's own state checks (the platform control's
// "wrong protocol or connection state").
constexpr qint32 WrongStateError = 40006;
// Raised for values the port itself rejects: a port number out of range, an endpoint that can't be
// used, or a reference to no waiting request.
constexpr qint32 InvalidArgumentError = 380;
// The longest a socket's datagrams are delivered without a return to the event loop.
constexpr qint64 DatagramTurnMs = 10;
// Larger than any UDP datagram, and the datagrams read by one system call.
constexpr qint64 MaxDatagramBytes = 64 * 1024;
constexpr int DatagramBatch = 16;

// Indexed directly by the values of WinSockState, so the order must match the enum: entry 7 is
// "Connected", the value of sckConnected.
const char* const StateNames[] = {"Closed",       "Open",       "Listening", "ConnectionPending", "ResolvingHost",
                                  "HostResolved", "Connecting", "Connected", "Closing",           "Error"};

}  // namespace

// Counts the port's handlers on the stack; socket objects retired meanwhile
// are freed only when the outermost handler ends.
class HandlerScope {
public:
    // Scopes nest: when an owner's DataReceived handler calls SendData, the depth goes from 1 to 2
    // and back to 1, and nothing is purged until the outer handler returns. The port has to
    // outlive the scope, because the destructor writes to it.
    explicit HandlerScope(clsCommonWinSockPort* port) : m_port(port) { ++m_port->m_handlerDepth; }
    ~HandlerScope()
    {
        if (--m_port->m_handlerDepth == 0)
            m_port->purgeRetired();
    }
    // A copy would decrement the depth a second time and free sockets too early.
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    clsCommonWinSockPort* m_port;
};

clsCommonWinSockPort::clsCommonWinSockPort(QObject* parent) : QObject(parent) {}

clsCommonWinSockPort::~clsCommonWinSockPort()
{
    // With the owner dropped first, nothing that happens during the close can call it. The socket
    // objects are children of the port, so those still waiting for deletion go with the QObject
    // base.
    m_callBack = nullptr;
    m_hasCallBack = false;
    closeSocket();
}

// --- public operations -----------------------------------------------------

void clsCommonWinSockPort::AcceptIncomingConnection(qint32 lngReference)
{
    HandlerScope scope(this);
    // take() removes the request from the table before closeSocket runs, which aborts every
    // request still listed there. An unknown reference, or one already taken, yields a null
    // pointer and ends in the error report.
    QPointer<QTcpSocket> request = m_requests.take(lngReference);
    if (!request) {
        RaiseError(InvalidArgumentError, QStringLiteral("Unknown connection request %1").arg(lngReference),
                   QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("WinSock_ConnectionRequest"));
        return;
    }
    // This also closes the listening server, so the port stops listening once it becomes the
    // connection. The socket survives because onConnectionRequest has already made the port its
    // parent instead of the server.
    closeSocket();
    adoptConnection(request);
    raiseAccepted();
    // An accepted socket is normally connected already and the loop is skipped. Otherwise it
    // serves events for at most ten rounds, and it stops early when the owner has closed the port
    // in the meantime.
    for (int round = 0; round < 10 && State() != sckConnected && m_tcp; ++round) {
        PumpPendingEvents();
        WaitMainTicks(1);
    }
    if (State() == sckConnected) {
        raiseConnected();
        // Data that came with the connection, before anyone listened for it.
        if (m_tcp && m_tcp->bytesAvailable() > 0)
            deliverTcpData();
    }
}

void clsCommonWinSockPort::TakeOverConnection(QTcpSocket* socket)
{
    HandlerScope scope(this);
    // The old connection is closed even when the given socket is null, so such a call just leaves
    // the port closed.
    closeSocket();
    if (!socket)
        return;
    adoptConnection(socket);
    raiseAccepted();
    if (State() == sckConnected) {
        // The owner may close the port while handling Connected, hence the new test of m_tcp
        // before the data is read.
        raiseConnected();
        if (m_tcp && m_tcp->bytesAvailable() > 0)
            deliverTcpData();
    } else {
        // The peer has gone again before it was served.
        raiseDisconnected(m_remoteIPAds, m_remotePort);
        closeSocket();
    }
}

void clsCommonWinSockPort::Bind(const QString& strIPAds, qint32 lngIPPort)
{
    HandlerScope scope(this);
    // An empty address or a port of -1 keeps the stored value. The new values are stored before
    // anything is checked, so they stay in place when the bind fails.
    if (!strIPAds.isEmpty())
        m_localIPAds = strIPAds;
    if (lngIPPort != -1)
        m_localPort = lngIPPort;
    closeSocket();
    if (!m_valid) {
        RaiseError(WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("Bind"));
        return;
    }
    if (m_protocol == ProtocolUdp) {
        if (!bindUdp(true))
            reportFailure(QStringLiteral("Bind"));
        return;
    }
    auto* tcp = new QTcpSocket(this);
    const QHostAddress address = m_localIPAds.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(m_localIPAds);
    // A negative stored port becomes 0 here, which lets the system choose a free one.
    if (!tcp->bind(address, static_cast<quint16>(qMax(0, m_localPort)),
                   m_fixedPortReuse ? QAbstractSocket::ReuseAddressHint : QAbstractSocket::DefaultForPlatform)) {
        RaiseError(tcp->error(), tcp->errorString(), QStringLiteral("QTcpSocket"));
        retire(tcp);
        reportFailure(QStringLiteral("Bind"));
        return;
    }
    // Signals are attached only after a successful bind, so a failed bind reaches the owner
    // through reportFailure alone.
    watchTcp(tcp);
    m_tcp = tcp;
}

void clsCommonWinSockPort::CheckDataArrival()
{
    HandlerScope scope(this);
    // Looks for data that is waiting although no handler has fetched it. When there is some, it is
    // delivered in the same way as after a readyRead, with an entry in the error report.
    const bool missed = (m_tcp && m_tcp->bytesAvailable() > 0) || (m_udp && m_udp->hasPendingDatagrams());
    if (!missed)
        return;
    ReportError(m_name + QStringLiteral(": missed data arrival !"));
    if (m_tcp)
        deliverTcpData();
    else
        deliverDatagrams();
}

void clsCommonWinSockPort::Connect(const QString& strIPAds, qint32 lngIPPort)
{
    HandlerScope scope(this);
    if (!strIPAds.isEmpty()) {
        // A given address replaces the host name as well, because the host name takes precedence
        // when the target is chosen below. Without this an older name would still win.
        m_remoteIPAds = strIPAds;
        m_remoteHost = strIPAds;
    }
    if (lngIPPort != -1)
        m_remotePort = lngIPPort;
    closeSocket();
    if (!m_valid || m_protocol != ProtocolTcp) {
        RaiseError(WrongStateError, QStringLiteral("Wrong protocol or connection state for the requested transaction"),
                   QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("Connect"));
        return;
    }
    if (m_remotePort <= 0 || m_remotePort > 65535) {
        RaiseError(InvalidArgumentError, QStringLiteral("Invalid remote port %1").arg(m_remotePort),
                   QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("Connect"));
        return;
    }
    auto* tcp = new QTcpSocket(this);
    // A connect goes out from the local port on whatever address routes to the peer.
    if (m_localPort > 0) {
        if (!tcp->bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(m_localPort),
                       m_fixedPortReuse ? QAbstractSocket::ReuseAddressHint : QAbstractSocket::DefaultForPlatform)) {
            RaiseError(tcp->error(), tcp->errorString(), QStringLiteral("QTcpSocket"));
            retire(tcp);
            reportFailure(QStringLiteral("Connect"));
            return;
        }
    }
    watchTcp(tcp);
    // Stored before connectToHost, since the handlers compare the signalling object with m_tcp and
    // would ignore signals raised during that call. The result arrives later as Connected or
    // Error; the return of this method says nothing about success.
    m_tcp = tcp;
    const QString host = m_remoteHost.isEmpty() ? m_remoteIPAds : m_remoteHost;
    tcp->connectToHost(host, static_cast<quint16>(m_remotePort));
}

void clsCommonWinSockPort::Disconnect()
{
    HandlerScope scope(this);
    // The owner is told first, so it can still see the connection's state and endpoint.
    // closeSocket detaches the signals before it aborts, so the socket's own disconnected signal
    // does not add a second notification.
    raiseDisconnected(RemoteIPAds(), RemotePort());
    closeSocket();
}

qint32 clsCommonWinSockPort::GetSocketOption(qint32 lngLevel, qint32 lngOption)
{
    // Without a native handle the result is -1, with no error raised.
    const qintptr handle = SocketHandle();
    if (handle <= 0)
        return -1;
    return ReadWinSockOption(handle, lngLevel, lngOption);
}

void clsCommonWinSockPort::Listen()
{
    HandlerScope scope(this);
    closeSocket();
    if (!m_valid || m_protocol != ProtocolTcp) {
        RaiseError(WrongStateError, QStringLiteral("Wrong protocol or connection state for the requested transaction"),
                   QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("Listen"));
        return;
    }
    auto* server = new QTcpServer(this);
    // Take one connection at a time: the others wait in the system's backlog.
    server->setMaxPendingConnections(1);
    const QHostAddress address =
        m_listenAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(m_listenAddress);
    // Port 0 is allowed and lets the system choose; LocalPort then returns the number. For a port
    // such as -1 listen() is never called, so the server error keeps its initial
    // UnknownSocketError, which the branch below uses to recognise a bad argument.
    if (m_localPort < 0 || m_localPort > 65535 || !server->listen(address, static_cast<quint16>(m_localPort))) {
        if (server->serverError() == QAbstractSocket::UnknownSocketError)
            RaiseError(InvalidArgumentError, QStringLiteral("Invalid local port %1").arg(m_localPort),
                       QStringLiteral("clsCommonWinSockPort"));
        else
            RaiseError(server->serverError(), server->errorString(), QStringLiteral("QTcpServer"));
        retire(server);
        reportFailure(QStringLiteral("Listen"));
        return;
    }
    connect(server, &QTcpServer::newConnection, this, &clsCommonWinSockPort::onConnectionRequest);
    // A failed accept (no descriptors left) stops the server: the owner hears of it as an error.
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError error) {
        if (server == m_server)
            onSocketError(error, server->errorString());
    });
    m_server = server;
}

bool clsCommonWinSockPort::SendData(const QByteArray& strData)
{
    // True means the bytes were handed to the socket, not that the peer has them. SendComplete
    // follows separately: for TCP when the write buffer has drained, for UDP through a queued
    // event.
    HandlerScope scope(this);
    if (!m_valid) {
        RaiseError(WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("SendData"));
        return false;
    }
    if (m_protocol == ProtocolUdp) {
        // A UDP socket sends from its local port; it is bound on first use.
        if (!m_udp && !bindUdp(false)) {
            reportFailure(QStringLiteral("SendData"));
            return false;
        }
        // QHostAddress parses numeric addresses only and does no lookup. A host name gives a null
        // address here and is refused, while Connect can resolve one.
        const QHostAddress target(m_remoteHost.isEmpty() ? m_remoteIPAds : m_remoteHost);
        if (target.isNull() || m_remotePort <= 0 || m_remotePort > 65535) {
            RaiseError(InvalidArgumentError,
                       QStringLiteral("Invalid remote endpoint %1:%2").arg(m_remoteHost).arg(m_remotePort),
                       QStringLiteral("clsCommonWinSockPort"));
            reportFailure(QStringLiteral("SendData"));
            return false;
        }
        const qint64 sent = m_udp->writeDatagram(strData, target, static_cast<quint16>(m_remotePort));
        if (sent != strData.size()) {
            // A failing write can signal errorOccurred at once, and the owner may close the port
            // in its Error handler. m_udp may therefore be null by now, and the error text needs a
            // substitute.
            RaiseError(m_udp ? m_udp->error() : WrongStateError,
                       m_udp ? m_udp->errorString() : QStringLiteral("Socket closed"), QStringLiteral("QUdpSocket"));
            reportFailure(QStringLiteral("SendData"));
            return false;
        }
        queueSendComplete();
        return true;
    }
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState) {
        RaiseError(WrongStateError,
                   QStringLiteral("Wrong protocol or connection state for the requested transaction or request"),
                   QStringLiteral("clsCommonWinSockPort"));
        reportFailure(QStringLiteral("SendData"));
        return false;
    }
    // Qt buffers the data, so this returns before the bytes are on the network. An empty array
    // counts as success but writes no bytes, so no SendComplete comes from it.
    if (m_tcp->write(strData) != strData.size()) {
        RaiseError(m_tcp ? m_tcp->error() : WrongStateError,
                   m_tcp ? m_tcp->errorString() : QStringLiteral("Socket closed"), QStringLiteral("QTcpSocket"));
        reportFailure(QStringLiteral("SendData"));
        return false;
    }
    return true;
}

bool clsCommonWinSockPort::SetSocketOption(qint32 lngOption, qint32 lngOptVal)
{
    const qintptr handle = SocketHandle();
    // A failure here goes to the error report but not to the owner's Error notification, unlike a
    // failed Bind, Connect, Listen or SendData.
    if (handle == 0 || handle == -1)
        return false;
    QString failure;
    if (WriteWinSockOption(handle, m_protocol, lngOption, lngOptVal, &failure))
        return true;
    ReportError(failure);
    return false;
}

QString clsCommonWinSockPort::WinSockStateName(int intState)
{
    if (intState < 0 || intState > 9)
        return QString();
    return QString::fromLatin1(StateNames[intState]);
}

void clsCommonWinSockPort::WaitMainTicks(int n)
{
    // A stopped timer would never reach the target, so the wait is given up at once. During
    // shutdown this happens without a report.
    if (!m_ticks || !m_ticks->isTimerEnabled()) {
        if (!m_ticks || !m_ticks->isShuttingDown())
            ReportError((m_ticks ? m_ticks->timerName() : QStringLiteral("tmrMain")) + QStringLiteral(" is disabled"));
        return;
    }
    // With the tick count at 100 and n = 2 the loop runs until the count is 102. Zero or a
    // negative n gives the current count as target and returns immediately. Events are served
    // meanwhile, so the port's state may be different afterwards.
    const quint64 target = m_ticks->tickCount() + static_cast<quint64>(qMax(0, n));
    while (m_ticks->tickCount() < target && m_ticks->isTimerEnabled() && !m_ticks->isShuttingDown())
        SleepPumping(10);
}

// --- properties --------------------------------------------------------------

bool clsCommonWinSockPort::Closed() const
{
    // A port that SetName has not made valid is not Closed, although State returns sckClosed for
    // it.
    return m_valid && State() == sckClosed;
}

void clsCommonWinSockPort::SetCallBack(IfcCommonWinSock* objCallBack)
{
    // The port does not own the callback and calls it through a plain pointer, so it must be reset
    // to null before the owner is destroyed. Setting null switches the notifications over to the
    // signals.
    m_callBack = objCallBack;
    m_hasCallBack = objCallBack != nullptr;
}

void clsCommonWinSockPort::SetIndex(int intIndex)
{
    // The index becomes part of the full name built by SetName, so it can be set only before the
    // port is valid.
    if (m_valid) {
        ReportError(QStringLiteral("WinSock '") + m_fullName + QStringLiteral("' can't be indexed !"));
        return;
    }
    m_index = intIndex;
}

QString clsCommonWinSockPort::LocalIPAds()
{
    // Reading also updates the stored address while a socket is in use; after a close the last
    // known address is still returned. A later Bind without an address starts from that stored
    // value.
    QHostAddress address;
    if (m_server && m_server->isListening())
        address = m_server->serverAddress();
    else if (QAbstractSocket* socket = activeSocket(); socket && socket->state() != QAbstractSocket::UnconnectedState)
        address = socket->localAddress();
    if (!address.isNull())
        m_localIPAds = WinSockAddressText(address);
    return m_localIPAds;
}

void clsCommonWinSockPort::SetLocalIPAds(const QString& strIPAds)
{
    if (!m_valid)
        return;
    closeSocket();
    m_localIPAds = strIPAds;
}

qint32 clsCommonWinSockPort::LocalPort()
{
    // The number in use is written back to the stored port. If Listen was called with 0 and the
    // system chose 50123, reading this property makes 50123 the port of the next Listen or
    // Connect.
    if (m_server && m_server->isListening())
        m_localPort = m_server->serverPort();
    else if (QAbstractSocket* socket = activeSocket(); socket && socket->state() != QAbstractSocket::UnconnectedState)
        m_localPort = socket->localPort();
    return m_localPort;
}

void clsCommonWinSockPort::SetLocalPort(qint32 lngPort)
{
    if (!m_valid)
        return;
    closeSocket();
    // A port above the range is stored as -1: 70000 becomes -1. Listen and the UDP bind then
    // refuse it, while Connect skips its local bind and leaves the choice to the system.
    m_localPort = lngPort >= 65536 ? -1 : lngPort;
}

void clsCommonWinSockPort::SetName(const QString& strName)
{
    closeSocket();
    m_name = strName;
    // With the name "Link" and index 3 the full name is "Link3"; with the default index -1 it
    // stays "Link".
    m_fullName = m_index == -1 ? strName : strName + QString::number(m_index);
    if (!m_parentWindow) {
        RaiseError(WrongStateError, QStringLiteral("No parent window"), QStringLiteral("clsCommonWinSockPort"));
        ReportError(QStringLiteral(" has no valid WinSock control '") + m_fullName + QLatin1Char('\'') +
                    ErrorSuffix(QStringLiteral(": ")));
        m_valid = false;
        return;
    }
    setObjectName(m_fullName);
    m_valid = true;
    // A newly named port starts with an empty endpoint, so addresses and ports have to be set
    // after the name. Protocol, owner and the listen, reuse and buffer settings are kept.
    m_localIPAds.clear();
    m_localPort = 0;
    m_remoteIPAds.clear();
    m_remoteHost.clear();
    m_remotePort = 0;
}

qint32 clsCommonWinSockPort::Protocol() const
{
    return m_valid ? m_protocol : -1;
}

void clsCommonWinSockPort::SetProtocol(qint32 lngProtocol)
{
    if (!m_valid)
        return;
    // The protocol decides which kind of socket object is created, so the existing one can't be
    // kept.
    closeSocket();
    m_protocol = lngProtocol;
}

QString clsCommonWinSockPort::RemoteHost() const
{
    return m_remoteHost;
}

void clsCommonWinSockPort::SetRemoteHost(const QString& strHost)
{
    if (!m_valid)
        return;
    closeSocket();
    // Only the host name changes; the remote address keeps its old value. Connect and UDP sends
    // use the host name when it is not empty.
    m_remoteHost = strHost;
}

QString clsCommonWinSockPort::RemoteIPAds()
{
    // The peer is asked only while the connection stands. Afterwards the stored address remains,
    // so a Disconnected notification can still name the ended connection.
    if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState && !m_tcp->peerAddress().isNull())
        m_remoteIPAds = WinSockAddressText(m_tcp->peerAddress());
    return m_remoteIPAds;
}

void clsCommonWinSockPort::SetRemoteIPAds(const QString& strIPAds)
{
    if (!m_valid)
        return;
    closeSocket();
    m_remoteHost = strIPAds;
    m_remoteIPAds = strIPAds;
}

qint32 clsCommonWinSockPort::RemotePort()
{
    if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState)
        m_remotePort = m_tcp->peerPort();
    return m_remotePort;
}

void clsCommonWinSockPort::SetRemotePort(qint32 lngPort)
{
    // A port above the range is ignored and the old one kept, without closing the socket.
    // SetLocalPort differs here: it closes and stores -1.
    if (!m_valid || lngPort >= 65536)
        return;
    closeSocket();
    m_remotePort = lngPort;
}

int clsCommonWinSockPort::State() const
{
    if (!m_valid)
        return sckClosed;
    // The server is checked first because activeSocket covers only the TCP and UDP objects. The
    // mapping below never yields ConnectionPending, HostResolved or Error; a bound socket, UDP or
    // TCP, counts as Open.
    if (m_server && m_server->isListening())
        return sckListening;
    const QAbstractSocket* socket = activeSocket();
    if (!socket)
        return sckClosed;
    switch (socket->state()) {
    case QAbstractSocket::UnconnectedState: return sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
    }
    return sckClosed;
}

qintptr clsCommonWinSockPort::SocketHandle() const
{
    // A TCP socket that is still resolving its host may have no descriptor yet and gives -1, so
    // options can't be set on it at that point.
    if (m_tcp)
        return m_tcp->socketDescriptor();
    if (m_udp)
        return m_udp->socketDescriptor();
    if (m_server)
        return m_server->socketDescriptor();
    return -1;
}

bool clsCommonWinSockPort::sendLinkBytes(const QByteArray& bytes)
{
    // SendData has already reported the failure and told the owner. The error raised below adds
    // the port's name for the caller.
    if (SendData(bytes))
        return true;
    RaiseError(WrongStateError, QStringLiteral("Send failed on ") + m_fullName, QStringLiteral("clsCommonWinSockPort"));
    return false;
}

// --- socket objects ----------------------------------------------------------

QAbstractSocket* clsCommonWinSockPort::activeSocket() const
{
    if (m_tcp)
        return m_tcp.data();
    if (m_udp)
        return m_udp.data();
    return nullptr;
}

void clsCommonWinSockPort::closeSocket()
{
    // Clearing the flags lets the next connection report Accepted and Connected again, and the new
    // generation invalidates queued SendComplete events. No notification is raised here: callers
    // that owe the owner a Disconnected raise it themselves.
    m_acceptedRaised = false;
    m_connectedRaised = false;
    ++m_generation;
    if (m_server) {
        m_server->close();
        retire(m_server);
        m_server = nullptr;
    }
    // Requests the owner has not answered end with the listener.
    for (const QPointer<QTcpSocket>& request : std::as_const(m_requests)) {
        if (request) {
            request->abort();
            retire(request);
        }
    }
    m_requests.clear();
    if (m_tcp) {
        QTcpSocket* tcp = m_tcp;
        // The member is cleared and the signals are detached before the abort, so that closing
        // does not run the disconnect handler and report a close the port made itself.
        m_tcp = nullptr;
        QObject::disconnect(tcp, nullptr, this, nullptr);
        if (tcp->state() == QAbstractSocket::ConnectedState)
            tcp->flush();  // what was sent still goes out, as after a close of the platform socket
        // Has to come before abort(), because the option needs the open descriptor. With zero
        // linger the close sends a reset and leaves no waiting state that would hold the local
        // port.
        if (m_fixedPortReuse)
            SetLingerZero(tcp->socketDescriptor());
        tcp->abort();
        retire(tcp);
    }
    if (m_udp) {
        QUdpSocket* udp = m_udp;
        m_udp = nullptr;
        QObject::disconnect(udp, nullptr, this, nullptr);
        udp->abort();
        retire(udp);
    }
}

void clsCommonWinSockPort::retire(QObject* object)
{
    if (!object)
        return;
    QObject::disconnect(object, nullptr, this, nullptr);
    // A handler on the stack may have been called by this very object, so its deletion waits for
    // the outermost HandlerScope. Outside handlers deleteLater is enough.
    if (m_handlerDepth == 0)
        object->deleteLater();
    else
        m_retired.append(object);
}

void clsCommonWinSockPort::purgeRetired()
{
    const QList<QPointer<QObject>> retired = std::exchange(m_retired, {});
    // The list holds guarded pointers, so an object that was destroyed in the meantime is skipped.
    for (const QPointer<QObject>& object : retired) {
        if (object)
            object->deleteLater();
    }
}

bool clsCommonWinSockPort::bindUdp(bool withLocalAddress)
{
    if (!m_valid) {
        RaiseError(WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort"));
        return false;
    }
    // Errors are only raised here; the caller reports them under the name of its own operation,
    // Bind or SendData. Callers also make sure that no UDP socket is live, since this method does
    // not close one.
    const QHostAddress address = !withLocalAddress || m_localIPAds.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                                             : QHostAddress(m_localIPAds);
    if (address.isNull() || m_localPort < 0 || m_localPort > 65535) {
        RaiseError(InvalidArgumentError, QStringLiteral("Invalid local endpoint %1:%2").arg(m_localIPAds).arg(m_localPort),
                   QStringLiteral("clsCommonWinSockPort"));
        return false;
    }
    auto* udp = new QUdpSocket(this);
    if (!udp->bind(address, static_cast<quint16>(m_localPort), QAbstractSocket::DontShareAddress)) {
        RaiseError(udp->error(), udp->errorString(), QStringLiteral("QUdpSocket"));
        retire(udp);
        return false;
    }
    // Done before the socket is watched and used, so the larger buffer is in place from the first
    // delivery. With 0 the system default stays.
    if (m_udpReceiveBuffer > 0)
        RaiseReceiveBuffer(udp->socketDescriptor(), m_udpReceiveBuffer);
    watchUdp(udp);
    m_udp = udp;
    return true;
}

void clsCommonWinSockPort::adoptConnection(QTcpSocket* socket)
{
    // Expects a non-null socket and a port that is already closed. The new parent makes the port
    // the owner, and the peer's endpoint is stored now because it can't be read from the socket
    // once the peer has gone.
    socket->setParent(this);
    m_remoteIPAds = WinSockAddressText(socket->peerAddress());
    m_remoteHost = m_remoteIPAds;
    m_remotePort = socket->peerPort();
    watchTcp(socket);
    m_tcp = socket;
}

void clsCommonWinSockPort::watchTcp(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::connected, this, &clsCommonWinSockPort::onTcpConnected);
    connect(socket, &QTcpSocket::readyRead, this, &clsCommonWinSockPort::onTcpReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &clsCommonWinSockPort::onTcpDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &clsCommonWinSockPort::onTcpBytesWritten);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // Errors of a socket that has been replaced or closed are ignored.
        if (socket == m_tcp)
            onSocketError(error, socket->errorString());
    });
}

void clsCommonWinSockPort::watchUdp(QUdpSocket* socket)
{
    connect(socket, &QUdpSocket::readyRead, this, &clsCommonWinSockPort::onUdpReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // A read of an empty socket: no failure.
        if (socket == m_udp && error != QAbstractSocket::TemporaryError)
            onSocketError(error, socket->errorString());
    });
}

// --- events of the socket objects --------------------------------------------

void clsCommonWinSockPort::onConnectionRequest()
{
    HandlerScope scope(this);
    // m_server is tested in every round: accepting a connection, or a close by the owner, clears
    // it and ends the loop.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        // References count up from 1 and are not reset by a close, so an old reference does not
        // match a newer request.
        const qint32 reference = ++m_nextReference;
        m_requests.insert(reference, socket);
        const QString address = WinSockAddressText(socket->peerAddress());
        const qint32 port = socket->peerPort();
        // The owner can answer by setting the accept flag or by calling AcceptIncomingConnection
        // from within the notification. In the second case, or after a close, the reference is
        // gone from the table and must not be accepted again.
        if (raiseIncomingConnection(address, port, reference) && m_requests.contains(reference)) {
            m_remoteIPAds = address;
            m_remoteHost = address;
            m_remotePort = port;
            AcceptIncomingConnection(reference);
        }
        // A request nobody took is refused.
        if (QPointer<QTcpSocket> left = m_requests.take(reference)) {
            left->abort();
            retire(left);
        }
    }
}

void clsCommonWinSockPort::onTcpConnected()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    raiseConnected();
}

void clsCommonWinSockPort::onTcpReadyRead()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    deliverTcpData();
}

void clsCommonWinSockPort::onTcpDisconnected()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    // The peer closed: report with the endpoint of the ended connection, then close.
    raiseDisconnected(m_remoteIPAds, m_remotePort);
    closeSocket();
}

void clsCommonWinSockPort::onTcpBytesWritten()
{
    HandlerScope scope(this);
    // bytesWritten can come several times for one send. If 5000 bytes go out as 3000 and 2000, the
    // first signal still finds 2000 waiting and returns, and the second reports completion.
    // Several sends that drain together share one SendComplete.
    if (sender() != m_tcp || m_tcp->bytesToWrite() > 0)
        return;
    raiseSendComplete();
}

void clsCommonWinSockPort::onUdpReadyRead()
{
    HandlerScope scope(this);
    if (sender() != m_udp)
        return;
    deliverDatagrams();
}

void clsCommonWinSockPort::onSocketError(int error, const QString& description)
{
    HandlerScope scope(this);
    // A peer that closes is a close, not an error; the disconnected signal reports it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    // The code appears in decimal and in hexadecimal: error 10 gives "WinSock err nr10 (...),
    // Scode A".
    const QString message = QStringLiteral("WinSock err nr") + QString::number(error) + QStringLiteral(" (") +
                            description + QStringLiteral("), Scode ") + QString::number(error, 16).toUpper();
    raiseError(error, message);
    // The state is read after the owner has handled the error. A failed connect leaves the port
    // closed and is followed by Disconnected; if the owner has already started a new connect, or a
    // UDP socket is still bound, it is not.
    if (State() == sckClosed)
        raiseDisconnected(m_remoteIPAds, m_remotePort);
    ReportError(m_fullName + QStringLiteral(": ") + message);
}

void clsCommonWinSockPort::deliverTcpData()
{
    if (!m_tcp)
        return;
    // TCP is a byte stream: one delivery can hold several sends of the peer or only part of one,
    // so the owner has to find the message borders.
    const QByteArray data = m_tcp->readAll();
    if (!data.isEmpty())
        raiseDataReceived(data, RemoteIPAds(), RemotePort());
}

void clsCommonWinSockPort::deliverDatagrams()
{
    // Empties the queue of the socket: every datagram is delivered, even when
    // one of them is bad, unless the owner closes the socket meanwhile. A
    // flood refills the queue as fast as it is read, so the datagrams are
    // taken in turns of a few milliseconds: in between, the timers run (the
    // UDP request queue answers) and readyRead comes again for the rest.
    //
    // Every turn starts with a read through the socket object, also when a
    // notification finds nothing left: the socket signals again only after
    // such a read (an empty socket answers with a temporary error, which
    // watchUdp leaves aside). The rest come straight from the descriptor,
    // many per system call, so that a flood of small datagrams costs little
    // more than copying them.
    const QPointer<QUdpSocket> udp = m_udp;
    if (!udp)
        return;
    QElapsedTimer turn;
    turn.start();
    // Allocated at the first UDP delivery and then reused: 16 slots of 65536 bytes, 1 MiB in all.
    // The contents can stay uninitialised because only the received length of a slot is read.
    if (m_datagramBuffers.size() != DatagramBatch * MaxDatagramBytes)
        m_datagramBuffers = QByteArray(DatagramBatch * MaxDatagramBytes, Qt::Uninitialized);
    char* const buffers = m_datagramBuffers.data();
    QHostAddress sender;
    quint16 senderPort = 0;
    const qint64 size = udp->readDatagram(buffers, MaxDatagramBytes, &sender, &senderPort);
    if (size < 0)
        return;  // nothing there, or failed (reported through errorOccurred)
    // Empty datagrams are taken from the queue but not passed on, here and in the batches below.
    if (size > 0)
        deliverDatagram(QByteArrayView(buffers, size), sender, senderPort);

    // The owner may have closed the socket during the delivery above. The callers' HandlerScope
    // keeps the object alive, and a closed socket gives -1, which skips the loop.
    const int fd = static_cast<int>(udp->socketDescriptor());
    mmsghdr messages[DatagramBatch];
    iovec pieces[DatagramBatch];
    sockaddr_storage senders[DatagramBatch];
    // The time is checked only between batches, so a turn that runs past 10 ms still finishes the
    // batch it has read.
    while (udp && udp == m_udp && fd >= 0 && !turn.hasExpired(DatagramTurnMs)) {
        for (int i = 0; i < DatagramBatch; ++i) {
            pieces[i] = {buffers + qsizetype(i) * MaxDatagramBytes, size_t(MaxDatagramBytes)};
            // The call overwrites lengths and name sizes, so the headers are rebuilt for every
            // batch. Slot i begins at i * 65536; slot 3, for example, at byte 196608.
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        // MSG_DONTWAIT makes the call return with what is queued, up to 16 datagrams, instead of
        // blocking the event loop until the batch is full.
        const int received = ::recvmmsg(fd, messages, DatagramBatch, MSG_DONTWAIT, nullptr);
        if (received <= 0)
            break;  // empty (or failed: the socket object reports that at its next read)
        // If the owner closes or rebinds the port while handling a datagram, the rest of the batch
        // is dropped: a close at the third of 16 discards the other 13.
        for (int i = 0; i < received && udp && udp == m_udp; ++i) {
            if (messages[i].msg_len == 0)
                continue;
            sender.setAddress(reinterpret_cast<const sockaddr*>(&senders[i]));
            senderPort = senders[i].ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&senders[i])->sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in*>(&senders[i])->sin_port);
            deliverDatagram(QByteArrayView(buffers + qsizetype(i) * MaxDatagramBytes, qsizetype(messages[i].msg_len)),
                            sender, senderPort);
        }
    }
}

void clsCommonWinSockPort::deliverDatagram(QByteArrayView data, const QHostAddress& sender, quint16 senderPort)
{
    // The address text is built only when the sender changes, which spares the conversion for a
    // run of datagrams from one peer.
    if (sender != m_lastSender || m_lastSenderText.isEmpty()) {
        m_lastSender = sender;
        m_lastSenderText = WinSockAddressText(sender);
    }
    // The remote endpoint follows the latest sender. With no remote host set, the next SendData
    // therefore answers that sender.
    m_remoteIPAds = m_lastSenderText;
    m_remotePort = senderPort;
    // A copy: the owner may receive again before this one is handled.
    raiseDataReceived(data.toByteArray(), m_remoteIPAds, m_remotePort);
}

// --- notifications -----------------------------------------------------------

void clsCommonWinSockPort::raiseAccepted()
{
    if (m_acceptedRaised)
        return;
    // Set before the owner is called, so a nested call can't report the same connection twice.
    // closeSocket clears it.
    m_acceptedRaised = true;
    if (m_hasCallBack)
        m_callBack->Accepted(m_name, m_index);
    else
        emit AcceptedEvent(m_name, m_index);
}

void clsCommonWinSockPort::raiseConnected()
{
    if (m_connectedRaised)
        return;
    // Both the accept paths and the socket's connected signal end up here; the flag lets the first
    // one through.
    m_connectedRaised = true;
    const QString address = RemoteIPAds();
    const qint32 port = RemotePort();
    if (m_hasCallBack)
        m_callBack->Connected(m_name, m_index, address, port);
    else
        emit ConnectedEvent(m_name, m_index, address, port);
}

void clsCommonWinSockPort::raiseDisconnected(const QString& address, qint32 port)
{
    // There is no once-only flag as for Accepted and Connected, so each call reaches the owner and
    // the callers decide when a disconnect is due.
    if (m_hasCallBack)
        m_callBack->Disconnected(m_name, m_index, address, port);
    else
        emit DisconnectedEvent(m_name, m_index, address, port);
}

void clsCommonWinSockPort::raiseDataReceived(const QByteArray& data, const QString& address, qint32 port)
{
    if (m_hasCallBack)
        m_callBack->DataReceived(m_name, m_index, data, address, port);
    else
        emit DataReceivedEvent(m_name, m_index, data, address, port);
}

void clsCommonWinSockPort::raiseError(qint32 number, const QString& message)
{
    if (m_hasCallBack)
        m_callBack->Error(m_name, m_index, number, message);
    else
        emit ErrorEvent(m_name, m_index, number, message);
}

bool clsCommonWinSockPort::raiseIncomingConnection(const QString& address, qint32 port, qint32 reference)
{
    // Without an answer the request is refused. The signal carries a pointer to this local
    // variable, so a slot has to be connected directly and answer before it returns; a queued one
    // would write too late.
    bool accept = false;
    if (m_hasCallBack)
        m_callBack->IncomingConnection(m_name, m_index, address, port, reference, accept);
    else
        emit IncomingConnectionEvent(m_name, m_index, address, port, reference, &accept);
    return accept;
}

void clsCommonWinSockPort::raiseSendComplete()
{
    if (m_hasCallBack)
        m_callBack->SendComplete(m_name, m_index);
    else
        emit SendCompleteEvent(m_name, m_index);
}

void clsCommonWinSockPort::queueSendComplete()
{
    // A datagram is handed to the network at once; the notification still
    // comes as an event of its own, after the send call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            // A send in generation 7 followed by a close finds 8 here and is dropped. If the port
            // is destroyed first, Qt discards the call, since the port is its context object.
            if (generation != m_generation)
                return;
            HandlerScope scope(this);
            raiseSendComplete();
        },
        Qt::QueuedConnection);
}

// --- failure reports ---------------------------------------------------------

QString clsCommonWinSockPort::contextName()
{
    // Gives, for parent "Main", port "Link3", no local address and port 0, the text "Main.Link3
    // (:0) - ". It uses the stored fields, so writing a report does not change the endpoint as the
    // property getters can.
    const QString parentName = m_parentWindow ? m_parentWindow->objectName() : QString();
    return parentName + QLatin1Char('.') + m_fullName + QStringLiteral(" (") + m_localIPAds + QLatin1Char(':') +
           QString::number(m_localPort) + QStringLiteral(") - ");
}

void clsCommonWinSockPort::reportFailure(const QString& operation)
{
    // RaiseError has to come first, since the text is taken from the pending error. The report is
    // written before the owner is told, so it shows the state at the time of the failure and not
    // what the owner's handler makes of it. The owner receives number 0 with the text.
    const QString failure = QStringLiteral("WinSock-Fehler: ") + operation + QStringLiteral(" - ") + ErrorSuffix(QString());
    const QString state = QStringLiteral(" {") + WinSockStateName(State()) + QLatin1Char('}');
    ReportError(contextName() + failure + state);
    raiseError(0, failure);
}
