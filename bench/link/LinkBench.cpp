// Frames per second of the link's send and receive paths beside the raw
// AES-256-ECB work on the same bytes.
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

class NullConsumers final : public LinkConsumers {
public:
    void AppendMonitoredInfo(const QString& item) override { benchmark::DoNotOptimize(item.size()); ++handed; }
    void QueueUdpRequest(const QString&, const QString&) override {}
    void EvaluateLinkCommand(LinkPort&, const QString& message, const QString&, qint32) override
    {
        benchmark::DoNotOptimize(message.size());
    }
    void HandleMirrorMessage(const QString&) override {}
    qint64 handed = 0;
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

// A device report of exactly `size` bytes with the TABs the TCP port expects.
QString messageOf(int size)
{
    QString text = QStringLiteral("ABCDEFGH\t12345678\t");
    while (text.size() < size)
        text += QLatin1Char(static_cast<char>('a' + text.size() % 26));
    return text.left(size);
}

// The system clock reads the time zone on every call; the link is measured
// without it.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now = QDateTime::currentDateTime();
};

struct LinkSetup {
    LinkSetup()
    {
        cipher.SetMechanism(7);
        cipher.Key(DeriveLinkKey(DefaultAesPhrase, 32));
        cipher.SetKeySize(32);
        cipher.SetMode(1);
        port.kind = LinkPortKind::Tcp;
        port.prefix = QStringLiteral("[0] ");
        port.socket = &socket;
    }
    FixedClock clock;
    clsCommonEncryption cipher;
    NullConsumers consumers;
    KeepLastSocket socket;
    LinkPort port;
    LinkPipeline pipeline{cipher, clock, &consumers};
};

void setRate(benchmark::State& state, qsizetype bytes)
{
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BuildEncrypt(benchmark::State& state)
{
    LinkSetup link;
    const QString text = messageOf(int(state.range(0)));
    for (auto _ : state)
        link.pipeline.SendLinkMessage(link.port, text);
    setRate(state, link.socket.last.size());
}

void BM_ReceiveVerify(benchmark::State& state)
{
    LinkSetup link;
    link.pipeline.SendLinkMessage(link.port, messageOf(int(state.range(0))));
    const QByteArray wire = link.socket.last;
    for (auto _ : state)
        link.pipeline.ReceiveLinkData(link.port, QStringLiteral("10.1.2.3"), 4000, wire);
    if (link.consumers.handed != qint64(state.iterations()))
        state.SkipWithError("a frame was rejected");
    setRate(state, wire.size());
}

// The verification core alone: decrypt, split at " $", checksum compare.
void BM_DecryptVerify(benchmark::State& state)
{
    LinkSetup link;
    link.pipeline.SendLinkMessage(link.port, messageOf(int(state.range(0))));
    const QByteArray wire = link.socket.last;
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

// OpenSSL alone: one context keyed once, the frame's bytes through it.
void rawAes(benchmark::State& state, bool encrypt)
{
    const QByteArray key = DeriveLinkKey(DefaultAesPhrase, 32);
    const qsizetype frameSize = BuildLinkFrame(messageOf(int(state.range(0))).toLatin1(), DefaultLinkSeed).size();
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
    const qsizetype frameSize = BuildLinkFrame(messageOf(int(state.range(0))).toLatin1(), DefaultLinkSeed).size();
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
BENCHMARK(BM_DecryptVerify)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecrypt)->Arg(64)->Arg(512);
BENCHMARK(BM_RawAesEcbDecryptWithKeySetup)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
