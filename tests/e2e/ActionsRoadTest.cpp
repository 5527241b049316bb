/*
 * Runs the program as a process of its own on a prepared home folder, with a local HTTP server
 * taking the place of the push service. The device tool sends reports to the link port, and the
 * test then polls the files the program writes and the requests the server has received. The
 * server, the batch file and the settings have to be in place before the process starts, because
 * the start itself already sends a message.
 */
#include "TaluProcess.h"

#include "support/LocalHttpServer.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so a wait can start polling before the program
// has created it.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives one entry per received request, in the server's order, so the position in the list tells
// the start message from the end message.
QStringList pushMessages(const LocalHttpServer& server)
{
    QStringList messages;
    for (const LocalHttpServer::Request& request : server.requests())
        messages << LocalHttpServer::formFields(request.body).value(QStringLiteral("message"));
    return messages;
}

// Reports change the exported files, a batch file and the environment file;
// the push endpoint hears about the start and the end of the program.
TEST(ActionsRoadTest, ReportsRunTheActionsAndStartAndEndAreNotified)
{
    LocalHttpServer push;
    push.setAnswer(QStringLiteral("/1/messages.xml"), {200, "<hash><status>1</status></hash>", false});
    TaluHome home;
    const QString data = home.dataFolder();
    const QString envFile = home.path() + QStringLiteral("/environment.d/60-talu.conf");
    const QString batFile = data + QStringLiteral("/Bat/Anlage 7.bat");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Bat")));
    {
        QFile bat(batFile);
        ASSERT_TRUE(bat.open(QIODevice::WriteOnly));
        // The REM line holds the pattern and must stay as it is; the line below it is the one
        // rewritten. The exact comparison further down also covers the CRLF line ends.
        bat.write("@echo off\r\nREM set IP=<LastIpAds>\r\nset IP=0.0.0.0\r\n");
    }
    // The ports are 0, so the number the device tool needs is known only from startOnLinkPort. The
    // public address set here is expected again at the end of the start message.
    const std::pair<const char*, QString> settings[] = {
        {"Network/Port", QStringLiteral("0")},
        {"Network/AnswerPort", QStringLiteral("0")},
        {"Network/CallBackPort", QStringLiteral("0")},
        {"Network/PublicIPAddress", QStringLiteral("192.0.2.7")},
        {"Actions/ExportCSV", QStringLiteral("True")},
        {"Actions/ExportHTML", QStringLiteral("True")},
        {"Actions/UpdateBat", QStringLiteral("True")},
        {"Actions/UpdateEnvVars", QStringLiteral("True")},
        {"Actions/SystemEnvironmentFile", envFile},
        {"Actions/Beep", QStringLiteral("False")},
        {"Actions/PlaySound", QStringLiteral("False")},
        {"Notifications/PushOverID", QStringLiteral("u0123456789")},
        {"PushOver/AppID", QStringLiteral("apptoken")},
        {"PushOver/ApiUrl", push.url(QString()).toString()},
    };
    for (const auto& [key, value] : settings)
        home.setSetting(1, QLatin1String(key), value);

    TaluProcess talu(home);
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return push.requests().size() == 1; }, 20000));
    EXPECT_TRUE(pushMessages(push).at(0).contains(QStringLiteral(": TALU gestartet ("))) << pushMessages(push).at(0).toStdString();
    EXPECT_TRUE(pushMessages(push).at(0).endsWith(QStringLiteral(" / 192.0.2.7)")));

    // The last digit of the serial becomes part of the name: 10000007 reports as "Anlage 7", which
    // is also the base name of the batch file.
    for (const char* serial : {"10000007", "10000008"}) {
        QProcess device;
        device.start(QStringLiteral(TALU_DEVICE_BINARY),
                     {QStringLiteral("report"), QStringLiteral("--port"), QString::number(port), QStringLiteral("--serial"),
                      QLatin1String(serial), QStringLiteral("--network"), QStringLiteral("LAN"), QStringLiteral("--name"),
                      QStringLiteral("Anlage ") + QLatin1Char(serial[7])});
        ASSERT_TRUE(device.waitForFinished(30000));
        ASSERT_EQ(device.exitCode(), 0);
    }
    const QString csv = data + QStringLiteral("/Export/Export.csv");
    const QString html = data + QStringLiteral("/Export/Export.html");
    // Waits for the second serial, since the first report alone would already create the file; the
    // first device is then expected without a further wait.
    EXPECT_TRUE(waitUntil([&] { return fileText(csv).contains(QStringLiteral("10000008")); }, 20000)) << fileText(csv).toStdString();
    EXPECT_TRUE(fileText(csv).contains(QStringLiteral("Anlage 7")));
    // The HTML file is replaced right after the CSV file, not together with it.
    EXPECT_TRUE(waitUntil([&] { return fileText(html).contains(QStringLiteral("<td>Anlage 8</td>")); }, 20000))
        << fileText(html).toStdString();
    // Read without a wait of its own, so the batch file must be finished by the time the HTML file
    // shows the second device.
    EXPECT_EQ(fileText(batFile), QStringLiteral("@echo off\r\nREM set IP=<LastIpAds>\r\nset IP=127.0.0.1\r\n"));
    // The variable name is the device name without its space: "Anlage 7" gives Anlage7. The
    // address is the loopback one because the tool reports from this machine.
    EXPECT_TRUE(fileText(envFile).contains(QStringLiteral("Anlage7=127.0.0.1\n"))) << fileText(envFile).toStdString();
    EXPECT_TRUE(fileText(envFile).contains(QStringLiteral("Anlage8=127.0.0.1\n")));

    // The termination message goes out before the program ends (waiting
    // runs this process's event loop, so the endpoint answers meanwhile).
    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    // Exactly two messages also means that the two reports in between sent none.
    const QStringList messages = pushMessages(push);
    ASSERT_EQ(messages.size(), 2) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.at(1).contains(QStringLiteral(": TALU wird beendet ("))) << messages.at(1).toStdString();
}

}  // namespace
