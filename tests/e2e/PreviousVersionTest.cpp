#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString fixture = QStringLiteral(TALU_PREVIOUS_VERSION_FILES);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QStringList logNames = {QStringLiteral("TALU"),     QStringLiteral("IPAds"), QStringLiteral("Internal"),
                              QStringLiteral("RxTx"),     QStringLiteral("Connections"), QStringLiteral("ZAT")};

// The home of the previous version, moved into this test's home: only the
// paths it stored are its own.
void installPreviousVersion(const TaluHome& home)
{
    QByteArray settings = fileBytes(fixture + QStringLiteral("/config/TALU.conf"));
    ASSERT_FALSE(settings.isEmpty());
    settings.replace("@HOME@", home.path().toUtf8());
    settings.replace("@INSTALL@", QByteArray(TALU_BINARY));
    ASSERT_TRUE(writeBytes(home.settingsFile(), settings));
    ASSERT_TRUE(writeBytes(home.dataFolder() + QStringLiteral("/DB/TALU.db"),
                           fileBytes(fixture + QStringLiteral("/data/DB/TALU.db"))));
    for (const QString& name : logNames) {
        const QString log = QStringLiteral("/Log-Dateien/") + name + QStringLiteral(".log");
        ASSERT_TRUE(writeBytes(home.dataFolder() + log, fileBytes(fixture + QStringLiteral("/data") + log)));
    }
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
    const QStringList previousRows = storedRows(database, columns);
    ASSERT_EQ(previousRows.size(), 4);

    TaluProcess talu(home);
    talu.start();
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("UDP 127\\.0\\.0\\.1:(\\d+)")).match(talu.standardOutput());
    ASSERT_TRUE(port.hasMatch()) << talu.standardOutput().toStdString();
    EXPECT_TRUE(talu.standardOutput().contains(QStringLiteral("Data Source=") + database)) << talu.standardOutput().toStdString();

    ASSERT_TRUE(waitUntil([&] { return storedDevices(database) == 12; }, 20000)) << storedDevices(database);
    const QStringList rows = storedRows(database, columns);
    EXPECT_EQ(rows.mid(0, 4), previousRows);
    // The receive times are the ones the stored list carried.
    for (int i = 1; i <= 8; ++i) {
        const QString received = i == 8 ? QStringLiteral("15:33:17") : QStringLiteral("15:33:16");
        EXPECT_EQ(rows.value(3 + i).toStdString(),
                  QStringLiteral("2000000%1\tTX-100\tBurst %1\tGPRS\t127.0.0.1\t\t2027-01-01 %2\t5.50\t4000\t\t\t\t0\t")
                      .arg(i)
                      .arg(received)
                      .toStdString());
    }

    const QString list = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"),
                                        port.captured(1)});
    for (const QString& device : {QStringLiteral("TX-100\t10000001\tLager Nord\t0\tGPRS"),
                                  QStringLiteral("TX-200\t10000002\tTX-200 10000002\t0\tLAN"),
                                  QStringLiteral("TX-100\t10000003\tBüro Süd\t0\tLAN"),
                                  QStringLiteral("TX-300\t10000004\tPumpe 4\t51\tGPRS"),
                                  QStringLiteral("TX-100\t20000008\tBurst 8\t0\tGPRS")})
        EXPECT_TRUE(list.contains(device)) << device.toStdString() << "\n" << list.toStdString();

    ASSERT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    EXPECT_EQ(home.setting(1, QStringLiteral("Grid/SortOrder")), QStringLiteral("DeviceName asc"));
    EXPECT_EQ(home.setting(1, QStringLiteral("Grid/VisibleCols")),
              QStringLiteral("SerialNumber TargetName DeviceName LastNetwork GsmNumber GprsIpAddress LanIpAddress "
                             "LastUpdate FirmwareVersion RemotePort "));
    EXPECT_EQ(home.setting(1, QStringLiteral("Network/PublicIPAddress")), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(home.setting(1, QStringLiteral("DataBase/FileName")), database);
    EXPECT_EQ(home.setting(1, QStringLiteral("Main/UpdateList")), QString());

    // Logs are appended to, never rewritten.
    for (const QString& name : logNames) {
        const QByteArray previous = fileBytes(fixture + QStringLiteral("/data/Log-Dateien/") + name + QStringLiteral(".log"));
        EXPECT_TRUE(home.readLog(name).toUtf8().startsWith(previous)) << name.toStdString();
    }
    EXPECT_TRUE(home.readLog(QStringLiteral("IPAds")).contains(QStringLiteral("TX-100 SN 20000005 FW 5.50: GPRS 127.0.0.1")));
}
