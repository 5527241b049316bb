// The handlers of each link port's socket.

#include "link/ports/EventWait.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/SocketPort.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

namespace {

QString endpoint(const QString& address, qint32 port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

// Text with a quote at either end comes back unchanged, so already quoted data gets no second
// pair. Plain abc gains a quote on both sides, and an empty text becomes just the two quotes.
QString doubleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The cast to unsigned keeps negative codes readable: -1 gives FFFFFFFF instead of a minus sign,
// and 10061 gives 274D.
QString hexCode(qint32 code)
{
    return QString::number(static_cast<quint32>(code), 16).toUpper();
}

void traceConnections(const QString& text)
{
    if (isTraceOn(TraceCategory::Connections))
        writeLog(QStringLiteral("Connections"), text);
}

}  // namespace

void LinkPortSet::connectTcpPort(int index)
{
    SocketPort* socket = m_tcpSockets[static_cast<std::size_t>(index)].get();
    LinkPort& record = m_tcp[static_cast<std::size_t>(index)];
    connect(socket, &SocketPort::connected, this,
            [this, index](const QString& address, qint32 port) { onTcpConnected(index, address, port); });
    connect(socket, &SocketPort::disconnected, this,
            [this, index](const QString& address, qint32 port) { onTcpDisconnected(index, address, port); });
    connect(socket, &SocketPort::dataReceived, this,
            [this, &record](const QByteArray& data, const QString& address, qint32 port) {
                m_pipeline.receiveLinkData(record, address, port, data);
            });
    connect(socket, &SocketPort::errorOccurred, this,
            [this, index](qint32 errorCode, const QString& errorText) { onTcpError(index, errorCode, errorText); });
    connect(socket, &SocketPort::incomingConnection, this, [this](const QString&, qint32, qint32, bool* accept) {
        m_listenerWanted = true;
        *accept = true;
    });
    connect(socket, &SocketPort::sendComplete, this, [this, &record] {
        traceSendComplete(record);
        setDeadline(record, DisconnectDelaySeconds);
    });
}

void LinkPortSet::connectUdpPort()
{
    SocketPort* socket = m_udpSocket.get();
    connect(socket, &SocketPort::connected, this,
            [] { reportError(QStringLiteral("Unexpected connect on UDP socket")); });
    connect(socket, &SocketPort::disconnected, this, [this] {
        reportError(QStringLiteral("Unexpected disconnect on UDP socket"));
        resetRecord(m_udp);
    });
    connect(socket, &SocketPort::dataReceived, this,
            [this](const QByteArray& data, const QString& address, qint32 port) {
                m_pipeline.receiveLinkData(m_udp, address, port, data);
            });
    connect(socket, &SocketPort::errorOccurred, this, &LinkPortSet::onUdpError);
    connect(socket, &SocketPort::incomingConnection, this,
            [] { reportError(QStringLiteral("Unexpected IncomingConnection on UDP socket")); });
    // Connectionless: closing it would only stop the reports.
    connect(socket, &SocketPort::sendComplete, this, [this] { traceSendComplete(m_udp); });
}

void LinkPortSet::connectAnswerPort()
{
    SocketPort* socket = m_answerSocket.get();
    connect(socket, &SocketPort::connected, this,
            [] { reportError(QStringLiteral("Unexpected connect on Answer socket")); });
    // Connectionless: it is only ever closed by its own deadline after an
    // answer, which is no event to log.
    connect(socket, &SocketPort::disconnected, this, [this] { resetRecord(m_answer); });
    connect(socket, &SocketPort::dataReceived, this,
            [] { reportError(QStringLiteral("Unexpected data on Answer socket")); });
    connect(socket, &SocketPort::errorOccurred, this, &LinkPortSet::onAnswerError);
    connect(socket, &SocketPort::incomingConnection, this,
            [] { reportError(QStringLiteral("Unexpected IncomingConnection on Answer socket")); });
    connect(socket, &SocketPort::sendComplete, this, [this] { requestDone(m_answer); });
}

void LinkPortSet::connectCallBackPort()
{
    SocketPort* socket = m_callBackSocket.get();
    connect(socket, &SocketPort::connected, this, &LinkPortSet::onCallBackConnected);
    connect(socket, &SocketPort::disconnected, this, &LinkPortSet::onCallBackDisconnected);
    connect(socket, &SocketPort::dataReceived, this, &LinkPortSet::onCallBackData);
    connect(socket, &SocketPort::errorOccurred, this, &LinkPortSet::onCallBackError);
    connect(socket, &SocketPort::incomingConnection, this, [] {
        const QString text = QStringLiteral("Unexpected IncomingConnection on UDP CallBack socket");
        reportError(text);
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), text);
    });
    connect(socket, &SocketPort::sendComplete, this, [this] { requestDone(m_callBack); });
}

// --- TCP ports ---------------------------------------------------------------------

void LinkPortSet::onTcpConnected(int index, const QString& address, qint32 port)
{
    LinkPort& record = m_tcp[static_cast<std::size_t>(index)];
    traceConnections(record.prefix + QStringLiteral("Connected to ") + endpoint(address, port));
    // Nothing of an earlier connection carries over.
    resetRecord(record);
    record.remoteAddress = address;
    setDeadline(record, TcpIdleSeconds);
}

void LinkPortSet::onTcpDisconnected(int index, const QString& address, qint32 port)
{
    LinkPort& record = m_tcp[static_cast<std::size_t>(index)];
    traceConnections(record.prefix + QStringLiteral("Disconnected from ") + endpoint(address, port));
    resetRecord(record);
    // The port is closed once this event has ended: a waiting client gets it.
    m_listenerWanted = true;
    QMetaObject::invokeMethod(this, &LinkPortSet::serveWaitingConnections, Qt::QueuedConnection);
}

void LinkPortSet::onTcpError(int index, qint32 errorCode, const QString& errorText)
{
    closeAfterError(m_tcp[static_cast<std::size_t>(index)], errorCode, errorText);
    m_listenerWanted = true;
}

// --- UDP and answer ports -------------------------------------------------------------

void LinkPortSet::onUdpError(qint32 errorCode, const QString& errorText)
{
    closeAfterError(m_udp, errorCode, errorText);
    // Without its UDP port the program hears no device any more: bind it
    // again after a socket error (a failed bind is tried again by the main tick).
    if (errorCode != 0)
        rebindUdp();
}

void LinkPortSet::rebindUdp()
{
    // A bind that fails can raise Error again, which leads back here; the flag ends that circle
    // after one attempt. Without a socket there is nothing to bind.
    if (m_rebindingUdp || !m_udpSocket)
        return;
    m_rebindingUdp = true;
    bindUdp();
    m_rebindingUdp = false;
}

void LinkPortSet::onAnswerError(qint32 errorCode, const QString& errorText)
{
    closeAfterError(m_answer, errorCode, errorText);
    if (isTraceOn(TraceCategory::Answer))
        writeLog(QStringLiteral("Answer"), QStringLiteral("Error ") + hexCode(errorCode) + QStringLiteral(" - ") + errorText);
    resetRecord(m_answer);
}

// --- call-back port -------------------------------------------------------------------

void LinkPortSet::onCallBackConnected(const QString& address, qint32 port)
{
    traceConnections(m_callBack.prefix + QStringLiteral("Connected to ") + endpoint(address, port));
    if (isTraceOn(TraceCategory::CallBack))
        writeLog(QStringLiteral("CallBack"), QStringLiteral("Connected to ") + endpoint(address, port));
    const quint64 attempt = m_callBackAttempt;
    sleepPumping(AnswerDelayMs);
    // A newer call-back may have taken the socket over while we waited.
    if (attempt != m_callBackAttempt || !m_callBackSocket || m_callBackSocket->state() != SocketState::Connected) {
        debugTrace(m_callBack.prefix + QStringLiteral("call-back to ") + endpoint(address, port) +
                   QStringLiteral(" ended before its answer"));
        return;
    }
    evaluateLinkCommand(m_callBack, m_currentRequest, address, port);
}

void LinkPortSet::onCallBackDisconnected(const QString& address, qint32 port)
{
    traceConnections(m_callBack.prefix + QStringLiteral("Disconnected from ") + endpoint(address, port));
    if (isTraceOn(TraceCategory::CallBack))
        writeLog(QStringLiteral("CallBack"), QStringLiteral("Disconnected from ") + endpoint(address, port));
    resetRecord(m_callBack);
    requeuePendingCallBack();
    if (hasQueuedRequests())
        enableUdpTimer();
}

void LinkPortSet::onCallBackData(const QByteArray& data)
{
    const QString text =
        QStringLiteral("Unexpected data on CallBack socket: ") + doubleQuoted(QString::fromLatin1(data));
    debugTrace(text);
    if (isTraceOn(TraceCategory::CallBack))
        writeLog(QStringLiteral("CallBack"), text);
}

void LinkPortSet::onCallBackError(qint32 errorCode, const QString& errorText)
{
    closeAfterError(m_callBack, errorCode, errorText);
    if (isTraceOn(TraceCategory::CallBack))
        writeLog(QStringLiteral("CallBack"), QStringLiteral("Error ") + hexCode(errorCode) + QStringLiteral(" - ") + errorText);
    resetRecord(m_callBack);
}

// --- shared steps -----------------------------------------------------------------------

void LinkPortSet::closeAfterError(LinkPort& record, qint32 errorCode, const QString& errorText)
{
    debugTrace(record.prefix + QStringLiteral("Error ") + hexCode(errorCode) + QStringLiteral(" - ") + errorText);
    if (SocketPort* socket = socketOf(record))
        socket->disconnectFromHost();
}

void LinkPortSet::traceSendComplete(const LinkPort& record) const
{
    if (isTraceOn(TraceCategory::ConnectionsFull))
        writeLog(QStringLiteral("Connections"), record.prefix + QStringLiteral("SendComplete"));
}

// The answer of a queued request has gone out: its connection closes after
// the delay, and the next request may be served.
void LinkPortSet::requestDone(LinkPort& record)
{
    traceSendComplete(record);
    setDeadline(record, DisconnectDelaySeconds);
    m_pendingRequest.clear();
    m_pendingIsCallBack = false;
}
