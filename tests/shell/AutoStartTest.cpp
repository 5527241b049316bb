/*
 * Checks the scheduler arguments and the desktop entry that describe an automatic start, then the
 * switch that writes or removes the entry. The first two tests compare the built texts with
 * literal ones. The last works on a reset test environment and takes its expected texts largely
 * from the same builders, so it relies on the first two to prove those right.
 */
#include "shell/AutoStart.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The delay in seconds is written as minutes and seconds: 90 gives 0001:30, and 32767 is 546 * 60
// + 7, hence 0546:07. A logon value of 0 selects the start with the system; -1 counts as logon
// just like 1.
TEST(AutoStartTest, SchedulerArgumentsAsTheOperatorKnowsThem)
{
    const QString task = QStringLiteral("\"\\Kestrova GmbH\\TALU\\AutoStart\"");
    const struct {
        qint32 atLogon;
        qint16 delay;
        const char* tail;
    } cases[] = {
        {1, 30, " /delay 0000:30 /sc ONLOGON /tr \"/opt/Ta lu/talu\" /RL HIGHEST"},
        {1, 90, " /delay 0001:30 /sc ONLOGON /tr \"/opt/Ta lu/talu\" /RL HIGHEST"},
        {0, 0, " /delay 0000:00 /sc ONSTART /ru SYSTEM /tr \"/opt/Ta lu/talu\" /RL HIGHEST"},
        {-1, 32767, " /delay 0546:07 /sc ONLOGON /tr \"/opt/Ta lu/talu\" /RL HIGHEST"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoStartCreateArguments(c.atLogon, c.delay, QStringLiteral("/opt/Ta lu/talu")),
                  QStringLiteral("/create /f /tn ") + task + QString::fromLatin1(c.tail));
    EXPECT_EQ(autoStartDeleteArguments(), QStringLiteral("/delete /f /tn ") + task);
}

TEST(AutoStartTest, TheEntryStartsExactlyThisProgram)
{
    const QString plain = autoStartEntryText(QStringLiteral("/opt/talu/talu"), 30);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=TALU\n")));
    EXPECT_TRUE(plain.contains(QStringLiteral("\nExec=/opt/talu/talu\n")));
    EXPECT_TRUE(plain.contains(QStringLiteral("\nX-GNOME-Autostart-Delay=30\n")));
    // Quoted for the Exec line, then a backslash doubled for the entry.
    EXPECT_TRUE(autoStartEntryText(QStringLiteral("/opt/my \"ta\" $(id);`x`/50%\\talu"), 30)
                    .contains(QStringLiteral("\nExec=\"/opt/my \\\\\"ta\\\\\" \\\\$(id);\\\\`x\\\\`/50%%\\\\\\\\talu\"\n")));
    // A line break in the path would put a second Exec line into the entry, so such a path yields
    // no text at all.
    EXPECT_TRUE(autoStartEntryText(QStringLiteral("/opt/a\nExec=/bin/evil"), 30).isEmpty());
}

TEST(AutoStartTest, TheMenuItemSwitchesTheEntryAndLogsTheArguments)
{
    TestEnvironment& environment = TestEnvironment::instance();
    environment.reset();
    const QString entry = environment.configHome() + QStringLiteral("/autostart/talu-1.desktop");
    EXPECT_EQ(autoStartEntryPath(), entry);

    // The argument is the current state and the result the new one, so false switches the start
    // on.
    EXPECT_TRUE(toggleAutoStart(false));
    // The default passed here is the opposite of the expected value, so a setting that was not
    // written fails the check.
    EXPECT_TRUE(readRawBool(QStringLiteral("Main"), QStringLiteral("AutoStart"), false));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), autoStartEntryText(QCoreApplication::applicationFilePath(), 30));
    file.close();

    EXPECT_FALSE(toggleAutoStart(true));
    EXPECT_FALSE(readRawBool(QStringLiteral("Main"), QStringLiteral("AutoStart"), true));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(toggleAutoStart(true));  // removing a missing entry is fine

    const QStringList lines = environment.readLog(QStringLiteral("AutoStart")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Each of the three calls logs one line, including the last one, which found no entry to
    // remove.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(
        autoStartCreateArguments(1, 30, QCoreApplication::applicationFilePath())));
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" /delay 0000:30 /sc ONLOGON /tr ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" /delete /f /tn \"\\Kestrova GmbH\\TALU\\AutoStart\"")));
}

}  // namespace
