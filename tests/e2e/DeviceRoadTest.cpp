/*
 * Drives the running program over its link port, with the device tool and with datagrams encoded
 * here, and compares its answers, its logs and the rows in its database. One test follows reports
 * through storing, querying, a stop and a restart on the same home folder; the other sends forged
 * reports and checks that the register keeps only the real devices. Much of the checking polls,
 * because a sent report takes effect in another process at a time of its own.
 */
#include "TaluProcess.h"

#include "link/LinkCipherSetup.h"
#include "link/ports/LinkFrameCodec.h"
#include "support/WaitUntil.h"

#include <QUdpSocket>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The test framework builds a new fixture for each test, so each starts with its own home object,
// while processes started within one test share that home and its database.
class DeviceRoadTest : public testing::Test {
protected:
    void SetUp() override { m_home.usePickedPorts(); }

    QString db() const { return m_home.dataFolder() + QStringLiteral("/DB/TALU.db"); }

    TaluHome m_home;
};

TEST_F(DeviceRoadTest, ReportsAreStoredAnsweredAndSurviveARestart)
{
    {
        // The enclosing block ends this process object before the second one starts on the same
        // home folder.
        TaluProcess talu(m_home);
        const int port = talu.startOnLinkPort();
        ASSERT_NE(port, 0) << talu.standardOutput().toStdString() << talu.standardError().toStdString();
        const QString portText = QString::number(port);

        // Serials run from 10000000 to 10000009, the even ones reporting over GPRS and the odd
        // ones over LAN.
        for (int i = 0; i < 10; ++i) {
            // Starts at a failing value, so a run that never sets the exit code is not taken for a
            // success.
            int code = -1;
            runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), portText, QStringLiteral("--serial"),
                    QStringLiteral("1000000%1").arg(i), QStringLiteral("--network"),
                    i % 2 == 0 ? QStringLiteral("GPRS") : QStringLiteral("LAN"), QStringLiteral("--name"),
                    QStringLiteral("Anlage %1").arg(i)},
                   &code);
            ASSERT_EQ(code, 0);
        }
        ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 10; }, 20000)) << storedDevices(db());

        const QString list = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"), portText});
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(list.contains(QStringLiteral("1000000%1").arg(i))) << list.toStdString();

        // A service tool's request is answered but never applied as a report.
        const QString gprs = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query GPRS 10000002"), QStringLiteral("--port"),
                                     portText, QStringLiteral("--udp"), QStringLiteral("--answer"), QStringLiteral("0"),
                                     QStringLiteral("--serial"), QStringLiteral("10000002")});
        // Device 10000002 has an address to give here because its even number made it report over
        // GPRS above.
        EXPECT_TRUE(gprs.contains(QStringLiteral("\t127.0.0.1\t"))) << gprs.toStdString();
        const QString unknown = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query 99999999"), QStringLiteral("--port"), portText});
        EXPECT_TRUE(unknown.contains(QStringLiteral("Not found"))) << unknown.toStdString();

        // A burst right before the stop: whatever is applied, stored or still
        // pending at the stop must be there after the restart.
        LinkFrameCodec codec(QByteArray(DefaultAesPhrase), 0x5EED7A1C);
        // Encoding the datagrams here sends the burst without starting a tool process for each
        // report, which keeps the reports close together.
        QUdpSocket sender;
        for (int i = 0; i < 15; ++i) {
            // The number is padded to four digits, so i = 14 gives serial 20000014, the one the
            // wait below looks for.
            const QString report = QStringLiteral("ABCDEF01\t2000%1\tTX-100\t5.50\tGPRS\t4000\tp\t1\t2\t51\tBurst\t")
                                       .arg(i, 4, 10, QLatin1Char('0'));
            sender.writeDatagram(codec.encode(report), QHostAddress::LocalHost, static_cast<quint16>(port));
        }
        // Waits for the log and not for the database: the program has then seen the last report of
        // the burst, but may still have rows to store when it is told to stop.
        ASSERT_TRUE(waitUntil([&] { return m_home.readLog(QStringLiteral("RxTx")).contains(QStringLiteral("20000014")); }));
        EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    }

    TaluProcess again(m_home);
    // The port is asked for again, as the new process need not get the one the first had.
    const int newPort = again.startOnLinkPort();
    ASSERT_NE(newPort, 0);
    // Ten devices and the fifteen of the burst; the service tool made none.
    ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 25; }, 30000)) << storedDevices(db());
    QString list;
    EXPECT_TRUE(waitUntil([&] {
        // The last serial of each group is looked for: 10000009 from the tool's reports and
        // 20000014 from the burst.
        list = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--port"), QString::number(newPort)});
        return list.contains(QStringLiteral("10000009")) && list.contains(QStringLiteral("20000014"));
    })) << list.toStdString();
    EXPECT_EQ(again.terminate(), 0);
}

// Reports that try to set another device's address, add rows of their own,
// carry no serial number or fake a line of the device list never reach the
// register; the service tool's query changes no device.
TEST_F(DeviceRoadTest, ForgedReportsAndServiceQueriesChangeNoDevice)
{
    TaluProcess talu(m_home);
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardOutput().toStdString() << talu.standardError().toStdString();
    const QString portText = QString::number(port);
    // The built-in phrase is announced.
    EXPECT_TRUE(talu.standardError().contains(QStringLiteral("Network/AesPhrase"))) << talu.standardError().toStdString();

    // As the README shows it: a report, then a query.
    runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), portText, QStringLiteral("--serial"),
            QStringLiteral("12345678"), QStringLiteral("--network"), QStringLiteral("LAN")});
    // The genuine device has to be stored before the forged reports go out, so that there is a row
    // they could change.
    ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 1; }, 20000));
    const QString list = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"), portText});
    EXPECT_TRUE(list.contains(QStringLiteral("\tTX-100\t12345678\t"))) << list.toStdString();

    // ETX stands between a row's own fields and its receive time and address, and NUL ends an
    // item, so a report carrying either could pass its own text off as those parts.
    const QString etx(QChar(3));
    const QString nul(QChar(0));
    // The shared middle of each forged report, from the tab after the serial number to the tab
    // before the name.
    const QString fields = QStringLiteral("\tTX-100\t5.50\tGPRS\t4000\tp\t1\t2\t51\t");
    const QString forged[] = {
        // The receive time and sender address of a report of 12345678.
        QStringLiteral("ABCDEF01\t12345678") + fields + QStringLiteral("Name\t") + etx
            + QStringLiteral("2026-01-01 00:00:00\t6.6.6.6"),
        // A further item: a device of its own at 6.6.6.6.
        QStringLiteral("ABCDEF02\t12345678") + fields + QStringLiteral("Name\t") + nul
            + QStringLiteral("--------\tSPOOF003\tSIM-EVIL\tSIM-EVIL\t5.50\tGPRS\t1\tp\t1\t2\t51\t") + etx
            + QStringLiteral("2026-01-01 00:00:00\t6.6.6.6\t6.6.6.6\t"),
        QStringLiteral("ABCDEF03\t        ") + fields + QStringLiteral("Blank\t"),
    };
    // No phrase was set for this home, so the built-in one fits. The forged reports decode
    // properly, and a refusal has to come from their content.
    LinkFrameCodec codec(QByteArray(DefaultAesPhrase), 0x5EED7A1C);
    QUdpSocket sender;
    for (const QString& report : forged)
        sender.writeDatagram(codec.encode(report), QHostAddress::LocalHost, static_cast<quint16>(port));
    // A name with a line break must not fake a line of the device list.
    runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), portText, QStringLiteral("--serial"),
            QStringLiteral("CRLF0001"), QStringLiteral("--firmware"), QStringLiteral("5.50"), QStringLiteral("--name"),
            QStringLiteral("Tor\r\nTX-100\tEVIL0001\tFake\t51\tGPRS")});
    // The two rows are 12345678 and CRLF0001. The second is accepted as a device although its name
    // holds a line break.
    ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 2; }, 20000));
    // One refusal is expected for each of the three forged reports. Waiting for all of them makes
    // sure the checks below see the register after the last one was handled.
    ASSERT_TRUE(waitUntil([&] {
        return m_home.readLog(QStringLiteral("Internal")).count(QStringLiteral("Report refused")) == 3;
    })) << m_home.readLog(QStringLiteral("Internal")).toStdString();

    const QString after = runDeviceTool({QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"), portText});
    // One line end for each of the two devices; a line break kept from the name would make it
    // three.
    EXPECT_EQ(after.count(QStringLiteral("\r\n")), 2) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("\r\nTX-100\tEVIL0001"))) << after.toStdString();
    const QStringList rows = storedRows(db(), QStringLiteral("SerialNumber, TargetName, LanIpAddress, GprsIpAddress"));
    ASSERT_EQ(rows.size(), 2) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("12345678\tTX-100\t127.0.0.1\t"))) << rows[0].toStdString();
    EXPECT_FALSE(rows.join(QLatin1Char('|')).contains(QStringLiteral("6.6.6.6")));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("CRLF0001\tTX-100\t"))) << rows[1].toStdString();
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
}

}  // namespace
