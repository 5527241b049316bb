#pragma once

#include "link/FrameRejections.h"
#include "link/LinkPort.h"
#include "shell/ErrorReport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>


class Clock;
class LinkConsumers;
class LinkCipher;
class MirrorConsumer;
class ReportSink;

// The receive pipeline and the send path of the device link, with their
// run-wide state (last trigger text, ENQ counters). The main window owns one.
class LinkPipeline {
public:
    // The longest frame a TCP stream may carry (device link and mirror
    // messages are far below 1 KiB), and the bytes without a valid frame
    // after which a connection is closed.
    static constexpr qsizetype MaxStreamFrameBytes = 64 * 1024;

    // cipher and clock must outlive the pipeline; the consumers may be set
    // later. Verified messages of the report ports go to reports
    // and consumers, those of the mirror port to the mirror consumer.
    LinkPipeline(LinkCipher& cipher, const Clock& clock, LinkConsumers* consumers = nullptr,
                 ReportSink* reports = nullptr);

    void setConsumers(LinkConsumers* consumers) { m_consumers = consumers; }
    void setMirrorConsumer(MirrorConsumer* mirror) { m_mirror = mirror; }
    // Counts the frames that cannot be read, by sender; may be null.
    void setRejections(FrameRejections* rejections) { m_rejections = rejections; }

    // The debug lines (hex dumps of every chunk) go to debugTrace only when
    // switched on: building them costs more than the cipher.
    void setDebugOutput(bool on) { m_debugOutput = on; }

    // Buffers, decrypts, verifies and dispatches the data received on the
    // port. All outcomes are logged; nothing is answered to a bad sender.
    void receiveLinkData(LinkPort& port, const QString& remoteAddress, qint32 remotePort, const QByteArray& data);

    // Builds the frame of text (one byte per character), encrypts it and
    // hands it to the port's socket.
    void sendLinkMessage(LinkPort& port, const QString& text);

    // Compares text from its 10th character on with the last trigger text,
    // keeps it as the new one and is true when they were equal.
    bool isRepeatedTrigger(QByteArrayView text);

    int enqRxCount() const { return m_enqRxCount; }
    void resetEnqCounters()
    {
        m_enqRxCount = 0;
        m_enqTxCount = 0;
    }
    int enqTxCount() const { return m_enqTxCount; }

private:
    // Buffers reused from frame to frame, so a frame costs no allocation.
    struct Scratch {
        QByteArray plain;   // the decrypted frame
        QString message;    // the verified message text
        QByteArray assembled;  // a frame put together in a port's buffer
        QString traceLine;  // the received message's trace line
        void trim();
    };

    void receive(LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView data,
                 Scratch& scratch);
    void receiveStream(LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView chunk,
                       Scratch& scratch, const char*& step);
    bool cutStreamFrames(LinkPort& port, const QString& remoteAddress, qint32 remotePort, Scratch& scratch,
                         const char*& step);
    void closeUndecodable(LinkPort& port, const QString& remoteAddress, qint32 remotePort);
    // markComplete: false for a stream frame whose checksum is not followed
    // by its NUL; it is reported, never handed on.
    void handleFrame(LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView encrypted,
                     QByteArrayView plain, Scratch& scratch, const char*& step, bool markComplete = true);
    bool takeBufferedFrame(LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView chunk,
                           QByteArray& frame);
    void countRejection(const QString& remoteAddress, FrameRejections::Reason reason);
    void handOnReport(const QString& message, const QString& remoteAddress, qint32 remotePort);
    static void traceChunk(const LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView chunk);
    static void debugFrame(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                           QByteArrayView encrypted);
    static void debugDecrypted(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                               QByteArrayView plain);
    void traceDecrypted(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                        QByteArrayView encrypted, QByteArrayView plain, bool filtered);
    QByteArray& bufferFor(LinkPort& port, const QString& senderKey);
    void dropBuffer(LinkPort& port, const QString& senderKey);
    // The text is made only when debug output is on: the report path stays free of it.
    template <typename MakeText>
    void debugTraceIfOn(MakeText makeText) const
    {
        if (m_debugOutput)
            debugTrace(makeText());
    }

    LinkCipher& m_cipher;
    const Clock& m_clock;
    LinkConsumers* m_consumers = nullptr;
    MirrorConsumer* m_mirror = nullptr;
    FrameRejections* m_rejections = nullptr;
    ReportSink* m_reports = nullptr;
    QByteArray m_lastTriggerText;
    int m_enqRxCount = 0;
    int m_enqTxCount = 0;
    bool m_debugOutput = false;
    Scratch m_scratch;
    bool m_scratchInUse = false;
};
