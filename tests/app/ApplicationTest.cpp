#include "register/CellColour.h"
#include "register/DeviceTable.h"
#include "app/Application.h"
#include "link/ports/LinkPortSet.h"
#include "link/NetworkSettings.h"
#include "mirror/MirrorLink.h"
#include "register/PendingItemText.h"
#include "register/PendingReports.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/UnstoredRowsFile.h"
#include "shell/Files.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Settings.h"
#include "support/DeviceEntries.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a tab-separated report with the serial number as second field and the network as fifth.
// The sender's address is not part of it and is given to ReportItem separately.
QString report(const QString& serial, const QString& network)
{
    return QStringLiteral("12345678\t") + serial + QStringLiteral("\tTX-2000\t5.43\t") + network
           + QStringLiteral("\t8000\tphrase\t9002\t9001\t51\tSite ") + serial + QStringLiteral("\t+4917012345");
}

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
        m_dbFile = TestEnvironment::instance().home() + QStringLiteral("/app-test.db");
        QFile::remove(m_dbFile);
        QFile::remove(PendingReports::updateListPath());
        writeRawText(QStringLiteral("DataBase"), QStringLiteral("Mode"), QStringLiteral("Access"));
        writeRawText(QStringLiteral("DataBase"), QStringLiteral("FileName"), m_dbFile);
        writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("192.0.2.1"));
        closeSettingsStore();
    }
    void TearDown() override
    {
        installFrontend(nullptr);
        TestEnvironment::instance().reset();
    }

    // Ticks until the store worker has written every kept row.
    static bool storedAll(Application& app)
    {
        return waitUntil([&app] {
            app.mainTick();
            return app.database().unstoredRows().isEmpty() && !app.database().isWriting();
        }, 60000);
    }

    void storeDevices(int count)
    {
        DatabaseSettings settings;
        settings.fileName = m_dbFile;
        DeviceDatabase database;
        ASSERT_TRUE(database.openDeviceDatabase(settings));
        for (int i = 0; i < count; ++i) {
            DeviceEntry entry;
            entry.serialNumber = QStringLiteral("%1").arg(10000000 + i);
            entry.targetName = QStringLiteral("TX-2000");
            entry.deviceName = QStringLiteral("Stored %1").arg(i);
            entry.firmwareVersion = QStringLiteral("5.43");
            entry.lastNetwork = QStringLiteral("LAN");
            entry.gprsIpAddress = QString();
            entry.lanIpAddress = QStringLiteral("10.0.0.%1").arg(i % 250 + 1);
            entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
            ASSERT_TRUE(database.storeEntry(entry));
        }
    }

    static void setSetting(const QString& section, const QString& key, const QString& value)
    {
        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        writeRawText(section, key, value);
        closeSettingsStore();
    }
    static QString setting(const QString& section, const QString& key)
    {
        initSettingsStore(QString());
        EXPECT_TRUE(openSettingsStore());
        const QString value = readRawText(section, key, QString());
        closeSettingsStore();
        return value;
    }
    // The database loses its table (renamed to "away"), then a report from
    // 198.51.100.1 comes: its row stays kept.
    void keepAReportUnstored(Application& app, const QString& serial)
    {
        app.mainTick();
        ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE TALU RENAME TO away")));
        app.reports().appendReport(
            DeviceReport{report(serial, QStringLiteral("GPRS")), m_clock.now(), QStringLiteral("198.51.100.1")});
        app.mainTick();
        EXPECT_EQ(app.database().unstoredRows().count(), 1);
    }
    // A statement on a connection of the test's own.
    bool rawExec(const QString& statement)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("app-test-raw"));
            db.setDatabaseName(m_dbFile);
            ok = db.open() && QSqlQuery(db).exec(statement);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("app-test-raw"));
        return ok;
    }
    QString storedLanAddress(const QString& serial)
    {
        DatabaseSettings settings;
        settings.fileName = m_dbFile;
        DeviceDatabase database;
        EXPECT_TRUE(database.openDeviceDatabase(settings));
        QString address;
        EXPECT_TRUE(database.loadAllDevices([&](const DeviceEntry& row) {
            if (row.serialNumber == serial)
                address = row.lanIpAddress;
        }));
        return address;
    }

    HeadlessFrontend m_frontend;
    FakeClock m_clock{QDateTime::currentDateTime()};
    QString m_dbFile;
};

TEST_F(ApplicationTest, WithoutATimeBudgetStoredRowsLoadInBatchesAndReportsFollowOnePerTick)
{
    storeDevices(300);
    {
        // Reports still pending when the last run stopped.
        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        writeRawInt(QStringLiteral("Main"), QStringLiteral("ReportTimeBudget"), 0);
        QString list = PendingItemText::reportItem({report(QStringLiteral("10000005"), QStringLiteral("GPRS")),
                                                    m_clock.now(), QStringLiteral("198.51.100.7")})
                       + QChar(0)
                       + PendingItemText::reportItem({report(QStringLiteral("99999999"), QStringLiteral("LAN")),
                                                      m_clock.now(), QStringLiteral("10.9.9.9")})
                       + QChar(0);
        writeRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), list);
        closeSettingsStore();
    }

    Application app(m_clock);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(m_frontend.messageCount(), 0) << m_frontend.lastText().toStdString();
    EXPECT_EQ(app.reports().count(), 302);

    int ticks = 0;
    while (app.reports().frontIsDatabaseRow() && ticks < 300) {
        app.mainTick();
        ++ticks;
    }
    EXPECT_LT(ticks, 100);  // far fewer ticks than stored rows
    EXPECT_EQ(app.table().rowCount(), 300);
    EXPECT_EQ(app.reports().count(), 2);

    app.mainTick();
    EXPECT_EQ(app.reports().count(), 1);  // a device report alone per tick
    const int row = app.table().findRowBySerial(QStringLiteral("10000005"));
    ASSERT_GT(row, 0);
    const DeviceEntry updated = app.table().readDeviceRow(row);
    EXPECT_EQ(updated.gprsIpAddress, QStringLiteral("198.51.100.7"));
    EXPECT_EQ(updated.lanIpAddress, QStringLiteral("10.0.0.6"));  // kept from the database

    app.shutdown();
    initSettingsStore(QString());
    ASSERT_TRUE(openSettingsStore());
    EXPECT_TRUE(fileBytes(PendingReports::updateListPath()).contains("99999999"));
    EXPECT_FALSE(readRawText(QString(), QStringLiteral("LastStop"), QString()).isEmpty());
}

// Within the default budget a tick applies every pending report it can; the
// rows reach the database at the end of the tick, and the whole-table work
// runs once per tick that applied reports.
TEST_F(ApplicationTest, ATickAppliesPendingReportsWithinItsBudgetAndStoresThemTogether)
{
    storeDevices(3);
    Application app(m_clock);
    int batches = 0;
    int rowsSeenAtBatchEnd = 0;
    app.hooks().afterReportBatch = [&] {
        ++batches;
        rowsSeenAtBatchEnd = app.table().rowCount();
    };
    ASSERT_TRUE(app.start());
    app.mainTick();  // the stored rows
    ASSERT_EQ(batches, 1);
    EXPECT_EQ(app.table().rowCount(), 3);

    for (int i = 0; i < 200; ++i)
        app.reports().appendReport(DeviceReport{
            report(QStringLiteral("2%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("LAN")), m_clock.now(),
            QStringLiteral("10.2.0.%1").arg(i % 250)});
    app.mainTick();
    EXPECT_LT(app.reports().count(), 199);  // more than one report in a tick
    int ticks = 1;
    while (!app.reports().isEmpty() && ticks < 1000) {
        app.mainTick();
        ++ticks;
    }
    EXPECT_EQ(batches, 1 + ticks);
    EXPECT_EQ(rowsSeenAtBatchEnd, 203);

    // Ticks without reports store what the store budget left over, if any.
    EXPECT_TRUE(storedAll(app));
    EXPECT_EQ(storedLanAddress(QStringLiteral("20000199")), QStringLiteral("10.2.0.199"));
    EXPECT_EQ(batches, 1 + ticks);  // no batch without reports
    app.shutdown();
}

// A backlog does not wait for the next tick: it is applied in further
// budgets between the ticks, while the tick count (the mirror's time base)
// moves only with the ticks. Without a budget a tick applies one report.
// The budget is small here: a batch that outlasts the tick interval (its
// store included, as on a loaded machine with the default budget) leaves no
// time between the ticks, which then follow one another.
TEST_F(ApplicationTest, ABacklogIsAppliedBetweenTheTicksToo)
{
    for (const int budget : {0, 2}) {
        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        writeRawInt(QStringLiteral("Main"), QStringLiteral("ReportTimeBudget"), budget);
        closeSettingsStore();
        Application app(m_clock);
        int batches = 0;
        bool batchBetweenTicks = false;
        quint64 lastBatchTick = 0;
        app.hooks().afterReportBatch = [&] {
            ++batches;
            batchBetweenTicks = batchBetweenTicks || app.tickCount() == lastBatchTick;
            lastBatchTick = app.tickCount();
        };
        ASSERT_TRUE(app.start());
        for (int i = 0; i < 3000; ++i)
            app.reports().appendReport(DeviceReport{
                report(QStringLiteral("3%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("GPRS")), m_clock.now(),
                QStringLiteral("10.3.0.%1").arg(i % 250)});
        const quint64 ticksBefore = app.tickCount();
        app.mainTick();
        if (budget == 0) {
            ASSERT_TRUE(waitUntil([&] { return app.tickCount() - ticksBefore >= 4; }, 60000));
            EXPECT_EQ(app.reports().count(), 3000 - static_cast<int>(app.tickCount() - ticksBefore));
            EXPECT_FALSE(batchBetweenTicks);
        } else {
            ASSERT_TRUE(waitUntil([&] { return app.reports().isEmpty(); }, 120000));
            EXPECT_TRUE(batchBetweenTicks);
            EXPECT_GT(batches, static_cast<int>(app.tickCount() - ticksBefore)) << "budget " << budget;
        }
        app.shutdown();
    }
}

// Rows the database did not take are kept, also across a restart (in a file
// of their own, not in the settings): shown in the table from the start and
// stored once the database takes them, and then no longer kept.
TEST_F(ApplicationTest, UnstoredRowsSurviveARestartAndAreStoredThen)
{
    storeDevices(3);
    const QString file = UnstoredRowsFile::path();
    {
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        keepAReportUnstored(app, QStringLiteral("10000001"));
        const int row = app.table().findRowBySerial(QStringLiteral("10000001"));
        EXPECT_EQ(app.table().readDeviceRow(row).gprsIpAddress, QStringLiteral("198.51.100.1"));  // answers meanwhile
        app.shutdown();
    }
    EXPECT_TRUE(setting(QStringLiteral("Main"), QStringLiteral("UnstoredRows")).isEmpty());
    const QByteArray kept = fileBytes(file);
    EXPECT_TRUE(kept.contains("198.51.100.1"));
    EXPECT_TRUE(kept.contains("10.0.0.2"));  // the LAN address the report did not carry

    ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE away RENAME TO TALU")));
    Application again(m_clock);
    ASSERT_TRUE(again.start());
    again.mainTick();
    const DeviceEntry shown = again.table().readDeviceRow(again.table().findRowBySerial(QStringLiteral("10000001")));
    EXPECT_EQ(shown.gprsIpAddress, QStringLiteral("198.51.100.1"));
    EXPECT_EQ(shown.lanIpAddress, QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(storedAll(again));
    again.mainTick();
    EXPECT_FALSE(QFile::exists(file));
    again.shutdown();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(storedLanAddress(QStringLiteral("10000001")), QStringLiteral("10.0.0.2"));
}

// A kept row and a pending report as earlier versions stored them at
// shutdown: the device comes back with both, and is stored. The kept row
// moves out of the settings into its file at once.
TEST_F(ApplicationTest, RowsAndReportsStoredByAnEarlierVersionComeBack)
{
    setSetting(QStringLiteral("Main"), QStringLiteral("UnstoredRows"),
               QStringLiteral("--------\t77777777\tTX-40\tKept\t5.50\tGPRS\t4000\tphrase\t4001\t4002\t51\t+49170123"
                              "\x03" "2026-01-02 03:04:05\t10.7.7.7\t192.168.7.7\t")
                   + QChar(0));
    setSetting(QStringLiteral("Main"), QStringLiteral("UpdateList"),
               QStringLiteral("REPORT01\t77777777\tTX-40\t5.50\tLAN\t4000\tphrase\t4001\t4002\t51\tHall 7\t+49170999"
                              "\x03" "2026-03-04 05:06:07\t192.168.0.9")
                   + QChar(0));
    Application app(m_clock);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(readRawText(QStringLiteral("Main"), QStringLiteral("UnstoredRows"), QString()).isEmpty());
    EXPECT_TRUE(fileBytes(UnstoredRowsFile::path()).contains("77777777\tTX-40\tKept"));
    EXPECT_EQ(app.reports().count(), 2);
    EXPECT_TRUE(app.reports().frontIsDatabaseRow());
    app.mainTick();
    ASSERT_TRUE(app.reports().isEmpty());
    const int row = app.table().findRowBySerial(QStringLiteral("77777777"));
    ASSERT_GT(row, 0);
    const DeviceEntry shown = app.table().readDeviceRow(row);
    EXPECT_EQ(shown.deviceName, QStringLiteral("Hall 7"));
    EXPECT_EQ(shown.gsmNumber, QStringLiteral("+49170999"));
    EXPECT_EQ(shown.lastNetwork, QStringLiteral("LAN"));
    EXPECT_EQ(shown.gprsIpAddress, QStringLiteral("10.7.7.7"));  // kept from the row
    EXPECT_EQ(shown.lanIpAddress, QStringLiteral("192.168.0.9"));
    EXPECT_EQ(shown.lastUpdate, QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_TRUE(storedAll(app));
    app.mainTick();
    EXPECT_FALSE(QFile::exists(UnstoredRowsFile::path()));
    app.shutdown();
    EXPECT_EQ(storedLanAddress(QStringLiteral("77777777")), QStringLiteral("192.168.0.9"));
}

// A kept-rows file that cannot be written is reported, and the few rows go
// where a previous version kept them; the next start moves them back.
TEST_F(ApplicationTest, KeptRowsGoToTheSettingsWhenTheirFileCannotBeWritten)
{
    storeDevices(1);
    const QString file = UnstoredRowsFile::path();
    {
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        keepAReportUnstored(app, QStringLiteral("10000000"));
        ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/in-the-way")));
        app.shutdown();
    }
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(file));
    EXPECT_TRUE(setting(QStringLiteral("Main"), QStringLiteral("UnstoredRows")).contains(QStringLiteral("198.51.100.1")));

    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE away RENAME TO TALU")));
    Application again(m_clock);
    ASSERT_TRUE(again.start());
    EXPECT_TRUE(readRawText(QStringLiteral("Main"), QStringLiteral("UnstoredRows"), QString()).isEmpty());
    EXPECT_TRUE(fileBytes(file).contains("198.51.100.1"));
    EXPECT_TRUE(storedAll(again));
    again.mainTick();
    EXPECT_FALSE(QFile::exists(file));
    again.shutdown();
}

// A kept-rows file that cannot be read completely does not stop the start:
// the rows it still holds come back and are stored, the file is kept aside
// as it was, and the user is told where.
TEST_F(ApplicationTest, ADamagedKeptRowsFileIsSetAsideAndItsRowsComeBack)
{
    QByteArray bytes;
    DeviceEntry kept = makeEntry(QStringLiteral("55555555"));
    kept.lanIpAddress = QStringLiteral("192.168.5.5");
    UnstoredRowsFile::appendRow(bytes, kept);
    bytes += "--------\t66666666\tTX-4";  // cut off
    const QString file = UnstoredRowsFile::path();
    ASSERT_TRUE(QDir().mkpath(folderOf(file)));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    Application app(m_clock);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(m_frontend.lastText().contains(file + QStringLiteral(".damaged"))) << m_frontend.lastText().toStdString();
    EXPECT_EQ(fileBytes(file + QStringLiteral(".damaged")), bytes);
    app.mainTick();
    EXPECT_EQ(app.table().readDeviceRow(app.table().findRowBySerial(QStringLiteral("55555555"))).lanIpAddress,
              QStringLiteral("192.168.5.5"));
    EXPECT_TRUE(storedAll(app));
    app.shutdown();
    EXPECT_EQ(storedLanAddress(QStringLiteral("55555555")), QStringLiteral("192.168.5.5"));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ApplicationTest, MinuteWorkRunsOnceAfterStartAndOncePerClockMinute)
{
    Application app(m_clock);
    int runs = 0;
    app.hooks().overdueSupervision = [&runs] { ++runs; };
    // Set before the start, so that the start and the first tick fall into the same minute.
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 1)));
    ASSERT_TRUE(app.start());
    const quint64 ticksBefore = app.tickCount();
    app.mainTick();
    EXPECT_EQ(runs, 1);
    // 100 steps of 55 ms are 5.5 seconds, which takes the clock to 10:20:06.5. The minute is still
    // the same, so the work must not run again.
    for (int i = 0; i < 100; ++i) {
        m_clock.advanceMs(55);
        app.mainTick();
    }
    EXPECT_EQ(runs, 1);
    // The first moment of the next minute is enough; no full 60 seconds have to pass since the
    // last run.
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 0)));
    app.mainTick();
    EXPECT_EQ(runs, 2);
    // One tick, then 100, then one more make 102.
    EXPECT_EQ(app.tickCount(), ticksBefore + 102);
    app.shutdown();
    app.shutdown();  // a second call does nothing
}

// The ports are made with the answer port read at start; what the network
// dialog saves during the run is for the next start and must survive the
// shutdown. A run that found none stores the default.
TEST_F(ApplicationTest, TheAnswerPortSavedDuringARunSurvivesTheShutdown)
{
    {
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        writeRawText(QStringLiteral("Network"), QStringLiteral("AnswerPort"), QStringLiteral("C741"));  // 51009
        app.shutdown();
    }
    EXPECT_EQ(setting(QStringLiteral("Network"), QStringLiteral("AnswerPort")), QStringLiteral("C741"));

    setSetting(QStringLiteral("Network"), QStringLiteral("AnswerPort"), QString());
    {
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        app.shutdown();
    }
    EXPECT_EQ(setting(QStringLiteral("Network"), QStringLiteral("AnswerPort")), QStringLiteral("C739"));  // 51000 + instance 1

    // Values the start check named are not replaced by the ones used instead.
    setSetting(QStringLiteral("Network"), QStringLiteral("AnswerPort"), QStringLiteral("FFFFFFFF"));
    setSetting(QStringLiteral("Settings"), QStringLiteral("Supervision"), QStringLiteral("-1"));
    setSetting(QStringLiteral("Main"), QStringLiteral("BalloonTimeout"), QStringLiteral("0"));
    {
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        app.shutdown();
    }
    EXPECT_EQ(setting(QStringLiteral("Network"), QStringLiteral("AnswerPort")), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(setting(QStringLiteral("Settings"), QStringLiteral("Supervision")), QStringLiteral("-1"));
    EXPECT_EQ(setting(QStringLiteral("Main"), QStringLiteral("BalloonTimeout")), QStringLiteral("0"));
}

// A database file that cannot be opened: one message, naming the file and
// the reason, and the program goes on without the stored devices.
TEST_F(ApplicationTest, ADatabaseThatCannotBeOpenedIsToldOnceWithItsReason)
{
    const QString blocker = TestEnvironment::instance().home() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setSetting(QStringLiteral("DataBase"), QStringLiteral("FileName"), blocker + QStringLiteral("/TALU.db"));
    Application app(m_clock);
    const int before = m_frontend.messageCount();
    ASSERT_TRUE(app.start());
    EXPECT_EQ(m_frontend.messageCount(), before + 1);
    const QString text = m_frontend.lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Datenbank konnte nicht initialisiert werden !\r\n\r\n") + blocker
                                + QStringLiteral("/TALU.db: ")))
        << text.toStdString();
    EXPECT_GT(text.section(QStringLiteral("/TALU.db: "), 1).section(QStringLiteral("\r\n"), 0, 0).size(), 0);
    app.shutdown();
    QFile::remove(blocker);
}

// Headless, the mirror status goes to the log; while rows stream by, a
// per-row status is logged at most once a second, and a repeated one not at all.
TEST_F(ApplicationTest, HeadlessTheMirrorStatusIsLoggedWithRowsThinnedOut)
{
    Application app(m_clock);
    ASSERT_TRUE(app.start());
    MirrorLink& mirror = *app.mirror();
    const auto show = [&mirror](MirrorStatus::Kind kind, const QString& subject = QString()) {
        emit mirror.statusChanged({kind, subject});
    };
    show(MirrorStatus::Kind::Connected);
    show(MirrorStatus::Kind::Connected);
    show(MirrorStatus::Kind::Synchronizing, QStringLiteral("Eins"));
    m_clock.advanceMs(500);
    show(MirrorStatus::Kind::Deleting, QStringLiteral("10000002"));
    m_clock.advanceMs(600);
    show(MirrorStatus::Kind::Synchronizing, QStringLiteral("Drei"));
    show(MirrorStatus::Kind::WaitingForReconnect);
    app.shutdown();

    QStringList lines;
    for (const QString& line : TestEnvironment::instance().readLog(QStringLiteral("Mirror")).split(QLatin1Char('\n'))) {
        if (const qsizetype at = line.indexOf(QStringLiteral("Status: ")); at >= 0)
            lines << line.mid(at).trimmed();  // the log ends its lines with CR LF
    }
    EXPECT_EQ(lines, QStringList({QStringLiteral("Status: Verbunden mit Spiegelserver"),
                                  QStringLiteral("Status: Synchronisiere Eins"),
                                  QStringLiteral("Status: Synchronisiere Drei"),
                                  QStringLiteral("Status: Warte auf erneute Verbindung zum Spiegelserver")}));
}

// The first-run dialog comes back until the settings are saved; a stop
// asked for meanwhile ends the start without saving the run's state.
// The status bar's and the metrics' counts: stored rows are devices but no
// reports; reports count for a minute; overdue is the supervision's mark.
TEST_F(ApplicationTest, FleetStatusCountsDevicesOverdueReportsAndThePorts)
{
    storeDevices(3);
    Application app(m_clock);
    ASSERT_TRUE(app.start());
    app.mainTick();
    for (int i = 0; i < 4; ++i)
        app.reports().appendReport(DeviceReport{report(QStringLiteral("3000000%1").arg(i), QStringLiteral("LAN")),
                                                m_clock.now(), QStringLiteral("10.3.0.%1").arg(i)});
    while (!app.reports().isEmpty())
        app.mainTick();
    app.table().setCellBackground(1, DeviceColumn::LastUpdate, OverdueColour);

    FleetStatus status = app.fleetStatus();
    EXPECT_EQ(status.devices, 7);
    EXPECT_EQ(status.overdue, 1);
    EXPECT_EQ(status.reportsLastMinute, 4);
    EXPECT_EQ(status.port, app.ports()->linkPortNumber());
    EXPECT_EQ(status.rejectedLastMinute, 0);

    app.rejections().reject(QStringLiteral("10.1.2.3"), FrameRejections::Reason::Unreadable, m_clock.monotonicMsecs() / 1000);
    m_clock.advanceSecs(61);
    status = app.fleetStatus();
    EXPECT_EQ(status.reportsLastMinute, 0);
    EXPECT_EQ(status.reportsTotal, 4);
    EXPECT_EQ(status.rejectedTotal, 1);
    EXPECT_EQ(status.lastRejectSender, QStringLiteral("10.1.2.3"));
    app.shutdown();
}

TEST_F(ApplicationTest, ANewInstallListsTheNewestFirstAndAnOlderOneKeepsItsOrder)
{
    {
        // An install that has run before and never chose an order.
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        EXPECT_EQ(app.table().sortOrder(), QString());
        app.shutdown();
    }
    setSetting(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString());
    Application app(m_clock);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.table().sortOrder(), QStringLiteral("LastUpdate desc"));
    app.shutdown();
    EXPECT_EQ(setting(QStringLiteral("Grid"), QStringLiteral("SortOrder")), QStringLiteral("LastUpdate desc"));
}

TEST_F(ApplicationTest, FirstRunDialogsRepeatUntilSavedAndAStopEndsTheStart)
{
    {
        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString());
        writeRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), QStringLiteral("kept"));
        writeRawText(QStringLiteral("DataBase"), QStringLiteral("Mode"), QString());
        closeSettingsStore();
    }
    Application app(m_clock);
    int shown = 0;
    app.hooks().networkFirstRun = [&] {
        if (++shown == 3)
            writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("192.0.2.9"));
        return true;
    };
    app.hooks().databaseFirstRun = [&app] {
        app.requestStop();
        return false;
    };
    EXPECT_FALSE(app.start());
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(app.startCompleted());
    app.shutdown();

    initSettingsStore(QString());
    ASSERT_TRUE(openSettingsStore());
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("UpdateList"), QString()), QStringLiteral("kept"));
    EXPECT_EQ(readRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString()),
              QStringLiteral("192.0.2.9"));
    EXPECT_EQ(storedDatabaseMode(), QString());
}

// Cancel in a first-run dialog ends the program with a word that it will
// ask again, and nothing of the dialog is stored.
TEST_F(ApplicationTest, CancelInAFirstRunDialogEndsTheStartAndSaysItAsksAgain)
{
    setSetting(QStringLiteral("Main"), QStringLiteral("Language"), QStringLiteral("1"));
    setSetting(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString());
    Application app(m_clock);
    int shown = 0;
    app.hooks().networkFirstRun = [&shown] {
        ++shown;
        return false;
    };
    EXPECT_FALSE(app.start());
    EXPECT_EQ(shown, 1) << "the dialog does not come back";
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU stops without saving the network settings. "
                                                    "They will be asked for again at the next start."));
    app.shutdown();
    EXPECT_EQ(setting(QStringLiteral("Network"), QStringLiteral("PublicIPAddress")), QString());
}

// Without a window the public address is looked up while the program runs
// and stored when found; a failed lookup leaves it unknown, not lost.
TEST_F(ApplicationTest, HeadlessTheUnknownPublicAddressIsLookedUpInTheBackground)
{
    LocalHttpServer server;
    server.setAnswer(QStringLiteral("/check"), {200, "<body>Current IP Address: 192.0.2.7</body>"});
    setSetting(QStringLiteral("Network"), QStringLiteral("PublicIPLookup2"), server.url(QStringLiteral("/none")).toString());
    setSetting(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString());

    for (const char* path : {"/none", "/check"}) {
        setSetting(QStringLiteral("Network"), QStringLiteral("PublicIPLookup1"), server.url(QLatin1String(path)).toString());
        Application app(m_clock);
        ASSERT_TRUE(app.start());
        EXPECT_TRUE(isKnownPublicAddress(storedPublicAddress()) || storedPublicAddress() == QStringLiteral("?"));
        const int asked = server.requestCount(QStringLiteral("/none"));
        if (qstrcmp(path, "/none") == 0) {
            ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/none")) >= 2; }));
            EXPECT_EQ(storedPublicAddress(), QStringLiteral("?"));
        } else {
            ASSERT_TRUE(waitUntil([] { return storedPublicAddress() == QStringLiteral("192.0.2.7"); }));
            EXPECT_EQ(server.requestCount(QStringLiteral("/none")), asked) << "the primary answered";
        }
        app.shutdown();
    }
    EXPECT_EQ(setting(QStringLiteral("Network"), QStringLiteral("PublicIPAddress")), QStringLiteral("192.0.2.7"));
}

}  // namespace
