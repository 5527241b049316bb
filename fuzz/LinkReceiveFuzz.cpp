// Feeds arbitrary chunks to the receive pipeline on every port kind. Part of
// the chunks are encrypted first, or framed with a correct checksum, so the
// fuzzer also reaches the checks and the dispatch behind the cipher.
#include "link/LinkCipherSetup.h"
#include "link/LinkConsumers.h"
#include "link/MirrorConsumer.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkPipeline.h"
#include "link/LinkPort.h"
#include "link/LinkSocket.h"
#include "link/LinkText.h"
#include "link/LinkCipher.h"
#include "register/DeviceReport.h"
#include "register/ReportSink.h"
#include "shell/Clock.h"
#include "FuzzLogging.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

class CheckingConsumers final : public LinkConsumers, public MirrorConsumer, public ReportSink {
public:
    // Whatever reaches a consumer has passed the delimiter check.
    void appendReport(const DeviceReport& report) override
    {
        const QString& message = report.message;
        if (message.size() < 18 || message.at(8) != QLatin1Char('\t') || message.at(17) != QLatin1Char('\t'))
            std::abort();
    }
    void queueUdpRequest(const QString&, const QString& request) override
    {
        if (request.contains(QLatin1String(" $")))
            std::abort();
    }
    void evaluateLinkCommand(LinkPort& port, const QString& message, const QString&, qint32) override
    {
        if (port.kind == LinkPortKind::Udp || message.contains(QLatin1String(" $")))
            std::abort();
    }
    void handleMirrorMessage(const QString& text) override
    {
        if (text.size() < 2 || text.at(1) != QLatin1Char('\t'))
            std::abort();
    }
};

class NullSocket final : public LinkSocket {
public:
    Status sendLinkBytes(const QByteArray& bytes) override
    {
        if (bytes.size() % 16 == 0)
            return {};
        return Error{0, QStringLiteral("not whole blocks"), QStringLiteral("fuzz")};
    }
    QString linkRemoteAddress() const override { return QStringLiteral("127.0.0.1"); }
    qint32 linkRemotePort() const override { return 1; }
};

LinkCipher* g_cipher = nullptr;

// The stream cutter on the chunk taken as decrypted bytes: a complete frame
// is whole blocks that verify, a bad one never more than was there.
void checkStreamCut(const QByteArray& plain)
{
    constexpr qsizetype Max = 512;
    const LinkStreamCut cut = cutLinkStream(plain, linkSeed(), Max);
    switch (cut.status) {
    case LinkStreamCut::Status::Incomplete:
        if (cut.size != 0 || plain.size() >= Max)
            std::abort();
        break;
    case LinkStreamCut::Status::Complete:
        if (cut.size <= 0 || cut.size % 16 != 0 || cut.size > plain.size() || cut.size > Max
            || checkLinkFrame(QByteArrayView(plain).first(cut.size), linkSeed()).status != LinkFrameCheck::Status::Ok)
            std::abort();
        break;
    case LinkStreamCut::Status::Bad:
        if (cut.size <= 0 || cut.size > plain.size())
            std::abort();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzLogging();
    g_cipher = new LinkCipher;
    g_cipher->setMechanism(7);
    g_cipher->key(deriveLinkKey(DefaultAesPhrase, 32));
    g_cipher->setKeySize(32);
    g_cipher->setMode(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    SystemClock clock;
    CheckingConsumers consumers;
    NullSocket socket;
    LinkPipeline pipeline(*g_cipher, clock, &consumers, &consumers);
    pipeline.setMirrorConsumer(&consumers);
    pipeline.setDebugOutput(input.ConsumeBool());

    LinkPort ports[5];
    for (int kind = 0; kind < 5; ++kind) {
        ports[kind].kind = static_cast<LinkPortKind>(kind);
        ports[kind].prefix = QStringLiteral("[F] ");
        ports[kind].socket = &socket;
    }

    while (input.remaining_bytes() > 0) {
        LinkPort& port = ports[input.ConsumeIntegralInRange<int>(0, 4)];
        const QString sender = QStringLiteral("10.0.0.") + QString::number(input.ConsumeIntegralInRange<int>(1, 3));
        const qint32 senderPort = input.ConsumeIntegralInRange<int>(1, 3);
        const int shape = input.ConsumeIntegralInRange<int>(0, 3);
        const std::string bytes = input.ConsumeRandomLengthString(600);
        QByteArray chunk(bytes.data(), qsizetype(bytes.size()));
        switch (shape) {
        case 1:  // plain text under the link cipher
            chunk = g_cipher->encrypt(chunk, false);
            break;
        case 2:  // a message in a correct frame, once or more on a stream
            chunk = g_cipher->encrypt(buildLinkFrame(chunk, linkSeed()), false);
            if (input.ConsumeBool())
                chunk = chunk + chunk.left(input.ConsumeIntegralInRange<qsizetype>(0, chunk.size()));
            break;
        case 3:  // the send path with the same text
            pipeline.sendLinkMessage(port, QString::fromLatin1(chunk));
            break;
        default:
            break;
        }
        checkStreamCut(chunk);
        pipeline.receiveLinkData(port, sender, senderPort, chunk);
        // Nothing but partial frames is ever kept: on a stream at most one
        // frame's limit, decrypted only in whole blocks.
        if (port.kind == LinkPortKind::Udp || port.kind == LinkPortKind::Answer) {
            if (!port.receiveBuffer.isEmpty())
                std::abort();
        } else if (port.receiveBuffer.size() > LinkPipeline::MaxStreamFrameBytes
                   || port.plainBuffer.size() > port.receiveBuffer.size() || port.plainBuffer.size() % 16 != 0) {
            std::abort();
        }
        if (port.senderBuffers.size() > 64)
            std::abort();
        for (const QByteArray& partial : port.senderBuffers)
            if (partial.isEmpty() || partial.size() >= 16)
                std::abort();
    }
    return 0;
}
