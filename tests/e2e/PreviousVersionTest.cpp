/*
 * Copies settings, an SQLite database and logs written by an earlier talu into a fresh home,
 * starts the current talu on them and checks what it answers, stores and leaves alone. One test
 * keeps the rows in the SQLite file, the other moves them to a MariaDB server first. Both take the
 * old rows as a baseline before the start, because talu then adds eight pending reports to the
 * four old devices. The files must be installed before any setting is changed, as installing
 * replaces the settings file.
 */
#include "TaluProcess.h"

#include "support/MariaDbTestServer.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Root of the stored files, set at build time. The tests read from it and work on copies.
const QString fixture = QStringLiteral(TALU_PREVIOUS_VERSION_FILES);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, which is why the settings are
    // checked for content after reading.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An existing file is replaced. A failed write returns -1 and a short one a smaller count, so
    // both give false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Drives both the copying and the later check of the logs, so a name added here is covered by
// both.
const QStringList logNames = {QStringLiteral("TALU"),     QStringLiteral("IPAds"), QStringLiteral("Internal"),
                              QStringLiteral("RxTx"),     QStringLiteral("Connections"), QStringLiteral("ZAT")};

// The home of the previous version, moved into this test's home: only the
// paths it stored are its own.
void installPreviousVersion(const TaluHome& home)
{
    // A failing ASSERT leaves this helper but not the test that called it, so callers ask
    // HasFatalFailure() before they go on.
    QByteArray settings = fileBytes(fixture + QStringLiteral("/config/TALU.conf"));
    ASSERT_FALSE(settings.isEmpty());
    // The placeholders are replaced in the raw bytes, so the rest of the settings reaches talu
    // exactly as it was written.
    settings.replace("@HOME@", home.path().toUtf8());
    settings.replace("@INSTALL@", QByteArray(TALU_BINARY));
    ASSERT_TRUE(writeBytes(home.settingsFile(), settings));
    ASSERT_TRUE(writeBytes(home.dataFolder() + QStringLiteral("/DB/TALU.db"),
                           fileBytes(fixture + QStringLiteral("/data/DB/TALU.db"))));
    for (const QString& name : logNames) {
        // The same relative path serves for the source below the fixture's data folder and for the
        // target below the home's.
        const QString log = QStringLiteral("/Log-Dateien/") + name + QStringLiteral(".log");
        ASSERT_TRUE(writeBytes(home.dataFolder() + log, fileBytes(fixture + QStringLiteral("/data") + log)));
    }
}

// Its devices as "Query Devices" lists them, and the last of its pending reports.
const QStringList previousDevices = {QStringLiteral("TX-100\t10000001\tLager Nord\t0\tGPRS"),
                                     QStringLiteral("TX-200\t10000002\tTX-200 10000002\t0\tLAN"),
                                     QStringLiteral("TX-100\t10000003\tBüro Süd\t0\tLAN"),
                                     QStringLiteral("TX-300\t10000004\tPumpe 4\t51\tGPRS"),
                                     QStringLiteral("TX-100\t20000008\tBurst 8\t0\tGPRS")};

void expectPreviousDevices(const QString& port)
{
    // Each device is searched for as a part of the answer, because the list also holds other
    // devices. The order of the devices is not checked.
    const QString list = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"), port});
    for (const QString& device : previousDevices)
        EXPECT_TRUE(list.contains(device)) << device.toStdString() << "\n" << list.toStdString();
}

// Starts talu and gives its UDP port; empty when it did not start.
QString startedPort(TaluProcess& talu)
{
    const int port = talu.startOnLinkPort();
    // Turns the failure value 0 into an empty string; a real port is returned as text, ready for
    // the tool's arguments.
    return port != 0 ? QString::number(port) : QString();
}

// Runs fn on a connection of its own to a database on the test server.
template <typename Fn>
void onServer(const QString& databaseName, Fn fn)
{
    const MariaDbTestServer& server = MariaDbTestServer::instance();
    const QString name = QUuid::createUuid().toString();
    {
        // The block ends the life of db, and of queries local to fn, before removeDatabase() is
        // called on the name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(server.host());
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setPassword(server.password());
        // May be empty: the connection then has no default database, which is what creating and
        // dropping one needs.
        db.setDatabaseName(databaseName);
        // Here a failed open is recorded as a test failure. fn is not run, but the calling test
        // continues.
        if (db.open())
            fn(db);
        else
            ADD_FAILURE() << db.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// Every row of TALU on the server, ordered by serial number.
QStringList serverRows(const QString& databaseName)
{
    QStringList rows;
    onServer(databaseName, [&](QSqlDatabase& db) {
        // Sorting by the first column, the serial number, puts the old devices 10000001 to
        // 10000004 ahead of the pending ones from 20000001 on.
        QSqlQuery query(QStringLiteral("SELECT * FROM TALU ORDER BY 1"), db);
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            // Joined by tabs, so that a whole row can be compared as one string.
            rows << values.join(QLatin1Char('\t'));
        }
    });
    return rows;
}

}  // namespace

// A settings file, a database, logs and a list of pending reports written by
// the previous version: its devices are answered unchanged, the reports it
// kept pending are applied with the time they were received, and nothing it
// wrote is rewritten.
TEST(PreviousVersionTest, ItsSettingsDatabaseLogsAndPendingReportsAreReadUnchanged)
{
    TaluHome home;
    installPreviousVersion(home);
    if (testing::Test::HasFatalFailure())
        return;
    const QString database = home.dataFolder() + QStringLiteral("/DB/TALU.db");
    const QString columns = QStringLiteral("*");
    // Taken before talu starts, as the baseline for what it must leave unchanged.
    const QStringList previousRows = storedRows(database, columns);
    ASSERT_EQ(previousRows.size(), 4);

    TaluProcess talu(home);
    const QString port = startedPort(talu);
    ASSERT_FALSE(port.isEmpty()) << talu.standardError().toStdString() << talu.standardOutput().toStdString();
    // Shows that talu opened the copied database and did not settle on some other one.
    EXPECT_TRUE(talu.standardOutput().contains(QStringLiteral("Data Source=") + database)) << talu.standardOutput().toStdString();

    // Four old rows plus eight pending reports. They are applied after the start, hence the poll.
    ASSERT_TRUE(waitUntil([&] { return storedDevices(database) == 12; }, 20000)) << storedDevices(database);
    const QStringList rows = storedRows(database, columns);
    // Compares whole rows, so even a changed LastUpdate on an old device would fail.
    EXPECT_EQ(rows.mid(0, 4), previousRows);
    // The receive times are the ones the stored list carried.
    for (int i = 1; i <= 8; ++i) {
        // The eighth report was received one second after the others, so a single time stamped on
        // all of them at the start would not pass.
        const QString received = i == 8 ? QStringLiteral("15:33:17") : QStringLiteral("15:33:16");
        // Index 3 + i skips the four old rows: i = 1 reads index 4 and expects serial number
        // 20000001 with the name "Burst 1". value() gives an empty string past the end, so a
        // missing row fails the comparison without a crash.
        EXPECT_EQ(rows.value(3 + i).toStdString(),
                  QStringLiteral("2000000%1\tTX-100\tBurst %1\tGPRS\t127.0.0.1\t\t2027-01-01 %2\t5.50\t4000\t\t\t\t0\t")
                      .arg(i)
                      .arg(received)
                      .toStdString());
    }

    expectPreviousDevices(port);

    // The settings and logs below are read after talu has ended, when it can no longer write to
    // them.
    ASSERT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    EXPECT_EQ(home.setting(1, QStringLiteral("Grid/SortOrder")), QStringLiteral("DeviceName asc"));
    // The trailing space belongs to the stored value and has to survive as well.
    EXPECT_EQ(home.setting(1, QStringLiteral("Grid/VisibleCols")),
              QStringLiteral("SerialNumber TargetName DeviceName LastNetwork GsmNumber GprsIpAddress LanIpAddress "
                             "LastUpdate FirmwareVersion RemotePort "));
    EXPECT_EQ(home.setting(1, QStringLiteral("Network/PublicIPAddress")), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(home.setting(1, QStringLiteral("DataBase/FileName")), database);
    // The pending reports are rows now, so nothing may be left in the list that held them.
    EXPECT_EQ(home.setting(1, QStringLiteral("Main/UpdateList")), QString());

    // Logs are appended to, never rewritten.
    for (const QString& name : logNames) {
        // The old log must be an unbroken beginning of the present one; new lines may follow it.
        const QByteArray previous = fileBytes(fixture + QStringLiteral("/data/Log-Dateien/") + name + QStringLiteral(".log"));
        EXPECT_TRUE(home.readLog(name).toUtf8().startsWith(previous)) << name.toStdString();
    }
    // One of the eight pending reports, logged by talu when it was applied.
    EXPECT_TRUE(home.readLog(QStringLiteral("IPAds")).contains(QStringLiteral("TX-100 SN 20000005 FW 5.50: GPRS 127.0.0.1")));
}

// The previous version's rows on a MariaDB server, in the table it created
// there: answered as from its file, and left as they are.
TEST(PreviousVersionTest, ItsRowsOnAMariaDbServerAreAnsweredUnchanged)
{
    const MariaDbTestServer& server = MariaDbTestServer::instance();
    ASSERT_TRUE(server.isRunning()) << server.problem().toStdString();
    TaluHome home;
    installPreviousVersion(home);
    if (testing::Test::HasFatalFailure())
        return;
    // The process ID keeps test processes that run at the same time on one server out of each
    // other's database.
    const QString databaseName = QStringLiteral("talu_previous_%1").arg(QCoreApplication::applicationPid());
    // Connects without a default database, since the one named here does not exist yet. Dropping
    // it first clears a leftover of the same name.
    onServer(QString(), [&](QSqlDatabase& db) {
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + databaseName);
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + databaseName));
    });
    const QString file = home.dataFolder() + QStringLiteral("/DB/TALU.db");
    // The rows of the copied file are the source for the server's table, so both tests start from
    // the same devices.
    const QStringList fileRows = storedRows(file, QStringLiteral("*"));
    ASSERT_EQ(fileRows.size(), 4);
    onServer(databaseName, [&](QSqlDatabase& db) {
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE TALU(SerialNumber TEXT(9), TargetName TEXT(32), DeviceName TEXT(64), LastNetwork TEXT(4), "
            "GprsIpAddress TEXT(15), LanIpAddress TEXT(15), LastUpdate DATETIME, FirmwareVersion TEXT(5), "
            "RemotePort TEXT(5), RemotePhrase TEXT(32), VdSGprsPort TEXT(5), VdSLanPort TEXT(5), RemoteProt INTEGER, "
            "GsmNumber TEXT(20))")));
        // A TEXT column is indexed by a prefix; nine characters cover the eight-digit serial
        // numbers whole.
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE INDEX TALU_SerialNumber ON TALU (SerialNumber(9))")));
        for (const QString& row : fileRows) {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO TALU VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // split() keeps empty fields, so a blank column still fills its placeholder and later
            // values do not shift. The values are bound as text, and the server converts the date
            // and the number.
            for (const QString& value : row.split(QLatin1Char('\t')))
                insert.addBindValue(value);
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
    });
    // Read back from the server and not reused from the file, because the two database drivers may
    // give a date a different text form.
    const QStringList previousRows = serverRows(databaseName);
    ASSERT_EQ(previousRows.size(), 4);
    // These settings follow the installation, which would overwrite them, and precede the start of
    // talu. They redirect it from the copied file to the server.
    const QString section = QStringLiteral("DataBase/");
    home.setSetting(1, section + QStringLiteral("Mode"), QStringLiteral("SQL"));
    home.setSetting(1, section + QStringLiteral("Server"), server.host());
    home.setSetting(1, section + QStringLiteral("Port"), QString::number(server.port()));
    home.setSetting(1, section + QStringLiteral("DataBase"), databaseName);
    home.setSetting(1, section + QStringLiteral("UserName"), server.user());
    home.setSetting(1, section + QStringLiteral("Password"), server.password());

    TaluProcess talu(home);
    const QString port = startedPort(talu);
    ASSERT_FALSE(port.isEmpty()) << talu.standardError().toStdString() << talu.standardOutput().toStdString();
    // The pending reports come from the installed files but must now arrive on the server: 4 + 8
    // rows again.
    ASSERT_TRUE(waitUntil([&] { return serverRows(databaseName).size() == 12; }, 20000));
    EXPECT_EQ(serverRows(databaseName).mid(0, 4), previousRows);
    expectPreviousDevices(port);
    ASSERT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    const QString previousLog = QString::fromUtf8(fileBytes(fixture + QStringLiteral("/data/Log-Dateien/Internal.log")));
    // Skips as many characters as the old log has, so a "Can't" from the earlier version does not
    // count, only one from this run.
    EXPECT_FALSE(home.readLog(QStringLiteral("Internal")).mid(previousLog.size()).contains(QStringLiteral("Can't")))
        << home.readLog(QStringLiteral("Internal")).toStdString();
    // Comes after terminate(), when talu no longer uses the database.
    onServer(QString(), [&](QSqlDatabase& db) { QSqlQuery(db).exec(QStringLiteral("DROP DATABASE ") + databaseName); });
}
