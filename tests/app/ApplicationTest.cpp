#include "register/DeviceTable.h"
#include "register/MonitoredInfoList.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DeviceDatabase.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Settings.h"
#include "app/Application.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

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
        InstallFrontend(&m_frontend);
        m_dbFile = TestEnvironment::instance().home() + QStringLiteral("/app-test.db");
        QFile::remove(m_dbFile);
        SaveSettingString(QStringLiteral("DataBase"), QStringLiteral("Mode"), QStringLiteral("Access"));
        SaveSettingString(QStringLiteral("DataBase"), QStringLiteral("FileName"), m_dbFile);
        SaveSettingString(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("192.0.2.1"));
        CloseSettingsStore();
    }
    void TearDown() override
    {
        InstallFrontend(nullptr);
        TestEnvironment::instance().reset();
    }

    void storeDevices(int count)
    {
        DatabaseSettings settings;
        settings.FileName = m_dbFile;
        DeviceDatabase database;
        ASSERT_TRUE(database.OpenDeviceDatabase(settings));
        for (int i = 0; i < count; ++i) {
            DeviceEntry entry;
            entry.SerialNumber = QStringLiteral("%1").arg(10000000 + i);
            entry.TargetName = QStringLiteral("TX-2000");
            entry.DeviceName = QStringLiteral("Stored %1").arg(i);
            entry.FirmwareVersion = QStringLiteral("5.43");
            entry.LastNetwork = QStringLiteral("LAN");
            entry.GprsIpAddress = QString();
            entry.LanIpAddress = QStringLiteral("10.0.0.%1").arg(i % 250 + 1);
            entry.LastUpdate = QStringLiteral("2026-01-02 03:04:05");
            ASSERT_TRUE(database.StoreEntry(entry));
        }
    }

    HeadlessFrontend m_frontend;
    FakeClock m_clock{QDateTime::currentDateTime()};
    QString m_dbFile;
};

TEST_F(ApplicationTest, StoredRowsLoadInBatchesAndPendingReportsFollowOnePerTick)
{
    storeDevices(300);
    {
        // Reports still pending when the last run stopped.
        InitSettingsStore(QString());
        ASSERT_TRUE(OpenSettingsStore());
        QString list = MonitoredInfoList::ReportItem(report(QStringLiteral("10000005"), QStringLiteral("GPRS")),
                                                     m_clock.now(), QStringLiteral("198.51.100.7"))
                       + QChar(0)
                       + MonitoredInfoList::ReportItem(report(QStringLiteral("99999999"), QStringLiteral("LAN")),
                                                       m_clock.now(), QStringLiteral("10.9.9.9"))
                       + QChar(0);
        SaveSettingString(QStringLiteral("Main"), QStringLiteral("UpdateList"), list);
        CloseSettingsStore();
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
    const int row = app.table().FindRowBySerial(QStringLiteral("10000005"));
    ASSERT_GT(row, 0);
    const DeviceEntry updated = app.table().ReadDeviceRow(row);
    EXPECT_EQ(updated.GprsIpAddress, QStringLiteral("198.51.100.7"));
    EXPECT_EQ(updated.LanIpAddress, QStringLiteral("10.0.0.6"));  // kept from the database

    app.shutdown();
    InitSettingsStore(QString());
    ASSERT_TRUE(OpenSettingsStore());
    EXPECT_TRUE(GetSettingString(QStringLiteral("Main"), QStringLiteral("UpdateList"), QString())
                    .contains(QStringLiteral("99999999")));
    EXPECT_FALSE(GetSettingString(QString(), QStringLiteral("LastStop"), QString()).isEmpty());
}

TEST_F(ApplicationTest, MinuteWorkRunsOnceAfterStartAndOncePerClockMinute)
{
    Application app(m_clock);
    int runs = 0;
    app.hooks().overdueSupervision = [&runs] { ++runs; };
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 1)));
    ASSERT_TRUE(app.start());
    const quint64 ticksBefore = app.tickCount();
    app.mainTick();
    EXPECT_EQ(runs, 1);
    for (int i = 0; i < 100; ++i) {
        m_clock.advanceMs(55);
        app.mainTick();
    }
    EXPECT_EQ(runs, 1);
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 0)));
    app.mainTick();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(app.tickCount(), ticksBefore + 102);
    app.shutdown();
    app.shutdown();  // a second call does nothing
}

// The first-run dialog comes back until the settings are saved; a stop
// asked for meanwhile ends the start without saving the run's state.
TEST_F(ApplicationTest, FirstRunDialogsRepeatUntilSavedAndAStopEndsTheStart)
{
    {
        InitSettingsStore(QString());
        ASSERT_TRUE(OpenSettingsStore());
        SaveSettingString(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString());
        SaveSettingString(QStringLiteral("Main"), QStringLiteral("UpdateList"), QStringLiteral("kept"));
        SaveSettingString(QStringLiteral("DataBase"), QStringLiteral("Mode"), QString());
        CloseSettingsStore();
    }
    Application app(m_clock);
    int shown = 0;
    app.hooks().networkFirstRun = [&] {
        if (++shown == 3)
            SaveSettingString(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("192.0.2.9"));
    };
    app.hooks().databaseFirstRun = [&app] { app.requestStop(); };
    EXPECT_FALSE(app.start());
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(app.startCompleted());
    app.shutdown();

    InitSettingsStore(QString());
    ASSERT_TRUE(OpenSettingsStore());
    EXPECT_EQ(GetSettingString(QStringLiteral("Main"), QStringLiteral("UpdateList"), QString()), QStringLiteral("kept"));
    EXPECT_EQ(GetSettingString(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QString()),
              QStringLiteral("192.0.2.9"));
    EXPECT_EQ(StoredDatabaseMode(), QString());
}

}  // namespace
