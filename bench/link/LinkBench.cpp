// Frames per second of the link's send and receive paths beside the raw
// AES-256-ECB work on the same bytes. The target: receiving and verifying a
// frame of a 64-byte message (BM_ReceiveVerify/64) costs at most three times
// BM_RawAesEcbDecrypt/64 of the same run.
//
// The Arg is the message length; the frame is 11 bytes longer, padded to a
// multiple of 16 (64 -> 80 bytes, 512 -> 528 bytes), and the raw figures use
// the frame length.
#include "link/LinkCipherSetup.h"
#include "link/LinkConsumers.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkPipeline.h"
#include "link/LinkPort.h"
#include "link/LinkSocket.h"
#include "link/clsCommonEncryption.h"
#include "shell/Clock.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QDateTime>
#include <QString>

namespace {

class CountingConsumers final : public LinkConsumers {
public:
    void AppendMonitoredInfo(const QString& item) override
    {
        benchmark::DoNotOptimize(item.constData());
        ++items;
    }
    void QueueUdpRequest(const QString&, const QString& strRequest) override
    {
        benchmark::DoNotOptimize(strRequest.constData());
        ++messages;
    }
    void EvaluateLinkCommand(LinkPort&, const QString& message, const QString&, qint32) override
    {
        benchmark::DoNotOptimize(message.constData());
        ++messages;
    }
    void HandleMirrorMessage(const QString& text) override
    {
        benchmark::DoNotOptimize(text.constData());
        ++messages;
    }
    qint64 items = 0;
    qint64 messages = 0;
};

class KeepLastSocket final : public LinkSocket {
public:
    bool sendLinkBytes(const QByteArray& bytes) override
    {
        last = bytes;
        return true;
    }
    QString linkRemoteAddress() const override { return QStringLiteral("127.0.0.1"); }
    qint32 linkRemotePort() const override { return 50001; }
    QByteArray last;
};

// A message of exactly `size` bytes starting with `head` (the delimiters the
// port kind checks), filled with letters from `fill` on.
QString messageOf(int size, const char* head = "ABCDEFGH\t12345678\t", char fill = 'a')
{
    QString text = QString::fromLatin1(head);
    while (text.size() < size)
        text += QLatin1Char(static_cast<char>(fill + text.size() % 26));
    return text.left(size);
}

// A mirror message: one-character code and TAB.
QString mirrorMessageOf(int size) { return messageOf(size, "S\t"); }

// Fixed time, so the figures measure the link and not the time-zone lookup
// of the system clock (BM_ReceiveReportSystemClock shows that one).
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now = QDateTime::currentDateTime();
};

struct LinkSetup {
    explicit LinkSetup(LinkPortKind kind, const Clock* clock = nullptr)
        : pipeline(cipher, clock != nullptr ? *clock : fixedClock, &consumers)
    {
        cipher.SetMechanism(7);
        cipher.Key(DeriveLinkKey(DefaultAesPhrase, 32));
        cipher.SetKeySize(32);
        cipher.SetMode(1);
        port.kind = kind;
        port.prefix = QStringLiteral("[0] ");
        port.socket = &socket;
    }
    // The wire bytes of text as a peer with the same phrase sends them.
    QByteArray wireOf(const QString& text)
    {
        pipeline.SendLinkMessage(port, text);
        return socket.last;
    }
    FixedClock fixedClock;
    clsCommonEncryption cipher;
    CountingConsumers consumers;
    KeepLastSocket socket;
    LinkPort port;
    LinkPipeline pipeline;
};

void setRate(benchmark::State& state, qsizetype bytes)
{
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void expectHanded(benchmark::State& state, qint64 handed)
{
    if (handed != qint64(state.iterations()))
        state.SkipWithError("a frame was rejected");
}

void BM_BuildEncrypt(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Tcp);
    const QString text = messageOf(int(state.range(0)));
    for (auto _ : state)
        link.pipeline.SendLinkMessage(link.port, text);
    setRate(state, link.socket.last.size());
}

// Receive and verify: ReceiveLinkData on the mirror port decrypts the frame,
// checks the delimiter and the checksum and hands the message to its
// consumer; nothing else is built for that port.
void BM_ReceiveVerify(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Mirror);
    const QByteArray wire = link.wireOf(mirrorMessageOf(int(state.range(0))));
    for (auto _ : state)
        link.pipeline.ReceiveLinkData(link.port, QStringLiteral("10.1.2.3"), 4000, wire);
    expectHanded(state, link.consumers.messages);
    setRate(state, wire.size());
}

// The full dispatch of a device report on a TCP port: the same, plus the
// report item (message, receive time, sender) for the pending list and the
// command evaluation.
void reportOnTcp(benchmark::State& state, const Clock* clock)
{
    LinkSetup link(LinkPortKind::Tcp, clock);
    const QByteArray wire = link.wireOf(messageOf(int(state.range(0))));
    for (auto _ : state)
        link.pipeline.ReceiveLinkData(link.port, QStringLiteral("10.1.2.3"), 4000, wire);
    expectHanded(state, link.consumers.items);
    setRate(state, wire.size());
}

void BM_ReceiveReport(benchmark::State& state) { reportOnTcp(state, nullptr); }

void BM_ReceiveReportSystemClock(benchmark::State& state)
{
    const SystemClock clock;
    reportOnTcp(state, &clock);
}

// A device report on the UDP port (per-sender buffers, repeated-trigger
// filter, request queue); two reports alternate so none is a repeat.
void BM_ReceiveUdpReport(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Udp);
    const QByteArray wires[2] = {link.wireOf(messageOf(int(state.range(0)))),
                                 link.wireOf(messageOf(int(state.range(0)), "ABCDEFGH\t12345678\t", 'b'))};
    int next = 0;
    for (auto _ : state) {
        link.pipeline.ReceiveLinkData(link.port, QStringLiteral("10.1.2.3"), 4000, wires[next]);
        next ^= 1;
    }
    expectHanded(state, link.consumers.items);
    setRate(state, wires[0].size());
}

// The frame check as the link peers' codec uses it: decrypt into a new
// buffer, split at " $", compare the checksum.
void BM_DecryptVerify(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Tcp);
    const QByteArray wire = link.wireOf(messageOf(int(state.range(0))));
    for (auto _ : state) {
        QByteArray input = wire;
        const QByteArray plain = link.cipher.DecryptString(input, false);
        const LinkFrameCheck check = CheckLinkFrame(plain, DefaultLinkSeed);
        if (check.status != LinkFrameCheck::Status::Ok) {
            state.SkipWithError("a frame was rejected");
            break;
        }
        benchmark::DoNotOptimize(check.message.size());
    }
    setRate(state, wire.size());
}

void BM_LinkCrc32(benchmark::State& state)
{
    const QByteArray message = messageOf(int(state.range(0))).toLatin1();
    quint32 crc = DefaultLinkSeed;
    for (auto _ : state) {
        crc = LinkCrc32(message, crc);
        benchmark::DoNotOptimize(crc);
    }
    setRate(state, message.size());
}

qsizetype frameSizeOf(int messageSize)
{
    return BuildLinkFrame(messageOf(messageSize).toLatin1(), DefaultLinkSeed).size();
}

// OpenSSL alone: one context keyed once, the frame's bytes through it.
void rawAes(benchmark::State& state, bool encrypt)
{
    const QByteArray key = DeriveLinkKey(DefaultAesPhrase, 32);
    const qsizetype frameSize = frameSizeOf(int(state.range(0)));
    QByteArray in(frameSize, 'x');
    QByteArray out(frameSize, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                      encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int written = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    setRate(state, frameSize);
}

void BM_RawAesEcbEncrypt(benchmark::State& state) { rawAes(state, true); }
void BM_RawAesEcbDecrypt(benchmark::State& state) { rawAes(state, false); }

// The same with the key schedule set up for every frame.
void BM_RawAesEcbDecryptWithKeySetup(benchmark::State& state)
{
    const QByteArray key = DeriveLinkKey(DefaultAesPhrase, 32);
    const qsizetype frameSize = frameSizeOf(int(state.range(0)));
    QByteArray in(frameSize, 'x');
    QByteArray out(frameSize, '\0');
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int written = 0;
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state, frameSize);
}

}  // namespace

BENCHMARK(BM_BuildEncrypt)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbEncrypt)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveVerify)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveReport)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveUdpReport)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveReportSystemClock)->Arg(64);
BENCHMARK(BM_DecryptVerify)->Arg(64)->Arg(512);
BENCHMARK(BM_LinkCrc32)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecrypt)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecryptWithKeySetup)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
