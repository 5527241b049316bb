#include "link/LinkPipeline.h"

#include "link/LinkConsumers.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkSocket.h"
#include "link/LinkText.h"
#include "link/clsCommonEncryption.h"
#include "shell/Clock.h"
#include "shell/ControlCharNames.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

#include <exception>

namespace {

constexpr qsizetype MinimumFrame = 16;
// Senders with a partial frame kept on the UDP port; a flood of strays beyond
// this drops them all rather than growing without bound.
constexpr qsizetype MaxPartialSenders = 64;

const QByteArray HangUp = QByteArrayLiteral("+++ATH\r");

QString quotedValue(const QString& value)
{
    if (value.startsWith(QLatin1Char('\'')) || value.endsWith(QLatin1Char('\'')))
        return value;
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// "YYYY-MM-DD hh:mm:ss", written directly: this runs for every report.
QString receiveTimeText(const QDateTime& when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QChar text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = QLatin1Char(char('0' + value % 10));
    };
    put(0, qBound(0, date.year(), 9999), 4);
    text[4] = QLatin1Char('-');
    put(5, date.month(), 2);
    text[7] = QLatin1Char('-');
    put(8, date.day(), 2);
    text[10] = QLatin1Char(' ');
    put(11, time.hour(), 2);
    text[13] = QLatin1Char(':');
    put(14, time.minute(), 2);
    text[16] = QLatin1Char(':');
    put(17, time.second(), 2);
    return QString(text, 19);
}

QString endpoint(const QString& address, qint32 port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

}  // namespace

LinkPipeline::LinkPipeline(clsCommonEncryption& cipher, const Clock& clock, LinkConsumers* consumers)
    : m_cipher(cipher), m_clock(clock), m_consumers(consumers)
{
}

QByteArray& LinkPipeline::bufferFor(LinkPort& port, const QString& senderKey)
{
    if (port.kind != LinkPortKind::Udp)
        return port.receiveBuffer;
    if (!port.senderBuffers.contains(senderKey) && port.senderBuffers.size() >= MaxPartialSenders) {
        debugOut([&] {
            return port.prefix + QStringLiteral("dropping partial data of ")
                   + QString::number(port.senderBuffers.size()) + QStringLiteral(" senders");
        });
        port.senderBuffers.clear();
    }
    return port.senderBuffers[senderKey];
}

void LinkPipeline::dropBuffer(LinkPort& port, const QString& senderKey)
{
    if (port.kind == LinkPortKind::Udp)
        port.senderBuffers.remove(senderKey);
    else
        port.receiveBuffer.clear();
}

void LinkPipeline::ReceiveLinkData(LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                   const QByteArray& data)
{
    QString step = QStringLiteral("Can't receive data");
    try {
        if (data.size() == 1 && data[0] == '\0') {
            debugOut([&] { return port.prefix + QStringLiteral("ignoring NullChar"); });
            return;
        }
        QByteArrayView chunk(data);
        while (chunk.startsWith(HangUp)) {
            chunk = chunk.sliced(HangUp.size());
            debugOut([&] { return port.prefix + QStringLiteral(" stripping HangUp sequence"); });
        }
        const auto from = [&] { return QStringLiteral("Data received from ") + endpoint(remoteAddress, remotePort); };
        if (IsTraceOn(TraceCategory::RxTxFull))
            WriteLog(QStringLiteral("RxTx"), port.prefix + from() + QStringLiteral(" - ") + HexDump(chunk, {}, false));

        const QString senderKey =
            port.kind == LinkPortKind::Udp ? endpoint(remoteAddress, remotePort) : QString();
        QByteArray& buffer = bufferFor(port, senderKey);
        buffer.append(chunk);
        if (buffer.size() < MinimumFrame) {
            if (buffer.isEmpty())
                dropBuffer(port, senderKey);
            return;
        }

        debugOut([&] { return port.prefix + from() + QStringLiteral(" : ") + HexDump(buffer, QStringLiteral(" "), true); });
        const QByteArray encrypted = buffer;

        step = QStringLiteral("Can't decrypt data");
        bool decrypted = true;
        const QByteArray plain = m_cipher.DecryptString(buffer, false, &decrypted);
        // The decryption consumes the buffer, also when it fails.
        dropBuffer(port, senderKey);
        if (!decrypted) {
            ReportError(step + ErrorSuffix(QStringLiteral(": ")));
            return;
        }
        debugOut([&] { return port.prefix + from() + QStringLiteral(" : ") + ControlCharNames(QString::fromLatin1(plain)); });

        const bool filtered = IsRepeatedEnq(port, plain, m_enqRxCount);
        if (IsTraceOn(TraceCategory::RxTxEncrypted)) {
            const QString plainText = QString::fromLatin1(plain);
            if (filtered) {
                debugOut([&] { return port.prefix + QStringLiteral("Rx Filtered ") + ControlCharNames(plainText); });
            } else {
                WriteLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("RX ") + HexDump(encrypted, {}, false));
                WriteLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("rx ") + plainText
                                                        + QStringLiteral(" from ") + endpoint(remoteAddress, remotePort));
            }
        }

        if (!HasLinkDelimiters(port.kind, plain)) {
            ReportError(port.prefix + QStringLiteral("Invalid message format, delimiter missing: ")
                        + HexDump(plain, {}, false));
            return;
        }

        step = QStringLiteral("Can't check CRC part");
        const LinkFrameCheck check = CheckLinkFrame(plain, LinkSeed());
        if (check.status == LinkFrameCheck::Status::ChecksumMissing) {
            ReportError(QStringLiteral("Invalid message format, checksum missing !"));
            return;
        }
        step = QStringLiteral("Can't check CRC");
        if (check.status == LinkFrameCheck::Status::ChecksumWrong) {
            ReportError(QStringLiteral("Invalid message CRC: rcvd ") + quotedValue(QString::fromLatin1(check.received))
                        + QStringLiteral(", expected ") + quotedValue(QString::fromLatin1(check.expected))
                        + QStringLiteral(" !"));
            return;
        }

        step = QStringLiteral("Can't handle message");
        const QString message = QString::fromLatin1(check.message);
        if (IsTraceOn(TraceCategory::RxTx) && !filtered)
            WriteLog(QStringLiteral("RxTx"), port.prefix + QStringLiteral("Rx ") + message);

        const auto receivedItem = [&] {
            return message + QChar(3) + receiveTimeText(m_clock.now())
                   + QLatin1Char('\t') + remoteAddress;
        };
        switch (port.kind) {
        case LinkPortKind::Udp:
            if (IsRepeatedTrigger(check.message)) {
                debugOut([] { return QStringLiteral("[U] Rx repeated trigger call"); });
                return;
            }
            if (m_consumers != nullptr) {
                m_consumers->AppendMonitoredInfo(receivedItem());
                m_consumers->QueueUdpRequest(remoteAddress, message);
            }
            break;
        case LinkPortKind::Tcp:
        case LinkPortKind::CallBack:
            if (m_consumers != nullptr) {
                m_consumers->AppendMonitoredInfo(receivedItem());
                m_consumers->EvaluateLinkCommand(port, message, remoteAddress, remotePort);
            }
            break;
        case LinkPortKind::Mirror:
            if (m_consumers != nullptr)
                m_consumers->HandleMirrorMessage(message);
            break;
        case LinkPortKind::Answer:
            break;
        }
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(step + ErrorSuffix(QStringLiteral(": ")));
    }
}

void LinkPipeline::SendLinkMessage(LinkPort& port, const QString& text)
{
    QString step = QStringLiteral("Can't SendLinkMessage");
    try {
        const QByteArray bytes = text.toLatin1();
        const bool filtered = IsRepeatedEnq(port, bytes, m_enqTxCount);
        if (IsTraceOn(TraceCategory::RxTx) && !filtered)
            WriteLog(QStringLiteral("RxTx"), port.prefix + QStringLiteral("Tx ") + text);

        step = QStringLiteral("Can't build CRC");
        if (bytes.contains(" $")) {
            // The receiver cuts at the first " $": such a frame could only fail.
            RaiseError(0, QStringLiteral("the message contains \" $\""), QStringLiteral("SendLinkMessage"));
            ReportError(step + ErrorSuffix(QStringLiteral(": ")));
            return;
        }
        const QByteArray frame = BuildLinkFrame(bytes, LinkSeed());

        step = QStringLiteral("Can't encrypt answer");
        QByteArray encrypted = m_cipher.EncryptString(frame, false);
        if (encrypted.size() < frame.size()) {
            RaiseError(0, QStringLiteral("the cipher gave no result"), QStringLiteral("clsCommonEncryption"));
            ReportError(step + ErrorSuffix(QStringLiteral(": ")));
            return;
        }
        encrypted.truncate(frame.size());

        if (IsTraceOn(TraceCategory::RxTxEncrypted) && !filtered) {
            const QString target = port.socket != nullptr
                                       ? endpoint(port.socket->linkRemoteAddress(), port.socket->linkRemotePort())
                                       : QString();
            WriteLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("tx ") + QString::fromLatin1(frame)
                                                    + QStringLiteral(" to ") + target);
            WriteLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("TX ") + HexDump(encrypted, {}, false));
        }

        step = QStringLiteral("Can't send answer");
        if (port.socket == nullptr) {
            RaiseError(0, QStringLiteral("the port has no socket"), QStringLiteral("LinkPort"));
            ReportError(step + ErrorSuffix(QStringLiteral(": ")));
            return;
        }
        if (!port.socket->sendLinkBytes(encrypted))
            ReportError(step + ErrorSuffix(QStringLiteral(": ")));
    } catch (const std::exception& e) {
        RaiseException(e);
        ReportError(step + ErrorSuffix(QStringLiteral(": ")));
    }
}

bool LinkPipeline::IsRepeatedTrigger(QByteArrayView text)
{
    const QByteArrayView tail = text.size() > 9 ? text.sliced(9) : QByteArrayView();
    const bool repeated = tail == QByteArrayView(m_lastTriggerText);
    m_lastTriggerText = tail.toByteArray();
    return repeated;
}
