// Two real headless talus mirrored over loopback under a steady flow of
// device reports, with a fault every few minutes, in turn:
//   kill -9 of A and restart, kill -9 of B and restart, A's MariaDB server
//   stopped and started, B's data disk (a small tmpfs) full, the mirror link
//   cut (a forwarder between the two drops its connections and refuses new
//   ones).
// A stores into MariaDB, B into SQLite on the tmpfs. Reports go to both sides
// in turn, all to one side while the other is down. At the end the flow
// stops and the soak waits until both databases hold the latest report of
// every device, then checks the databases' integrity and prints the faults
// survived, what was lost and the resident memory of both over time.
//
//   bench_soak [--minutes 60] [--rate 2000] [--devices 5000] [--fault-every 180]
//              [--fault-seconds 20] [--settle-seconds 600] [--talu PATH]
//
// Needs root (the tmpfs) and a MariaDB server binary; build optimised
// (build/release, CMAKE_BUILD_TYPE=Release).

#include "link/LinkCipherSetup.h"
#include "link/ports/LinkFrameCodec.h"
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

const quint32 Seed = 0x5EED7A1C;

void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Gives each device an eight-digit serial number, device 0 being 10000000 and device 4999 being
// 10004999. The flow and the final comparison both go through here, so a row can be matched to the
// device that reported it.
QString serialOf(int device) { return QString::number(10000000 + device); }

int freePort()
{
    // Port 0 makes the system pick an unused port. The listener closes on return, which leaves the
    // number for a talu to bind; it therefore has to be written into the settings before the talus
    // start.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

qint64 rssKbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmRSS:   123456 kB": cutting six characters and trimming leaves "123456
    // kB", and the first word is the figure in kB. A process that is gone has no status file and
    // counts as 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Waits with the event loop running, so the forwarder keeps forwarding.
void pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// --- the two talus ------------------------------------------------------------

struct Side {
    QString name;
    QString home;
    QString data;  // XDG_DATA_HOME
    // Used for both protocols: start() probes it over TCP, and the flow sends its datagrams to the
    // same number.
    int udpPort = 0;
    int mirrorPort = 0;  // where this side listens for its peer
    QProcess process;
    // Counts every process that got as far as running, even one whose port never answered. The
    // memory samples carry this number so that figures from before and after a restart are not
    // taken for one process.
    int lives = 0;
    struct Sample {
        int minute;
        int life;
        qint64 kb;
    };
    std::vector<Sample> rss;  // every life's, so growth across the hour shows

    bool start(const QString& program)
    {
        // Each side gets its own home, configuration, data and runtime directories, so the two
        // talus share no files with each other or with the user's own. The settings must already
        // lie under home/config, where writeSettings() puts them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.setProgram(program);
        process.setArguments({QStringLiteral("--headless")});
        // Appending keeps the output of earlier lives, since a side is started again after each
        // kill.
        process.setStandardOutputFile(home + QStringLiteral("/out.txt"), QIODevice::Append);
        process.setStandardErrorFile(home + QStringLiteral("/err.txt"), QIODevice::Append);
        process.start();
        if (!process.waitForStarted())
            return false;
        ++lives;
        // Up once its link port answers.
        QElapsedTimer waited;
        waited.start();
        // Gives up after two minutes, or at once when the process ends. A refused connection
        // returns quickly from waitForConnected(), and the pause between attempts runs the event
        // loop so that the forwarder goes on serving the other side meanwhile.
        while (waited.elapsed() < 120000 && process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(udpPort));
            if (probe.waitForConnected(200))
                return true;
            pause(200);
        }
        return false;
    }
    void killHard()
    {
        // processId() is 0 without a process, and kill(0) hits the whole group.
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGKILL);
        // Reaps the process, so that isUp() turns false straight away and a later start() finds
        // the QProcess free to run again.
        process.waitForFinished();
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        // SIGTERM lets talu shut down in order and may take up to two minutes; only after that is
        // it killed. The last wait returns at once if the process has already ended.
        if (!process.waitForFinished(120000))
            process.kill();
        process.waitForFinished();
    }
    bool isUp() const { return process.state() == QProcess::Running; }
};

// Must run before the side's first start(). The path has to match the XDG_CONFIG_HOME that start()
// sets, and mkpath() creates the side's home on the way. QSettings writes the file out at the
// latest when it goes out of scope here.
void writeSettings(const Side& side, const QMap<QString, QString>& values)
{
    QDir().mkpath(side.home + QStringLiteral("/config/Kestrova GmbH"));
    QDir().mkpath(side.home + QStringLiteral("/runtime"));
    // The XDG rules want a runtime directory that only its owner can enter, whatever the umask
    // gave it.
    QFile::setPermissions(side.home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings settings(side.home + QStringLiteral("/config/Kestrova GmbH/TALU.conf"), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
}

// The link and mirror ports are written to the settings in hexadecimal, so port 8080 becomes
// "1F90". The MariaDB port is the exception and is written in decimal.
QString hex(int value) { return QString::number(value, 16).toUpper(); }

// --- the mirror link, through a forwarder that can cut it --------------------

class Forwarder final : public QObject {
public:
    Forwarder(int targetPort) : m_target(quint16(targetPort))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~Forwarder() override
    {
        const QList<QTcpSocket*> sockets = m_sockets;
        // With the list empty and the signals disconnected, deleting a socket cannot call drop()
        // for a pair that is already half gone.
        m_sockets.clear();
        for (QTcpSocket* socket : sockets) {
            socket->disconnect();
            delete socket;
        }
    }
    int port() const { return m_server.serverPort(); }
    void cut(bool cut)
    {
        m_cut = cut;
        if (cut) {
            for (QTcpSocket* socket : m_sockets)
                socket->abort();
        }
    }

private:
    void accept()
    {
        while (QTcpSocket* in = m_server.nextPendingConnection()) {
            // During a cut the listener stays open and each newcomer is closed at once. Closing
            // the listener instead could lose the port number, which is fixed in A's settings for
            // the whole run.
            if (m_cut) {
                in->abort();
                in->deleteLater();
                continue;
            }
            auto* out = new QTcpSocket(this);
            out->connectToHost(QHostAddress::LocalHost, m_target);
            m_sockets << in << out;
            // The receiving socket is the connection's context, so the lambda is dropped together
            // with it and cannot write to a deleted partner.
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            for (QTcpSocket* socket : {in, out}) {
                // Either end closing or failing takes down the pair. If B is dead, for instance,
                // the outgoing connection fails and A sees its own connection break too, as it
                // would without the forwarder.
                connect(socket, &QTcpSocket::disconnected, this, [this, in, out] { drop(in, out); });
                connect(socket, &QTcpSocket::errorOccurred, this, [this, in, out] { drop(in, out); });
            }
        }
    }
    void drop(QTcpSocket* in, QTcpSocket* out)
    {
        // One break can arrive here several times: both sockets report, each through two signals,
        // and abort() below may emit again. Taking the pair off the list first makes every call
        // after the first return here.
        if (!m_sockets.contains(in))
            return;
        m_sockets.removeAll(in);
        m_sockets.removeAll(out);
        in->abort();
        out->abort();
        // Deleted later, because this runs inside a signal of one of the two sockets.
        in->deleteLater();
        out->deleteLater();
    }

    QTcpServer m_server;
    quint16 m_target;
    QList<QTcpSocket*> m_sockets;
    bool m_cut = false;
};

// --- what the databases hold ---------------------------------------------------

// Device name (the report's sequence number) by serial number.
std::map<QString, QString> storedNames(QSqlDatabase db, QString* problem)
{
    std::map<QString, QString> names;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT SerialNumber, DeviceName FROM TALU"))) {
        *problem = query.lastError().text();
        return names;
    }
    while (query.next())
        names[query.value(0).toString()] = query.value(1).toString();
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of the flow."), QStringLiteral("n"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("rate"), QStringLiteral("Reports per second."), QStringLiteral("n"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("devices"), QStringLiteral("Devices reporting."), QStringLiteral("n"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("fault-every"), QStringLiteral("Seconds between faults."), QStringLiteral("s"), QStringLiteral("180")});
    parser.addOption({QStringLiteral("fault-seconds"), QStringLiteral("How long a fault lasts."), QStringLiteral("s"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("settle-seconds"), QStringLiteral("Longest wait for both databases at the end."),
                      QStringLiteral("s"), QStringLiteral("600")});
    parser.addOption({QStringLiteral("talu"), QStringLiteral("The program."), QStringLiteral("path"), QStringLiteral(TALU_BINARY)});
    parser.process(app);
    const int minutes = parser.value(QStringLiteral("minutes")).toInt();
    const int rate = parser.value(QStringLiteral("rate")).toInt();
    const int devices = parser.value(QStringLiteral("devices")).toInt();
    const int faultEvery = parser.value(QStringLiteral("fault-every")).toInt();
    const int faultSeconds = parser.value(QStringLiteral("fault-seconds")).toInt();
    const QString program = parser.value(QStringLiteral("talu"));

    QTemporaryDir root;
    std::unique_ptr<MariaDbTestServer> mariadb = MariaDbTestServer::startPrivate();
    if (!mariadb->isRunning()) {
        say(QStringLiteral("no MariaDB server: ") + mariadb->problem());
        return 1;
    }
    const QString database = QStringLiteral("talu_soak");
    {
        // The inner block ends the life of this handle before removeDatabase(), which Qt requires:
        // a connection must not be removed while a handle to it still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("create"));
        db.setHostName(mariadb->host());
        db.setPort(mariadb->port());
        db.setUserName(mariadb->user());
        db.setPassword(mariadb->password());
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + database)) {
            say(QStringLiteral("cannot create the database: ") + db.lastError().text());
            return 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("create"));

    Side a;
    a.name = QStringLiteral("A");
    a.home = root.filePath(QStringLiteral("a"));
    a.data = a.home + QStringLiteral("/data");
    Side b;
    b.name = QStringLiteral("B");
    b.home = root.filePath(QStringLiteral("b"));
    // Lies beside B's home, not in it, so a full disk hits B's database and logs while its
    // settings and captured output stay on the ordinary disk.
    b.data = root.filePath(QStringLiteral("b-disk"));
    QDir().mkpath(b.data);
    // B's data disk: small, so that filling it is quick.
    if (::mount("tmpfs", b.data.toLocal8Bit().constData(), "tmpfs", 0, "size=256m") != 0) {
        say(QStringLiteral("cannot mount the tmpfs for B's data (needs root)"));
        return 1;
    }
    for (Side* side : {&a, &b}) {
        side->udpPort = freePort();
        side->mirrorPort = freePort();
    }
    // Takes its target port in the constructor, so B's mirror port must be chosen first; its own
    // port then goes into A's settings below.
    Forwarder link(b.mirrorPort);
    // Only connections are traced: the soak measures the program, not its trace.
    const QMap<QString, QString> common{
        {QStringLiteral("Main/TraceFlags"), QStringLiteral("Connections|")},
        {QStringLiteral("Network/AnswerPort"), QStringLiteral("0")},
        {QStringLiteral("Network/CallBackPort"), QStringLiteral("0")},
        {QStringLiteral("Network/PublicIPAddress"), QStringLiteral("?")},
        {QStringLiteral("Actions/PlaySound"), QStringLiteral("False")},
        {QStringLiteral("Actions/Beep"), QStringLiteral("False")},
        {QStringLiteral("MirrorServer/Use"), QStringLiteral("True")},
        {QStringLiteral("MirrorServer/RemoteIPAds"), QStringLiteral("127.0.0.1")},
        // Every report is logged, some 4 MB a minute: with the default cap
        // (500 MB) the log archive alone would fill B's disk within the hour.
        {QStringLiteral("Main/LogArchiveMaxMB"), QStringLiteral("64")},
    };
    QMap<QString, QString> settingsA = common;
    settingsA.insert(QStringLiteral("Network/Port"), hex(a.udpPort));
    settingsA.insert(QStringLiteral("MirrorServer/LocalID"), QStringLiteral("SERVER01"));
    settingsA.insert(QStringLiteral("MirrorServer/RemoteID"), QStringLiteral("SERVER02"));
    settingsA.insert(QStringLiteral("MirrorServer/LocalPort"), hex(a.mirrorPort));
    // A is given the forwarder's port as its peer, while B's settings name A's mirror port
    // directly. The cut therefore acts on the connections made to the forwarder.
    settingsA.insert(QStringLiteral("MirrorServer/RemotePort"), hex(link.port()));
    settingsA.insert(QStringLiteral("DataBase/Mode"), QStringLiteral("SQL"));
    settingsA.insert(QStringLiteral("DataBase/Server"), mariadb->host());
    settingsA.insert(QStringLiteral("DataBase/Port"), QString::number(mariadb->port()));
    settingsA.insert(QStringLiteral("DataBase/DataBase"), database);
    settingsA.insert(QStringLiteral("DataBase/UserName"), mariadb->user());
    settingsA.insert(QStringLiteral("DataBase/Password"), mariadb->password());
    writeSettings(a, settingsA);
    QMap<QString, QString> settingsB = common;
    settingsB.insert(QStringLiteral("Network/Port"), hex(b.udpPort));
    settingsB.insert(QStringLiteral("MirrorServer/LocalID"), QStringLiteral("SERVER02"));
    settingsB.insert(QStringLiteral("MirrorServer/RemoteID"), QStringLiteral("SERVER01"));
    settingsB.insert(QStringLiteral("MirrorServer/LocalPort"), hex(b.mirrorPort));
    settingsB.insert(QStringLiteral("MirrorServer/RemotePort"), hex(a.mirrorPort));
    settingsB.insert(QStringLiteral("DataBase/Mode"), QStringLiteral("Access"));
    settingsB.insert(QStringLiteral("DataBase/FileName"), b.data + QStringLiteral("/TALU.db"));
    writeSettings(b, settingsB);

    if (!a.start(program) || !b.start(program)) {
        say(QStringLiteral("the talus did not start; see ") + root.path());
        // Keeps the settings and the captured output of both sides, which would otherwise vanish
        // with the temporary directory.
        root.setAutoRemove(false);
        return 1;
    }
    say(QStringLiteral("A (MariaDB) on %1, B (SQLite on a 256 MB tmpfs) on %2; %3 devices, %4 reports/s for %5 min, "
                       "a fault of %6 s every %7 s")
            .arg(a.udpPort).arg(b.udpPort).arg(devices).arg(rate).arg(minutes).arg(faultSeconds).arg(faultEvery));

    LinkFrameCodec codec(QByteArray(DefaultAesPhrase), Seed);
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (int i = 0; i < 16; ++i)
        sockets.push_back(std::make_unique<QUdpSocket>());
    // The sequence number of the last report sent for each device, -1 for none. This is what both
    // databases are measured against at the end.
    std::vector<qint64> lastSeq(std::size_t(devices), -1);
    qint64 seq = 0;
    // Reports that fell due while neither side ran. They use up a sequence number but are not sent
    // and do not touch lastSeq, so no database is expected to hold them.
    qint64 sentWhileDown = 0;

    struct Fault {
        QString what;
        qint64 atSecond = 0;
        // Stays -1 when the recovery failed and for a side that ended by itself, and is printed
        // that way in the table.
        qint64 recoveredMs = -1;  // until the faulted side answered again
    };
    std::vector<Fault> faults;
    int findings = 0;  // recoveries that failed, sides that ended by themselves
    std::size_t injected = 0;  // the faults' turn, apart from the findings in the table
    // The order must match the cases of both switches below, the one that injects a fault and the
    // one that ends it; the last kind is their default case.
    const QStringList kinds{QStringLiteral("kill -9 A, restart"), QStringLiteral("kill -9 B, restart"),
                            QStringLiteral("MariaDB stopped, started"), QStringLiteral("B's data disk full"),
                            QStringLiteral("mirror link cut")};
    QString ballast = b.data + QStringLiteral("/ballast");

    QElapsedTimer clock;
    clock.start();
    qint64 nextFault = faultEvery * 1000LL;
    qint64 faultEnds = -1;
    int faultKind = -1;
    qint64 nextSample = 0;
    const qint64 end = minutes * 60000LL;
    while (clock.elapsed() < end) {
        // The flow: the reports due by now, each to a side that is up.
        const qint64 due = clock.elapsed() * rate / 1000;
        while (seq < due) {
            const int device = int(seq % devices);
            // With an even number of devices the parity of seq is that of the device: device 0
            // gets 0, 5000, 10000 and so on. Even devices then report to A and odd ones to B for
            // as long as both are up, so each database can fill the other half only through the
            // mirror.
            Side* target = (seq % 2 == 0) ? &a : &b;
            if (!target->isUp())
                target = target == &a ? &b : &a;
            if (!target->isUp()) {
                ++sentWhileDown;
                ++seq;
                continue;
            }
            // The tab-separated report carries "S" and the sequence number as the device name.
            // Each report thereby leaves its own mark in the DeviceName column, which the check at
            // the end compares.
            const QString message = QStringLiteral("ABCDEF01\t") + serialOf(device)
                                    + QStringLiteral("\tTX-2000\t5.50\tGPRS\t4000\tphrase\t9002\t9001\t51\tS")
                                    + QString::number(seq) + QStringLiteral("\t+4917012345");
            // Sixteen sockets in rotation give sixteen source ports, so the reports do not all
            // seem to come from one sender.
            sockets[std::size_t(seq % 16)]->writeDatagram(codec.encode(message), QHostAddress::LocalHost,
                                                          quint16(target->udpPort));
            lastSeq[std::size_t(device)] = seq;
            ++seq;
        }
        // The faults.
        const qint64 now = clock.elapsed();
        // One fault at a time, and none so late that it would not be over a minute before the flow
        // ends. With the defaults the last can begin before second 3520 (3600 less 20 and 60).
        if (faultKind < 0 && now >= nextFault && now + faultSeconds * 1000LL + 60000 < end) {
            faultKind = int(injected++ % kinds.size());
            faults.push_back({kinds[faultKind], now / 1000});
            say(QStringLiteral("%1 s: %2").arg(now / 1000).arg(kinds[faultKind]));
            switch (faultKind) {
            case 0: a.killHard(); break;
            case 1: b.killHard(); break;
            case 2: mariadb->stop(); break;
            case 3: {
                QFile file(ballast);
                file.open(QIODevice::WriteOnly);
                const QByteArray block(1 << 20, 'x');
                // Writes 1 MiB blocks until one does not go through whole, which means the disk is
                // full. If the file could not even be opened, the first write fails and the loop
                // ends too.
                while (file.write(block) == block.size()) {
                }
                break;
            }
            default: link.cut(true); break;
            }
            faultEnds = now + faultSeconds * 1000LL;
        }
        // Undoes the fault once its time is up. For a killed side the measured time runs until its
        // port answers again; for the disk and the link it covers only removing the file or
        // lifting the cut.
        if (faultKind >= 0 && now >= faultEnds) {
            QElapsedTimer recovery;
            recovery.start();
            bool ok = true;
            switch (faultKind) {
            case 0: ok = a.start(program); break;
            case 1: ok = b.start(program); break;
            case 2: ok = mariadb->start(); break;
            case 3: QFile::remove(ballast); break;
            default: link.cut(false); break;
            }
            faults.back().recoveredMs = ok ? recovery.elapsed() : -1;
            findings += ok ? 0 : 1;
            if (!ok)
                say(QStringLiteral("recovery failed: ") + faults.back().what);
            faultKind = -1;
            // Counted from the end of the recovery. With the defaults the first fault comes at 180
            // s, ends at 200 s, and the next follows at 380 s plus the time the recovery took.
            nextFault = clock.elapsed() + faultEvery * 1000LL;
        }
        if (now >= nextSample) {
            for (Side* side : {&a, &b})
                if (side->isUp())
                    side->rss.push_back({int(now / 60000), side->lives, rssKbOf(side->process.processId())});
            nextSample = now + 60000;
        }
        // A side that died by itself is a finding; it comes back for the rest.
        for (Side* side : {&a, &b}) {
            // Only the two kill faults excuse a side for being down. A talu that ends because its
            // database is stopped or its disk is full counts as a finding.
            const bool faulted = (faultKind == 0 && side == &a) || (faultKind == 1 && side == &b);
            if (!faulted && !side->isUp()) {
                say(QStringLiteral("%1 s: %2 ended by itself (exit %3); restarted")
                        .arg(now / 1000).arg(side->name).arg(side->process.exitCode()));
                faults.push_back({side->name + QStringLiteral(" ended by itself"), now / 1000});
                ++findings;
                side->start(program);
            }
        }
        // Besides the forwarder's traffic, this lets QProcess notice a process that has ended;
        // isUp() relies on it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const qint64 sent = seq - sentWhileDown;
    say(QStringLiteral("flow ended: %1 reports sent in %2 s (%3 while both sides were down, not sent)")
            .arg(sent).arg(clock.elapsed() / 1000).arg(sentWhileDown));

    // Both databases until they hold the latest report of every device.
    QSqlDatabase dbA = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("a"));
    dbA.setHostName(mariadb->host());
    dbA.setPort(mariadb->port());
    dbA.setUserName(mariadb->user());
    dbA.setPassword(mariadb->password());
    dbA.setDatabaseName(database);
    QSqlDatabase dbB = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("b"));
    dbB.setDatabaseName(b.data + QStringLiteral("/TALU.db"));
    // Read-only, so that looking neither changes B's file nor creates one where it is missing.
    dbB.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // Starts at the full count, so a database that never opens is reported as lacking every device
    // instead of none.
    int missingA = devices;
    int missingB = devices;
    QElapsedTimer settling;
    settling.start();
    const qint64 settleMs = parser.value(QStringLiteral("settle-seconds")).toLongLong() * 1000;
    qint64 nextReport = 10000;
    QStringList samples;
    while (settling.elapsed() < settleMs && (missingA > 0 || missingB > 0)) {
        pause(2000);
        samples.clear();
        for (auto [db, missing] : {std::pair{&dbA, &missingA}, std::pair{&dbB, &missingB}}) {
            QString problem;
            // Opening is tried again on each round. Until it succeeds, the side's count keeps its
            // earlier value and the loop cannot take it for settled.
            if (!db->isOpen() && !db->open()) {
                samples << db->connectionName() + QStringLiteral(": ") + db->lastError().text();
                continue;
            }
            const std::map<QString, QString> names = storedNames(*db, &problem);
            if (!problem.isEmpty())
                samples << db->connectionName() + QStringLiteral(": ") + problem;
            int count = 0;
            for (int device = 0; device < devices; ++device) {
                const qint64 last = lastSeq[std::size_t(device)];
                const auto it = names.find(serialOf(device));
                // A device that was never sent a report is not expected anywhere. For the others
                // only the very latest name will do: with 9995000 sent last, a stored "S9990000"
                // still counts as missing. A failed query gives an empty map, so all of them
                // count.
                if (last >= 0 && (it == names.end() || it->second != QStringLiteral("S%1").arg(last))) {
                    // All are counted, but only the first three of each database are spelled out
                    // in the progress line.
                    if (++count <= 3)
                        samples << QStringLiteral("%1 %2: S%3 expected, %4 stored")
                                       .arg(db->connectionName(), serialOf(device)).arg(last)
                                       .arg(it == names.end() ? QStringLiteral("nothing") : it->second);
                }
            }
            *missing = count;
        }
        if (settling.elapsed() >= nextReport) {
            say(QStringLiteral("  settling %1 s: A %2, B %3 without their latest report; %4")
                    .arg(settling.elapsed() / 1000).arg(missingA).arg(missingB).arg(samples.join(QStringLiteral("; "))));
            nextReport += 10000;
        }
    }
    say(QStringLiteral("settled after %1 s: devices without their latest report: A %2, B %3 (of %4)")
            .arg(settling.elapsed() / 1000).arg(missingA).arg(missingB).arg(devices));

    QSqlQuery checkA(dbA);
    QString integrityA = QStringLiteral("?");
    if (checkA.exec(QStringLiteral("CHECK TABLE TALU"))) {
        // CHECK TABLE may return several rows, with the message in the fourth column. The closing
        // status comes last, so the last row is the one kept; "?" remains if the query fails.
        while (checkA.next())
            integrityA = checkA.value(3).toString();
    }
    QSqlQuery checkB(dbB);
    QString integrityB = QStringLiteral("?");
    // SQLite answers with the single row "ok" for a sound file, otherwise with a list of problems
    // of which the first is shown.
    if (checkB.exec(QStringLiteral("PRAGMA integrity_check")) && checkB.next())
        integrityB = checkB.value(0).toString();
    QSqlQuery countA(dbA);
    QSqlQuery countB(dbB);
    // More rows than distinct serial numbers means that some device was stored twice, for example
    // 5001 rows with 5000 serials.
    countA.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT SerialNumber) FROM TALU"));
    countB.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT SerialNumber) FROM TALU"));
    countA.next();
    countB.next();
    say(QStringLiteral("integrity: MariaDB CHECK TABLE %1, SQLite integrity_check %2; rows A %3 (%4 serials), B %5 (%6 serials)")
            .arg(integrityA, integrityB)
            .arg(countA.value(0).toInt()).arg(countA.value(1).toInt())
            .arg(countB.value(0).toInt()).arg(countB.value(1).toInt()));

    say(QStringLiteral("\n| # | at s | fault | recovered in ms |\n|---|---|---|---|"));
    for (std::size_t i = 0; i < faults.size(); ++i)
        say(QStringLiteral("| %1 | %2 | %3 | %4 |").arg(i + 1).arg(faults[i].atSecond).arg(faults[i].what)
                .arg(faults[i].recoveredMs));
    // Memory: every life's samples, then start (minute 1, past the start-up),
    // middle and end (after settling) side by side, and the most any life grew
    // from its second sample (past its own start-up) to its last.
    say(QStringLiteral("\n| side | lives | start MB | middle MB | end MB | most growth in one life MB |\n|---|---|---|---|---|---|"));
    QStringList byLife;
    for (Side* side : {&a, &b}) {
        // One more sample after settling; it is the "end MB" of the table. It belongs to the life
        // still running, and its minute includes the settling time.
        if (side->isUp())
            side->rss.push_back({int(clock.elapsed() / 60000), side->lives, rssKbOf(side->process.processId())});
        if (side->rss.empty())
            continue;
        QStringList lives;
        QStringList samples;
        qint64 mostGrowth = 0;
        qint64 lifeBase = -1;
        for (std::size_t i = 0; i < side->rss.size(); ++i) {
            const Side::Sample& sample = side->rss[i];
            // A change of the life number marks a restart, so the samples collected so far are
            // closed off as one line of their own.
            const bool first = i == 0 || side->rss[i - 1].life != sample.life;
            if (first && !samples.isEmpty()) {
                lives << samples.join(QLatin1Char(' '));
                samples.clear();
            }
            // The first sample of a life only resets the base and the second sets it. A life of
            // 90, 120, 125 and 130 MB has its base at 120 and a growth of 10; lives with fewer
            // than three samples add nothing.
            if (first)
                lifeBase = -1;
            else if (lifeBase < 0)
                lifeBase = sample.kb;
            else
                mostGrowth = std::max(mostGrowth, sample.kb - lifeBase);
            samples << QStringLiteral("%1:%2").arg(sample.minute).arg(sample.kb / 1024);
        }
        lives << samples.join(QLatin1Char(' '));
        // Takes the sample nearest to the minute asked for, since a side that was down at that
        // time has none there. Of two equally near, the earlier one stays.
        const auto at = [side](int minute) {
            const Side::Sample* best = &side->rss.front();
            for (const Side::Sample& sample : side->rss)
                if (std::abs(sample.minute - minute) < std::abs(best->minute - minute))
                    best = &sample;
            return best->kb / 1024;
        };
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |").arg(side->name).arg(side->lives).arg(at(1)).arg(at(minutes / 2))
                .arg(side->rss.back().kb / 1024).arg(mostGrowth / 1024));
        byLife << QStringLiteral("%1 resident MB by minute, one life a line:\n  %2").arg(side->name, lives.join(QStringLiteral("\n  ")));
    }
    say(byLife.join(QLatin1Char('\n')));
    dbA.close();
    dbB.close();
    // Both are stopped before any files are copied and before the tmpfs is unmounted, so neither
    // is still writing to them.
    a.stop();
    b.stop();
    // A finding keeps the talus' files (B's from its tmpfs) to look into.
    const bool clean = missingA == 0 && missingB == 0 && !findings;
    if (!clean) {
        // The contents of a tmpfs are gone once it is unmounted, so B's data is first copied to
        // the ordinary disk inside the kept directory.
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), b.data, root.filePath(QStringLiteral("b-disk-copy"))});
        root.setAutoRemove(false);
        say(QStringLiteral("files kept in ") + root.path());
    }
    ::umount2(b.data.toLocal8Bit().constData(), MNT_DETACH);
    return clean ? 0 : 1;
}
