#include "link/ports/SocketPort.h"

#include "link/ports/EventWait.h"
#include "link/ports/MainTickSource.h"
#include "link/ports/SocketAddress.h"
#include "link/ports/SocketOptions.h"
#include "shell/ErrorReport.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// error number of the port's own state checks (the platform control's
// "wrong protocol or connection state").
constexpr qint32 WrongStateError = 40006;
constexpr qint32 InvalidArgumentError = 380;
// The longest a socket's datagrams are delivered without a return to the event loop.
constexpr qint64 DatagramTurnMs = 10;
// Larger than any UDP datagram, and the datagrams read by one system call.
constexpr qint64 MaxDatagramBytes = 64 * 1024;
constexpr int DatagramBatch = 16;
// A flood wakes the event loop for a few datagrams at a time: datagrams
// arriving this soon after a turn that emptied the queue wait for the rest
// of it and are read together (the socket signals nothing more until read).
constexpr qint64 DatagramGatherMs = 2;

const char* const StateNames[] = {"Closed",       "Open",       "Listening", "ConnectionPending", "ResolvingHost",
                                  "HostResolved", "Connecting", "Connected", "Closing",           "Error"};

}  // namespace

// Counts the port's handlers on the stack; socket objects retired meanwhile
// are freed only when the outermost handler ends.
class HandlerScope {
public:
    explicit HandlerScope(SocketPort* port) : m_port(port) { ++m_port->m_handlerDepth; }
    ~HandlerScope()
    {
        if (--m_port->m_handlerDepth == 0)
            m_port->purgeRetired();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    SocketPort* m_port;
};

SocketPort::SocketPort(const SocketPortConfig& config, QObject* parent)
    : QObject(parent),
      m_parentWindow(config.reportContext),
      m_ticks(config.ticks),
      m_index(config.index),
      m_name(config.name),
      m_fullName(config.index == -1 ? config.name : config.name + QString::number(config.index)),
      m_listenAddress(config.listenAddress),
      m_fixedPortReuse(config.fixedLocalPortReuse),
      m_udpReceiveBuffer(config.udpReceiveBufferBytes)
{
    if (!m_parentWindow) {
        ::reportFailure(QStringLiteral(" has no valid WinSock control '") + m_fullName + QLatin1Char('\''),
                      Error{WrongStateError, QStringLiteral("No parent window"), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    setObjectName(m_fullName);
    m_udpGatherTimer.setSingleShot(true);
    m_udpGatherTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_udpGatherTimer, &QTimer::timeout, this, [this] {
        HandlerScope scope(this);
        udpTurn();
    });
    m_valid = true;
    m_protocol = config.protocol;
    m_localAddress = config.localAddress;
    setLocalPort(config.localPort);
}

SocketPort::~SocketPort()
{
    blockSignals(true);
    closeSocket();
}

void SocketPort::release(std::unique_ptr<SocketPort>& port)
{
    if (!port)
        return;
    port->blockSignals(true);
    // A port whose own event is still on the stack goes when that event has ended.
    if (port->isBusy())
        port.release()->deleteLater();
    else
        port.reset();
}

// --- public operations -----------------------------------------------------

void SocketPort::acceptIncomingConnection(qint32 reference)
{
    HandlerScope scope(this);
    QPointer<QTcpSocket> request = m_requests.take(reference);
    if (!request) {
        reportFailure(QStringLiteral("WinSock_ConnectionRequest"), Error{InvalidArgumentError, QStringLiteral("Unknown connection request %1").arg(reference), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    closeSocket();
    adoptConnection(request);
    notifyAccepted();
    for (int round = 0; round < 10 && state() != SocketState::Connected && m_tcp; ++round) {
        pumpPendingEvents();
        waitMainTicks(1);
    }
    if (state() == SocketState::Connected) {
        notifyConnected();
        // Data that came with the connection, before anyone listened for it.
        if (m_tcp && m_tcp->bytesAvailable() > 0)
            deliverTcpData();
    }
}

void SocketPort::takeOverConnection(QTcpSocket* socket)
{
    HandlerScope scope(this);
    closeSocket();
    if (!socket)
        return;
    adoptConnection(socket);
    notifyAccepted();
    if (state() == SocketState::Connected) {
        notifyConnected();
        if (m_tcp && m_tcp->bytesAvailable() > 0)
            deliverTcpData();
    } else {
        // The peer has gone again before it was served.
        notifyDisconnected(m_remoteAddress, m_remotePort);
        closeSocket();
    }
}

void SocketPort::bind(const QString& address, qint32 port)
{
    HandlerScope scope(this);
    if (!address.isEmpty())
        m_localAddress = address;
    if (port != -1)
        m_localPort = port;
    closeSocket();
    if (!m_valid) {
        reportFailure(QStringLiteral("Bind"), Error{WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    if (m_protocol == SocketProtocol::Udp) {
        if (const Status bound = bindUdp(true); !bound)
            reportFailure(QStringLiteral("Bind"), bound.error());
        return;
    }
    auto* tcp = new QTcpSocket(this);
    const QHostAddress localAddress =
        m_localAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(m_localAddress);
    if (!tcp->bind(localAddress, static_cast<quint16>(qMax(0, m_localPort)),
                   m_fixedPortReuse ? QAbstractSocket::ReuseAddressHint : QAbstractSocket::DefaultForPlatform)) {
        const Error error{tcp->error(), tcp->errorString(), QStringLiteral("QTcpSocket")};
        retire(tcp);
        reportFailure(QStringLiteral("Bind"), error);
        return;
    }
    watchTcp(tcp);
    m_tcp = tcp;
}

void SocketPort::checkDataArrival()
{
    HandlerScope scope(this);
    const bool missed = (m_tcp && m_tcp->bytesAvailable() > 0) || (m_udp && m_udp->hasPendingDatagrams());
    if (!missed)
        return;
    reportError(m_name + QStringLiteral(": missed data arrival !"));
    if (m_tcp)
        deliverTcpData();
    else
        deliverDatagrams(DatagramTurnMs);
}

void SocketPort::connectToHost(const QString& address, qint32 port)
{
    HandlerScope scope(this);
    if (!address.isEmpty()) {
        m_remoteAddress = address;
        m_remoteHost = address;
    }
    if (port != -1)
        m_remotePort = port;
    closeSocket();
    if (!m_valid || m_protocol != SocketProtocol::Tcp) {
        reportFailure(QStringLiteral("Connect"), Error{WrongStateError, QStringLiteral("Wrong protocol or connection state for the requested transaction"), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    if (m_remotePort <= 0 || m_remotePort > 65535) {
        reportFailure(QStringLiteral("Connect"), Error{InvalidArgumentError, QStringLiteral("Invalid remote port %1").arg(m_remotePort), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    auto* tcp = new QTcpSocket(this);
    // A connect goes out from the local port on whatever address routes to the peer.
    if (m_localPort > 0) {
        if (!tcp->bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(m_localPort),
                       m_fixedPortReuse ? QAbstractSocket::ReuseAddressHint : QAbstractSocket::DefaultForPlatform)) {
            const Error error{tcp->error(), tcp->errorString(), QStringLiteral("QTcpSocket")};
            retire(tcp);
            reportFailure(QStringLiteral("Connect"), error);
            return;
        }
    }
    watchTcp(tcp);
    m_tcp = tcp;
    const QString host = m_remoteHost.isEmpty() ? m_remoteAddress : m_remoteHost;
    tcp->connectToHost(host, static_cast<quint16>(m_remotePort));
}

void SocketPort::disconnectFromHost()
{
    HandlerScope scope(this);
    notifyDisconnected(remoteAddress(), remotePort());
    closeSocket();
}

qint32 SocketPort::socketOption(qint32 level, qint32 option)
{
    const qintptr handle = socketHandle();
    if (handle <= 0)
        return -1;
    return readSocketOption(handle, level, option);
}

void SocketPort::listen()
{
    HandlerScope scope(this);
    closeSocket();
    if (!m_valid || m_protocol != SocketProtocol::Tcp) {
        reportFailure(QStringLiteral("Listen"), Error{WrongStateError, QStringLiteral("Wrong protocol or connection state for the requested transaction"), QStringLiteral("clsCommonWinSockPort")});
        return;
    }
    auto* server = new QTcpServer(this);
    // Take one connection at a time: the others wait in the system's backlog.
    server->setMaxPendingConnections(1);
    const QHostAddress address =
        m_listenAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(m_listenAddress);
    if (m_localPort < 0 || m_localPort > 65535 || !server->listen(address, static_cast<quint16>(m_localPort))) {
        const Error error = server->serverError() == QAbstractSocket::UnknownSocketError
                                ? Error{InvalidArgumentError, QStringLiteral("Invalid local port %1").arg(m_localPort),
                                        QStringLiteral("clsCommonWinSockPort")}
                                : Error{server->serverError(), server->errorString(), QStringLiteral("QTcpServer")};
        retire(server);
        reportFailure(QStringLiteral("Listen"), error);
        return;
    }
    connect(server, &QTcpServer::newConnection, this, &SocketPort::onConnectionRequest);
    // A failed accept (no descriptors left) stops the server: the owner hears of it as an error.
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError error) {
        if (server == m_server)
            onSocketError(error, server->errorString());
    });
    m_server = server;
}

bool SocketPort::sendData(const QByteArray& data)
{
    HandlerScope scope(this);
    if (!m_valid) {
        reportFailure(QStringLiteral("SendData"), Error{WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort")});
        return false;
    }
    if (m_protocol == SocketProtocol::Udp) {
        // A UDP socket sends from its local port; it is bound on first use.
        if (!m_udp) {
            if (const Status bound = bindUdp(false); !bound) {
                reportFailure(QStringLiteral("SendData"), bound.error());
                return false;
            }
        }
        const QHostAddress target(m_remoteHost.isEmpty() ? m_remoteAddress : m_remoteHost);
        if (target.isNull() || m_remotePort <= 0 || m_remotePort > 65535) {
            reportFailure(QStringLiteral("SendData"), Error{InvalidArgumentError, QStringLiteral("Invalid remote endpoint %1:%2").arg(m_remoteHost).arg(m_remotePort), QStringLiteral("clsCommonWinSockPort")});
            return false;
        }
        const qint64 sent = m_udp->writeDatagram(data, target, static_cast<quint16>(m_remotePort));
        if (sent != data.size()) {
            reportFailure(QStringLiteral("SendData"), Error{m_udp ? m_udp->error() : WrongStateError, m_udp ? m_udp->errorString() : QStringLiteral("Socket closed"), QStringLiteral("QUdpSocket")});
            return false;
        }
        queueSendComplete();
        return true;
    }
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState) {
        reportFailure(QStringLiteral("SendData"), Error{WrongStateError, QStringLiteral("Wrong protocol or connection state for the requested transaction or request"), QStringLiteral("clsCommonWinSockPort")});
        return false;
    }
    if (m_tcp->write(data) != data.size()) {
        reportFailure(QStringLiteral("SendData"), Error{m_tcp ? m_tcp->error() : WrongStateError, m_tcp ? m_tcp->errorString() : QStringLiteral("Socket closed"), QStringLiteral("QTcpSocket")});
        return false;
    }
    return true;
}

bool SocketPort::setSocketOption(qint32 option, qint32 value)
{
    const qintptr handle = socketHandle();
    if (handle == 0 || handle == -1)
        return false;
    QString failure;
    if (writeSocketOption(handle, static_cast<qint32>(m_protocol), option, value, &failure))
        return true;
    reportError(failure);
    return false;
}

QString SocketPort::socketStateName(SocketState state)
{
    const int number = static_cast<int>(state);
    if (number < 0 || number > 9)
        return QString();
    return QString::fromLatin1(StateNames[number]);
}

void SocketPort::waitMainTicks(int n)
{
    if (!m_ticks || !m_ticks->isTimerEnabled()) {
        if (!m_ticks || !m_ticks->isShuttingDown())
            reportError((m_ticks ? m_ticks->timerName() : QStringLiteral("tmrMain")) + QStringLiteral(" is disabled"));
        return;
    }
    const quint64 target = m_ticks->tickCount() + static_cast<quint64>(qMax(0, n));
    while (m_ticks->tickCount() < target && m_ticks->isTimerEnabled() && !m_ticks->isShuttingDown())
        sleepPumping(10);
}

// --- properties --------------------------------------------------------------

bool SocketPort::isClosed() const
{
    return m_valid && state() == SocketState::Closed;
}

QString SocketPort::localAddress()
{
    QHostAddress address;
    if (m_server && m_server->isListening())
        address = m_server->serverAddress();
    else if (QAbstractSocket* socket = activeSocket(); socket && socket->state() != QAbstractSocket::UnconnectedState)
        address = socket->localAddress();
    if (!address.isNull())
        m_localAddress = socketAddressText(address);
    return m_localAddress;
}

void SocketPort::setLocalAddress(const QString& address)
{
    if (!m_valid)
        return;
    closeSocket();
    m_localAddress = address;
}

qint32 SocketPort::localPort()
{
    if (m_server && m_server->isListening())
        m_localPort = m_server->serverPort();
    else if (QAbstractSocket* socket = activeSocket(); socket && socket->state() != QAbstractSocket::UnconnectedState)
        m_localPort = socket->localPort();
    return m_localPort;
}

void SocketPort::setLocalPort(qint32 port)
{
    if (!m_valid)
        return;
    closeSocket();
    m_localPort = port >= 65536 ? -1 : port;
}

QString SocketPort::remoteHost() const
{
    return m_remoteHost;
}

void SocketPort::setRemoteHost(const QString& host)
{
    if (!m_valid)
        return;
    closeSocket();
    m_remoteHost = host;
}

QString SocketPort::remoteAddress()
{
    if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState && !m_tcp->peerAddress().isNull())
        m_remoteAddress = socketAddressText(m_tcp->peerAddress());
    return m_remoteAddress;
}

void SocketPort::setRemoteAddress(const QString& address)
{
    if (!m_valid)
        return;
    closeSocket();
    m_remoteHost = address;
    m_remoteAddress = address;
}

qint32 SocketPort::remotePort()
{
    if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState)
        m_remotePort = m_tcp->peerPort();
    return m_remotePort;
}

void SocketPort::setRemotePort(qint32 port)
{
    if (!m_valid || port >= 65536)
        return;
    closeSocket();
    m_remotePort = port;
}

SocketState SocketPort::state() const
{
    if (!m_valid)
        return SocketState::Closed;
    if (m_server && m_server->isListening())
        return SocketState::Listening;
    const QAbstractSocket* socket = activeSocket();
    if (!socket)
        return SocketState::Closed;
    switch (socket->state()) {
    case QAbstractSocket::UnconnectedState: return SocketState::Closed;
    case QAbstractSocket::HostLookupState: return SocketState::ResolvingHost;
    case QAbstractSocket::ConnectingState: return SocketState::Connecting;
    case QAbstractSocket::ConnectedState: return SocketState::Connected;
    case QAbstractSocket::BoundState: return SocketState::Open;
    case QAbstractSocket::ListeningState: return SocketState::Listening;
    case QAbstractSocket::ClosingState: return SocketState::Closing;
    }
    return SocketState::Closed;
}

qintptr SocketPort::socketHandle() const
{
    if (m_tcp)
        return m_tcp->socketDescriptor();
    if (m_udp)
        return m_udp->socketDescriptor();
    if (m_server)
        return m_server->socketDescriptor();
    return -1;
}

Status SocketPort::sendLinkBytes(const QByteArray& bytes)
{
    if (sendData(bytes))
        return {};
    return Error{WrongStateError, QStringLiteral("Send failed on ") + m_fullName, QStringLiteral("clsCommonWinSockPort")};
}

// --- socket objects ----------------------------------------------------------

QAbstractSocket* SocketPort::activeSocket() const
{
    if (m_tcp)
        return m_tcp.data();
    if (m_udp)
        return m_udp.data();
    return nullptr;
}

void SocketPort::closeSocket()
{
    m_acceptedNotified = false;
    m_connectedNotified = false;
    ++m_generation;
    if (m_server) {
        m_server->close();
        retire(m_server);
        m_server = nullptr;
    }
    for (const QPointer<QTcpSocket>& request : std::as_const(m_requests)) {
        if (request) {
            request->abort();
            retire(request);
        }
    }
    m_requests.clear();
    if (m_tcp) {
        QTcpSocket* tcp = m_tcp;
        m_tcp = nullptr;
        QObject::disconnect(tcp, nullptr, this, nullptr);
        if (tcp->state() == QAbstractSocket::ConnectedState)
            tcp->flush();  // what was sent still goes out, as after a close of the platform socket
        if (m_fixedPortReuse)
            setLingerZero(tcp->socketDescriptor());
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

void SocketPort::retire(QObject* object)
{
    if (!object)
        return;
    QObject::disconnect(object, nullptr, this, nullptr);
    if (m_handlerDepth == 0)
        object->deleteLater();
    else
        m_retired.append(object);
}

void SocketPort::purgeRetired()
{
    const QList<QPointer<QObject>> retired = std::exchange(m_retired, {});
    for (const QPointer<QObject>& object : retired) {
        if (object)
            object->deleteLater();
    }
}

Status SocketPort::bindUdp(bool withLocalAddress)
{
    if (!m_valid)
        return Error{WrongStateError, QStringLiteral("No socket control"), QStringLiteral("clsCommonWinSockPort")};
    const QHostAddress address = !withLocalAddress || m_localAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                                             : QHostAddress(m_localAddress);
    if (address.isNull() || m_localPort < 0 || m_localPort > 65535) {
        return Error{InvalidArgumentError,
                     QStringLiteral("Invalid local endpoint %1:%2").arg(m_localAddress).arg(m_localPort),
                     QStringLiteral("clsCommonWinSockPort")};
    }
    auto* udp = new QUdpSocket(this);
    if (!udp->bind(address, static_cast<quint16>(m_localPort), QAbstractSocket::DontShareAddress)) {
        const Error error{udp->error(), udp->errorString(), QStringLiteral("QUdpSocket")};
        retire(udp);
        return error;
    }
    if (m_udpReceiveBuffer > 0)
        raiseReceiveBuffer(udp->socketDescriptor(), m_udpReceiveBuffer);
    watchUdp(udp);
    m_udp = udp;
    return {};
}

void SocketPort::adoptConnection(QTcpSocket* socket)
{
    socket->setParent(this);
    m_remoteAddress = socketAddressText(socket->peerAddress());
    m_remoteHost = m_remoteAddress;
    m_remotePort = socket->peerPort();
    watchTcp(socket);
    m_tcp = socket;
}

void SocketPort::watchTcp(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::connected, this, &SocketPort::onTcpConnected);
    connect(socket, &QTcpSocket::readyRead, this, &SocketPort::onTcpReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &SocketPort::onTcpDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &SocketPort::onTcpBytesWritten);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket == m_tcp)
            onSocketError(error, socket->errorString());
    });
}

void SocketPort::watchUdp(QUdpSocket* socket)
{
    connect(socket, &QUdpSocket::readyRead, this, &SocketPort::onUdpReadyRead);
    connect(socket, &QUdpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // A read of an empty socket: no failure.
        if (socket == m_udp && error != QAbstractSocket::TemporaryError)
            onSocketError(error, socket->errorString());
    });
}

// --- events of the socket objects --------------------------------------------

void SocketPort::onConnectionRequest()
{
    HandlerScope scope(this);
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        const qint32 reference = ++m_nextReference;
        m_requests.insert(reference, socket);
        const QString address = socketAddressText(socket->peerAddress());
        const qint32 port = socket->peerPort();
        if (askIncomingConnection(address, port, reference) && m_requests.contains(reference)) {
            m_remoteAddress = address;
            m_remoteHost = address;
            m_remotePort = port;
            acceptIncomingConnection(reference);
        }
        // A request nobody took is refused.
        if (QPointer<QTcpSocket> left = m_requests.take(reference)) {
            left->abort();
            retire(left);
        }
    }
}

void SocketPort::onTcpConnected()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    notifyConnected();
}

void SocketPort::onTcpReadyRead()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    deliverTcpData();
}

void SocketPort::onTcpDisconnected()
{
    HandlerScope scope(this);
    if (sender() != m_tcp)
        return;
    // The peer closed: report with the endpoint of the ended connection, then close.
    notifyDisconnected(m_remoteAddress, m_remotePort);
    closeSocket();
}

void SocketPort::onTcpBytesWritten()
{
    HandlerScope scope(this);
    if (sender() != m_tcp || m_tcp->bytesToWrite() > 0)
        return;
    notifySendComplete();
}

void SocketPort::onUdpReadyRead()
{
    HandlerScope scope(this);
    if (sender() != m_udp)
        return;
    if (m_udpDrainedAt.isValid() && !m_udpDrainedAt.hasExpired(DatagramGatherMs)) {
        if (!m_udpGatherTimer.isActive())
            m_udpGatherTimer.start(int(std::max<qint64>(1, DatagramGatherMs - m_udpDrainedAt.elapsed())));
        return;
    }
    udpTurn();
}

void SocketPort::udpTurn()
{
    m_udpGatherTimer.stop();
    if (!m_udp)
        return;
    if (deliverDatagrams(DatagramTurnMs))
        m_udpDrainedAt.start();
    else
        m_udpDrainedAt.invalidate();  // more are waiting: the next signal reads at once
}

void SocketPort::onSocketError(int error, const QString& description)
{
    HandlerScope scope(this);
    // A peer that closes is a close, not an error; the disconnected signal reports it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString message = QStringLiteral("Socket error ") + QString::number(error) + QStringLiteral(" (") +
                            description + QStringLiteral("), Scode ") + QString::number(error, 16).toUpper();
    notifyError(error, message);
    if (state() == SocketState::Closed)
        notifyDisconnected(m_remoteAddress, m_remotePort);
    reportError(m_fullName + QStringLiteral(": ") + message);
}

void SocketPort::deliverTcpData()
{
    if (!m_tcp)
        return;
    const QByteArray data = m_tcp->readAll();
    if (!data.isEmpty())
        notifyDataReceived(data, remoteAddress(), remotePort());
}

void SocketPort::drainDatagrams(qint64 budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    while (m_udp && m_udp->state() == QAbstractSocket::BoundState && m_udp->hasPendingDatagrams()
           && !spent.hasExpired(budgetMs))
        deliverDatagrams(qMax<qint64>(1, budgetMs - spent.elapsed()));
}

bool SocketPort::deliverDatagrams(qint64 turnMs)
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
        return true;
    QElapsedTimer turn;
    turn.start();
    if (m_datagramBuffers.size() != DatagramBatch * MaxDatagramBytes)
        m_datagramBuffers = QByteArray(DatagramBatch * MaxDatagramBytes, Qt::Uninitialized);
    char* const buffers = m_datagramBuffers.data();
    QHostAddress sender;
    quint16 senderPort = 0;
    const qint64 size = udp->readDatagram(buffers, MaxDatagramBytes, &sender, &senderPort);
    if (size < 0)
        return true;  // nothing there, or failed (reported through errorOccurred)
    if (size > 0)
        deliverDatagram(QByteArrayView(buffers, size), sender, senderPort);

    const int fd = static_cast<int>(udp->socketDescriptor());
    mmsghdr messages[DatagramBatch];
    iovec pieces[DatagramBatch];
    sockaddr_storage senders[DatagramBatch];
    while (udp && udp == m_udp && fd >= 0 && !turn.hasExpired(turnMs)) {
        for (int i = 0; i < DatagramBatch; ++i) {
            pieces[i] = {buffers + qsizetype(i) * MaxDatagramBytes, size_t(MaxDatagramBytes)};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int received = ::recvmmsg(fd, messages, DatagramBatch, MSG_DONTWAIT, nullptr);
        if (received <= 0)
            return true;  // empty (or failed: the socket object reports that at its next read)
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
    return !udp || udp != m_udp || fd < 0;  // else the turn's time ran out
}

void SocketPort::deliverDatagram(QByteArrayView data, const QHostAddress& sender, quint16 senderPort)
{
    if (sender != m_lastSender || m_lastSenderText.isEmpty()) {
        m_lastSender = sender;
        m_lastSenderText = socketAddressText(sender);
    }
    m_remoteAddress = m_lastSenderText;
    m_remotePort = senderPort;
    // A copy: the owner may receive again before this one is handled.
    notifyDataReceived(data.toByteArray(), m_remoteAddress, m_remotePort);
}

// --- notifications -----------------------------------------------------------

void SocketPort::notifyAccepted()
{
    if (m_acceptedNotified)
        return;
    m_acceptedNotified = true;
    emit accepted();
}

void SocketPort::notifyConnected()
{
    if (m_connectedNotified)
        return;
    m_connectedNotified = true;
    const QString address = remoteAddress();
    const qint32 port = remotePort();
    emit connected(address, port);
}

void SocketPort::notifyDisconnected(const QString& address, qint32 port) { emit disconnected(address, port); }

void SocketPort::notifyDataReceived(const QByteArray& data, const QString& address, qint32 port)
{
    emit dataReceived(data, address, port);
}

void SocketPort::notifyError(qint32 number, const QString& message) { emit errorOccurred(number, message); }

bool SocketPort::askIncomingConnection(const QString& address, qint32 port, qint32 reference)
{
    bool accept = false;
    emit incomingConnection(address, port, reference, &accept);
    return accept;
}

void SocketPort::notifySendComplete() { emit sendComplete(); }

void SocketPort::queueSendComplete()
{
    // A datagram is handed to the network at once; the notification still
    // comes as an event of its own, after the send call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (generation != m_generation)
                return;
            HandlerScope scope(this);
            notifySendComplete();
        },
        Qt::QueuedConnection);
}

// --- failure reports ---------------------------------------------------------

QString SocketPort::contextName()
{
    const QString parentName = m_parentWindow ? m_parentWindow->objectName() : QString();
    return parentName + QLatin1Char('.') + m_fullName + QStringLiteral(" (") + m_localAddress + QLatin1Char(':') +
           QString::number(m_localPort) + QStringLiteral(") - ");
}

void SocketPort::reportFailure(const QString& operation, const Error& error)
{
    const QString failure = QStringLiteral("Socket-Fehler: ") + operation + QStringLiteral(" - ") + error.describe();
    const QString stateText = QStringLiteral(" {") + socketStateName(state()) + QLatin1Char('}');
    reportError(contextName() + failure + stateText);
    notifyError(0, failure);
}
