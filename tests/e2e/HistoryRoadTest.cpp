/*
 * Follows three reports of one device through the running program to two places where they can be
 * read back. Settings let the system choose the ports, and the program's standard output tells
 * which ones it got. The device tool then sends the reports, metricsOf polls the counters over
 * HTTP, and after the stop the tool's history command is run on the same home.
 */
#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Waits for the reply before reading it. A request that fails or takes too long gives whatever has
// arrived, possibly nothing, so a polling caller just tries again.
QByteArray metricsOf(const QString& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    waitUntil([reply] { return reply->isFinished(); });
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// The real program: its metrics over loopback count the reports, and after
// the stop the device tool prints the device's history from the database.
TEST(HistoryRoadTest, MetricsCountTheReportsAndTheToolPrintsTheHistory)
{
    TaluHome home;
    for (const char* key : {"Network/Port", "Network/AnswerPort", "Network/CallBackPort"})
        home.setSetting(1, QLatin1String(key), QStringLiteral("0"));
    home.setSetting(1, QStringLiteral("Metrics/Enabled"), QStringLiteral("True"));
    home.setSetting(1, QStringLiteral("Metrics/ListenAddress"), QStringLiteral("127.0.0.1:0"));

    TaluProcess talu(home);
    talu.start();
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    const QString out = talu.standardOutput();
    // Group 1 is the bare UDP port here and the complete metrics address in the next match.
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("UDP 127\\.0\\.0\\.1:(\\d+)")).match(out);
    const QRegularExpressionMatch metrics = QRegularExpression(QStringLiteral("Metrics: +(http://127\\.0\\.0\\.1:\\d+/metrics)")).match(out);
    ASSERT_TRUE(port.hasMatch() && metrics.hasMatch()) << out.toStdString();

    // Three reports but two changes of network, GPRS to LAN and back; the first report has nothing
    // to differ from.
    for (const char* network : {"GPRS", "LAN", "GPRS"}) {
        int code = -1;
        runDeviceTool({QStringLiteral("report"), QStringLiteral("--port"), port.captured(1), QStringLiteral("--serial"),
                       QStringLiteral("12345678"), QStringLiteral("--network"), QLatin1String(network)},
                      &code);
        ASSERT_EQ(code, 0);
    }
    QByteArray body;
    EXPECT_TRUE(waitUntil([&] {
        body = metricsOf(metrics.captured(1));
        // The line break closes the number, so 30 is not taken for 3.
        return body.contains("talu_reports_total 3\n");
    }, 20000)) << body.toStdString();
    EXPECT_TRUE(body.contains("talu_devices 1\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("talu_udp_bound 1\n"));
    EXPECT_TRUE(body.contains("talu_udp_datagrams_dropped_total 0\n")) << body.toStdString();
    ASSERT_EQ(talu.terminate(), 0);

    QProcess tool;
    // The tool gets no port or path; the home's environment is what leads it to this test's data.
    tool.setProcessEnvironment(home.environment());
    tool.start(QStringLiteral(TALU_DEVICE_BINARY), {QStringLiteral("history"), QStringLiteral("12345678")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString printed = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // One entry for each change of network, hence two for three reports.
    EXPECT_EQ(printed.count(QStringLiteral("Network")), 2) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("GPRS -> LAN"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Contacts    3 reports"))) << printed.toStdString();
    // Newest first: the way back to GPRS above the way to LAN.
    EXPECT_LT(printed.indexOf(QStringLiteral("LAN -> GPRS")), printed.indexOf(QStringLiteral("GPRS -> LAN")));
}

}  // namespace
