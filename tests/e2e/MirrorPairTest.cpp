/*
 * Runs two talu processes in one TaluHome and checks that their TALU tables become alike over the
 * mirror link. A test first writes the settings and seeds the SQLite files directly, then starts
 * the processes, because the starting order decides which one becomes instance 1 and so which file
 * and log belong to it. After that the test acts from outside, through device reports, direct
 * deletions and stops. It polls the database files and the Mirror log until both sides show the
 * expected state, since the link works in its own time.
 */
#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The three columns the tests vary. lastUpdate is text such as "2026-01-02 10:00:05", and the
// mirror compares it to choose between two copies of one serial number.
struct SeedRow {
    QString serial;
    QString name;
    QString lastUpdate;
};

// Runs work on a connection of its own to the file. When the file cannot be opened, work is
// skipped without an error, so a reader is left with its empty start value and a poll simply tries
// again.
template <typename Work>
void withDatabase(const QString& file, bool readOnly, Work work)
{
    // A fresh name per call keeps this connection apart from others in the process. It lives
    // outside the block because removeDatabase() needs it after the connection object is gone.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys db before removeDatabase(), which Qt requires: a connection
        // still referenced there counts as in use. Queries made in work must stay local to it for
        // the same reason.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Must be set before open(). Read-only also stops SQLite from creating an empty file when
        // talu has not made its database yet.
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open())
            work(db);
    }
    QSqlDatabase::removeDatabase(name);
}

void seedDatabase(const QString& file, const QList<SeedRow>& rows)
{
    // SQLite creates a missing file but not its folder, and seeding happens before talu has run.
    QDir().mkpath(QFileInfo(file).path());
    withDatabase(file, false, [&rows](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS TALU (SerialNumber TEXT(9), TargetName TEXT(32), DeviceName TEXT(64), "
            "LastNetwork TEXT(4), GprsIpAddress TEXT(15), LanIpAddress TEXT(15), LastUpdate DATETIME, "
            "FirmwareVersion TEXT(5), RemotePort TEXT(5), RemotePhrase TEXT(32), VdSGprsPort TEXT(5), "
            "VdSLanPort TEXT(5), RemoteProt INTEGER, GsmNumber TEXT(20))"));
        // One transaction for the whole list, so that 300 rows cost one commit and not 300.
        db.transaction();
        for (const SeedRow& row : rows) {
            // Fourteen values in the order of the table's columns. The three placeholders are
            // SerialNumber, DeviceName and LastUpdate, which is also the order of the bindings
            // below.
            query.prepare(QStringLiteral("INSERT INTO TALU VALUES (?, 'TX-100', ?, 'GPRS', '10.1.2.3', '', ?, '5.50', "
                                         "'4000', 'p', '1', '2', 51, '')"));
            query.addBindValue(row.serial);
            query.addBindValue(row.name);
            query.addBindValue(row.lastUpdate);
            query.exec();
        }
        db.commit();
    });
}

void deleteFromDatabase(const QString& file, const QString& serial)
{
    // Changes the file behind talu's back, so it is used while the instance that owns the file is
    // stopped.
    withDatabase(file, false, [&serial](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM TALU WHERE SerialNumber = ?"));
        query.addBindValue(serial);
        query.exec();
    });
}

// Serial number -> device name of the stored rows.
QMap<QString, QString> storedNames(const QString& file)
{
    // Stays empty while the file or the table does not exist. Rows sharing a serial number
    // collapse into one entry, so size() counts distinct devices.
    QMap<QString, QString> names;
    withDatabase(file, true, [&names](QSqlDatabase& db) {
        QSqlQuery query(QStringLiteral("SELECT SerialNumber, DeviceName FROM TALU"), db);
        while (query.next())
            names.insert(query.value(0).toString(), query.value(1).toString());
    });
    return names;
}

quint16 freePort()
{
    // Listening on port 0 makes the system choose a port. The probe closes on return, which
    // releases that port for the instance that will bind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString device(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TALU_DEVICE_BINARY), arguments);
    // Also false when the tool could not be started; the result is then empty. After 30 s the tool
    // is killed and whatever it had printed is returned.
    if (!process.waitForFinished(30000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Two headless instances of one machine, 1 and 2, pointed at each other by
// settings alone.
class MirrorPairTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both ports are needed before the loop, because the LocalPort of one instance is the
        // RemotePort of the other.
        const quint16 mirror1 = freePort();
        const quint16 mirror2 = freePort();
        // The mirror ports are written in hexadecimal: port 40000 becomes "9c40". The Network
        // ports are 0, so the two processes do not compete for fixed ones.
        for (int instance : {1, 2}) {
            const auto set = [this, instance](const char* key, const QString& value) {
                m_home.setSetting(instance, QLatin1String(key), value);
            };
            set("Network/Port", QStringLiteral("0"));
            set("Network/AnswerPort", QStringLiteral("0"));
            set("Network/CallBackPort", QStringLiteral("0"));
            set("Main/StartInstanceAutomatically", QStringLiteral("True"));
            set("MirrorServer/Use", QStringLiteral("True"));
            set("MirrorServer/LocalPort", QString::number(instance == 1 ? mirror1 : mirror2, 16));
            set("MirrorServer/RemotePort", QString::number(instance == 1 ? mirror2 : mirror1, 16));
            // Quick reconnects, so the test does not wait a minute per break.
            set("MirrorServer/LongWaitTicks", QStringLiteral("30"));
        }
    }
    // Call it before the instance starts. An empty remoteID stands for a peer that is not known
    // yet.
    void identify(int instance, const QString& localID, const QString& remoteID)
    {
        m_home.setSetting(instance, QStringLiteral("MirrorServer/LocalID"), localID);
        m_home.setSetting(instance, QStringLiteral("MirrorServer/RemoteID"), remoteID);
    }
    // Starts the next free instance; returns its UDP port.
    int start(TaluProcess& talu)
    {
        // Gives 0 when the start failed. The first call in a test yields instance 1 and the second
        // instance 2, which db(), log() and identify() rely on.
        return talu.startOnLinkPort();
    }
    QString db(int instance) const { return m_home.dataFolder(instance) + QStringLiteral("/DB/TALU.db"); }
    QString log(int instance) const { return m_home.readLog(QStringLiteral("Mirror"), instance); }
    void report(int port, const QString& serial, const QString& name)
    {
        // The tool's output is dropped; callers look for the effect of the report in the
        // databases.
        device({QStringLiteral("report"), QStringLiteral("--port"), QString::number(port), QStringLiteral("--serial"),
                serial, QStringLiteral("--network"), QStringLiteral("GPRS"), QStringLiteral("--name"), name});
    }

    // Shared by both processes. As a fixture member it outlives the TaluProcess objects that the
    // test bodies hold.
    TaluHome m_home;
};

TEST_F(MirrorPairTest, TheNewerCopyWinsBothWaysEqualTimesLeaveBothAndReportsReachTheOtherSide)
{
    // 11111111 is 5 s newer here and 22222222 is 5 s newer on instance 2, so each side wins once.
    // 33333333 has equal times, while 44444444 and 55555555 exist on one side and must be copied
    // to the other.
    seedDatabase(db(1), {{QStringLiteral("11111111"), QStringLiteral("X one"), QStringLiteral("2026-01-02 10:00:05")},
                         {QStringLiteral("22222222"), QStringLiteral("Y one"), QStringLiteral("2026-01-02 10:00:00")},
                         {QStringLiteral("33333333"), QStringLiteral("Z one"), QStringLiteral("2026-01-02 10:00:00")},
                         {QStringLiteral("44444444"), QStringLiteral("P one"), QStringLiteral("2026-01-02 10:00:00")}});
    seedDatabase(db(2), {{QStringLiteral("11111111"), QStringLiteral("X two"), QStringLiteral("2026-01-02 10:00:00")},
                         {QStringLiteral("22222222"), QStringLiteral("Y two"), QStringLiteral("2026-01-02 10:00:05")},
                         {QStringLiteral("33333333"), QStringLiteral("Z two"), QStringLiteral("2026-01-02 10:00:00")},
                         {QStringLiteral("55555555"), QStringLiteral("Q two"), QStringLiteral("2026-01-02 10:00:00")}});
    // Instance 1 does not know its peer yet (it connects); instance 2 is the Slave and listens.
    identify(1, QStringLiteral("AAAA0001"), QString());
    identify(2, QStringLiteral("BBBB0002"), QStringLiteral("AAAA0001"));
    TaluProcess one(m_home);
    TaluProcess two(m_home);
    ASSERT_NE(start(one), 0) << one.standardError().toStdString();
    const int port2 = start(two);
    ASSERT_NE(port2, 0) << two.standardError().toStdString();

    const QMap<QString, QString> expected1 = {{QStringLiteral("11111111"), QStringLiteral("X one")},
                                              {QStringLiteral("22222222"), QStringLiteral("Y two")},
                                              {QStringLiteral("33333333"), QStringLiteral("Z one")},
                                              {QStringLiteral("44444444"), QStringLiteral("P one")},
                                              {QStringLiteral("55555555"), QStringLiteral("Q two")}};
    QMap<QString, QString> expected2 = expected1;
    expected2[QStringLiteral("33333333")] = QStringLiteral("Z two");  // equal times: both keep their own
    // Both files are compared in one condition, because the two directions may finish at different
    // moments.
    EXPECT_TRUE(waitUntil([&] { return storedNames(db(1)) == expected1 && storedNames(db(2)) == expected2; }, 60000))
        << log(1).toStdString() << log(2).toStdString();

    EXPECT_TRUE(log(1).contains(QStringLiteral("Link up: peer BBBB0002, role Master, window 512")));
    EXPECT_TRUE(log(2).contains(QStringLiteral("Link up: peer AAAA0001, role Slave, window 512")));
    // Instance 1 started with an empty RemoteID, so it must have learned this value over the link
    // and saved it.
    EXPECT_EQ(m_home.setting(1, QStringLiteral("MirrorServer/RemoteID")), QStringLiteral("BBBB0002"));

    // A report to instance 2 becomes answerable on instance 1.
    report(port2, QStringLiteral("66666666"), QStringLiteral("Live"));
    // value() gives an empty string for a missing serial number, so the poll goes on until the row
    // arrives.
    EXPECT_TRUE(waitUntil([&] { return storedNames(db(1)).value(QStringLiteral("66666666")) == QStringLiteral("Live"); }, 30000));
    EXPECT_EQ(one.terminate(), 0);
    EXPECT_EQ(two.terminate(), 0);
}

// The restarted Master reconnects within seconds of its own close, while
// that connection is still in TIME_WAIT.
TEST_F(MirrorPairTest, DeletionsWhileTheLinkIsDownAndAKilledPeerConvergeAfterReconnection)
{
    QList<SeedRow> rows;
    // The counter is padded to seven digits after the leading 7: i = 7 gives 70000007, the device
    // deleted later on.
    for (int i = 0; i < 300; ++i)
        rows << SeedRow{QStringLiteral("7%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Anlage %1").arg(i),
                        QStringLiteral("2026-01-02 10:00:00")};
    // Instance 2 gets no rows of its own, so the 300 found there later must all have come over the
    // link.
    seedDatabase(db(1), rows);
    identify(1, QStringLiteral("AAAA0001"), QStringLiteral("BBBB0002"));  // Master
    identify(2, QStringLiteral("BBBB0002"), QStringLiteral("AAAA0001"));  // Slave
    // Held by pointer so that a stopped process can be replaced by a new one on the same home in
    // mid-test.
    auto one = std::make_unique<TaluProcess>(m_home);
    auto two = std::make_unique<TaluProcess>(m_home);
    int port1 = start(*one);
    ASSERT_NE(port1, 0);
    ASSERT_NE(start(*two), 0);
    ASSERT_TRUE(waitUntil([&] { return storedNames(db(2)).size() == 300; }, 60000)) << log(2).toStdString();

    // Instance 1 stops; meanwhile one device is deleted there.
    EXPECT_EQ(one->terminate(), 0);
    const QString gone = QStringLiteral("70000007");
    deleteFromDatabase(db(1), gone);
    // The entry is the serial number followed by a NUL character. It tells the peer's side about
    // the deletion; the row alone would not, since a device known to one side is copied to the
    // other.
    m_home.setSetting(1, QStringLiteral("MirrorServer/DeletedDevices"), gone + QChar(0));
    QThread::msleep(2100);  // an instance restarted within 2 s of its stop ends at once
    one = std::make_unique<TaluProcess>(m_home);
    // Instance 2 is still running, so the next free instance is 1 again. The port is read anew
    // because port 0 allows a different one at each start.
    port1 = start(*one);
    ASSERT_NE(port1, 0);
    EXPECT_TRUE(waitUntil([&] { return !storedNames(db(2)).contains(gone); }, 60000)) << log(1).toStdString();

    // Instance 2 is killed; a report to instance 1 reaches it after its restart.
    two->killHard();
    // Sent to instance 1 while its peer is dead, so the row can reach instance 2 only through the
    // reconnected link.
    report(port1, QStringLiteral("80000008"), QStringLiteral("While 2 was down"));
    two = std::make_unique<TaluProcess>(m_home);
    ASSERT_NE(start(*two), 0);
    EXPECT_TRUE(waitUntil([&] { return storedNames(db(2)).contains(QStringLiteral("80000008")); }, 60000))
        << log(2).toStdString();
    const QMap<QString, QString> names1 = storedNames(db(1));
    EXPECT_EQ(names1.size(), 300);  // 299 + the new one
    EXPECT_FALSE(names1.contains(gone));
    // Compares names as well as serial numbers, so a row lost, revived or altered on either side
    // shows up.
    EXPECT_EQ(storedNames(db(2)), names1);
    EXPECT_EQ(one->terminate(), 0);
    EXPECT_EQ(two->terminate(), 0);
    // The entry written by the test must be gone once the peer has dropped the device.
    EXPECT_EQ(m_home.setting(1, QStringLiteral("MirrorServer/DeletedDevices")), QString());
}

TEST_F(MirrorPairTest, EqualIDsMakeBothSidesSlavesThatListen)
{
    // Each side names its own ID as that of its peer, so the IDs cannot settle which one should
    // connect.
    identify(1, QStringLiteral("SAME0000"), QStringLiteral("SAME0000"));
    identify(2, QStringLiteral("SAME0000"), QStringLiteral("SAME0000"));
    TaluProcess one(m_home);
    TaluProcess two(m_home);
    ASSERT_NE(start(one), 0);
    ASSERT_NE(start(two), 0);
    for (int instance : {1, 2}) {
        EXPECT_TRUE(waitUntil([&] { return log(instance).contains(QStringLiteral("Stat: Init > Listening")); }))
            << log(instance).toStdString();
        // Read without a further wait: the message has to be in the log by the time the state is
        // Listening.
        EXPECT_TRUE(log(instance).contains(QStringLiteral("LocalID and RemoteID are both SAME0000")));
    }
    // The absence of a link is no event to wait for, so a wrong one gets 1.5 s to appear.
    QThread::msleep(1500);
    EXPECT_FALSE(log(1).contains(QStringLiteral("Link up")));
    EXPECT_FALSE(log(2).contains(QStringLiteral("Link up")));
    EXPECT_EQ(one.terminate(), 0);
    EXPECT_EQ(two.terminate(), 0);
}

}  // namespace
