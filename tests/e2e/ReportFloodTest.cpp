// Floods of device reports and database faults against the real talu: every
// report is answerable soon, and none is lost when the database or the
// process fails.
#include "TaluProcess.h"

#include "link/LinkCipherSetup.h"
#include "link/ports/LinkFrameCodec.h"
#include "support/MariaDbTestServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Bounds for waits on a sanitizer build on a busy machine: the tests wait
// for events, the figures come from the benchmark.
constexpr int Patience = 120000;

// The numbers used here have eight digits from the start, so no padding is needed.
QString serialOf(int number) { return QString::number(number); }

// One socket sends all reports of a test, so they come from a single source port and a later
// report for a serial number is sent after the earlier one. Tests that overwrite phrases round by
// round build on that order.
class ReportSender {
public:
    explicit ReportSender(int port) : m_port(static_cast<quint16>(port)) {}

    // A GPRS report; the phrase tells which report a stored row came from.
    void send(const QString& serial, const QString& phrase)
    {
        // The phrase takes the place that is stored as RemotePhrase, which storedPhrases reads
        // back. The other values are the same in each report, apart from the serial number and the
        // name made from it.
        const QString report = QStringLiteral("ABCDEF01\t") + serial
                               + QStringLiteral("\tTX-100\t5.50\tGPRS\t4000\t") + phrase
                               + QStringLiteral("\t1\t2\t51\tSite ") + serial + QLatin1Char('\t');
        m_socket.writeDatagram(m_codec.encode(report), QHostAddress::LocalHost, m_port);
    }

private:
    LinkFrameCodec m_codec{QByteArray(DefaultAesPhrase), 0x5EED7A1C};
    QUdpSocket m_socket;
    quint16 m_port;
};

// The answer of the talu-device tool, or empty.
QString deviceTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TALU_DEVICE_BINARY), arguments);
    // On a timeout the tool is killed and whatever it had printed is returned. An empty answer
    // contains no searched text, so a polling caller just tries again.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString queryDevice(int port, const QString& serial)
{
    // The query goes out under a serial number outside all ranges used by these tests, so it
    // cannot be mistaken for one of the reporting devices.
    return deviceTool({QStringLiteral("query"), QStringLiteral("Query ") + serial, QStringLiteral("--port"),
                       QString::number(port), QStringLiteral("--serial"), QStringLiteral("99999999")});
}

// Serial number -> RemotePhrase of every stored row, through a connection
// of the test's own; empty when the database cannot be read.
QMap<QString, QString> storedPhrases(const std::function<void(QSqlDatabase&)>& configure, const QString& driver)
{
    const QString name = QUuid::createUuid().toString();
    QMap<QString, QString> phrases;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        // The caller's function fills in the file or server data. This must come before open(),
        // which uses these values.
        configure(db);
        if (db.open()) {
            QSqlQuery query(db);
            // The query can fail although the database opened, for instance before the table
            // exists; the result is then empty, too.
            if (query.exec(QStringLiteral("SELECT SerialNumber, RemotePhrase FROM TALU"))) {
                while (query.next())
                    phrases.insert(query.value(0).toString(), query.value(1).toString());
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return phrases;
}

QMap<QString, QString> storedPhrases(const QString& sqliteFile)
{
    return storedPhrases(
        [&](QSqlDatabase& db) {
            // The same read for the SQLite file, read-only so that polling neither creates the
            // file nor writes to it.
            db.setDatabaseName(sqliteFile);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        },
        QStringLiteral("QSQLITE"));
}

// Gives "ok" for a sound file, otherwise the first problem found or the reason why the file did
// not open. The connection is not read-only, so that SQLite can replay a write-ahead log left by a
// killed process.
QString integrityCheck(const QString& sqliteFile)
{
    const QString name = QUuid::createUuid().toString();
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteFile);
        if (db.open()) {
            QSqlQuery query(db);
            // A sound database gives the single row "ok"; of several problems only the first is
            // kept, which is enough to fail the comparison.
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        } else {
            result = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Makes a file unwritable, also for root and for descriptors already open
// (immutable flag; needs root), and writable again.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : m_path(path.toLocal8Bit()) {}
    // Runs also when a failed ASSERT leaves the test early. A file with the flag still set could
    // not be deleted, not even by root, and would stay behind in the home.
    ~ReadOnlyFile() { set(false); }

    // Returns false when the file is missing, the file system has no such flags or the rights are
    // lacking; the caller uses that to skip the test.
    bool set(bool readOnly)
    {
        // Opening for reading is enough to change the flags, and it still works while the file is
        // immutable, which clearing the flag depends on.
        const int fd = ::open(m_path.constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Only the one bit is changed; the flags read before are written back with it, so
            // other attributes of the file stay as they were.
            flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

private:
    QByteArray m_path;
};

class ReportFloodTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
            m_home.setSetting(1, QLatin1String(key), QStringLiteral("0"));
        // Known, so no lookup asks the internet (its failures would be lines on standard error).
        m_home.setSetting(1, QStringLiteral("Network/PublicIPAddress"), QStringLiteral("192.0.2.1"));
    }

    // Starts talu and returns its device port, or 0.
    int startTalu(TaluProcess& talu)
    {
        return talu.startOnLinkPort();
    }

    QString sqliteFile() const { return m_home.dataFolder() + QStringLiteral("/DB/TALU.db"); }
    QString mainLog() const { return m_home.readLog(QStringLiteral("TALU")); }

    // Sends reports for the serial numbers first..first+count-1, tagging each
    // with the phrase, pumping events now and then.
    static void sendReports(ReportSender& sender, int first, int count, const QString& phrase)
    {
        for (int i = 0; i < count; ++i) {
            sender.send(serialOf(first + i), phrase);
            // True at i = 499, 999 and so on, so 1000 reports let pending events run twice.
            if (i % 500 == 499)
                QCoreApplication::processEvents();
        }
    }

    // Whether every serial number of the range is stored with the phrase.
    static bool allStored(const QMap<QString, QString>& stored, int first, int count, const QString& phrase)
    {
        for (int i = 0; i < count; ++i) {
            // A missing serial number gives an empty text and so counts as not stored, and so does
            // a row that still has the phrase of an earlier round.
            if (stored.value(serialOf(first + i)) != phrase)
                return false;
        }
        return true;
    }

    TaluHome m_home;
};

TEST_F(ReportFloodTest, TwoThousandReportsAtOnceAreAllAnswerableWithinSeconds)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();

    ReportSender sender(port);
    QElapsedTimer sent;
    sent.start();
    sendReports(sender, 30000000, 2000, QStringLiteral("burst"));

    QString list;
    int missing = 2000;
    const bool answerable = waitUntil(
        [&] {
            list = deviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"),
                               QString::number(port), QStringLiteral("--serial"), QStringLiteral("99999999")});
            missing = 0;
            for (int i = 0; i < 2000; ++i)
                missing += list.contains(serialOf(30000000 + i)) ? 0 : 1;
            return missing == 0;
        },
        Patience);
    EXPECT_TRUE(answerable) << missing << " devices not answerable";
    std::printf("2000 reports answerable after %lld ms\n", static_cast<long long>(sent.elapsed()));
    EXPECT_TRUE(queryDevice(port, serialOf(30001999)).contains(QStringLiteral("\t127.0.0.1\tburst\t")));

    EXPECT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 30000000, 2000, QStringLiteral("burst")); }, Patience));
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
}

// kill -9 in the middle of a flood: the file is intact, every row a finished
// transaction stored is there, and the next start is a normal one.
TEST_F(ReportFloodTest, KillDuringAFloodKeepsEveryCommittedRowAndTaluStartsAgain)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ReportSender sender(port);
    sendReports(sender, 40000000, 500, QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 40000000, 500, QStringLiteral("first")); }, Patience));

    int committedBeforeKill = 0;
    for (int round = 0; round < 10; ++round) {
        sendReports(sender, 41000000 + round * 1000, 1000, QStringLiteral("flood"));
        if (round == 6) {
            committedBeforeKill = static_cast<int>(storedPhrases(sqliteFile()).size());
            talu.killHard();
        }
    }
    ASSERT_GE(committedBeforeKill, 500);

    EXPECT_EQ(integrityCheck(sqliteFile()), QStringLiteral("ok"));
    const QMap<QString, QString> stored = storedPhrases(sqliteFile());
    EXPECT_GE(static_cast<int>(stored.size()), committedBeforeKill);
    EXPECT_TRUE(allStored(stored, 40000000, 500, QStringLiteral("first")));

    TaluProcess again(m_home);
    const int newPort = startTalu(again);
    ASSERT_NE(newPort, 0) << again.standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return queryDevice(newPort, serialOf(40000499)).contains(QStringLiteral("\tfirst\t")); }, Patience));
    EXPECT_EQ(again.terminate(), 0) << again.standardError().toStdString();
    EXPECT_FALSE(again.standardError().contains(QStringLiteral("Can't"))) << again.standardError().toStdString();
}

// A stop (SIGTERM) while a burst is still pending: the reports are kept in
// their own file, not in the settings, and the next start applies and stores
// every one of them, then removes the file.
TEST_F(ReportFloodTest, ReportsPendingAtAStopAreAppliedAfterTheNextStart)
{
    constexpr int Count = 500;
    // One report a tick: the burst is still pending when the stop comes.
    m_home.setSetting(1, QStringLiteral("Main/ReportTimeBudget"), QStringLiteral("0"));
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ReportSender sender(port);
    sendReports(sender, 50000000, Count, QStringLiteral("pending"));
    ASSERT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(50000000)).contains(QStringLiteral("\tpending\t")); }, Patience));
    ASSERT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();

    const QString file = m_home.dataFolder() + QStringLiteral("/UpdateList.txt");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(m_home.setting(1, QStringLiteral("Main/UpdateList")), QString());
    EXPECT_LT(static_cast<int>(storedPhrases(sqliteFile()).size()), Count);

    m_home.setSetting(1, QStringLiteral("Main/ReportTimeBudget"), QStringLiteral("25"));
    TaluProcess again(m_home);
    ASSERT_NE(startTalu(again), 0) << again.standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 50000000, Count, QStringLiteral("pending")); }, Patience));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(file); }, Patience));
    EXPECT_EQ(again.terminate(), 0) << again.standardError().toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// Reports keep coming while the database refuses writes for a while: talu
// answers with the new addresses meanwhile, says once that the database is
// not writable and once that it is again, and then the database holds every
// applied report.
TEST_F(ReportFloodTest, AnSqliteFileMadeReadOnlyForAWhileLosesNothing)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ReportSender sender(port);
    sendReports(sender, 50000000, 200, QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 50000000, 200, QStringLiteral("before")); }, Patience));

    // The write-ahead log too: talu keeps its connection open while it
    // works, and that connection writes the log, not the file.
    ReadOnlyFile file(sqliteFile());
    ReadOnlyFile log(sqliteFile() + QStringLiteral("-wal"));
    const bool withLog = QFile::exists(sqliteFile() + QStringLiteral("-wal"));
    if (!file.set(true))
        GTEST_SKIP() << "files cannot be made immutable here (needs root)";
    ASSERT_TRUE(!withLog || log.set(true));
    for (int round = 0; round < 5; ++round) {
        sendReports(sender, 50000000, 300, QStringLiteral("during%1").arg(round));
        waitUntil([] { return false; }, 1000);
    }
    EXPECT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(50000299)).contains(QStringLiteral("\tduring4\t")); }, Patience));
    EXPECT_TRUE(allStored(storedPhrases(sqliteFile()), 50000000, 200, QStringLiteral("before")));
    // The reports are answered from memory before the worker's refused
    // batch is back on the main thread, which logs it.
    EXPECT_TRUE(waitUntil([&] { return mainLog().contains(QStringLiteral("Database not writable")); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database not writable")), 1) << mainLog().toStdString();

    ASSERT_TRUE(file.set(false));
    ASSERT_TRUE(!withLog || log.set(false));
    EXPECT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 50000000, 300, QStringLiteral("during4")); },
                          Patience));
    // Logged once the stored batch is back on talu's main thread.
    EXPECT_TRUE(waitUntil([&] { return mainLog().contains(QStringLiteral("Database writable again")); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database not writable")), 1) << mainLog().toStdString();
    EXPECT_EQ(mainLog().count(QStringLiteral("Database writable again")), 1) << mainLog().toStdString();
    EXPECT_EQ(talu.terminate(), 0);
}

// A private MariaDB server with an empty database "talu" that the settings
// of instance 1 name; stored() reads its rows.
class MariaDbFloodTest : public ReportFloodTest {
protected:
    void SetUp() override
    {
        ReportFloodTest::SetUp();
        server = MariaDbTestServer::startPrivate();
        ASSERT_TRUE(server->isRunning()) << server->problem().toStdString();
        {
            const QString name = QUuid::createUuid().toString();
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                configure(db);
                db.setDatabaseName(QString());
                ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
                ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE talu")));
            }
            QSqlDatabase::removeDatabase(name);
        }
        const QString section = QStringLiteral("DataBase/");
        m_home.setSetting(1, section + QStringLiteral("Mode"), QStringLiteral("SQL"));
        m_home.setSetting(1, section + QStringLiteral("Server"), server->host());
        m_home.setSetting(1, section + QStringLiteral("Port"), QString::number(server->port()));
        m_home.setSetting(1, section + QStringLiteral("DataBase"), QStringLiteral("talu"));
        m_home.setSetting(1, section + QStringLiteral("UserName"), server->user());
        m_home.setSetting(1, section + QStringLiteral("Password"), server->password());
    }
    void TearDown() override
    {
        // A frozen server would not end.
        if (server)
            server->freeze(false);
    }

    void configure(QSqlDatabase& db) const
    {
        db.setHostName(server->host());
        db.setPort(server->port());
        db.setUserName(server->user());
        db.setPassword(server->password());
        db.setDatabaseName(QStringLiteral("talu"));
    }
    QMap<QString, QString> stored() const
    {
        return storedPhrases([this](QSqlDatabase& db) { configure(db); }, QStringLiteral("QMYSQL"));
    }

    std::unique_ptr<MariaDbTestServer> server;
};

TEST_F(MariaDbFloodTest, AMariaDbServerStoppedForHalfAMinuteLosesNothing)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ReportSender sender(port);
    sendReports(sender, 60000000, 200, QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return allStored(stored(), 60000000, 200, QStringLiteral("before")); }, Patience))
        << talu.standardError().toStdString();

    server->stop();
    QElapsedTimer outage;
    outage.start();
    int round = 0;
    while (outage.elapsed() < 30000) {
        sendReports(sender, 60000000, 300, QStringLiteral("during%1").arg(round++));
        waitUntil([] { return false; }, 1000);
    }
    const QString last = QStringLiteral("during%1").arg(round - 1);
    EXPECT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(60000299)).contains(QLatin1Char('\t') + last + QLatin1Char('\t')); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database not writable")), 1) << mainLog().toStdString();

    ASSERT_TRUE(server->start()) << server->problem().toStdString();
    EXPECT_TRUE(waitUntil([&] { return allStored(stored(), 60000000, 300, last); }, Patience));
    // Logged once the stored batch is back on talu's main thread.
    EXPECT_TRUE(waitUntil([&] { return mainLog().contains(QStringLiteral("Database writable again")); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database not writable")), 1) << mainLog().toStdString();
    EXPECT_EQ(mainLog().count(QStringLiteral("Database writable again")), 1) << mainLog().toStdString();
    EXPECT_EQ(m_home.readLog(QStringLiteral("Internal")).count(QStringLiteral("Can't StoreEntry")), 1);
    EXPECT_EQ(talu.terminate(), 0);
}

// Rows the stopped server could not take are kept through a stop of talu
// (SIGTERM) in their own file, not in the settings, and the next start
// stores them once the server is back, then removes the file.
TEST_F(MariaDbFloodTest, RowsKeptThroughAStopAreStoredAfterTheNextStart)
{
    const QString kept = m_home.dataFolder() + QStringLiteral("/UnstoredRows.txt");
    {
        TaluProcess talu(m_home);
        const int port = startTalu(talu);
        ASSERT_NE(port, 0) << talu.standardError().toStdString();
        server->stop();
        ReportSender sender(port);
        sendReports(sender, 63000000, 300, QStringLiteral("kept"));
        ASSERT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(63000299)).contains(QStringLiteral("\tkept\t")); },
                              Patience));
        EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count(QByteArrayView("\0\n", 2)), 300);
    EXPECT_TRUE(m_home.setting(1, QStringLiteral("Main/UnstoredRows")).isEmpty());

    ASSERT_TRUE(server->start()) << server->problem().toStdString();
    TaluProcess again(m_home);
    ASSERT_NE(startTalu(again), 0) << again.standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return allStored(stored(), 63000000, 300, QStringLiteral("kept")); }, Patience));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(kept); }, Patience));
    EXPECT_EQ(again.terminate(), 0);
}

// A server that stops answering (SIGSTOP: its connections stay open, it
// reads nothing) while 500 reports a second come in: talu keeps answering
// queries over TCP with the new reports, says in the log that the database
// does not answer and when it does again, and then stores every report.
TEST_F(MariaDbFloodTest, AFrozenMariaDbServerNeverHoldsTheAnswers)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ReportSender sender(port);
    sendReports(sender, 62000000, 200, QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return allStored(stored(), 62000000, 200, QStringLiteral("before")); }, Patience))
        << talu.standardError().toStdString();

    ASSERT_TRUE(server->freeze(true));
    QElapsedTimer frozen;
    frozen.start();
    int round = 0;
    int unanswered = 0;
    while (frozen.elapsed() < 20000) {
        sendReports(sender, 62000000, 250, QStringLiteral("frozen%1").arg(round++));
        // Over TCP, answered by talu's event loop (the tool waits 10 s).
        unanswered += queryDevice(port, serialOf(62000000)).contains(QStringLiteral("TX-100\t")) ? 0 : 1;
        waitUntil([] { return false; }, 500);
    }
    const QString last = QStringLiteral("frozen%1").arg(round - 1);
    EXPECT_EQ(unanswered, 0);
    EXPECT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(62000249)).contains(QLatin1Char('\t') + last + QLatin1Char('\t')); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database not answering")), 1) << mainLog().toStdString();

    ASSERT_TRUE(server->freeze(false));
    EXPECT_TRUE(waitUntil([&] { return allStored(stored(), 62000000, 250, last); }, Patience));
    EXPECT_TRUE(waitUntil([&] { return mainLog().contains(QStringLiteral("Database answering again")); }, Patience));
    EXPECT_EQ(mainLog().count(QStringLiteral("Database answering again")), 1) << mainLog().toStdString();
    EXPECT_EQ(talu.terminate(), 0);
}

// Hostile input beside valid reports: random bytes on one TCP connection,
// silent connections, random datagrams with valid reports among them. Talu
// keeps answering, stores every valid report, stops normally, and the
// database passes its integrity check.
TEST_F(ReportFloodTest, HostileInputLosesNoValidReportAndLeavesTheDatabaseIntact)
{
    TaluProcess talu(m_home);
    const int port = startTalu(talu);
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    QRandomGenerator random(9);
    auto randomBytes = [&](qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    };

    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(garbage.waitForConnected(10000));
    garbage.write(randomBytes(1024 * 1024));
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    // Fewer datagrams than the receive buffer holds: the kernel drops none
    // of them, so every valid report must arrive.
    ReportSender sender(port);
    QUdpSocket flood;
    for (int i = 0; i < 10000; ++i) {
        if (i % 100 == 50)
            sender.send(serialOf(70000000 + i / 100), QStringLiteral("amid"));
        else
            flood.writeDatagram(randomBytes(16 * (1 + random.bounded(8))), QHostAddress::LocalHost,
                                static_cast<quint16>(port));
        if (i % 500 == 499)
            QCoreApplication::processEvents();
    }

    EXPECT_TRUE(waitUntil([&] { return queryDevice(port, serialOf(70000099)).contains(QStringLiteral("\tamid\t")); },
                          Patience));
    EXPECT_TRUE(waitUntil([&] { return allStored(storedPhrases(sqliteFile()), 70000000, 100, QStringLiteral("amid")); },
                          Patience));
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    EXPECT_EQ(integrityCheck(sqliteFile()), QStringLiteral("ok"));
    // Rejected input leaves a bounded trace.
    EXPECT_LT(m_home.readLog(QStringLiteral("Internal")).size(), 64 * 1024);
}

}  // namespace
