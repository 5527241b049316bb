// Socket events of the seven link ports, dispatched by the socket's name.

#include "link/ports/EventWait.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/MirrorPortHandler.h"
#include "link/ports/SocketPort.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

namespace {

QString endpoint(const QString& address, qint32 port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

QString doubleQuoted(const QString& text)
{
    if (text.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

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

LinkPortSet::PortRole LinkPortSet::roleOf(const QString& name, int index) const
{
    if (name == QLatin1String("TaluTcp") && index >= 0 && index < TcpPortCount)
        return PortRole::Tcp;
    if (name == QLatin1String("TaluUdp"))
        return PortRole::Udp;
    if (name == QLatin1String("TaluAnswer"))
        return PortRole::Answer;
    if (name == QLatin1String("TaluCallBack"))
        return PortRole::CallBack;
    if (name == QLatin1String("TaluMirror"))
        return PortRole::Mirror;
    return PortRole::None;
}

LinkPort* LinkPortSet::recordOf(const QString& name, int index)
{
    switch (roleOf(name, index)) {
    case PortRole::Tcp: return &m_tcp[static_cast<std::size_t>(index)];
    case PortRole::Udp: return &m_udp;
    case PortRole::Answer: return &m_answer;
    case PortRole::CallBack: return &m_callBack;
    case PortRole::Mirror: return &m_mirror;
    case PortRole::None: break;
    }
    return nullptr;
}

void LinkPortSet::accepted(const QString& portName, int index)
{
    if (roleOf(portName, index) == PortRole::Mirror && m_mirrorHandler)
        m_mirrorHandler->accepted(portName, index);
}

void LinkPortSet::connected(const QString& portName, int index, const QString& address, qint32 port)
{
    LinkPort* record = recordOf(portName, index);
    switch (roleOf(portName, index)) {
    case PortRole::CallBack: {
        traceConnections(record->prefix + QStringLiteral("Connected to ") + endpoint(address, port));
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), QStringLiteral("Connected to ") + endpoint(address, port));
        const quint64 attempt = m_callBackAttempt;
        sleepPumping(AnswerDelayMs);
        // A newer call-back may have taken the socket over while we waited.
        if (attempt != m_callBackAttempt || !m_callBackSocket ||
            m_callBackSocket->state() != SocketPort::sckConnected) {
            debugTrace(record->prefix + QStringLiteral("call-back to ") + endpoint(address, port) +
                     QStringLiteral(" ended before its answer"));
            return;
        }
        evaluateLinkCommand(m_callBack, m_currentRequest, address, port);
        break;
    }
    case PortRole::Tcp:
        traceConnections(record->prefix + QStringLiteral("Connected to ") + endpoint(address, port));
        // Nothing of an earlier connection carries over.
        resetRecord(*record);
        record->remoteAddress = address;
        setDeadline(*record, TcpIdleSeconds);
        m_tcpAcceptOrder[static_cast<std::size_t>(index)] = ++m_acceptCount;
        m_tcpHasFrame[static_cast<std::size_t>(index)] = false;
        break;
    case PortRole::Udp: reportError(QStringLiteral("Unexpected connect on UDP socket")); break;
    case PortRole::Answer: reportError(QStringLiteral("Unexpected connect on Answer socket")); break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->connected(portName, index, address, port);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::disconnected(const QString& portName, int index, const QString& address, qint32 port)
{
    LinkPort* record = recordOf(portName, index);
    switch (roleOf(portName, index)) {
    case PortRole::Tcp:
        traceConnections(record->prefix + QStringLiteral("Disconnected from ") + endpoint(address, port));
        resetRecord(*record);
        // The port is closed once this event has ended: a waiting client gets it.
        m_listenerWanted = true;
        QMetaObject::invokeMethod(this, &LinkPortSet::serveWaitingConnections, Qt::QueuedConnection);
        break;
    case PortRole::CallBack:
        traceConnections(record->prefix + QStringLiteral("Disconnected from ") + endpoint(address, port));
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), QStringLiteral("Disconnected from ") + endpoint(address, port));
        resetRecord(*record);
        requeuePendingCallBack();
        if (hasQueuedRequests())
            enableUdpTimer();
        break;
    case PortRole::Udp:
        reportError(QStringLiteral("Unexpected disconnect on UDP socket"));
        resetRecord(*record);
        break;
    case PortRole::Answer:
        reportError(QStringLiteral("Unexpected disconnect on Answer socket"));
        resetRecord(*record);
        break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->disconnected(portName, index, address, port);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::dataReceived(const QString& portName, int index, const QByteArray& data,
                               const QString& address, qint32 port)
{
    LinkPort* record = recordOf(portName, index);
    switch (roleOf(portName, index)) {
    case PortRole::Udp:
    case PortRole::Tcp:
    case PortRole::Mirror: m_pipeline.receiveLinkData(*record, address, port, data); break;
    case PortRole::CallBack: {
        const QString text =
            QStringLiteral("Unexpected data on CallBack socket: ") + doubleQuoted(QString::fromLatin1(data));
        debugTrace(text);
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), text);
        break;
    }
    case PortRole::Answer: reportError(QStringLiteral("Unexpected data on Answer socket")); break;
    case PortRole::None: break;
    }
}

void LinkPortSet::error(const QString& portName, int index, qint32 errorCode, const QString& errorText)
{
    LinkPort* record = recordOf(portName, index);
    const PortRole role = roleOf(portName, index);
    if (role == PortRole::Mirror) {
        if (m_mirrorHandler)
            m_mirrorHandler->error(portName, index, errorCode, errorText);
        return;
    }
    if (role == PortRole::None)
        return;
    const QString text = QStringLiteral("Error ") + hexCode(errorCode) + QStringLiteral(" - ") + errorText;
    debugTrace(record->prefix + text);
    SocketPort* socket = socketOf(*record);
    if (socket)
        socket->disconnectFromHost();
    switch (role) {
    case PortRole::CallBack:
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), text);
        resetRecord(*record);
        break;
    case PortRole::Answer:
        if (isTraceOn(TraceCategory::Answer))
            writeLog(QStringLiteral("Answer"), text);
        resetRecord(*record);
        break;
    case PortRole::Tcp:
        m_listenerWanted = true;
        break;
    case PortRole::Udp:
        // Without its UDP port the program hears no device any more: bind it
        // again after a socket error (a failed bind is tried again by the main tick).
        if (errorCode != 0)
            rebindUdp();
        break;
    default: break;
    }
}

void LinkPortSet::rebindUdp()
{
    if (m_rebindingUdp || !m_udpSocket)
        return;
    m_rebindingUdp = true;
    bindUdp();
    m_rebindingUdp = false;
}

void LinkPortSet::incomingConnection(const QString& portName, int index, const QString& address,
                                     qint32 port, qint32 reference, bool& accept)
{
    switch (roleOf(portName, index)) {
    case PortRole::Tcp:
        m_listenerWanted = true;
        accept = true;
        break;
    case PortRole::CallBack: {
        const QString text = QStringLiteral("Unexpected IncomingConnection on UDP CallBack socket");
        reportError(text);
        if (isTraceOn(TraceCategory::CallBack))
            writeLog(QStringLiteral("CallBack"), text);
        break;
    }
    case PortRole::Udp: reportError(QStringLiteral("Unexpected IncomingConnection on UDP socket")); break;
    case PortRole::Answer: reportError(QStringLiteral("Unexpected IncomingConnection on Answer socket")); break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->incomingConnection(portName, index, address, port, reference, accept);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::sendComplete(const QString& portName, int index)
{
    LinkPort* record = recordOf(portName, index);
    const PortRole role = roleOf(portName, index);
    if (role == PortRole::None)
        return;
    if (isTraceOn(TraceCategory::ConnectionsFull))
        writeLog(QStringLiteral("Connections"), record->prefix + QStringLiteral("SendComplete"));
    switch (role) {
    case PortRole::Udp: break;  // connectionless: closing it would only stop the reports
    case PortRole::Tcp: setDeadline(*record, DisconnectDelaySeconds); break;
    case PortRole::CallBack:
    case PortRole::Answer:
        setDeadline(*record, DisconnectDelaySeconds);
        m_pendingRequest.clear();
        m_pendingIsCallBack = false;
        break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->sendComplete(portName, index);
        break;
    case PortRole::None: break;
    }
}
