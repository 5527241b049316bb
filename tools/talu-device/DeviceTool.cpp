#include "tools/talu-device/DeviceTool.h"

#include "link/ports/DeviceRequests.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

const QChar tab(u'\t');

// Local address to listen on for answers: loopback stays on loopback.
QHostAddress listenAddressFor(const QString& host)
{
    const QHostAddress target(host);
    return target.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4);
}

int remaining(const QDeadlineTimer& deadline)
{
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

}  // namespace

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
    if (udp.writeDatagram(frame, target, m_options.port) != frame.size()) {
        m_err << "talu-device: can't send: " << udp.errorString() << Qt::endl;
        return 1;
    }
    m_err << "sent " << frame.size() << " bytes to " << m_options.host << ':' << m_options.port << " (UDP): "
          << message << Qt::endl;
    if (requestField.isEmpty())
        return 0;

    QDeadlineTimer deadline(m_options.timeoutMs);
    if (m_options.callBackPort >= 0) {
        return answerCallBack(server, remaining(deadline));
    }
    while (remaining(deadline) > 0) {
        if (!udp.hasPendingDatagrams() && !udp.waitForReadyRead(remaining(deadline)))
            break;
        const QNetworkDatagram datagram = udp.receiveDatagram();
        QString answer;
        if (m_codec.decode(datagram.data(), &answer) != LinkFrameCodec::Status::Ok) {
            m_err << "talu-device: ignoring an undecodable datagram from " << datagram.senderAddress().toString()
                  << Qt::endl;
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
    if (!server.waitForNewConnection(timeoutMs)) {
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
        case LinkFrameCodec::Status::Ok: return true;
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
    m_out << answer;
    if (!answer.endsWith(QLatin1Char('\n')))
        m_out << '\n';
    m_out.flush();
}
