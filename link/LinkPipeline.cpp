#include "link/LinkPipeline.h"

#include "link/LinkConsumers.h"
#include "link/MirrorConsumer.h"
#include "link/RemotePhraseMask.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkSocket.h"
#include "link/LinkText.h"
#include "link/LinkCipher.h"
#include "register/DeviceReport.h"
#include "register/ReportSink.h"
#include "shell/Clock.h"
#include "shell/ControlCharNames.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"

#include <QScopeGuard>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <exception>

namespace {

constexpr qsizetype MinimumFrame = 16;
// Senders with a partial frame kept on the UDP port; a flood of strays beyond
// this drops them all rather than growing without bound.
constexpr qsizetype MaxPartialSenders = 64;
// Scratch buffers grown beyond this by one huge chunk are given back after it.
constexpr qsizetype KeptScratchBytes = 64 * 1024;

constexpr QByteArrayView hangUp("+++ATH\r");

QString quotedValue(const QString& value)
{
    if (value.startsWith(QLatin1Char('\'')) || value.endsWith(QLatin1Char('\'')))
        return value;
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString endpoint(const QString& address, qint32 port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

// Latin-1 bytes as text in the string's own storage when it is not shared
// (the receive path fills the same string for every frame).
void setLatin1(QString& text, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (!text.isDetached())
        text = QString(n, Qt::Uninitialized);
    else if (text.size() != n)
        text.resize(n);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = in[i];
}

void reportStep(const char* step, const Error& error)
{
    reportFailure(QString::fromLatin1(step), error);
}

}  // namespace

LinkPipeline::LinkPipeline(LinkCipher& cipher, const Clock& clock, LinkConsumers* consumers, ReportSink* reports)
    : m_cipher(cipher), m_clock(clock), m_consumers(consumers), m_reports(reports)
{
}

void LinkPipeline::Scratch::trim()
{
    if (plain.capacity() > KeptScratchBytes)
        plain = QByteArray();
    if (message.capacity() > KeptScratchBytes)
        message = QString();
    if (traceLine.capacity() > KeptScratchBytes)
        traceLine = QString();
}

QByteArray& LinkPipeline::bufferFor(LinkPort& port, const QString& senderKey)
{
    if (!port.senderBuffers.contains(senderKey) && port.senderBuffers.size() >= MaxPartialSenders) {
        debugTraceIfOn([&] {
            return port.prefix + QStringLiteral("dropping partial data of ")
                   + QString::number(port.senderBuffers.size()) + QStringLiteral(" senders");
        });
        port.senderBuffers.clear();
    }
    return port.senderBuffers[senderKey];
}

void LinkPipeline::dropBuffer(LinkPort& port, const QString& senderKey)
{
    port.senderBuffers.remove(senderKey);
}

void LinkPipeline::receiveLinkData(LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                   const QByteArray& data)
{
    // A consumer may let pending events run and so receive again before this
    // call returns: the inner call then works on buffers of its own.
    if (m_scratchInUse) {
        Scratch nested;
        receive(port, remoteAddress, remotePort, data, nested);
        return;
    }
    m_scratchInUse = true;
    const auto release = qScopeGuard([this] {
        m_scratchInUse = false;
        // A frame put together in a port buffer owns that buffer's storage.
        if (!m_scratch.assembled.isNull())
            m_scratch.assembled = QByteArray();
        if (m_scratch.plain.size() > KeptScratchBytes)
            m_scratch.trim();
    });
    receive(port, remoteAddress, remotePort, data, m_scratch);
}

void LinkPipeline::receive(LinkPort& port, const QString& remoteAddress, qint32 remotePort, QByteArrayView data,
                           Scratch& scratch)
{
    // The trace and debug lines are built in separate functions: this one
    // runs for every frame and stays small.
    const char* step = "Can't receive data";
    try {
        // On a stream, a lone NUL and the modem's hang-up can only come
        // between frames: inside one they are bytes of the frame.
        const bool stream = port.kind != LinkPortKind::Udp && port.kind != LinkPortKind::Answer;
        const bool betweenFrames = !stream || port.receiveBuffer.isEmpty();
        if (betweenFrames && data.size() == 1 && data[0] == '\0') {
            debugTraceIfOn([&] { return port.prefix + QStringLiteral("ignoring NullChar"); });
            return;
        }
        QByteArrayView chunk = data;
        while (betweenFrames && chunk.size() >= hangUp.size()
               && std::memcmp(chunk.data(), hangUp.data(), size_t(hangUp.size())) == 0) {
            chunk = chunk.sliced(hangUp.size());
            debugTraceIfOn([&] { return port.prefix + QStringLiteral(" stripping HangUp sequence"); });
        }
        if (isTraceOn(TraceCategory::RxTxFull))
            traceChunk(port, remoteAddress, remotePort, chunk);

        if (stream) {
            receiveStream(port, remoteAddress, remotePort, chunk, scratch, step);
            return;
        }

        // A whole frame with nothing of its sender buffered is decrypted
        // straight from the chunk; everything else goes through the buffer.
        QByteArrayView encrypted = chunk;
        if (!port.senderBuffers.isEmpty() || chunk.size() < MinimumFrame) {
            if (!takeBufferedFrame(port, remoteAddress, remotePort, chunk, scratch.assembled))
                return;
            encrypted = scratch.assembled;
        } else if (m_debugOutput) {
            debugFrame(port, remoteAddress, remotePort, encrypted);
        }

        step = "Can't decrypt data";
        if (const Status decrypted = m_cipher.decryptInto(encrypted, scratch.plain); !decrypted) {
            reportStep(step, decrypted.error());
            return;
        }
        handleFrame(port, remoteAddress, remotePort, encrypted, scratch.plain, scratch, step);
    } catch (const std::exception& e) {
        reportStep(step, Error::fromException(e));
    }
}

// A TCP port's data is a stream: frames may arrive in pieces or several in
// one chunk. The connection's bytes are buffered, decrypted block by block
// and cut into frames; what follows a frame starts the next one.
void LinkPipeline::receiveStream(LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                 QByteArrayView chunk, Scratch& scratch, const char*& step)
{
    // One whole frame and nothing buffered, the usual case: no copies.
    if (port.receiveBuffer.isEmpty() && chunk.size() >= MinimumFrame && chunk.size() % MinimumFrame == 0
        && chunk.size() <= MaxStreamFrameBytes) {
        step = "Can't decrypt data";
        if (const Status decrypted = m_cipher.decryptInto(chunk, scratch.plain); !decrypted) {
            reportStep(step, decrypted.error());
            return;
        }
        const LinkStreamCut cut = cutLinkStream(scratch.plain, linkSeed(), MaxStreamFrameBytes);
        if (cut.status == LinkStreamCut::Status::Complete && cut.size == chunk.size()) {
            if (m_debugOutput)
                debugFrame(port, remoteAddress, remotePort, chunk);
            handleFrame(port, remoteAddress, remotePort, chunk, scratch.plain, scratch, step);
            return;
        }
        step = "Can't receive data";
    }

    // Taken in pieces of at most one frame's limit, so a flood in one chunk
    // never makes the buffer larger than that.
    const quint64 generation = port.receiveGeneration;
    while (!chunk.isEmpty()) {
        const qsizetype room = qMax(MinimumFrame, MaxStreamFrameBytes - port.receiveBuffer.size());
        const qsizetype take = qMin(chunk.size(), room);
        port.receiveBuffer.append(chunk.first(take));
        chunk = chunk.sliced(take);

        const qsizetype whole = port.receiveBuffer.size() / MinimumFrame * MinimumFrame;
        if (whole > port.plainBuffer.size()) {
            step = "Can't decrypt data";
            const QByteArrayView fresh = QByteArrayView(port.receiveBuffer).sliced(port.plainBuffer.size());
            const Status decrypted = m_cipher.decryptInto(fresh.first(whole - port.plainBuffer.size()), scratch.plain);
            if (!decrypted) {
                reportStep(step, decrypted.error());
                return;
            }
            port.plainBuffer.append(scratch.plain);
            step = "Can't receive data";
        }
        if (!cutStreamFrames(port, remoteAddress, remotePort, scratch, step) || port.receiveGeneration != generation)
            return;
    }
}

// Hands on every complete frame at the front of the port's stream. False
// when the connection is to be closed.
bool LinkPipeline::cutStreamFrames(LinkPort& port, const QString& remoteAddress, qint32 remotePort, Scratch& scratch,
                                   const char*& step)
{
    const quint64 generation = port.receiveGeneration;
    while (!port.plainBuffer.isEmpty()) {
        const LinkStreamCut cut = cutLinkStream(port.plainBuffer, linkSeed(), MaxStreamFrameBytes);
        if (cut.status == LinkStreamCut::Status::Incomplete)
            return true;

        // The frame leaves the buffers before it is handed on: a consumer
        // may receive again meanwhile.
        QByteArray encrypted;
        QByteArray plain;
        if (cut.size == port.receiveBuffer.size()) {
            encrypted = std::exchange(port.receiveBuffer, QByteArray());
            plain = std::exchange(port.plainBuffer, QByteArray());
        } else {
            encrypted = port.receiveBuffer.left(cut.size);
            plain = port.plainBuffer.left(cut.size);
            port.receiveBuffer.remove(0, cut.size);
            port.plainBuffer.remove(0, cut.size);
        }
        if (m_debugOutput)
            debugFrame(port, remoteAddress, remotePort, encrypted);

        if (cut.status == LinkStreamCut::Status::Bad) {
            port.undecodableBytes += cut.size;
            // A frame that ended but failed its checksum is reported as such.
            if (cut.size < MaxStreamFrameBytes)
                handleFrame(port, remoteAddress, remotePort, encrypted, plain, scratch, step, false);
            if (port.receiveGeneration != generation)
                return false;
            if (port.undecodableBytes >= MaxStreamFrameBytes) {
                closeUndecodable(port, remoteAddress, remotePort);
                return false;
            }
            continue;
        }
        handleFrame(port, remoteAddress, remotePort, encrypted, plain, scratch, step);
        if (port.receiveGeneration != generation)
            return false;
    }
    return true;
}

void LinkPipeline::closeUndecodable(LinkPort& port, const QString& remoteAddress, qint32 remotePort)
{
    reportError(port.prefix + QStringLiteral("Closing the connection of ") + endpoint(remoteAddress, remotePort)
                + QStringLiteral(": ") + QString::number(port.undecodableBytes)
                + QStringLiteral(" bytes without a valid frame"));
    port.clearReceived();
    if (port.kind == LinkPortKind::Mirror) {
        if (m_mirror != nullptr)
            m_mirror->closeLinkConnection(port);
    } else if (m_consumers != nullptr) {
        m_consumers->closeLinkConnection(port);
    }
}

void LinkPipeline::countRejection(const QString& remoteAddress, FrameRejections::Reason reason)
{
    if (m_rejections != nullptr)
        m_rejections->reject(remoteAddress, reason, m_clock.monotonicMsecs() / 1000);
}

// Steps from the decrypted frame on: checks, traces and the dispatch.
void LinkPipeline::handleFrame(LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                               QByteArrayView encrypted, QByteArrayView plain, Scratch& scratch, const char*& step,
                               bool markComplete)
{
    if (m_debugOutput)
        debugDecrypted(port, remoteAddress, remotePort, plain);

    const bool filtered = isRepeatedEnq(port, plain, m_enqRxCount);
    if (isTraceOn(TraceCategory::RxTxEncrypted))
        traceDecrypted(port, remoteAddress, remotePort, encrypted, plain, filtered);

    if (!hasLinkDelimiters(port.kind, plain)) {
        reportError(port.prefix + QStringLiteral("Invalid message format, delimiter missing: ") + rejectedHexDump(plain));
        countRejection(remoteAddress, FrameRejections::Reason::Unreadable);
        return;
    }

    step = "Can't check CRC part";
    const LinkFrameSpan check = checkLinkFrameSpan(plain, linkSeed());
    // On a stream, a checksum that verifies without the NUL behind it is no
    // frame end either: the cutter has given the bytes up.
    if (check.status == LinkFrameCheck::Status::ChecksumMissing
        || (!markComplete && check.status == LinkFrameCheck::Status::Ok)) {
        reportError(QStringLiteral("Invalid message format, checksum missing !"));
        countRejection(remoteAddress, FrameRejections::Reason::Unreadable);
        return;
    }
    step = "Can't check CRC";
    if (check.status == LinkFrameCheck::Status::ChecksumWrong) {
        reportError(QStringLiteral("Invalid message CRC: rcvd ") + quotedValue(QString::fromLatin1(check.received))
                    + QStringLiteral(", expected ") + quotedValue(QString::fromLatin1(check.expectedText()))
                    + QStringLiteral(" !"));
        countRejection(remoteAddress, FrameRejections::Reason::Checksum);
        return;
    }

    step = "Can't handle message";
    setLatin1(scratch.message, check.message);
    const QString& message = scratch.message;
    if (isTraceOn(TraceCategory::RxTx) && !filtered) {
        // Every report's line, built in a text kept from frame to frame.
        QString& line = scratch.traceLine;
        line.resize(0);
        line += port.prefix;
        line += QLatin1StringView("Rx ");
        appendWithRemotePhraseMasked(line, message, LinkDirection::Received);
        writeLog(QStringLiteral("RxTx"), line);
    }

    switch (port.kind) {
    case LinkPortKind::Udp:
        if (isRepeatedTrigger(check.message)) {
            debugTraceIfOn([] { return QStringLiteral("[U] Rx repeated trigger call"); });
            return;
        }
        handOnReport(message, remoteAddress, remotePort);
        if (m_consumers != nullptr)
            m_consumers->queueUdpRequest(remoteAddress, message);
        break;
    case LinkPortKind::Tcp:
    case LinkPortKind::CallBack:
        handOnReport(message, remoteAddress, remotePort);
        if (m_consumers != nullptr)
            m_consumers->evaluateLinkCommand(port, message, remoteAddress, remotePort);
        break;
    case LinkPortKind::Mirror:
        if (m_mirror != nullptr)
            m_mirror->handleMirrorMessage(message);
        break;
    case LinkPortKind::Answer:
        break;
    }
}

bool LinkPipeline::takeBufferedFrame(LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                     QByteArrayView chunk, QByteArray& frame)
{
    const QString senderKey = endpoint(remoteAddress, remotePort);
    QByteArray& buffer = bufferFor(port, senderKey);
    buffer.append(chunk);
    if (buffer.size() < MinimumFrame) {
        if (buffer.isEmpty())
            dropBuffer(port, senderKey);
        return false;
    }
    if (m_debugOutput)
        debugFrame(port, remoteAddress, remotePort, buffer);
    // The decryption consumes the buffer, also when it fails; the bytes stay
    // in frame for the trace lines.
    frame = std::move(buffer);
    dropBuffer(port, senderKey);
    return true;
}

namespace {

QString receivedFrom(const QString& remoteAddress, qint32 remotePort)
{
    return QStringLiteral("Data received from ") + endpoint(remoteAddress, remotePort);
}

}  // namespace

void LinkPipeline::traceChunk(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                              QByteArrayView chunk)
{
    writeLog(QStringLiteral("RxTx"),
             port.prefix + receivedFrom(remoteAddress, remotePort) + QStringLiteral(" - ") + hexDump(chunk, {}, false));
}

void LinkPipeline::debugFrame(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                              QByteArrayView encrypted)
{
    debugTrace(port.prefix + receivedFrom(remoteAddress, remotePort) + QStringLiteral(" : ")
             + hexDump(encrypted, QStringLiteral(" "), true));
}

void LinkPipeline::debugDecrypted(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                  QByteArrayView plain)
{
    debugTrace(port.prefix + receivedFrom(remoteAddress, remotePort) + QStringLiteral(" : ")
             + controlCharNames(QString::fromLatin1(plain)));
}

void LinkPipeline::traceDecrypted(const LinkPort& port, const QString& remoteAddress, qint32 remotePort,
                                  QByteArrayView encrypted, QByteArrayView plain, bool filtered)
{
    const QString plainText = QString::fromLatin1(plain);
    if (filtered) {
        debugTraceIfOn([&] { return port.prefix + QStringLiteral("Rx Filtered ") + controlCharNames(plainText); });
        return;
    }
    writeLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("RX ") + hexDump(encrypted, {}, false));
    writeLog(QStringLiteral("RxTxEnc"),
             logLineWithRemotePhraseMasked(port.prefix + QStringLiteral("rx "), plainText, LinkDirection::Received)
                 + QStringLiteral(" from ") + endpoint(remoteAddress, remotePort));
}

// The report shares the message text: the next frame fills a new one.
void LinkPipeline::handOnReport(const QString& message, const QString& remoteAddress, qint32 remotePort)
{
    if (m_reports != nullptr)
        m_reports->appendReport(DeviceReport{message, m_clock.now(), remoteAddress, quint16(remotePort)});
}

void LinkPipeline::sendLinkMessage(LinkPort& port, const QString& text)
{
    QString step = QStringLiteral("Can't SendLinkMessage");
    try {
        const QByteArray bytes = text.toLatin1();
        const bool filtered = isRepeatedEnq(port, bytes, m_enqTxCount);
        if (isTraceOn(TraceCategory::RxTx) && !filtered)
            writeLog(QStringLiteral("RxTx"),
                     logLineWithRemotePhraseMasked(port.prefix + QStringLiteral("Tx "), text, LinkDirection::Sent));

        step = QStringLiteral("Can't build CRC");
        if (bytes.contains(" $")) {
            // The receiver cuts at the first " $": such a frame could only fail.
            reportFailure(step, Error{0, QStringLiteral("the message contains \" $\""), QStringLiteral("SendLinkMessage")});
            return;
        }
        const QByteArray frame = buildLinkFrame(bytes, linkSeed());

        step = QStringLiteral("Can't encrypt answer");
        QByteArray encrypted = m_cipher.encrypt(frame, false);
        if (encrypted.size() < frame.size()) {
            reportFailure(step, Error{0, QStringLiteral("the cipher gave no result"), QStringLiteral("clsCommonEncryption")});
            return;
        }
        encrypted.truncate(frame.size());

        if (isTraceOn(TraceCategory::RxTxEncrypted) && !filtered) {
            const QString target = port.socket != nullptr
                                       ? endpoint(port.socket->linkRemoteAddress(), port.socket->linkRemotePort())
                                       : QString();
            writeLog(QStringLiteral("RxTxEnc"), logLineWithRemotePhraseMasked(port.prefix + QStringLiteral("tx "),
                                                                              QString::fromLatin1(frame), LinkDirection::Sent)
                                                    + QStringLiteral(" to ") + target);
            writeLog(QStringLiteral("RxTxEnc"), port.prefix + QStringLiteral("TX ") + hexDump(encrypted, {}, false));
        }

        step = QStringLiteral("Can't send answer");
        if (port.socket == nullptr) {
            reportFailure(step, Error{0, QStringLiteral("the port has no socket"), QStringLiteral("LinkPort")});
            return;
        }
        if (const Status sent = port.socket->sendLinkBytes(encrypted); !sent)
            reportFailure(step, sent.error());
    } catch (const std::exception& e) {
        reportFailure(step, Error::fromException(e));
    }
}

bool LinkPipeline::isRepeatedTrigger(QByteArrayView text)
{
    const QByteArrayView tail = text.size() > 9 ? text.sliced(9) : QByteArrayView();
    if (tail == QByteArrayView(m_lastTriggerText))
        return true;
    // Copied into the kept storage: this runs for every UDP report.
    m_lastTriggerText.resize(tail.size());
    if (!tail.isEmpty())
        std::memcpy(m_lastTriggerText.data(), tail.data(), size_t(tail.size()));
    return false;
}
