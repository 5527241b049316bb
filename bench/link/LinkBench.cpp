// Frames per second of the link's send and receive paths beside the raw
// AES-256-ECB work on the same bytes. The target: receiving and verifying a
// frame of a 64-byte message (BM_ReceiveVerify/64) costs at most three times
// BM_RawAesEcbDecrypt/64 of the same run. BM_ReceiveVerifyVsRaw gives that
// ratio directly (x_raw), measured in turns so that the load of a shared
// machine weighs on both sides alike.
//
// The Arg is the message length; the frame is 11 bytes longer, padded to a
// multiple of 16 (64 -> 80 bytes, 512 -> 528 bytes), and the raw figures use
// the frame length.
#include "link/LinkCipherSetup.h"
#include "link/LinkConsumers.h"
#include "link/MirrorConsumer.h"
#include "link/LinkCrc32.h"
#include "link/LinkFrame.h"
#include "link/LinkPipeline.h"
#include "link/LinkPort.h"
#include "link/LinkSocket.h"
#include "link/LinkCipher.h"
#include "register/DeviceReport.h"
#include "register/ReportSink.h"
#include "shell/Clock.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

class CountingConsumers final : public LinkConsumers, public MirrorConsumer, public ReportSink {
public:
    void appendReport(const DeviceReport& report) override
    {
        benchmark::DoNotOptimize(report.message.constData());
        ++items;
    }
    void queueUdpRequest(const QString&, const QString& request) override
    {
        benchmark::DoNotOptimize(request.constData());
        ++messages;
    }
    void evaluateLinkCommand(LinkPort&, const QString& message, const QString&, qint32) override
    {
        benchmark::DoNotOptimize(message.constData());
        ++messages;
    }
    void handleMirrorMessage(const QString& text) override
    {
        benchmark::DoNotOptimize(text.constData());
        ++messages;
    }
    qint64 items = 0;
    qint64 messages = 0;
};

class KeepLastSocket final : public LinkSocket {
public:
    Status sendLinkBytes(const QByteArray& bytes) override
    {
        last = bytes;
        return {};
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
        : pipeline(cipher, clock != nullptr ? *clock : fixedClock, &consumers, &consumers)
    {
        pipeline.setMirrorConsumer(&consumers);
        cipher.setMechanism(7);
        cipher.key(deriveLinkKey(DefaultAesPhrase, 32));
        cipher.setKeySize(32);
        cipher.setMode(1);
        port.kind = kind;
        port.prefix = QStringLiteral("[0] ");
        port.socket = &socket;
    }
    // The wire bytes of text as a peer with the same phrase sends them.
    QByteArray wireOf(const QString& text)
    {
        pipeline.sendLinkMessage(port, text);
        return socket.last;
    }
    FixedClock fixedClock;
    LinkCipher cipher;
    CountingConsumers consumers;
    KeepLastSocket socket;
    LinkPort port;
    LinkPipeline pipeline;
};

// OpenSSL alone: one AES-256-ECB context keyed once with the link key.
class RawAes {
public:
    explicit RawAes(bool encrypt)
    {
        const QByteArray key = deriveLinkKey(DefaultAesPhrase, 32);
        EVP_CipherInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                          nullptr, encrypt ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(m_ctx, 0);
    }
    ~RawAes() { EVP_CIPHER_CTX_free(m_ctx); }
    RawAes(const RawAes&) = delete;
    RawAes& operator=(const RawAes&) = delete;

    void run(const QByteArray& in, QByteArray& out)
    {
        int written = 0;
        EVP_CipherUpdate(m_ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        benchmark::DoNotOptimize(out.data());
    }

private:
    EVP_CIPHER_CTX* m_ctx = EVP_CIPHER_CTX_new();
};

void setRate(benchmark::State& state, qsizetype bytes)
{
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void expectHanded(qint64 frames, qint64 handed, benchmark::State& state)
{
    if (handed != frames)
        state.SkipWithError("a frame was rejected");
}

void BM_BuildEncrypt(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Tcp);
    const QString text = messageOf(int(state.range(0)));
    for (auto _ : state)
        link.pipeline.sendLinkMessage(link.port, text);
    setRate(state, link.socket.last.size());
}

// Receive and verify: receiveLinkData on the mirror port decrypts the frame,
// checks the delimiter and the checksum and hands the message to its
// consumer; nothing else is built for that port.
void BM_ReceiveVerify(benchmark::State& state)
{
    LinkSetup link(LinkPortKind::Mirror);
    const QByteArray wire = link.wireOf(mirrorMessageOf(int(state.range(0))));
    const QString address = QStringLiteral("10.1.2.3");
    for (auto _ : state)
        link.pipeline.receiveLinkData(link.port, address, 4000, wire);
    expectHanded(state.iterations(), link.consumers.messages, state);
    setRate(state, wire.size());
}

// The same frames through receiveLinkData and through raw AES, taken in
// turns in short batches, so both see the same load of a shared machine. The
// counters are the medians over the batches: ns per frame of each and their
// ratio (x_raw, the target is at most 3).
template <typename Work>
qint64 versusRaw(benchmark::State& state, const QByteArray& wire, Work work)
{
    RawAes raw(false);
    QByteArray out(wire.size(), '\0');
    constexpr int Batch = 64;
    using Timer = std::chrono::steady_clock;
    std::vector<double> rawNs;
    std::vector<double> receiveNs;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Timer::now();
        for (int i = 0; i < Batch; ++i)
            raw.run(wire, out);
        const auto t1 = Timer::now();
        for (int i = 0; i < Batch; ++i)
            work();
        const auto t2 = Timer::now();
        const double rawFrame = std::chrono::duration<double, std::nano>(t1 - t0).count() / Batch;
        const double receiveFrame = std::chrono::duration<double, std::nano>(t2 - t1).count() / Batch;
        rawNs.push_back(rawFrame);
        receiveNs.push_back(receiveFrame);
        ratios.push_back(receiveFrame / rawFrame);
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters["raw_ns"] = median(rawNs);
    state.counters["receive_ns"] = median(receiveNs);
    state.counters["x_raw"] = median(ratios);
    return qint64(state.iterations()) * Batch;
}

void receiveVersusRaw(benchmark::State& state, LinkPortKind kind, const QString& message)
{
    LinkSetup link(kind);
    const QByteArray wire = link.wireOf(message);
    const QString address = QStringLiteral("10.1.2.3");
    const qint64 frames =
        versusRaw(state, wire, [&] { link.pipeline.receiveLinkData(link.port, address, 4000, wire); });
    expectHanded(frames, kind == LinkPortKind::Mirror ? link.consumers.messages : link.consumers.items, state);
}

void BM_ReceiveVerifyVsRaw(benchmark::State& state)
{
    receiveVersusRaw(state, LinkPortKind::Mirror, mirrorMessageOf(int(state.range(0))));
}

void BM_ReceiveReportVsRaw(benchmark::State& state)
{
    receiveVersusRaw(state, LinkPortKind::Tcp, messageOf(int(state.range(0))));
}

// The full dispatch of a device report on a TCP port: the same, plus the
// report item (message, receive time, sender) for the pending list and the
// command evaluation.
void reportOnTcp(benchmark::State& state, const Clock* clock)
{
    LinkSetup link(LinkPortKind::Tcp, clock);
    const QByteArray wire = link.wireOf(messageOf(int(state.range(0))));
    const QString address = QStringLiteral("10.1.2.3");
    for (auto _ : state)
        link.pipeline.receiveLinkData(link.port, address, 4000, wire);
    expectHanded(state.iterations(), link.consumers.items, state);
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
    const QString address = QStringLiteral("10.1.2.3");
    int next = 0;
    for (auto _ : state) {
        link.pipeline.receiveLinkData(link.port, address, 4000, wires[next]);
        next ^= 1;
    }
    expectHanded(state.iterations(), link.consumers.items, state);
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
        const Result<QByteArray> plain = link.cipher.decrypt(input, false);
        const LinkFrameCheck check = plain ? checkLinkFrame(*plain, DefaultLinkSeed) : LinkFrameCheck{};
        if (!plain || check.status != LinkFrameCheck::Status::Ok) {
            state.SkipWithError("a frame was rejected");
            break;
        }
        benchmark::DoNotOptimize(check.message.size());
    }
    setRate(state, wire.size());
}

void checksum(benchmark::State& state, quint32 (*crc32)(QByteArrayView, quint32))
{
    const QByteArray message = messageOf(int(state.range(0))).toLatin1();
    quint32 crc = DefaultLinkSeed;
    for (auto _ : state) {
        crc = crc32(message, crc);
        benchmark::DoNotOptimize(crc);
    }
    setRate(state, message.size());
}

void BM_LinkCrc32(benchmark::State& state) { checksum(state, linkCrc32); }
// The table form used where the processor lacks carry-less multiplication.
void BM_LinkCrc32Portable(benchmark::State& state) { checksum(state, linkCrc32Portable); }

qsizetype frameSizeOf(int messageSize)
{
    return buildLinkFrame(messageOf(messageSize).toLatin1(), DefaultLinkSeed).size();
}

// The frame's bytes through OpenSSL alone.
void rawAes(benchmark::State& state, bool encrypt)
{
    RawAes raw(encrypt);
    const qsizetype frameSize = frameSizeOf(int(state.range(0)));
    const QByteArray in(frameSize, 'x');
    QByteArray out(frameSize, '\0');
    for (auto _ : state)
        raw.run(in, out);
    setRate(state, frameSize);
}

void BM_RawAesEcbEncrypt(benchmark::State& state) { rawAes(state, true); }
void BM_RawAesEcbDecrypt(benchmark::State& state) { rawAes(state, false); }

// The same with the key schedule set up for every frame.
void BM_RawAesEcbDecryptWithKeySetup(benchmark::State& state)
{
    const QByteArray key = deriveLinkKey(DefaultAesPhrase, 32);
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
BENCHMARK(BM_ReceiveVerifyVsRaw)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveReportVsRaw)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveUdpReport)->Arg(64)->Arg(512);
BENCHMARK(BM_ReceiveReportSystemClock)->Arg(64);
BENCHMARK(BM_DecryptVerify)->Arg(64)->Arg(512);
BENCHMARK(BM_LinkCrc32)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_LinkCrc32Portable)->Arg(16)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecrypt)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecryptWithKeySetup)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
