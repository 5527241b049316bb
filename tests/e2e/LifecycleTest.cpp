#include "TaluProcess.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// The instances run on free ports: the default numbers may be taken by
// another test run or program on this machine. (Their defaults have a test
// of their own.)
void useFreePorts(const TaluHome& home, int instance, quint16 linkPort = 0)
{
    // This setting is written in hexadecimal: 40000 becomes "9C40". The default 0 stays "0", which
    // leaves the choice of port to talu.
    home.setSetting(instance, QStringLiteral("Network/Port"), QString::number(linkPort, 16).toUpper());
    home.setSetting(instance, QStringLiteral("Network/AnswerPort"), QStringLiteral("0"));
    home.setSetting(instance, QStringLiteral("Network/CallBackPort"), QStringLiteral("0"));
}

TEST(LifecycleTest, FreshStartCreatesEverythingAndStopsCleanlyOnSigterm)
{
    TaluHome home;
    useFreePorts(home, 1);
    TaluProcess talu(home);
    talu.start();
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    const QString out = talu.standardOutput();
    EXPECT_TRUE(out.contains(QStringLiteral("Data folder:   ") + home.dataFolder())) << out.toStdString();
    EXPECT_TRUE(out.contains(home.settingsFile()));

    EXPECT_TRUE(QFileInfo(home.dataFolder() + QStringLiteral("/Log-Dateien/Archiv")).isDir());
    EXPECT_TRUE(QFileInfo(home.dataFolder() + QStringLiteral("/DB/TALU.db")).isFile());
    EXPECT_TRUE(home.readLog(QStringLiteral("TALU")).startsWith(QStringLiteral("; Haupt-Log angelegt ")));
    // Headless too, the help archives beside the program are unpacked and the
    // help pages learn this installation's folders.
    EXPECT_TRUE(QFileInfo(home.dataFolder() + QStringLiteral("/DynHilfe/frmSettingsActions.htm")).isFile());
    EXPECT_TRUE(QFileInfo(home.dataFolder() + QStringLiteral("/DynHelp/frmSettingsActions.htm")).isFile());
    QFile script(home.dataFolder() + QStringLiteral("/DynHilfe/DynamicHelp.JS"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(script.readAll())
                    .contains(QStringLiteral("    strProgramDataPath: '") + home.dataFolder() + QStringLiteral("',")));

    EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    EXPECT_FALSE(home.setting(1, QStringLiteral("LastStop")).isEmpty());
    EXPECT_TRUE(home.readLog(QStringLiteral("TALU")).contains(QStringLiteral("TALU stopped: signal 15 (")));
    EXPECT_EQ(home.setting(1, QStringLiteral("Main/TraceFlags")),
              QStringLiteral("CallBack|Connections|MirrorMessages|MirrorStates|Query|RxTx|"));
}

// With no language stored, the system's decides: English for an English
// system, German for every other.
TEST(LifecycleTest, AFirstStartSpeaksTheSystemsLanguage)
{
    const QByteArray previous = qgetenv("LC_ALL");
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"en_US.UTF-8", "Warning: the device link uses the built-in default key phrase"},
        {"en_GB.UTF-8", "Warning: the device link uses the built-in default key phrase"},
        {"de_DE.UTF-8", "Warnung: Der Geräte-Link verwendet den eingebauten Standard-Schlüsselsatz"},
        {"fr_FR.UTF-8", "Warnung: Der Geräte-Link verwendet den eingebauten Standard-Schlüsselsatz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        qputenv("LC_ALL", c.locale);
        TaluHome home;
        useFreePorts(home, 1);
        TaluProcess talu(home);
        talu.start();
        ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
        EXPECT_EQ(talu.terminate(), 0);
        const QString err = talu.standardError();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << err.toStdString();
    }
    if (previous.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", previous);
}

TEST(LifecycleTest, TheFifthStartSaysSoInTheMainLog)
{
    TaluHome home;
    useFreePorts(home, 1);
    // Each pass is a new process on the same home, so the number of starts has to survive from one
    // process to the next.
    for (int i = 0; i < 5; ++i) {
        TaluProcess talu(home);
        talu.start();
        ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
        ASSERT_EQ(talu.terminate(), 0);
    }
    const QString log = home.readLog(QStringLiteral("TALU"));
    EXPECT_TRUE(log.contains(QStringLiteral("TALU zum 5. Mal gestartet (1.4.6 deutsch, ")));
    EXPECT_TRUE(log.contains(QStringLiteral(" 64 Bit (Version ")));
    EXPECT_TRUE(log.contains(QString(80, QLatin1Char('-'))));
}

TEST(LifecycleTest, FurtherInstancesAndTheFourthStart)
{
    TaluHome home;
    const quint16 secondPort = freeLinkPort();
    ASSERT_NE(secondPort, 0);
    useFreePorts(home, 1);
    useFreePorts(home, 2, secondPort);
    useFreePorts(home, 3);
    home.setSetting(1, QStringLiteral("Main/Language"), QStringLiteral("0"));
    TaluProcess first(home);
    first.start();
    ASSERT_TRUE(first.waitUntilRunning());

    // Unattended, the question is answered with No.
    {
        TaluProcess declined(home);
        declined.start();
        EXPECT_EQ(declined.waitForExit(), 3);
        EXPECT_TRUE(declined.standardError().contains(QStringLiteral("Möchten Sie TALU ein 2. Mal starten ?")))
            << declined.standardError().toStdString();
        EXPECT_TRUE(declined.standardError().contains(
            QStringLiteral("talu: Instanz 2 wurde nicht gestartet: TALU läuft bereits.")));
    }

    home.setSetting(2, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    home.setSetting(3, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    TaluProcess second(home);
    second.start();
    ASSERT_TRUE(second.waitUntilRunning()) << second.standardError().toStdString();
    EXPECT_TRUE(second.standardOutput().contains(home.dataFolder(2)));
    EXPECT_TRUE(second.standardOutput().contains(home.settingsFile(2)));
    EXPECT_TRUE(second.standardOutput().contains(QStringLiteral("UDP 127.0.0.1:%1, TCP port %1").arg(secondPort)))
        << second.standardOutput().toStdString();
    TaluProcess third(home);
    third.start();
    ASSERT_TRUE(third.waitUntilRunning());

    TaluProcess fourth(home);
    fourth.start();
    EXPECT_EQ(fourth.waitForExit(), 1);
    EXPECT_TRUE(fourth.standardError().contains(
        QStringLiteral("talu: TALU kann nicht noch ein weiteres Mal gestartet werden !")));

    ASSERT_EQ(second.terminate(), 0);
    // Instance 2 again right after its stop: ends without a box, the reason
    // only on standard error.
    TaluProcess quick(home);
    quick.start();
    EXPECT_EQ(quick.waitForExit(), 2);
    EXPECT_EQ(quick.standardOutput(), QString());
    EXPECT_TRUE(quick.standardError().contains(QStringLiteral("talu: Instanz 2 wurde vor weniger als 2 Sekunden beendet.")));

    EXPECT_EQ(third.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

// A port written in decimal is recognised and served, and said on standard
// error; an address to listen on that is none ends the start with an error.
TEST(LifecycleTest, StoredNumbersAndAddressesAreCheckedAtStart)
{
    TaluHome home;
    useFreePorts(home, 1);
    const quint16 port = freeLinkPort();
    ASSERT_NE(port, 0);
    home.setSetting(1, QStringLiteral("Network/Port"), QString::number(port));
    TaluProcess talu(home);
    talu.start();
    ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
    EXPECT_TRUE(talu.standardOutput().contains(QStringLiteral("UDP 127.0.0.1:%1,").arg(port))) << talu.standardOutput().toStdString();
    EXPECT_TRUE(talu.standardError().contains(QStringLiteral("Network/Port = \"%1\"").arg(port))) << talu.standardError().toStdString();
    EXPECT_EQ(talu.terminate(), 0);
    EXPECT_EQ(home.setting(1, QStringLiteral("Network/Port")), QString::number(port)) << "left as the user wrote it";

    home.setSetting(1, QStringLiteral("Network/LocalIPAddress"), QStringLiteral("localhost.example"));
    TaluProcess refused(home);
    refused.start();
    EXPECT_EQ(refused.waitForExit(), 1);
    EXPECT_TRUE(refused.standardError().contains(QStringLiteral("Network/LocalIPAddress = \"localhost.example\"")))
        << refused.standardError().toStdString();
}

// A start that a check ends is a failure for a service manager: a non-zero
// exit and the reason on standard error, in the chosen language.
TEST(LifecycleTest, AFailedStartCheckExitsNonZeroWithTheReason)
{
    struct Case {
        const char* name;
        const char* language;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        // No settings file to say which language: the system's (German for C).
        {"settings", "1", 5, "talu: Die Einstellungsdatei %1 kann nicht geschrieben werden."},
        {"data", "1", 8, "talu: No file can be created in the data folder %1: Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaluHome home;
        useFreePorts(home, 1);
        home.setSetting(1, QStringLiteral("Main/Language"), QLatin1String(c.language));
        QString blocked;
        if (QLatin1String(c.name) == QLatin1String("settings")) {
            // A folder where the file should be: stops root too.
            blocked = home.settingsFile();
            ASSERT_TRUE(QFile::remove(blocked));
            ASSERT_TRUE(QDir().mkpath(blocked));
        } else {
            blocked = home.dataFolder();
            QDir().mkpath(QFileInfo(blocked).path());
            QFile file(blocked);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        TaluProcess talu(home);
        talu.start();
        EXPECT_EQ(talu.waitForExit(), c.exitCode) << talu.standardError().toStdString();
        EXPECT_TRUE(talu.standardError().contains(QString::fromUtf8(c.reason).arg(blocked)))
            << talu.standardError().toStdString();
    }
}

// On a real X display the window brings in the system's graphics and D-Bus
// libraries; quitting still ends with exit code 0, also under the leak
// check of a sanitizer build.
TEST(LifecycleTest, AWindowOnARealDisplayQuitsWithExitCodeZero)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The server picks a free display and prints its number.
    QProcess xvfb;
    xvfb.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    ASSERT_TRUE(waitUntil([&] {
        number += xvfb.readAllStandardOutput();
        return number.contains('\n');
    }, 30000)) << xvfb.readAllStandardError().toStdString();

    TaluHome home;
    useFreePorts(home, 1);
    // The first-run dialogs are answered already.
    home.setSetting(1, QStringLiteral("Network/PublicIPAddress"), QStringLiteral("192.0.2.1"));
    home.setSetting(1, QStringLiteral("DataBase/Mode"), QStringLiteral("Access"));
    home.setSetting(1, QStringLiteral("DataBase/FileName"), home.dataFolder() + QStringLiteral("/DB/TALU.db"));
    {
        TaluProcess talu(home);
        talu.useDisplay(QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
        talu.start();
        ASSERT_TRUE(talu.waitUntilRunning()) << talu.standardError().toStdString();
        EXPECT_EQ(talu.terminate(), 0) << talu.standardError().toStdString();
    }
    xvfb.terminate();
    xvfb.waitForFinished();
}

}  // namespace
