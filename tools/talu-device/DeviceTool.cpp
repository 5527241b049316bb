#include "tools/talu-device/DeviceTool.h"

#include "link/ports/DeviceRequests.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

const QChar tab(u'\t');

// Local address to listen on for answers: loopback stays on loopback.
QHostAddress listenAddressFor(const QString& host)
{
    // QHostAddress does not resolve names, so a host name gives a null address; that is not
    // loopback and leads to listening on all IPv4 interfaces.
    const QHostAddress target(host);
    return target.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4);
}

int remaining(const QDeadlineTimer& deadline)
{
    // An endless deadline reports -1, which Qt's wait functions would take as "wait for ever";
    // here it becomes 0, as for an expired one.
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// A plain report asks for nothing back; a closed port is still noticed when
// the kernel's ICMP message comes this soon (at once on loopback and a LAN).
constexpr int UnreachableWaitMs = 200;

bool isNumber(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    return number.match(text).hasMatch();
}

bool isDeviceListLine(QStringView line)
{
    const QList<QStringView> fields = line.split(u'\t');
    if (fields.size() < 4 || fields.size() > 6 || !isNumber(fields[3]))
        return false;
    for (qsizetype i = 4; i < fields.size(); ++i) {
        if (fields[i] != QLatin1StringView("LAN") && fields[i] != QLatin1StringView("GPRS"))
            return false;
    }
    return true;
}

// Waits up to ms for an error on the sender (the only thing it can get but
// datagrams, which are dropped: the answer never comes to it).
void waitForSocketError(const QUdpSocket& sender, int ms)
{
    pollfd watched{static_cast<int>(sender.socketDescriptor()), POLLIN, 0};
    if (watched.fd < 0 || ::poll(&watched, 1, ms) <= 0 || (watched.revents & POLLERR) != 0)
        return;
    char dropped = 0;
    ::recv(watched.fd, &dropped, 1, MSG_DONTWAIT);
}

}  // namespace

// The codec reads phrase and seed from m_options, because the parameter has already been moved
// from. That needs m_options to be declared before m_codec in the class.
DeviceTool::DeviceTool(DeviceToolOptions options, QTextStream& out, QTextStream& err)
    : m_options(std::move(options)), m_out(out), m_err(err), m_codec(m_options.phrase, m_options.seed)
{
}

QString DeviceTool::leadingField() const
{
    return m_options.leading.isEmpty() ? DeviceRequests::randomHexPrefix() : m_options.leading.left(8).leftJustified(8);
}

QString DeviceTool::serviceSerial()
{
    return QStringLiteral("SVC") + DeviceRequests::randomHexPrefix().left(5);
}

bool DeviceTool::isAnswer(const QString& message)
{
    static const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}\t"));
    static const QRegularExpression timeAndPeer(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t[^\t\r\n]*:[0-9]+$"));
    if (!prefix.match(message).hasMatch())
        return false;
    const QStringView result = QStringView(message).mid(9);
    if (result.isEmpty() || result == QLatin1StringView("Not found") || timeAndPeer.match(result).hasMatch())
        return true;
    if (result.endsWith(QLatin1StringView("\r\n"))) {
        const QList<QStringView> lines = result.chopped(2).split(QStringView(u"\r\n"));
        return std::all_of(lines.begin(), lines.end(), isDeviceListLine);
    }
    // A device record: nine fields, the remote protocol code a number.
    const QList<QStringView> fields = result.split(u'\t');
    return fields.size() == 9 && isNumber(fields[7]) && !result.contains(u'\n');
}

bool DeviceTool::portUnreachable(const QUdpSocket& sender)
{
    int error = 0;
    socklen_t length = sizeof error;
    const auto fd = static_cast<int>(sender.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == ECONNREFUSED;
}

QString DeviceTool::reportMessage(const DeviceReportFields& f, const QString& requestField) const
{
    const QString serial = m_options.serial.isEmpty() ? QStringLiteral("12345678") : m_options.serial;
    QStringList fields{leadingField(),  serial.left(8).leftJustified(8), f.targetName, f.firmware,
                       f.network,       f.remotePort,   f.remotePhrase, f.vdsGprsPort,
                       f.vdsLanPort,    f.remoteProt,   f.deviceName,   f.gsmNumber};
    // Text after the last field is ignored by the register but seen by the request queue.
    if (!requestField.isEmpty())
        fields << requestField;
    return fields.join(tab);
}

QString DeviceTool::queryMessage(const QString& text, const QString& requestField) const
{
    // The request field goes before the query, so a quoted name stays last.
    const QString serial = m_options.serial.isEmpty() ? serviceSerial() : m_options.serial;
    QStringList fields{leadingField(), serial.left(8).leftJustified(8), QString::fromLatin1(ServiceTargetName)};
    if (!requestField.isEmpty())
        fields << requestField;
    fields << text;
    return fields.join(tab);
}

int DeviceTool::sendReport(const DeviceReportFields& fields)
{
    if (!m_options.udp)
        return exchangeTcp(reportMessage(fields, QString()));
    // The request field names a port that is known only once the socket is bound, so the message
    // is built later, through this function.
    return sendUdpAndWait([&](const QString& request) { return reportMessage(fields, request); });
}

int DeviceTool::sendQuery(const QString& text)
{
    if (!m_options.udp)
        return exchangeTcp(queryMessage(text, QString()));
    return sendUdpAndWait([&](const QString& request) { return queryMessage(text, request); });
}

int DeviceTool::sendUdpAndWait(const std::function<QString(const QString&)>& buildMessage)
{
    const QHostAddress target(m_options.host);
    if (target.isNull()) {
        m_err << "talu-device: not an IP address: " << m_options.host << Qt::endl;
        return 1;
    }
    const QHostAddress local = listenAddressFor(m_options.host);
    QUdpSocket udp;
    const quint16 answerPort = m_options.answerPort > 0 ? static_cast<quint16>(m_options.answerPort) : 0;
    if (!udp.bind(local, answerPort)) {
        m_err << "talu-device: can't bind UDP port " << answerPort << ": " << udp.errorString() << Qt::endl;
        return 1;
    }
    QTcpServer server;
    QString requestField;
    if (m_options.callBackPort >= 0) {
        if (!server.listen(local, static_cast<quint16>(m_options.callBackPort))) {
            m_err << "talu-device: can't listen on port " << m_options.callBackPort << ": " << server.errorString()
                  << Qt::endl;
            return 1;
        }
        requestField = QStringLiteral("CallBack %1").arg(server.serverPort());
    } else if (m_options.answerPort >= 0) {
        requestField = QStringLiteral("Answer %1").arg(udp.localPort());
    }
    const QString message = buildMessage(requestField);
    const QByteArray frame = m_codec.encode(message);
    // Sent from a socket connected to the target, so that the kernel tells
    // it when nothing listens there; the answer comes to the bound one.
    QUdpSocket sender;
    sender.bind(local, 0);
    sender.connectToHost(target, m_options.port);
    if (!sender.waitForConnected(m_options.timeoutMs) || sender.write(frame) != frame.size()) {
        m_err << "talu-device: can't send: " << sender.errorString() << Qt::endl;
        return 1;
    }
    m_err << "sent " << frame.size() << " bytes to " << m_options.host << ':' << m_options.port << " (UDP): "
          << message << Qt::endl;
    const auto unreachable = [&] {
        if (!portUnreachable(sender))
            return false;
        m_err << "talu-device: port unreachable: nothing listens on " << m_options.host << ':' << m_options.port
              << " (UDP)" << Qt::endl;
        return true;
    };

    QDeadlineTimer deadline(requestField.isEmpty() ? qMin(UnreachableWaitMs, m_options.timeoutMs) : m_options.timeoutMs);
    if (requestField.isEmpty()) {
        // Nothing to wait for but the kernel's word about a closed port.
        while (remaining(deadline) > 0) {
            if (unreachable())
                return 1;
            waitForSocketError(sender, remaining(deadline));
        }
        return unreachable() ? 1 : 0;
    }
    if (m_options.callBackPort >= 0) {
        while (remaining(deadline) > 0) {
            if (unreachable())
                return 1;
            if (server.waitForNewConnection(qMin(50, remaining(deadline))))
                return answerCallBack(server, remaining(deadline));
        }
        m_err << "talu-device: no call-back within " << m_options.timeoutMs << " ms" << Qt::endl;
        return 1;
    }
    while (remaining(deadline) > 0) {
        if (unreachable())
            return 1;
        if (!udp.hasPendingDatagrams() && !udp.waitForReadyRead(qMin(50, remaining(deadline))))
            continue;
        const QNetworkDatagram datagram = udp.receiveDatagram();
        QString answer;
        if (m_codec.decode(datagram.data(), &answer) != LinkFrameCodec::Status::Ok) {
            m_err << "talu-device: ignoring an undecodable datagram from " << datagram.senderAddress().toString()
                  << Qt::endl;
            continue;
        }
        if (!isAnswer(answer)) {
            m_err << "talu-device: ignoring a datagram from " << datagram.senderAddress().toString()
                  << " that is no answer (an echo of the request?): " << answer << Qt::endl;
            continue;
        }
        printAnswer(datagram.senderAddress().toString() + QLatin1Char(':') + QString::number(datagram.senderPort()) +
                        QStringLiteral(" (UDP)"),
                    answer);
        return 0;
    }
    m_err << "talu-device: no answer within " << m_options.timeoutMs << " ms" << Qt::endl;
    return 1;
}

// Connecting, sending and reading each get the full timeout, so a slow exchange may take up to
// about three times timeoutMs.
int DeviceTool::exchangeTcp(const QString& message)
{
    QTcpSocket socket;
    socket.connectToHost(m_options.host, m_options.port);
    if (!socket.waitForConnected(m_options.timeoutMs)) {
        m_err << "talu-device: can't connect to " << m_options.host << ':' << m_options.port << ": "
              << socket.errorString() << Qt::endl;
        return 1;
    }
    socket.write(m_codec.encode(message));
    // write() only queues the bytes. No event loop runs here, so this wait is what pushes them
    // out.
    if (!socket.waitForBytesWritten(m_options.timeoutMs)) {
        m_err << "talu-device: can't send: " << socket.errorString() << Qt::endl;
        return 1;
    }
    m_err << "sent to " << m_options.host << ':' << m_options.port << " (TCP): " << message << Qt::endl;
    QString answer;
    if (!readFrame(socket, &answer))
        return 1;
    printAnswer(m_options.host + QLatin1Char(':') + QString::number(m_options.port) + QStringLiteral(" (TCP)"), answer);
    socket.disconnectFromHost();
    return 0;
}

// Sends nothing itself: the call-back has to be prompted by something else. Port 0 picks a free
// port, which is why the message prints serverPort().
int DeviceTool::listenForCallBack(quint16 localPort)
{
    QTcpServer server;
    if (!server.listen(listenAddressFor(m_options.host), localPort)) {
        m_err << "talu-device: can't listen on port " << localPort << ": " << server.errorString() << Qt::endl;
        return 1;
    }
    m_err << "waiting for a call-back on port " << server.serverPort() << Qt::endl;
    return answerCallBack(server, m_options.timeoutMs);
}

int DeviceTool::answerCallBack(QTcpServer& server, int timeoutMs)
{
    if (!server.hasPendingConnections() && !server.waitForNewConnection(timeoutMs)) {
        m_err << "talu-device: no call-back within " << m_options.timeoutMs << " ms" << Qt::endl;
        return 1;
    }
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    QString answer;
    if (!readFrame(*socket, &answer))
        return 1;
    printAnswer(socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort()) +
                    QStringLiteral(" (call-back)"),
                answer);
    return 0;
}

bool DeviceTool::readFrame(QTcpSocket& socket, QString* answer)
{
    QDeadlineTimer deadline(m_options.timeoutMs);
    QByteArray received;
    while (true) {
        received += socket.readAll();
        switch (m_codec.decode(received, answer)) {
        case LinkFrameCodec::Status::Ok:
            if (isAnswer(*answer))
                return true;
            m_err << "talu-device: the peer sent back something that is no answer (an echo of the request?): "
                  << *answer << Qt::endl;
            return false;
        case LinkFrameCodec::Status::Bad:
            m_err << "talu-device: the answer can't be decoded (wrong phrase or seed?)" << Qt::endl;
            return false;
        case LinkFrameCodec::Status::Incomplete: break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            m_err << "talu-device: connection closed before the answer" << Qt::endl;
            return false;
        }
        if (remaining(deadline) == 0 || !socket.waitForReadyRead(remaining(deadline))) {
            if (socket.bytesAvailable() > 0)
                continue;
            m_err << "talu-device: no answer within " << m_options.timeoutMs << " ms" << Qt::endl;
            return false;
        }
    }
}

void DeviceTool::printAnswer(const QString& from, const QString& answer)
{
    m_err << "answer from " << from << ':' << Qt::endl;
    // A line end is added only if the answer lacks one, so output that already ends in a newline
    // gets no blank line.
    m_out << answer;
    if (!answer.endsWith(QLatin1Char('\n')))
        m_out << '\n';
    // Writing '\n' doesn't flush a QTextStream as Qt::endl does, so without this the answer could
    // stay in the buffer.
    m_out.flush();
}
