// Socket events of the seven link ports, dispatched by the socket's name.

#include "link/ports/EventWait.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/MirrorPortHandler.h"
#include "link/ports/clsCommonWinSockPort.h"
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

// The trace switch is tested here, so callers pass their text unconditionally; it is built even
// while the trace is off.
void traceConnections(const QString& text)
{
    if (IsTraceOn(TraceCategory::Connections))
        WriteLog(QStringLiteral("Connections"), text);
}

}  // namespace

// Maps a socket's name to its role. The index counts only for TaluTcp, where 0 to 2 are valid and
// 3 already yields None; for the other names it is ignored. A new socket needs its name here and a
// case in recordOf, otherwise its events are dropped.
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

// Returns null only for PortRole::None. The event handlers rely on this: they fetch the record
// first and dereference it only under a real role. The pointer refers to a member of this object,
// so callers must not delete it.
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

// Only the mirror handler is told; for the other ports the work of a new connection is done in
// Connected.
void LinkPortSet::Accepted(const QString& strName, int intIndex)
{
    if (roleOf(strName, intIndex) == PortRole::Mirror && m_mirrorHandler)
        m_mirrorHandler->Accepted(strName, intIndex);
}

void LinkPortSet::Connected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort)
{
    LinkPort* record = recordOf(strName, intIndex);
    switch (roleOf(strName, intIndex)) {
    case PortRole::CallBack: {
        traceConnections(record->prefix + QStringLiteral("Connected to ") + endpoint(strIPAds, lngIPPort));
        if (IsTraceOn(TraceCategory::CallBack))
            WriteLog(QStringLiteral("CallBack"), QStringLiteral("Connected to ") + endpoint(strIPAds, lngIPPort));
        // The attempt number is copied before the 500 ms wait and compared after it. Checking the
        // socket state alone would not do, because a newer call-back could be connected on the
        // same socket by then.
        const quint64 attempt = m_callBackAttempt;
        SleepPumping(AnswerDelayMs);
        // A newer call-back may have taken the socket over while we waited.
        if (attempt != m_callBackAttempt || !m_callBackSocket ||
            m_callBackSocket->State() != clsCommonWinSockPort::sckConnected) {
            DebugOut(record->prefix + QStringLiteral("call-back to ") + endpoint(strIPAds, lngIPPort) +
                     QStringLiteral(" ended before its answer"));
            return;
        }
        // The message evaluated is the stored request that led to this call-back, not data read
        // from the connection. It is read after the wait, which is why the check above has to come
        // first.
        EvaluateLinkCommand(m_callBack, m_currentRequest, strIPAds, lngIPPort);
        break;
    }
    case PortRole::Tcp:
        traceConnections(record->prefix + QStringLiteral("Connected to ") + endpoint(strIPAds, lngIPPort));
        // Nothing of an earlier connection carries over.
        resetRecord(*record);
        // Address and deadline are set after the reset, which would otherwise wipe them.
        record->remoteAddress = strIPAds;
        setDeadline(*record, TcpIdleSeconds);
        // The count is raised before it is stored, so the first connection gets 1 and a lower
        // number always means an older connection.
        m_tcpAcceptOrder[static_cast<std::size_t>(intIndex)] = ++m_acceptCount;
        m_tcpHasFrame[static_cast<std::size_t>(intIndex)] = false;
        break;
    case PortRole::Udp: ReportError(QStringLiteral("Unexpected connect on UDP socket")); break;
    case PortRole::Answer: ReportError(QStringLiteral("Unexpected connect on Answer socket")); break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->Connected(strName, intIndex, strIPAds, lngIPPort);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::Disconnected(const QString& strName, int intIndex, const QString& strIPAds, qint32 lngIPPort)
{
    LinkPort* record = recordOf(strName, intIndex);
    switch (roleOf(strName, intIndex)) {
    case PortRole::Tcp:
        traceConnections(record->prefix + QStringLiteral("Disconnected from ") + endpoint(strIPAds, lngIPPort));
        resetRecord(*record);
        // The port is closed once this event has ended: a waiting client gets it.
        m_listenerWanted = true;
        // The queued call runs from the event loop after this handler has returned; a direct call
        // would still find the port occupied. Qt drops the call if this object is destroyed first.
        QMetaObject::invokeMethod(this, &LinkPortSet::serveWaitingConnections, Qt::QueuedConnection);
        break;
    case PortRole::CallBack:
        traceConnections(record->prefix + QStringLiteral("Disconnected from ") + endpoint(strIPAds, lngIPPort));
        if (IsTraceOn(TraceCategory::CallBack))
            WriteLog(QStringLiteral("CallBack"), QStringLiteral("Disconnected from ") + endpoint(strIPAds, lngIPPort));
        resetRecord(*record);
        // This comes before the queue check, so that a request put back here is counted and the
        // timer is started for it.
        requeuePendingCallBack();
        if (hasQueuedRequests())
            enableUdpTimer();
        break;
    case PortRole::Udp:
        ReportError(QStringLiteral("Unexpected disconnect on UDP socket"));
        resetRecord(*record);
        break;
    case PortRole::Answer:
        ReportError(QStringLiteral("Unexpected disconnect on Answer socket"));
        resetRecord(*record);
        break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->Disconnected(strName, intIndex, strIPAds, lngIPPort);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::DataReceived(const QString& strName, int intIndex, const QByteArray& strData,
                               const QString& strIPAds, qint32 lngIPPort)
{
    LinkPort* record = recordOf(strName, intIndex);
    switch (roleOf(strName, intIndex)) {
    case PortRole::Udp:
    case PortRole::Tcp:
    // The three receiving ports share one pipeline; the record passed along tells it whose data
    // this is.
    case PortRole::Mirror: m_pipeline.ReceiveLinkData(*record, strIPAds, lngIPPort, strData); break;
    case PortRole::CallBack: {
        // Latin-1 turns each byte into exactly one character, so binary data reaches the log
        // without decoding losses. The data is only logged, never evaluated.
        const QString text =
            QStringLiteral("Unexpected data on CallBack socket: ") + doubleQuoted(QString::fromLatin1(strData));
        DebugOut(text);
        if (IsTraceOn(TraceCategory::CallBack))
            WriteLog(QStringLiteral("CallBack"), text);
        break;
    }
    case PortRole::Answer: ReportError(QStringLiteral("Unexpected data on Answer socket")); break;
    case PortRole::None: break;
    }
}

void LinkPortSet::Error(const QString& strName, int intIndex, qint32 lngError, const QString& strErrorMsg)
{
    LinkPort* record = recordOf(strName, intIndex);
    const PortRole role = roleOf(strName, intIndex);
    // The mirror leaves before the shared part, so its handler alone decides what happens to the
    // socket after an error.
    if (role == PortRole::Mirror) {
        if (m_mirrorHandler)
            m_mirrorHandler->Error(strName, intIndex, lngError, strErrorMsg);
        return;
    }
    if (role == PortRole::None)
        return;
    const QString text = QStringLiteral("Error ") + hexCode(lngError) + QStringLiteral(" - ") + strErrorMsg;
    DebugOut(record->prefix + text);
    clsCommonWinSockPort* socket = socketOf(*record);
    // The socket is disconnected before the role's own steps, so the UDP port is let go before it
    // is bound again.
    if (socket)
        socket->Disconnect();
    switch (role) {
    case PortRole::CallBack:
        if (IsTraceOn(TraceCategory::CallBack))
            WriteLog(QStringLiteral("CallBack"), text);
        resetRecord(*record);
        break;
    case PortRole::Answer:
        if (IsTraceOn(TraceCategory::Answer))
            WriteLog(QStringLiteral("Answer"), text);
        resetRecord(*record);
        break;
    case PortRole::Tcp:
        m_listenerWanted = true;
        break;
    case PortRole::Udp:
        // Without its UDP port the program hears no device any more: bind it
        // again after a socket error (a failed bind is tried again by the main tick).
        if (lngError != 0)
            rebindUdp();
        break;
    default: break;
    }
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

// blnAccept is the answer to the socket. Only the TCP case sets it here and the mirror handler may
// do so; the other roles leave the caller's value as it was.
void LinkPortSet::IncomingConnection(const QString& strName, int intIndex, const QString& strIPAds,
                                     qint32 lngIPPort, qint32 lngReference, bool& blnAccept)
{
    switch (roleOf(strName, intIndex)) {
    case PortRole::Tcp:
        m_listenerWanted = true;
        blnAccept = true;
        break;
    case PortRole::CallBack: {
        const QString text = QStringLiteral("Unexpected IncomingConnection on UDP CallBack socket");
        ReportError(text);
        if (IsTraceOn(TraceCategory::CallBack))
            WriteLog(QStringLiteral("CallBack"), text);
        break;
    }
    case PortRole::Udp: ReportError(QStringLiteral("Unexpected IncomingConnection on UDP socket")); break;
    case PortRole::Answer: ReportError(QStringLiteral("Unexpected IncomingConnection on Answer socket")); break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->IncomingConnection(strName, intIndex, strIPAds, lngIPPort, lngReference, blnAccept);
        break;
    case PortRole::None: break;
    }
}

void LinkPortSet::SendComplete(const QString& strName, int intIndex)
{
    LinkPort* record = recordOf(strName, intIndex);
    const PortRole role = roleOf(strName, intIndex);
    // The record is null for an unknown name, so this return must stay ahead of the trace line.
    if (role == PortRole::None)
        return;
    if (IsTraceOn(TraceCategory::ConnectionsFull))
        WriteLog(QStringLiteral("Connections"), record->prefix + QStringLiteral("SendComplete"));
    switch (role) {
    case PortRole::Udp: break;  // connectionless: closing it would only stop the reports
    // The 6 seconds replace the idle limit set in Connected. A connection taken at second 100
    // would end at 105; if its answer is sent at 102, it has until 108.
    case PortRole::Tcp: setDeadline(*record, DisconnectDelaySeconds); break;
    case PortRole::CallBack:
    case PortRole::Answer:
        setDeadline(*record, DisconnectDelaySeconds);
        // The answer is out, so the request is no longer pending and the disconnect that follows
        // has nothing to put back in the queue.
        m_pendingRequest.clear();
        m_pendingIsCallBack = false;
        break;
    case PortRole::Mirror:
        if (m_mirrorHandler)
            m_mirrorHandler->SendComplete(strName, intIndex);
        break;
    case PortRole::None: break;
    }
}
