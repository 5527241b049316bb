#include "link/ports/LinkPortSet.h"

#include "link/ports/EventWait.h"
#include "link/ports/TcpListener.h"
#include "link/ports/SocketOptions.h"
#include "link/ports/SocketPort.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

#include <QScopeGuard>
#include <QTcpSocket>

#include <exception>

namespace {

const QString CallBackMarker = QStringLiteral("CallBack ");
const QString AnswerMarker = QStringLiteral("Answer ");

QString doubleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The number at the start of the five characters after the first marker; 0 if none.
qint32 portAfter(const QString& entry, const QString& marker)
{
    const qsizetype at = entry.indexOf(marker);
    if (at < 0)
        return 0;
    const QString five = entry.mid(at + marker.size(), 5);
    qint32 port = 0;
    for (const QChar c : five) {
        if (!c.isDigit() || c.unicode() > 127)
            break;
        port = port * 10 + (c.unicode() - u'0');
    }
    return port;
}

// Address up to the first "|"; request after it, up to a further "|".
void splitEntry(const QString& entry, QString* address, QString* request)
{
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    *address = bar < 0 ? entry : entry.left(bar);
    const QString rest = bar < 0 ? QString() : entry.mid(bar + 1);
    const qsizetype further = rest.indexOf(QLatin1Char('|'));
    *request = further < 0 ? rest : rest.left(further);
}

// The second tab-separated field (section 1), without splitting the text.
QString serialOf(const QString& request)
{
    const qsizetype first = request.indexOf(QLatin1Char('\t'));
    if (first < 0)
        return {};
    const qsizetype second = request.indexOf(QLatin1Char('\t'), first + 1);
    return request.mid(first + 1, second < 0 ? -1 : second - first - 1);
}

bool isValidPort(qint32 port)
{
    return port > 0 && port <= 65535;
}

}  // namespace

LinkPortSet::LinkPortSet(NetworkSettings settings, const DeviceTable& table, ReportSink& reports,
                         LinkCipher& cipher, const Clock& clock, QObject* window, MainTickSource* ticks)
    : m_settings(std::move(settings)),
      m_clock(clock),
      m_window(window),
      m_ticks(ticks),
      m_pipeline(cipher, clock, this, &reports),
      m_requests(table, clock)
{
    m_udpTimer.setObjectName(QStringLiteral("tmrUDP"));
    m_udpTimer.setInterval(UdpTimerMs);
    connect(&m_udpTimer, &QTimer::timeout, this, &LinkPortSet::onUdpTimer);
}

LinkPortSet::~LinkPortSet()
{
    m_udpTimer.stop();
    releasePorts();
}

// --- ports ---------------------------------------------------------------------

std::unique_ptr<SocketPort> LinkPortSet::makeSocket(LinkPort& record, SocketPortConfig config)
{
    // Every port is indexed, the single ones with 0: their reports name "TaluUdp0".
    config.index = record.index;
    config.reportContext = m_window;
    config.ticks = m_ticks;
    auto socket = std::make_unique<SocketPort>(config);
    record.socket = socket.get();
    return socket;
}

void LinkPortSet::createPorts()
{
    const QString local = m_settings.localIPAddress;
    // "Create TCP ports"
    for (int i = 0; i < TcpPortCount; ++i) {
        LinkPort& record = m_tcp[static_cast<std::size_t>(i)];
        record = LinkPort();
        record.index = static_cast<qint16>(i);
        record.kind = LinkPortKind::Tcp;
        record.prefix = QStringLiteral("[%1] ").arg(i);
        SocketPortConfig config;
        config.name = QStringLiteral("TaluTcp");
        config.protocol = SocketProtocol::Tcp;
        config.localAddress = local;
        config.localPort = m_settings.port;
        config.listenAddress = m_settings.tcpListenAddress;
        m_tcpSockets[static_cast<std::size_t>(i)] = makeSocket(record, config);
        connectTcpPort(i);
    }
    m_tcpListener = std::make_unique<TcpListener>();
    connect(m_tcpListener.get(), &TcpListener::connectionWaiting, this, &LinkPortSet::serveWaitingConnections);
    connect(m_tcpListener.get(), &TcpListener::acceptFailed, this, [this](int error, const QString& description) {
        reportError(m_tcp[0].prefix + QStringLiteral("Error ") + QString::number(error, 16).toUpper()
                    + QStringLiteral(" - ") + description);
        // The listener has paused; the main tick lets it accept again.
        m_listenerWanted = true;
        m_listenBackoffTicks = ListenRetryTicks;
    });
    // "Create UDP port"
    m_udp = LinkPort();
    m_udp.kind = LinkPortKind::Udp;
    m_udp.prefix = QStringLiteral("[U] ");
    {
        SocketPortConfig config;
        config.name = QStringLiteral("TaluUdp");
        config.protocol = SocketProtocol::Udp;
        config.localAddress = local;
        config.localPort = m_settings.port;
        config.udpReceiveBufferBytes = m_settings.udpReceiveBufferBytes;
        m_udpSocket = makeSocket(m_udp, config);
        connectUdpPort();
    }
    bindUdp();
    if (m_settings.port == 0 && isUdpBound())
        pickFreeLinkPort();
    // "Create answer port"
    m_answer = LinkPort();
    m_answer.kind = LinkPortKind::Answer;
    m_answer.prefix = QStringLiteral("[A] ");
    {
        SocketPortConfig config;
        config.name = QStringLiteral("TaluAnswer");
        config.protocol = SocketProtocol::Udp;
        config.localAddress = local;
        config.localPort = m_settings.answerPort;
        m_answerSocket = makeSocket(m_answer, config);
        connectAnswerPort();
    }
    // "Create callback port"
    m_callBack = LinkPort();
    m_callBack.kind = LinkPortKind::CallBack;
    m_callBack.prefix = QStringLiteral("[C] ");
    {
        SocketPortConfig config;
        config.name = QStringLiteral("TaluCallBack");
        config.protocol = SocketProtocol::Tcp;
        config.localAddress = local;
        config.localPort = m_settings.callBackPort;
        config.fixedLocalPortReuse = true;
        m_callBackSocket = makeSocket(m_callBack, config);
        connectCallBackPort();
    }
}

// A free number was asked for (tests, load runs): the TCP ports share the
// number UDP got, so it has to be free for TCP as well; another program may
// hold it there. The listener opens on it at once, and UDP moves to another
// free number until both fit.
void LinkPortSet::pickFreeLinkPort()
{
    constexpr int Attempts = 20;
    for (int attempt = 0; attempt < Attempts && isUdpBound(); ++attempt) {
        const qint32 picked = m_udpSocket->localPort();
        if (m_tcpListener->listen(m_settings.tcpListenAddress, picked)) {
            m_settings.port = picked;
            break;
        }
        m_udpSocket->bind(m_settings.localIPAddress, 0);
    }
    if (m_settings.port == 0 && isUdpBound())
        m_settings.port = m_udpSocket->localPort();  // the listener keeps trying on it
    for (auto& socket : m_tcpSockets)
        socket->setLocalPort(m_settings.port);
}

void LinkPortSet::releasePorts()
{
    if (m_tcpListener) {
        m_tcpListener->close();
        m_tcpListener.reset();
    }
    for (int i = 0; i < TcpPortCount; ++i) {
        m_tcp[static_cast<std::size_t>(i)].socket = nullptr;
        SocketPort::release(m_tcpSockets[static_cast<std::size_t>(i)]);
    }
    m_udp.socket = nullptr;
    SocketPort::release(m_udpSocket);
    m_answer.socket = nullptr;
    SocketPort::release(m_answerSocket);
    m_callBack.socket = nullptr;
    SocketPort::release(m_callBackSocket);
}

void LinkPortSet::readRemainingDatagrams()
{
    if (m_udpSocket && isUdpBound())
        m_udpSocket->drainDatagrams(ShutdownReadMs);
}

SocketPort* LinkPortSet::socketOf(const LinkPort& port) const
{
    return static_cast<SocketPort*>(port.socket);
}

void LinkPortSet::resetRecord(LinkPort& record)
{
    record.disconnectDeadline = 0;
    record.remoteAddress.clear();
    record.clearReceived();
}

// --- main tick -----------------------------------------------------------------

qint64 LinkPortSet::nowSeconds() const
{
    // Deadlines hold when the wall clock is set back or forward.
    return m_clock.monotonicMsecs() / 1000;
}

void LinkPortSet::onMainTick()
{
    if (m_listenBackoffTicks > 0)
        --m_listenBackoffTicks;
    else if (m_listenerWanted)
        armNextTcpListener();
    if (m_udpBindBackoffTicks > 0)
        --m_udpBindBackoffTicks;
    else if (m_udpUnbound)
        bindUdp();
    const qint64 now = nowSeconds();
    if (m_nextDisconnectCheck > 0 && m_nextDisconnectCheck < now)
        checkLinkDisconnects(now);
}

// Keeps the TCP ports' listener open and hands waiting connections to free ports.
void LinkPortSet::armNextTcpListener()
{
    if (!m_tcpListener)
        return;
    if (!m_tcpListener->isListening()) {
        if (const Status listening = m_tcpListener->listen(m_settings.tcpListenAddress, m_settings.port); !listening) {
            reportListenFailure(listening.error());
            // A port number taken by another program fails on every try: wait
            // one second after the first failure, doubling up to about a
            // minute, instead of filling the log on every tick.
            m_listenBackoffTicks = ListenRetryTicks << qMin(m_listenFailures, 6);
            ++m_listenFailures;
            return;
        }
        if (isTraceOn(TraceCategory::Connections)) {
            const SocketPort* free = freeTcpSocket();
            const LinkPort& record = m_tcp[static_cast<std::size_t>(free ? free->index() : 0)];
            writeLog(QStringLiteral("Connections"), record.prefix + QStringLiteral("now listening"));
        }
    }
    m_listenerWanted = false;
    m_listenBackoffTicks = 0;
    m_listenFailures = 0;
    // After a failed accept the listener has paused until now.
    m_tcpListener->resumeAccepting();
    serveWaitingConnections();
}

// Binds TaluUdp. A port number held by another program is tried again one
// second later, then after doubling waits up to about a minute; every failed
// try is reported, so the fault stays visible until the port is bound.
void LinkPortSet::bindUdp()
{
    if (!m_udpSocket)
        return;
    m_udpSocket->bind(m_settings.localIPAddress, m_settings.port);
    if (isUdpBound()) {
        if (m_udpUnbound)
            logMain(m_udp.prefix + QStringLiteral("UDP port ") + QString::number(m_settings.port) + QStringLiteral(" bound"));
        m_udpUnbound = false;
        m_udpBindFailures = 0;
        m_udpBindBackoffTicks = 0;
        return;
    }
    m_udpUnbound = true;
    m_udpBindBackoffTicks = ListenRetryTicks << qMin(m_udpBindFailures, 6);
    ++m_udpBindFailures;
}

bool LinkPortSet::isUdpBound() const
{
    return m_udpSocket && m_udpSocket->state() == SocketState::Open;
}

qint64 LinkPortSet::udpDrops() const
{
    return isUdpBound() ? receiveDrops(m_udpSocket->socketHandle()) : -1;
}

bool LinkPortSet::isTcpListening() const
{
    return m_tcpListener && m_tcpListener->isListening();
}

SocketPort* LinkPortSet::freeTcpSocket() const
{
    for (const auto& socket : m_tcpSockets) {
        if (socket && socket->isClosed())
            return socket.get();
    }
    return nullptr;
}

void LinkPortSet::serveWaitingConnections()
{
    if (!m_tcpListener)
        return;
    if (m_servingConnections) {
        // Met again from inside a connection's events: the next tick serves.
        m_listenerWanted = true;
        return;
    }
    m_servingConnections = true;
    const auto done = qScopeGuard([this] { m_servingConnections = false; });
    while (m_tcpListener && m_tcpListener->hasWaitingConnection()) {
        // Every port busy: the others wait in the listener, a client that
        // has sent its frame ahead of silent ones. A connection is never
        // closed for another client before its idle limit: a device on GPRS
        // may need seconds for its first frame.
        SocketPort* socket = freeTcpSocket();
        if (!socket)
            break;
        QTcpSocket* connection = m_tcpListener->takeConnection();
        if (!connection)
            break;
        socket->takeOverConnection(connection);
    }
}

void LinkPortSet::reportListenFailure(const Error& error)
{
    const QString context = (m_window ? m_window->objectName() : QString()) + QStringLiteral(".TaluTcp (")
                            + m_settings.tcpListenAddress + QLatin1Char(':') + QString::number(m_settings.port)
                            + QStringLiteral(") - ");
    reportError(context + QStringLiteral("Socket-Fehler: Listen - ") + error.describe() + QStringLiteral(" {Closed}"));
}

void LinkPortSet::checkLinkDisconnects(qint64 now)
{
    m_nextDisconnectCheck = 0;
    LinkPort* const order[] = {&m_udp, &m_answer, &m_callBack, &m_tcp[0], &m_tcp[1], &m_tcp[2]};
    for (LinkPort* record : order) {
        if (record->disconnectDeadline > 0 && record->disconnectDeadline < now) {
            record->disconnectDeadline = 0;
            debugTrace(record->prefix + QStringLiteral("must be disconnected"));
            if (SocketPort* socket = socketOf(*record))
                socket->disconnectFromHost();
        }
    }
    // Deadlines still ahead (an idle connection's) keep the check armed.
    for (LinkPort* record : order) {
        if (record->disconnectDeadline > 0)
            watchDeadline(record->disconnectDeadline);
    }
}

void LinkPortSet::setDeadline(LinkPort& record, qint64 seconds)
{
    record.disconnectDeadline = nowSeconds() + seconds;
    watchDeadline(record.disconnectDeadline);
}

void LinkPortSet::watchDeadline(qint64 deadline)
{
    // The check runs at the earliest deadline, so every port closes on time.
    if (m_nextDisconnectCheck == 0 || deadline < m_nextDisconnectCheck)
        m_nextDisconnectCheck = deadline;
}

// --- UDP request queue -----------------------------------------------------------

void LinkPortSet::queueUdpRequest(const QString& address, const QString& request)
{
    // Every entry that holds the key anywhere goes: a device has one waiting
    // request, its newest. Every report passes here; most find both queues empty.
    if (!m_queue.isEmpty() || !m_retryQueue.isEmpty()) {
        if (const QString key = serialOf(request); !key.isEmpty()) {
            for (UdpRequestQueue* queue : {&m_queue, &m_retryQueue}) {
                for (const QString& dropped : queue->removeContaining(key))
                    debugTrace(QStringLiteral("[Q] Discarding ") + dropped);
            }
        }
    }
    // A report that asks for nothing would only take a timer interval from
    // the requests behind it.
    if (!request.contains(CallBackMarker) && !request.contains(AnswerMarker))
        return;
    if (isTraceOn(TraceCategory::UDPQueue))
        writeLog(QStringLiteral("UDPQueue"), QStringLiteral("[Q] Queueing ") + doubleQuoted(request) +
                                                 QStringLiteral(" from ") + serialOf(request) + QStringLiteral(" @ ") + address);
    m_queue.append(address + QLatin1Char('|') + request);
    enableUdpTimer();
    if (isTraceOn(TraceCategory::UDPQueue))
        writeLog(QStringLiteral("UDPQueue"), QStringLiteral("[Q] Queue: ") + m_queue.text());
}

void LinkPortSet::emptyUdpQueue()
{
    m_queue.clear();
    m_retryQueue.clear();
}

void LinkPortSet::enableUdpTimer()
{
    // Enabling a running timer leaves its interval running, as a window timer does.
    if (!m_udpTimer.isActive())
        m_udpTimer.start();
}

void LinkPortSet::onUdpTimer()
{
    if (!hasQueuedRequests())
        return;
    m_udpTimer.stop();
    processUdpQueue();
}

void LinkPortSet::processUdpQueue()
{
    const QString entry = m_queue.isEmpty() ? m_retryQueue.takeFirst() : m_queue.takeFirst();
    m_pendingRequest = entry;
    m_pendingIsCallBack = false;
    if (isTraceOn(TraceCategory::UDPQueue))
        writeLog(QStringLiteral("UDPQueue"), QStringLiteral("[Q] Queued entry: ") + entry);
    if (entry.contains(CallBackMarker)) {
        m_pendingIsCallBack = true;
        sleepPumping(CallBackDelayMs);
        handleQueuedUdpCallBackRequest(entry);
    } else if (entry.contains(AnswerMarker)) {
        handleQueuedUdpAnswerRequest(entry);
    } else {
        reportError(QStringLiteral("[Q] Rcvd UDP request without 'CallBack' or 'Answer' field !"));
        // Dropped: nothing is pending, and the entries behind it still get their turn.
        m_pendingRequest.clear();
        if (hasQueuedRequests())
            enableUdpTimer();
    }
}

// The start of serving a queued request, in the "UDP" log and in the log of
// the call-back or answer connection.
void LinkPortSet::traceQueuedRequest(const LinkPort& record, SocketPort* socket,
                                     TraceCategory category, const QString& logName, const QString& verb,
                                     const QString& address, qint32 port) const
{
    const QString target = verb + address + QLatin1Char(':') + QString::number(port);
    const QString request = QStringLiteral(", request ") + doubleQuoted(m_currentRequest);
    if (isTraceOn(TraceCategory::UDP))
        writeLog(QStringLiteral("UDP"), record.prefix + target + request);
    if (isTraceOn(category) && socket)
        writeLog(logName, target + QStringLiteral(" from ") + socket->localAddress() + QLatin1Char(':')
                              + QString::number(socket->localPort()) + request);
}

void LinkPortSet::handleQueuedUdpCallBackRequest(const QString& entry)
{
    SocketPort* socket = m_callBackSocket.get();
    const qint32 port = portAfter(entry, CallBackMarker);
    QString address;
    splitEntry(entry, &address, &m_currentRequest);
    traceQueuedRequest(m_callBack, socket, TraceCategory::CallBack, QStringLiteral("CallBack"),
                       QStringLiteral("Try to connect "), address, port);
    if (!isValidPort(port) || !socket) {
        // No port to call: retrying could never succeed.
        reportError(QStringLiteral("[Q] Invalid port in UDP request: ") + doubleQuoted(m_currentRequest));
        m_pendingRequest.clear();
    } else {
        ++m_callBackAttempt;
        // The connect closes the previous call-back, and its deadline goes with it.
        m_callBack.disconnectDeadline = 0;
        m_callBack.remoteAddress = address;
        socket->setRemoteAddress(address);
        socket->setRemotePort(port);
        socket->connectToHost();
    }
    if (hasQueuedRequests())
        enableUdpTimer();
}

void LinkPortSet::handleQueuedUdpAnswerRequest(const QString& entry)
{
    try {
        SocketPort* socket = m_answerSocket.get();
        const qint32 port = portAfter(entry, AnswerMarker);
        QString address;
        splitEntry(entry, &address, &m_currentRequest);
        traceQueuedRequest(m_answer, socket, TraceCategory::Answer, QStringLiteral("Answer"),
                           QStringLiteral("Try to answer "), address, port);
        if (!isValidPort(port) || !socket) {
            reportError(QStringLiteral("[Q] Invalid port in UDP request: ") + doubleQuoted(m_currentRequest));
            m_pendingRequest.clear();
        } else {
            m_answer.remoteAddress = address;
            socket->setRemoteAddress(address);
            socket->setRemotePort(port);
            evaluateLinkCommand(m_answer, m_currentRequest, address, port);
        }
        if (hasQueuedRequests())
            enableUdpTimer();
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Can't HandleQueuedUdpAnswerRequest"), Error::fromException(e));
    }
}

void LinkPortSet::requeuePendingCallBack()
{
    if (m_pendingRequest.isEmpty() || !m_pendingIsCallBack)
        return;
    const QString entry = std::exchange(m_pendingRequest, QString());
    m_pendingIsCallBack = false;
    QString address;
    QString request;
    splitEntry(entry, &address, &request);
    const QString key = serialOf(request);
    if (!key.isEmpty() && (m_queue.contains(key) || m_retryQueue.contains(key))) {
        // A newer request of the device is waiting: it replaces this one.
        debugTrace(QStringLiteral("[Q] Discarding ") + entry);
        return;
    }
    m_retryQueue.append(entry);
}

// --- device requests -------------------------------------------------------------

void LinkPortSet::evaluateLinkCommand(LinkPort& port, const QString& message, const QString& address,
                                      qint32 remotePort)
{
    const QString peer = address + QLatin1Char(':') + QString::number(remotePort);
    m_pipeline.sendLinkMessage(port, m_requests.answer(message, peer));
}

QString LinkPortSet::queryDeviceInfo(const QString& network, const QString& serialNumber,
                                     const QString& deviceName) const
{
    return m_requests.queryDeviceInfo(network, serialNumber, deviceName);
}

QString LinkPortSet::queryDeviceList() const
{
    return m_requests.queryDeviceList();
}

void LinkPortSet::closeLinkConnection(LinkPort& port)
{
    if (SocketPort* socket = socketOf(port))
        socket->disconnectFromHost();
}
