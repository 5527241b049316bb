// The real headless talu with a register of stored devices, fed device
// reports over UDP at fixed rates. For each rate: whether talu keeps up, the
// time from sending a report to its data being answerable by a query
// (median, 99th percentile, worst), the CPU talu used, datagrams the kernel
// dropped and talu's resident memory. The previous pace (one report per main
// tick, setting "Main"/"ReportTimeBudget" = 0) runs in the same invocation,
// and the budgeted path once without the device history ("no-hist"), so
// the history's cost shows beside it.
//
// A burst run sends many reports from many devices at once and reports
// whether every one reached the database, and memory before, at the peak and
// after the queue drained.
//
//   bench_throughput [--devices 100000] [--seconds 20] [--rates 1000,2000,5000]
//                    [--old-rates 5,10] [--burst 100000] [--burst-seconds 60] [--bursts 2]
//                    [--mariadb] [--talu PATH] [--old-talu PATH]
//
// With --old-talu every run is made with that binary first, then with
// --talu, on the same database, so the two builds stand side by side.
//
// Build optimised (build/bench, CMAKE_BUILD_TYPE=Release). --mariadb uses the
// server of TALU_TEST_MYSQL_* or starts a private one.

#include "link/LinkCipherSetup.h"
#include "link/ports/LinkFrameCodec.h"
#include "register/db/DeviceDatabase.h"
#include "support/MariaDbTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <map>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

const quint32 Seed = 0x5EED7A1C;

// Device numbers become eight-digit serials: 0 gives 10000000, 99999 gives 10099999. The database
// fill, the reports and the queries share this mapping, so a report always concerns a row that was
// stored before.
QString serialOf(int device) { return QString::number(10000000 + device); }

// Tab-separated, with the phrase as the seventh field. The other values repeat what fillDatabase
// stores for the same serial, so the phrase is what tells one report from the next. Tabs on both
// sides of it are what answered() searches for.
QString reportText(const QString& serial, const QString& phrase)
{
    return QStringLiteral("ABCDEF01\t") + serial + QStringLiteral("\tTX-2000\t5.50\tGPRS\t4000\t") + phrase
           + QStringLiteral("\t9002\t9001\t51\tSite ") + serial + QStringLiteral("\t+4917012345");
}

// Flushed per line, so progress shows at once even when stdout is a pipe or a file.
void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// --- the process under test ------------------------------------------------

struct ProcessFigures {
    // User plus system time since the process started, so only the difference of two readings says
    // anything about a run.
    double cpuSeconds = 0;
    qint64 rssKb = 0;
};

// Reads two files of /proc. A file that cannot be opened leaves its figure at 0; there is no
// separate error result.
ProcessFigures figuresOf(qint64 pid)
{
    ProcessFigures figures;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(stat.readAll());
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // split starts behind the last ')' and the blank after it. With 100 clock ticks a second,
        // 150 user and 50 system ticks come out as 2.0 seconds.
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        // Fields 14 and 15 of the file (user and system time) are 11 and 12 after the name.
        if (fields.size() > 12)
            figures.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The line looks like "VmRSS:   51200 kB": the label is cut off, the padding trimmed
            // and the first word, 51200, taken.
            if (line.startsWith("VmRSS:"))
                figures.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return figures;
}

// CPU seconds per thread name (the main thread is "talu", the store worker
// "talu-store"; threads of one name are summed).
std::map<QString, double> threadCpuOf(qint64 pid)
{
    std::map<QString, double> cpu;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (open < 0 || close < 0 || fields.size() <= 12)
            continue;
        cpu[text.mid(open + 1, close - open - 1)] +=
            (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return cpu;
}

// "talu 55 %, talu-store 40 %" for the time between two readings.
QString threadShares(const std::map<QString, double>& before, const std::map<QString, double>& after, double seconds)
{
    QStringList shares;
    for (const auto& [name, cpu] : after) {
        const auto found = before.find(name);
        const double percent = 100.0 * (cpu - (found == before.end() ? 0.0 : found->second)) / seconds;
        if (percent >= 1.0)
            shares << QStringLiteral("%1 %2 %").arg(name).arg(percent, 0, 'f', 0);
    }
    return shares.join(QStringLiteral(", "));
}

// Datagrams the kernel dropped on the UDP socket bound to the port.
qint64 udpDrops(qint64 pid, int port)
{
    // The table under the process's own /proc entry is that of its network namespace. The result
    // is the socket's running total, so callers subtract an earlier reading; -1 means no table or
    // no such socket.
    QFile file(QStringLiteral("/proc/%1/net/udp").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The kernel prints ports as four upper-case hex digits: 40000 becomes ":9C40". The colon and
    // the padding to four digits keep a port from matching the tail of another number.
    const QString local = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Column 1 is the local address and the last column the drop counter. The header line has
        // no port at the end of its second word and so never matches.
        if (fields.size() > 12 && fields[1].endsWith(local.toLatin1()))
            return fields.last().toLongLong();
    }
    return -1;
}

// Owns one talu process. The port is known only after start() has returned true, so a Peer must be
// built after that.
class Talu {
public:
    // Only prepares the process. HOME and the XDG folders point into the bench's own directory, so
    // talu reads the file from writeSettings() and not the user's settings. Error output goes
    // straight to the bench's stderr, while stdout stays on the pipe that start() reads.
    Talu(const QString& program, const QString& home) : m_home(home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--headless")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Covers the early returns in main: a talu that started but never became answerable is ended
    // here too.
    ~Talu() { stop(); }

    // Waits up to 60 s for two texts on talu's stdout: the UDP address, from which the port is
    // taken, and "Log folder:". Output is collected in one string because a line may arrive in
    // several pieces. A process that ends early stops the wait at once.
    bool start()
    {
        m_process.start();
        QElapsedTimer waited;
        waited.start();
        QString out;
        while (waited.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += QString::fromLocal8Bit(m_process.readAllStandardOutput());
            const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("UDP 127\\.0\\.0\\.1:(\\d+)")).match(out);
            if (match.hasMatch() && out.contains(QStringLiteral("Log folder:"))) {
                m_port = match.captured(1).toInt();
                return true;
            }
        }
        say(QStringLiteral("talu did not start: ") + out);
        return false;
    }
    // Blocks until the process is gone: SIGTERM first, and a hard kill if it still runs after two
    // minutes. A second call, as from the destructor after an explicit stop(), returns at once.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(120000))
            m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

private:
    QString m_home;
    QProcess m_process;
    int m_port = 0;
};

// --- the peer: reports over UDP, queries over one TCP connection -------------

class Peer {
public:
    // Opens no connection; the TCP socket is made by the first query(). One codec serves the UDP
    // reports and both directions of the TCP queries.
    explicit Peer(int port) : m_port(quint16(port)), m_codec(QByteArray(DefaultAesPhrase), Seed)
    {
        // Many source ports, as from many devices.
        for (int i = 0; i < 16; ++i)
            m_udp.push_back(std::make_unique<QUdpSocket>());
    }

    // Takes the sockets in turn, so successive reports of one device may come from different
    // source ports. The sockets are never bound explicitly; each gets its own port with its first
    // datagram.
    void sendReport(const QString& serial, const QString& phrase)
    {
        const QByteArray frame = m_codec.encode(reportText(serial, phrase));
        m_udp[m_next++ % m_udp.size()]->writeDatagram(frame, QHostAddress::LocalHost, m_port);
    }

    // The device record talu answers for the serial number, or empty after
    // the time-out. A service tool's query: answered, never applied as a
    // report, so polling adds nothing to the pending reports.
    QString query(const QString& serial, int timeoutMs = 2000)
    {
        // One deadline spans connecting, reconnecting and waiting for the answer. The single waits
        // inside are short, 500 ms to connect and 200 ms to read, so the call overruns the
        // time-out by no more than about one of them.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState) {
                m_tcp = std::make_unique<QTcpSocket>();
                m_tcp->connectToHost(QHostAddress::LocalHost, m_port);
                if (!m_tcp->waitForConnected(500)) {
                    m_tcp.reset();
                    QThread::msleep(5);  // the listener is armed again by the next main tick
                    continue;
                }
            }
            // The serial in the second field is that of the asking tool; the device asked about
            // follows "Query ".
            const QString message = QStringLiteral("ABCDEF01\t99999999\tQuery ") + serial;
            m_tcp->write(m_codec.encode(message));
            QByteArray bytes;
            QString answer;
            while (waited.elapsed() < timeoutMs && m_tcp->state() == QAbstractSocket::ConnectedState) {
                if (m_tcp->bytesAvailable() == 0 && !m_tcp->waitForReadyRead(200))
                    continue;
                // TCP may deliver a frame in pieces, so the bytes pile up and decoding is tried
                // again after each read until it reports a whole frame.
                bytes += m_tcp->readAll();
                if (m_codec.decode(bytes, &answer) == LinkFrameCodec::Status::Ok)
                    return answer;
            }
            // The time-out ends here as well. Dropping the connection then keeps a late answer
            // from being read as the answer to the next question.
            m_tcp.reset();  // closed by talu: a new connection
        }
        return QString();
    }

private:
    quint16 m_port;
    LinkFrameCodec m_codec;
    std::vector<std::unique_ptr<QUdpSocket>> m_udp;
    std::size_t m_next = 0;
    // Kept between calls, so a poll normally costs no new connection; null before the first query
    // and after a failed one.
    std::unique_ptr<QTcpSocket> m_tcp;
};

// --- one rate ---------------------------------------------------------------

struct RunResult {
    QString mode;
    int rate = 0;
    qint64 sent = 0;
    double seconds = 0;
    std::vector<qint64> latenciesMs;
    int unanswered = 0;
    qint64 drainMs = -1;
    double cpuPercent = 0;
    qint64 drops = 0;
    qint64 rssKb = 0;
    QString threads;
};

// Nearest-rank value of a sorted copy; the caller's order is untouched because the vector comes by
// value. With 200 values and p = 0.99 the position is 197.01 + 0.5, cut to index 197. An empty
// list gives -1, which printResult takes as "nothing measured".
qint64 percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// The tabs make the match exact: "r1-5" is not found in an answer that holds "r1-50". The empty
// string of a timed-out query counts as not answered.
bool answered(const QString& answer, const QString& phrase)
{
    return answer.contains(QLatin1Char('\t') + phrase + QLatin1Char('\t'));
}

// Sends `rate` reports per second for `seconds`; every ~100 ms one report is
// followed by queries every pollMs until its phrase is answered. Every query
// is itself a pending report to talu (a contact of the asking tool), so the
// one-per-tick path, which applies at most 18 a second, is polled sparsely.
RunResult runRate(Talu& talu, Peer& peer, const QString& mode, int rate, int seconds, int devices, int run,
                  int pollMs)
{
    RunResult result;
    result.mode = mode;
    result.rate = rate;
    const qint64 dropsBefore = udpDrops(talu.pid(), talu.port());
    const ProcessFigures before = figuresOf(talu.pid());
    const std::map<QString, double> threadsBefore = threadCpuOf(talu.pid());

    QElapsedTimer clock;
    clock.start();
    const qint64 totalNs = qint64(seconds) * 1000000000;
    qint64 sent = 0;
    std::optional<std::pair<QString, QString>> sample;  // serial, phrase
    qint64 sampleSentNs = 0;
    qint64 nextSampleNs = 0;
    qint64 nextPollNs = 0;
    QString lastSerial;
    QString lastPhrase;
    const qint64 probeTimeoutNs = 10000000000;
    while (clock.nsecsElapsed() < totalNs) {
        const qint64 now = clock.nsecsElapsed();
        const qint64 due = now * rate / 1000000000 + 1;
        while (sent < due) {
            lastSerial = serialOf(int((sent * 7919 + run * 104729) % devices));
            lastPhrase = QStringLiteral("r%1-%2").arg(run).arg(sent);
            peer.sendReport(lastSerial, lastPhrase);
            ++sent;
            if (!sample && now >= nextSampleNs) {
                sample.emplace(lastSerial, lastPhrase);
                sampleSentNs = clock.nsecsElapsed();
                nextPollNs = sampleSentNs + qint64(pollMs) * 500000;
            }
        }
        if (sample && clock.nsecsElapsed() >= nextPollNs) {
            const QString answer = peer.query(sample->first, 1000);
            const qint64 at = clock.nsecsElapsed();
            if (answered(answer, sample->second)) {
                result.latenciesMs.push_back((at - sampleSentNs) / 1000000);
                sample.reset();
                nextSampleNs = at + 100000000;
            } else if (at - sampleSentNs > probeTimeoutNs) {
                ++result.unanswered;
                sample.reset();
                nextSampleNs = at + 100000000;
            } else {
                nextPollNs = at + qint64(pollMs) * 1000000;
            }
        }
        QCoreApplication::processEvents();
        const qint64 nextDueNs = (sent * 1000000000) / rate;
        const qint64 idleNs = std::min(nextDueNs, sample ? nextPollNs : nextDueNs) - clock.nsecsElapsed();
        if (idleNs > 200000)
            QThread::usleep(quint64(std::min<qint64>(idleNs / 1000, 1000)));
    }
    result.sent = sent;
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    // The sample in flight when sending stopped is finished, not counted lost.
    while (sample) {
        const QString answer = peer.query(sample->first, 1000);
        const qint64 at = clock.nsecsElapsed();
        if (answered(answer, sample->second)) {
            result.latenciesMs.push_back((at - sampleSentNs) / 1000000);
            sample.reset();
        } else if (at - sampleSentNs > probeTimeoutNs) {
            ++result.unanswered;
            sample.reset();
        } else {
            QThread::msleep(quint64(pollMs));
        }
    }

    // Drain: the last report sent becomes answerable.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 120000) {
        if (answered(peer.query(lastSerial, 1000), lastPhrase)) {
            result.drainMs = drain.elapsed();
            break;
        }
        QThread::msleep(10);
    }
    const ProcessFigures after = figuresOf(talu.pid());
    result.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / (double(clock.nsecsElapsed()) / 1e9);
    result.threads = threadShares(threadsBefore, threadCpuOf(talu.pid()), double(clock.nsecsElapsed()) / 1e9);
    result.drops = udpDrops(talu.pid(), talu.port()) - dropsBefore;
    result.rssKb = after.rssKb;
    return result;
}

// Column order and widths must match printResult(); a negative width aligns to the left.
void printHeader()
{
    say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
            .arg(QStringLiteral("path"), -9)
            .arg(QStringLiteral("rate/s"), 7)
            .arg(QStringLiteral("sent/s"), 7)
            .arg(QStringLiteral("samples"), 7)
            .arg(QStringLiteral("p50 ms"), 7)
            .arg(QStringLiteral("p99 ms"), 7)
            .arg(QStringLiteral("max ms"), 7)
            .arg(QStringLiteral("drain ms"), 8)
            .arg(QStringLiteral("CPU %"), 6)
            .arg(QStringLiteral("drops"), 6)
            .arg(QStringLiteral("RSS MB"), 7)
            .arg(QStringLiteral("keeps up")));
}

void printResult(const RunResult& r)
{
    const qint64 p99 = percentile(r.latenciesMs, 0.99);
    const bool keepsUp = r.unanswered == 0 && r.drops == 0 && p99 >= 0 && p99 < 1000 && r.drainMs >= 0
                         && r.drainMs < 1000;
    say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
            .arg(r.mode, -9)
            .arg(r.rate, 7)
            .arg(double(r.sent) / r.seconds, 7, 'f', 0)
            .arg(QStringLiteral("%1%2").arg(r.latenciesMs.size()).arg(r.unanswered ? QStringLiteral("+%1").arg(r.unanswered) : QString()), 7)
            .arg(percentile(r.latenciesMs, 0.5), 7)
            .arg(p99, 7)
            .arg(r.latenciesMs.empty() ? -1 : *std::max_element(r.latenciesMs.begin(), r.latenciesMs.end()), 7)
            .arg(r.drainMs, 8)
            .arg(r.cpuPercent, 6, 'f', 0)
            .arg(r.drops, 6)
            .arg(double(r.rssKb) / 1024.0, 7, 'f', 0)
            .arg(keepsUp ? QStringLiteral("yes") : QStringLiteral("NO")));
    if (!r.threads.isEmpty())
        say(QStringLiteral("          threads: ") + r.threads);
}

// --- the database -----------------------------------------------------------

bool fillDatabase(const DatabaseSettings& settings, int devices)
{
    DeviceDatabase database;
    if (!database.openDeviceDatabase(settings))
        return false;
    const QString name = QStringLiteral("bench-fill");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            settings.kind() == DatabaseKind::Server ? QStringLiteral("QMYSQL") : QStringLiteral("QSQLITE"), name);
        if (settings.kind() == DatabaseKind::Server) {
            db.setHostName(settings.server);
            db.setPort(settings.port);
            db.setUserName(settings.userName);
            db.setPassword(settings.password);
            db.setDatabaseName(settings.databaseName);
        } else {
            db.setDatabaseName(settings.fileName);
        }
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        const int perStatement = 500;
        for (int first = 0; ok && first < devices; first += perStatement) {
            QStringList rows;
            for (int i = first; i < std::min(devices, first + perStatement); ++i) {
                rows << QStringLiteral("('%1','TX-2000','Site %1','5.50','GPRS','10.%2.%3.%4','','2026-12-01 10:00:00',"
                                       "'4000','stored','9002','9001',51,'+4917012345')")
                            .arg(serialOf(i))
                            .arg((i >> 16) & 255)
                            .arg((i >> 8) & 255)
                            .arg(i & 255);
            }
            ok = query.exec(QStringLiteral("INSERT INTO TALU (SerialNumber, TargetName, DeviceName, FirmwareVersion, "
                                           "LastNetwork, GprsIpAddress, LanIpAddress, LastUpdate, RemotePort, "
                                           "RemotePhrase, VdSGprsPort, VdSLanPort, RemoteProt, GsmNumber) VALUES ")
                            + rows.join(QLatin1Char(',')));
            if (!ok)
                say(QStringLiteral("fill: ") + query.lastError().text());
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Rows whose RemotePhrase starts with the tag.
int storedWithPhrase(const DatabaseSettings& settings, const QString& tag)
{
    const QString name = QStringLiteral("bench-count");
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            settings.kind() == DatabaseKind::Server ? QStringLiteral("QMYSQL") : QStringLiteral("QSQLITE"), name);
        if (settings.kind() == DatabaseKind::Server) {
            db.setHostName(settings.server);
            db.setPort(settings.port);
            db.setUserName(settings.userName);
            db.setPassword(settings.password);
            db.setDatabaseName(settings.databaseName);
        } else {
            db.setDatabaseName(settings.fileName);
        }
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT COUNT(*) FROM TALU WHERE RemotePhrase LIKE ?"));
            query.addBindValue(tag + QLatin1Char('%'));
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

void writeSettings(const QString& home, const DatabaseSettings& database, int budgetMs, bool history = true)
{
    QDir().mkpath(home + QStringLiteral("/config/Kestrova GmbH"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings settings(home + QStringLiteral("/config/Kestrova GmbH/TALU.conf"), QSettings::IniFormat);
    for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
        settings.setValue(QLatin1String(key), QStringLiteral("0"));
    settings.setValue(QStringLiteral("Network/PublicIPAddress"), QStringLiteral("?"));
    if (database.kind() == DatabaseKind::Server) {
        settings.setValue(QStringLiteral("DataBase/Mode"), QStringLiteral("SQL"));
        settings.setValue(QStringLiteral("DataBase/Server"), database.server);
        settings.setValue(QStringLiteral("DataBase/Port"), QString::number(database.port));
        settings.setValue(QStringLiteral("DataBase/DataBase"), database.databaseName);
        settings.setValue(QStringLiteral("DataBase/UserName"), database.userName);
        settings.setValue(QStringLiteral("DataBase/Password"), database.password);
    } else {
        settings.setValue(QStringLiteral("DataBase/Mode"), QStringLiteral("Access"));
        settings.setValue(QStringLiteral("DataBase/FileName"), database.fileName);
    }
    settings.setValue(QStringLiteral("Main/ReportTimeBudget"), QString::number(budgetMs));
    settings.setValue(QStringLiteral("History/Enabled"), history ? QStringLiteral("True") : QStringLiteral("False"));
    // A sound per report is an operator's choice for a handful of devices;
    // without the file each report would only add an error line.
    settings.setValue(QStringLiteral("Actions/PlaySound"), QStringLiteral("False"));
    settings.setValue(QStringLiteral("Actions/Beep"), QStringLiteral("False"));
    settings.sync();
}

// Starts talu and waits until the last stored device is answerable.
bool startLoaded(Talu& talu, int devices)
{
    // The time printed below includes the start of the process, not just the loading of the rows.
    QElapsedTimer loading;
    loading.start();
    if (!talu.start())
        return false;
    Peer peer(talu.port());
    while (loading.elapsed() < 300000) {
        // talu may answer before it has the row, so only an answer with the stored model name
        // counts.
        if (peer.query(serialOf(devices - 1), 1000).contains(QStringLiteral("TX-2000"))) {
            say(QStringLiteral("talu started, %1 stored devices answerable after %2 ms, RSS %3 MB")
                    .arg(devices)
                    .arg(loading.elapsed())
                    .arg(figuresOf(talu.pid()).rssKb / 1024));
            // Each query waits as a pending report behind the stored rows:
            // let those of the loading time go first.
            QThread::msleep(3000);
            return true;
        }
        // A long pause, because each query adds a pending report. The loading time printed is
        // therefore only accurate to about a second.
        QThread::msleep(1000);
    }
    return false;
}

// The burst's i-th device: every device once per `devices` reports, in an
// order spread over the table as a fleet's return after an outage is
// (7919 is prime, so the steps meet every device of a fleet of 10^k).
int burstDevice(int i, int devices) { return int((qint64(i) * 7919) % devices); }

// One burst: `count` reports, one from each device in turn, sent within
// `seconds` (0: as fast as the sender goes). Measured from the first report
// sent: when the last one is answerable, when every device's row carries
// its burst report in the database, the datagrams the kernel dropped, and
// talu's memory before, at the peak and a while after.
void runBurst(Talu& talu, const DatabaseSettings& database, int count, int devices, int seconds, int round)
{
    Peer peer(talu.port());
    QThread::msleep(2000);
    const qint64 rssBefore = figuresOf(talu.pid()).rssKb;
    const qint64 dropsBefore = udpDrops(talu.pid(), talu.port());
    const double cpuBefore = figuresOf(talu.pid()).cpuSeconds;
    const std::map<QString, double> threadsBefore = threadCpuOf(talu.pid());
    // The phrase's tag is new for every burst of the invocation: the
    // database stays from one talu to the next.
    static int bursts = 0;
    const QString tag = QStringLiteral("burst%1-").arg(++bursts);
    QElapsedTimer clock;
    clock.start();
    qint64 peak = 0;
    qint64 nextLook = 0;
    for (int i = 0; i < count; ++i) {
        if (seconds > 0) {
            const qint64 dueNs = qint64(i) * seconds * 1000000000 / count;
            while (clock.nsecsElapsed() < dueNs)
                QThread::usleep(200);
        }
        peer.sendReport(serialOf(burstDevice(i, devices)), tag + QString::number(i));
        if (clock.elapsed() >= nextLook) {
            peak = std::max(peak, figuresOf(talu.pid()).rssKb);
            nextLook = clock.elapsed() + 500;
        }
    }
    const qint64 sentMs = clock.elapsed();
    qint64 answerableMs = -1;
    const QString last = serialOf(burstDevice(count - 1, devices));
    const int expected = std::min(count, devices);
    qint64 nextCount = clock.elapsed() + 2000;
    while (clock.elapsed() < 600000) {
        peak = std::max(peak, figuresOf(talu.pid()).rssKb);
        if (answered(peer.query(last, 1000), tag + QString::number(count - 1))) {
            answerableMs = clock.elapsed();
            break;
        }
        // The last report may be one the kernel dropped: then the rows of
        // all the others tell that talu is through.
        if (clock.elapsed() >= nextCount) {
            const qint64 dropped = udpDrops(talu.pid(), talu.port()) - dropsBefore;
            if (dropped > 0 && storedWithPhrase(database, tag) >= expected - dropped)
                break;
            nextCount = clock.elapsed() + 2000;
        }
        QThread::msleep(50);
    }
    const qint64 drops = udpDrops(talu.pid(), talu.port()) - dropsBefore;
    const double cpuSeconds = figuresOf(talu.pid()).cpuSeconds - cpuBefore;
    const QString threads = threadShares(threadsBefore, threadCpuOf(talu.pid()), double(clock.elapsed()) / 1000.0);
    qint64 storedMs = -1;
    int stored = 0;
    while (clock.elapsed() < 600000) {
        peak = std::max(peak, figuresOf(talu.pid()).rssKb);
        stored = storedWithPhrase(database, tag);
        // A device whose report the kernel dropped keeps its older row.
        if (stored >= expected - std::max<qint64>(drops, 0)) {
            storedMs = clock.elapsed();
            break;
        }
        QThread::msleep(500);
    }
    QThread::msleep(5000);
    const qint64 rssAfter = figuresOf(talu.pid()).rssKb;
    // "last answerable after -1 ms": the kernel dropped the last report.
    say(QStringLiteral("burst %1: %2 reports from %3 devices sent in %4 ms; last answerable after %5 ms; "
                       "%6 rows stored after %7 ms; kernel drops %8; lost in talu %9; talu CPU %10 s")
            .arg(round)
            .arg(count)
            .arg(expected)
            .arg(sentMs)
            .arg(answerableMs)
            .arg(stored)
            .arg(storedMs)
            .arg(drops)
            .arg(expected - drops - stored)
            .arg(cpuSeconds, 0, 'f', 1));
    say(QStringLiteral("burst %1 memory: RSS before %2 MB, peak %3 MB, 5 s after the rows were stored %4 MB")
            .arg(round)
            .arg(rssBefore / 1024)
            .arg(peak / 1024)
            .arg(rssAfter / 1024));
    say(QStringLiteral("burst %1 CPU until the last was answerable: ").arg(round) + threads);
}

// Empty parts are skipped, so an empty option gives an empty list, and main then leaves out that
// mode altogether.
QList<int> numbers(const QString& text)
{
    QList<int> list;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << part.toInt();
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("talu"), QStringLiteral("talu binary"), QStringLiteral("path"), QStringLiteral(TALU_BINARY)},
        {QStringLiteral("devices"), QStringLiteral("stored devices"), QStringLiteral("n"), QStringLiteral("100000")},
        {QStringLiteral("seconds"), QStringLiteral("seconds per rate"), QStringLiteral("s"), QStringLiteral("20")},
        {QStringLiteral("rates"), QStringLiteral("rates of the budgeted path"), QStringLiteral("list"),
         QStringLiteral("1000,2000,5000")},
        {QStringLiteral("old-rates"), QStringLiteral("rates of the one-per-tick path"), QStringLiteral("list"),
         QStringLiteral("5,10")},
        {QStringLiteral("old-talu"), QStringLiteral("an older talu binary, run before --talu with the same settings"),
         QStringLiteral("path")},
        {QStringLiteral("burst"), QStringLiteral("reports of the burst run (0: none)"), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("burst-seconds"), QStringLiteral("seconds the burst is spread over (0: at once)"),
         QStringLiteral("s"), QStringLiteral("0")},
        {QStringLiteral("bursts"), QStringLiteral("bursts in a row on one talu (memory after each)"),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("mariadb"), QStringLiteral("a MariaDB server instead of the SQLite file")},
    });
    parser.process(app);
    const int devices = parser.value(QStringLiteral("devices")).toInt();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();

    QTemporaryDir home;
    DatabaseSettings database;
    std::unique_ptr<MariaDbTestServer> privateServer;
    if (parser.isSet(QStringLiteral("mariadb"))) {
        MariaDbTestServer* server = nullptr;
        if (qEnvironmentVariableIsSet("TALU_TEST_MYSQL_PORT")) {
            server = &MariaDbTestServer::instance();
        } else {
            privateServer = MariaDbTestServer::startPrivate();
            server = privateServer.get();
        }
        if (!server->isRunning()) {
            say(QStringLiteral("no MariaDB server: ") + server->problem());
            return 1;
        }
        database.server = server->host();
        database.port = server->port();
        database.userName = server->user();
        database.password = server->password();
        database.databaseName = QStringLiteral("talu_throughput_%1").arg(QCoreApplication::applicationPid());
        const QString name = QStringLiteral("bench-create");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(database.server);
            db.setPort(database.port);
            db.setUserName(database.userName);
            db.setPassword(database.password);
            if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + database.databaseName)) {
                say(QStringLiteral("cannot create the database: ") + db.lastError().text());
                return 1;
            }
        }
        QSqlDatabase::removeDatabase(name);
    } else {
        database.fileName = home.filePath(QStringLiteral("TALU.db"));
    }
    QElapsedTimer filling;
    filling.start();
    if (!fillDatabase(database, devices)) {
        say(QStringLiteral("cannot fill the database"));
        return 1;
    }
    say(QStringLiteral("%1 devices stored in %2 (%3 ms); %4 s per rate, probe every ~100 ms")
            .arg(devices)
            .arg(database.kind() == DatabaseKind::Server ? QStringLiteral("MariaDB") : QStringLiteral("SQLite"))
            .arg(filling.elapsed())
            .arg(seconds));

    int run = 0;
    std::vector<RunResult> results;
    struct Mode {
        QString name;
        int budget;
        int pollMs;
        QList<int> rates;
        bool history = true;
    };
    // The budgeted path runs without and with the device history, side by side.
    const QList<Mode> modes{{QStringLiteral("one/tick"), 0, 200, numbers(parser.value(QStringLiteral("old-rates")))},
                            {QStringLiteral("no-hist"), 25, 10, numbers(parser.value(QStringLiteral("rates"))), false},
                            {QStringLiteral("budget"), 25, 10, numbers(parser.value(QStringLiteral("rates")))}};
    // The older binary first, each mode on both.
    QList<std::pair<QString, QString>> binaries;  // label, path
    if (parser.isSet(QStringLiteral("old-talu")))
        binaries.append({QStringLiteral("old "), parser.value(QStringLiteral("old-talu"))});
    binaries.append({QString(), parser.value(QStringLiteral("talu"))});
    for (const Mode& mode : modes) {
        if (mode.rates.isEmpty())
            continue;
        for (const auto& [label, program] : binaries) {
            writeSettings(home.path(), database, mode.budget, mode.history);
            Talu talu(program, home.path());
            if (!startLoaded(talu, devices))
                return 1;
            Peer peer(talu.port());
            for (const int rate : mode.rates) {
                results.push_back(runRate(talu, peer, label + mode.name, rate, seconds, devices, ++run, mode.pollMs));
                printResult(results.back());
            }
            talu.stop();
        }
    }
    say(QString());
    printHeader();
    for (const RunResult& result : results)
        printResult(result);

    if (const int burst = parser.value(QStringLiteral("burst")).toInt(); burst > 0) {
        const int burstSeconds = parser.value(QStringLiteral("burst-seconds")).toInt();
        const int bursts = std::max(1, parser.value(QStringLiteral("bursts")).toInt());
        for (const auto& [label, program] : binaries) {
            say(QStringLiteral("%1talu: %2").arg(label, program));
            writeSettings(home.path(), database, 25);
            Talu talu(program, home.path());
            if (!startLoaded(talu, devices))
                return 1;
            for (int round = 1; round <= bursts; ++round)
                runBurst(talu, database, burst, devices, burstSeconds, round);
            talu.stop();
        }
    }
    if (database.kind() == DatabaseKind::Server) {
        const QString name = QStringLiteral("bench-drop");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(database.server);
            db.setPort(database.port);
            db.setUserName(database.userName);
            db.setPassword(database.password);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE ") + database.databaseName);
        }
        QSqlDatabase::removeDatabase(name);
    }
    return 0;
}
