// Hostile input against a running talu (this build's binary, a private home,
// free ports): random bytes on one TCP connection, random datagrams with
// valid reports among them, idle TCP connections. The floods come from
// threads with plain sockets and talu runs as a process of its own, so the
// memory figures are talu's alone.
//
// Counters: ms until a valid UDP query is answered (the UDP queue serves once
// a second, so about 1000 ms on a quiet link) and until a valid TCP query is
// answered (at once on a quiet link), during and right after each flood;
// talu's resident memory before, at its peak and after; the valid reports of
// the datagram flood that reached the database, and the datagrams the system
// dropped for a full receive buffer (talu never saw those); the bytes the
// logs grew by; and whether the database passes its integrity check after
// talu has stopped.

#include "BenchReports.h"
#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/ports/LinkFrameCodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A headless talu in a home of its own, on free ports.
class Talu {
public:
    Talu()
    {
        for (const char* sub : {"/config/Kestrova GmbH", "/data", "/runtime"})
            QDir().mkpath(m_home.path() + QLatin1String(sub));
        QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings settings(m_home.path() + QStringLiteral("/config/Kestrova GmbH/TALU.conf"), QSettings::IniFormat);
        for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
            settings.setValue(QLatin1String(key), QStringLiteral("0"));
        settings.sync();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_home.path());
        m_process.start(QStringLiteral(TALU_BINARY), {QStringLiteral("--headless")});
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning
               && !m_output.contains(QStringLiteral("Log folder:"))) {
            m_process.waitForReadyRead(100);
            m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        }
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("UDP 127\\.0\\.0\\.1:(\\d+)")).match(m_output);
        m_port = match.hasMatch() ? static_cast<quint16>(match.captured(1).toInt()) : 0;
    }
    ~Talu() { stop(); }

    quint16 port() const { return m_port; }
    QString dataFolder() const { return m_home.path() + QStringLiteral("/data/Kestrova GmbH/TALU"); }
    QString database() const { return dataFolder() + QStringLiteral("/DB/TALU.db"); }

    double residentMiB() const { return statusMiB("VmRSS:"); }

    // Every log file with its size, for the report.
    QString logSizes() const
    {
        QStringList sizes;
        for (const QFileInfo& file :
             QDir(dataFolder() + QStringLiteral("/Log-Dateien")).entryInfoList(QDir::Files))
            sizes << file.fileName() + QLatin1Char(' ') + QString::number(file.size());
        return sizes.join(QStringLiteral(", "));
    }

    qint64 logBytes() const
    {
        qint64 total = 0;
        for (const QFileInfo& file :
             QDir(dataFolder() + QStringLiteral("/Log-Dateien")).entryInfoList(QDir::Files))
            total += file.size();
        return total;
    }

    // SIGTERM and the normal shutdown; the exit code, -1 when it failed.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    double statusMiB(const char* field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    }

    QTemporaryDir m_home;
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// Random bytes on one TCP connection, until all are sent or talu closes it.
void floodTcp(quint16 port, qint64 total)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        std::mt19937 random(7);
        std::vector<char> chunk(64 * 1024);
        for (qint64 sent = 0; sent < total;) {
            std::generate(chunk.begin(), chunk.end(), [&] { return char(random()); });
            const ssize_t n = ::send(fd, chunk.data(), size_t(std::min<qint64>(total - sent, qint64(chunk.size()))),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::close(fd);
}

// Random datagrams of 16 to 128 bytes; every hundredth is instead one of the
// valid reports.
void floodDatagrams(quint16 port, int count, const std::vector<QByteArray>& valid)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    std::mt19937 random(5);
    char bytes[128];
    std::size_t nextValid = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 50 && nextValid < valid.size()) {
            const QByteArray& frame = valid[nextValid++];
            ::sendto(fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            continue;
        }
        const std::size_t size = 16 * (1 + random() % 8);
        for (std::size_t b = 0; b < size; ++b)
            bytes[b] = char(random());
        ::sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
}

// Datagrams the system dropped for a full receive buffer on the UDP port:
// what never reached talu.
double kernelDrops(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 12 && fields[1].endsWith(local))
            return fields.last().toDouble();
    }
    return -1;
}

// Serial numbers stored in the database file, read through a connection of our own.
int storedOf(const QString& file, int first, int count)
{
    const QString name = QUuid::createUuid().toString();
    int stored = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT COUNT(*) FROM TALU WHERE SerialNumber >= ? AND SerialNumber <= ?"));
            query.addBindValue(serialOf(first));
            query.addBindValue(serialOf(first + count - 1));
            if (query.exec() && query.next())
                stored = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return stored;
}

QString integrityCheck(const QString& file)
{
    const QString name = QUuid::createUuid().toString();
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

void BM_BadInputFlood(benchmark::State& state)
{
    constexpr int Datagrams = 100000;
    constexpr int FirstValid = 20000000;
    constexpr int ValidReports = Datagrams / 100;
    for (auto _ : state) {
        Talu talu;
        if (talu.port() == 0) {
            state.SkipWithError("talu did not start");
            return;
        }
        LinkFrameCodec codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed);
        double peak = 0;
        // Runs the event loop; notes talu's memory on the way.
        auto pumpFor = [&](int ms) {
            QElapsedTimer clock;
            clock.start();
            do {
                pump(5);
                peak = std::max(peak, talu.residentMiB());
            } while (clock.elapsed() < ms);
        };

        QUdpSocket device;
        device.bind(QHostAddress::LocalHost, 0);
        int sequence = 0;
        // ms until the answer of a valid UDP query, -1 without one within 10 s.
        auto udpQuery = [&] {
            const QString request = QStringLiteral("Answer %1\tQuery D").arg(device.localPort());
            QElapsedTimer clock;
            clock.start();
            device.writeDatagram(codec.encode(reportText(1, ++sequence, request)), QHostAddress::LocalHost,
                                 talu.port());
            while (clock.elapsed() < 10000) {
                while (device.hasPendingDatagrams()) {
                    if (codec.decode(device.receiveDatagram().data(), nullptr) == LinkFrameCodec::Status::Ok)
                        return double(clock.elapsed());
                }
                pumpFor(1);
            }
            return -1.0;
        };
        // ms until the answer of a valid query on a TCP connection of its own.
        auto tcpQuery = [&] {
            QElapsedTimer clock;
            clock.start();
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, talu.port());
            bool written = false;
            QByteArray received;
            while (clock.elapsed() < 10000) {
                if (!written && socket.state() == QAbstractSocket::ConnectedState) {
                    socket.write(codec.encode(reportText(2, ++sequence, QStringLiteral("Query D"))));
                    written = true;
                }
                received += socket.readAll();
                if (codec.decode(received, nullptr) == LinkFrameCodec::Status::Ok)
                    return double(clock.elapsed());
                if (socket.state() == QAbstractSocket::UnconnectedState) {
                    // Reset by talu (or refused): a device dials again.
                    written = false;
                    received.clear();
                    socket.abort();
                    socket.connectToHost(QHostAddress::LocalHost, talu.port());
                }
                pumpFor(1);
            }
            return -1.0;
        };

        state.counters["udp_ms_quiet"] = udpQuery();
        state.counters["tcp_ms_quiet"] = tcpQuery();
        pumpFor(1000);
        const double before = talu.residentMiB();
        peak = before;
        const qint64 logsBefore = talu.logBytes();

        for (const qint64 size : {qint64(1) << 20, qint64(16) << 20}) {
            const char* label = size > (1 << 20) ? "16MB_tcp" : "1MB_tcp";
            std::thread flood([&] { floodTcp(talu.port(), size); });
            state.counters[std::string("udp_ms_") + label] = udpQuery();
            state.counters[std::string("tcp_ms_") + label] = tcpQuery();
            flood.join();
        }

        std::vector<QByteArray> valid;
        for (int i = 0; i < ValidReports; ++i)
            valid.push_back(codec.encode(reportText(FirstValid + i, i, QString())));
        std::atomic<bool> sent{false};
        std::thread datagrams([&] {
            floodDatagrams(talu.port(), Datagrams, valid);
            sent = true;
        });
        state.counters["udp_ms_during_100k_datagrams"] = udpQuery();
        state.counters["tcp_ms_during_100k_datagrams"] = tcpQuery();
        while (!sent)
            pumpFor(1);
        datagrams.join();
        state.counters["udp_kernel_drops"] = kernelDrops(talu.port());
        // Sent behind everything the socket still holds.
        state.counters["udp_ms_after_100k_datagrams"] = udpQuery();
        state.counters["tcp_ms_after_100k_datagrams"] = tcpQuery();

        std::vector<int> idle;
        for (int i = 0; i < 50; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            const sockaddr_in to = loopback(talu.port());
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            idle.push_back(fd);
        }
        pumpFor(200);
        state.counters["tcp_ms_50_idle_tcp"] = tcpQuery();
        state.counters["udp_ms_50_idle_tcp"] = udpQuery();
        for (const int fd : idle)
            ::close(fd);

        QElapsedTimer settle;
        settle.start();
        int stored = 0;
        while (settle.elapsed() < 30000 && (stored = storedOf(talu.database(), FirstValid, ValidReports)) < ValidReports)
            pumpFor(500);
        pumpFor(3000);
        state.counters["rss_mib_before"] = before;
        state.counters["rss_mib_peak"] = peak;
        state.counters["rss_mib_after"] = talu.residentMiB();
        state.counters["valid_reports_stored"] = stored;
        state.counters["valid_reports_sent"] = ValidReports;
        state.counters["log_kib_written"] = double(talu.logBytes() - logsBefore) / 1024.0;
        const int exitCode = talu.stop();
        const QString integrity = integrityCheck(talu.database());
        state.counters["exit_code"] = exitCode;
        state.counters["integrity_ok"] = integrity == QLatin1String("ok") ? 1 : 0;
        std::fprintf(stderr, "PRAGMA integrity_check: %s\nLogs: %s\n", qPrintable(integrity), qPrintable(talu.logSizes()));
    }
}
BENCHMARK(BM_BadInputFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
