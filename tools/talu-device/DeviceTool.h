#pragma once

#include "link/ports/LinkFrameCodec.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>

// What the tool was asked to do, from its command line.
struct DeviceToolOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 50001;
    QByteArray phrase;
    quint32 seed = 0;
    bool udp = false;
    int answerPort = -1;    // UDP: ask for an answer datagram on this local port (0 = any free one)
    int callBackPort = -1;  // UDP: ask to be called back on this local port (0 = any free one)
    int timeoutMs = 10000;
    // Empty: a report's default "12345678"; a query's serviceSerial().
    QString serial;
    QString leading;        // first field; empty = eight random hexadecimal digits
};

// Fields of a device report, in their order on the link after the serial number.
struct DeviceReportFields {
    QString targetName = QStringLiteral("TX-100");
    QString firmware = QStringLiteral("5.50");
    QString network = QStringLiteral("GPRS");
    QString remotePort = QStringLiteral("4000");
    QString remotePhrase;
    QString vdsGprsPort;
    QString vdsLanPort;
    QString remoteProt = QStringLiteral("0");
    QString deviceName;
    QString gsmNumber;
};

// The three things the tool does. Each returns the process exit code:
// 0 answered/sent, 1 no answer or a network failure.
class DeviceTool {
public:
    DeviceTool(DeviceToolOptions options, QTextStream& out, QTextStream& err);

    int sendReport(const DeviceReportFields& fields);
    int sendQuery(const QString& text);
    int listenForCallBack(quint16 localPort);

    // What a query carries in place of a device's type and serial number:
    // Talu only logs texts of the "ZAT" family and never applies them as a
    // report, and the serial number is no device's ("SVC" and five random
    // hexadecimal digits, so two tools' queued requests do not replace each other).
    static constexpr const char* ServiceTargetName = "ZAT-Service";
    static QString serviceSerial();

    // Whether a message has the shape of an answer (eight uppercase hex
    // digits and a TAB, then the time and peer, a device record, device list
    // lines, "Not found" or nothing) rather than that of a request or a
    // report, such as an echo of the tool's own message.
    static bool isAnswer(const QString& message);

    // The message texts as they go on the link.
    QString reportMessage(const DeviceReportFields& fields, const QString& requestField) const;
    QString queryMessage(const QString& text, const QString& requestField) const;

private:
    int sendUdpAndWait(const std::function<QString(const QString&)>& buildMessage);
    int exchangeTcp(const QString& message);
    QString leadingField() const;
    bool readFrame(class QTcpSocket& socket, QString* answer);
    // Whether the kernel has reported the target port unreachable (ICMP)
    // on the connected sending socket.
    static bool portUnreachable(const class QUdpSocket& sender);
    // Waits for one call-back connection and prints its answer.
    int answerCallBack(class QTcpServer& server, int timeoutMs);
    void printAnswer(const QString& from, const QString& answer);

    DeviceToolOptions m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    LinkFrameCodec m_codec;
};
