// load on the link ports over loopback: a burst of device reports, UDP
// requests answered from the queue, and four TCP clients on three ports.

#include "BenchReports.h"
#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/LinkCipher.h"
#include "link/ports/LinkFrameCodec.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/MainTickSource.h"
#include "register/ReportSink.h"
#include "link/ports/SocketPort.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "shell/Instance.h"
#include "shell/Log.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

class CountingReports final : public ReportSink {
public:
    void appendReport(const DeviceReport&) override { ++count; }
    int count = 0;
};

class MainTimer final : public MainTickSource {
public:
    explicit MainTimer(LinkPortSet*& set) : m_set(set)
    {
        m_timer.setInterval(55);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_ticks;
            if (m_set)
                m_set->onMainTick();
        });
        m_timer.start();
    }
    QString timerName() const override { return QStringLiteral("tmrMain"); }
    bool isTimerEnabled() const override { return m_timer.isActive(); }
    quint64 tickCount() const override { return m_ticks; }
    bool isShuttingDown() const override { return false; }

private:
    LinkPortSet*& m_set;
    QTimer m_timer;
    quint64 m_ticks = 0;
};

// A running port set on loopback with free port numbers, as the main window holds it.
struct Harness {
    Harness() : timer(setPointer)
    {
        window.setObjectName(QStringLiteral("frmMain"));
        initLinkCipher(cipher);
        NetworkSettings settings;
        settings.localIPAddress = QStringLiteral("127.0.0.1");
        settings.tcpListenAddress = QStringLiteral("127.0.0.1");
        set = std::make_unique<LinkPortSet>(settings, table, reports, cipher, clock, &window, &timer);
        set->createPorts();
        set->requestTcpListener();
        setPointer = set.get();
    }
    ~Harness() { setPointer = nullptr; }

    quint16 port() const { return static_cast<quint16>(set->linkPortNumber()); }

    QObject window;
    DeviceTable table;
    CountingReports reports;
    LinkCipher cipher;
    SystemClock clock;
    LinkPortSet* setPointer = nullptr;
    MainTimer timer;
    std::unique_ptr<LinkPortSet> set;
};

template <typename Condition>
bool pumpUntil(Condition condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pump(10);
    }
    return true;
}

// Sends the frames from a thread of its own, as fast as the system takes them.
int blastDatagrams(const std::vector<QByteArray>& frames, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int sent = 0;
    for (const QByteArray& frame : frames) {
        if (::sendto(fd, frame.constData(), static_cast<size_t>(frame.size()), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) == frame.size())
            ++sent;
    }
    ::close(fd);
    return sent;
}

// A burst of reports at full speed: every datagram must be received and queued.
void BM_UdpReportBurst(benchmark::State& state)
{
    const int datagrams = static_cast<int>(state.range(0));
    const int devices = static_cast<int>(state.range(1));
    LinkFrameCodec codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed);
    std::vector<QByteArray> frames;
    frames.reserve(static_cast<std::size_t>(datagrams));
    for (int i = 0; i < datagrams; ++i)
        frames.push_back(codec.encode(reportText(i % devices, i, QStringLiteral("Answer 9"))));

    int sent = 0, accepted = 0, queued = 0, granted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Harness harness;
        granted = static_cast<int>(harness.set->socketOf(harness.set->udpPort())
                                       ->socketOption(0xFFFF, 0x1002));
        state.ResumeTiming();
        std::atomic<int> sentNow{0};
        std::thread sender([&] { sentNow = blastDatagrams(frames, harness.port()); });
        // Done when everything sent has arrived, or nothing more arrives for a second.
        int last = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (true) {
            pump(10);
            if (harness.reports.count != last) {
                last = harness.reports.count;
                quiet.restart();
            }
            if ((sentNow.load() > 0 && harness.reports.count >= sentNow.load()) || quiet.elapsed() > 1000)
                break;
        }
        sender.join();
        state.PauseTiming();
        sent = sentNow.load();
        accepted = harness.reports.count;
        queued = harness.set->udpQueue().count();
        harness.set->emptyUdpQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * accepted);
    state.counters["sent"] = sent;
    state.counters["accepted"] = accepted;
    state.counters["lost"] = sent - accepted;
    state.counters["queued"] = queued;
    state.counters["rcvbuf_bytes"] = granted;
}
BENCHMARK(BM_UdpReportBurst)->Args({10000, 10000})->Args({10000, 500})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

// Requests of N devices at a rate: each is answered from the queue, one per timer interval.
void BM_UdpRequestsAnswered(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    const int rateMs = static_cast<int>(state.range(1));
    int sent = 0, answered = 0;
    double lastAnswerMs = 0;
    for (auto _ : state) {
        Harness harness;
        LinkFrameCodec codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed);
        QUdpSocket device;
        device.bind(QHostAddress::LocalHost, 0);
        QElapsedTimer clock;
        clock.start();
        sent = 0;
        answered = 0;
        for (int i = 0; i < devices; ++i) {
            const QString request = QStringLiteral("Answer %1\tQuery D").arg(device.localPort());
            device.writeDatagram(codec.encode(reportText(i, i, request)), QHostAddress::LocalHost, harness.port());
            ++sent;
            pumpUntil([] { return false; }, rateMs);
        }
        pumpUntil(
            [&] {
                while (device.hasPendingDatagrams()) {
                    QString answer;
                    if (codec.decode(device.receiveDatagram().data(), &answer) == LinkFrameCodec::Status::Ok) {
                        ++answered;
                        lastAnswerMs = static_cast<double>(clock.elapsed());
                    }
                }
                return answered >= sent;
            },
            devices * 1500 + 5000);
    }
    state.counters["sent"] = sent;
    state.counters["answered"] = answered;
    state.counters["lost"] = sent - answered;
    state.counters["last_answer_ms"] = lastAnswerMs;
}
BENCHMARK(BM_UdpRequestsAnswered)->Args({5, 50})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Four TCP clients at once on three ports: three are answered at once, the
// fourth when a port is free again (after the 6 s disconnect delay).
void BM_TcpFourClients(benchmark::State& state)
{
    double threeMs = 0, fourthMs = 0;
    int answeredAtOnce = 0;
    for (auto _ : state) {
        Harness harness;
        pumpUntil([&] { return harness.set->isTcpListening(); }, 5000);
        LinkFrameCodec codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed);
        struct Client {
            QTcpSocket socket;
            QByteArray received;
            bool answered = false;
        };
        std::vector<std::unique_ptr<Client>> clients;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 4; ++i) {
            auto client = std::make_unique<Client>();
            Client* c = client.get();
            const QByteArray frame = codec.encode(reportText(i, i, QStringLiteral("Query D")));
            QObject::connect(&c->socket, &QTcpSocket::connected, [c, frame] { c->socket.write(frame); });
            QObject::connect(&c->socket, &QTcpSocket::readyRead, [c, &codec] {
                c->received += c->socket.readAll();
                QString answer;
                c->answered = codec.decode(c->received, &answer) == LinkFrameCodec::Status::Ok;
            });
            const quint16 port = harness.port();
            // Refused or reset: try again shortly, as a device would.
            QObject::connect(&c->socket, &QTcpSocket::errorOccurred, [c, port] {
                if (!c->answered)
                    QTimer::singleShot(20, &c->socket, [c, port] {
                        c->socket.abort();
                        c->received.clear();
                        c->socket.connectToHost(QHostAddress::LocalHost, port);
                    });
            });
            c->socket.connectToHost(QHostAddress::LocalHost, port);
            clients.push_back(std::move(client));
        }
        auto count = [&] {
            int n = 0;
            for (const auto& c : clients)
                n += c->answered ? 1 : 0;
            return n;
        };
        pumpUntil([&] { return count() >= 3; }, 10000);
        threeMs = static_cast<double>(clock.elapsed());
        pumpUntil([] { return false; }, 500);
        answeredAtOnce = count();
        pumpUntil([&] { return count() >= 4; }, 15000);
        fourthMs = static_cast<double>(clock.elapsed());
    }
    state.counters["answered_at_once"] = answeredAtOnce;
    state.counters["three_answered_ms"] = threeMs;
    state.counters["fourth_answered_ms"] = fourthMs;
}
BENCHMARK(BM_TcpFourClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Cost of one datagram on the UDP port, random bytes against valid reports:
// the datagrams wait in the socket before the event loop drains them, and a
// valid report behind them marks the end. CPU time of this thread, so a busy
// machine does not change the figure much.
void BM_DatagramDrain(benchmark::State& state)
{
    const bool garbage = state.range(0) != 0;
    const int count = static_cast<int>(state.range(1));
    LinkFrameCodec codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed);
    std::mt19937 random(3);
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        if (garbage) {
            QByteArray bytes(16 * (1 + int(random() % 8)), Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(random());
            frames.push_back(bytes);
        } else {
            frames.push_back(codec.encode(reportText(i, i, QString())));
        }
    }
    frames.push_back(codec.encode(reportText(count, count, QString())));
    double cpuUsPerDatagram = 0;
    int received = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Harness harness;
        state.ResumeTiming();
        blastDatagrams(frames, harness.port());
        timespec start{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        const int expected = garbage ? 1 : count + 1;
        pumpUntil([&] { return harness.reports.count >= expected; }, 60000);
        timespec end{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        received = harness.reports.count;
        cpuUsPerDatagram = (double(end.tv_sec - start.tv_sec) * 1e6 + double(end.tv_nsec - start.tv_nsec) / 1e3)
                           / double(count + 1);
    }
    state.counters["cpu_us_per_datagram"] = cpuUsPerDatagram;
    state.counters["reports"] = received;
}
BENCHMARK(BM_DatagramDrain)->ArgNames({"garbage", "n"})->Args({1, 5000})->Args({0, 5000})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Cost of queueing one request with the discard check, by queue length.
void BM_QueueUdpRequest(benchmark::State& state)
{
    const int waiting = static_cast<int>(state.range(0));
    QObject window;
    DeviceTable table;
    CountingReports reports;
    LinkCipher cipher;
    SystemClock clock;
    LinkPortSet set(NetworkSettings(), table, reports, cipher, clock, &window);
    for (int i = 0; i < waiting; ++i)
        set.queueUdpRequest(QStringLiteral("10.0.0.1"), reportText(i, i, QStringLiteral("Answer 9")));
    int sequence = 0;
    for (auto _ : state) {
        // A device already waiting sends again: its old entry is replaced.
        const int device = sequence++ % waiting;
        set.queueUdpRequest(QStringLiteral("10.0.0.1"), reportText(device, sequence, QStringLiteral("Answer 9")));
    }
    state.counters["waiting"] = set.udpQueue().count();
}
BENCHMARK(BM_QueueUdpRequest)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv)
{
    // A private home, so the bench never touches real settings or logs.
    QTemporaryDir home;
    const QByteArray path = home.path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_RUNTIME_DIR", path + "/runtime");
    QCoreApplication app(argc, argv);
    QDir().mkpath(home.path() + QStringLiteral("/logs"));
    setInstanceNumber(1);
    initSettingsStore(instanceSuffix());
    openSettingsStore();
    LogConfig logs;
    logs.logFolder = home.path() + QStringLiteral("/logs");
    logs.archiveFolder = logs.logFolder;
    logs.mainLogName = QStringLiteral("TALU");
    logs.internalLogName = QStringLiteral("Internal");
    configureLogging(logs);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
