/*
 * Checks that environment variables reach the right place: a file for the system, user and
 * volatile scopes, the process's own environment for the process scope. Some tests set variables
 * directly; another sends device reports through the runner, where doChangeActions only collects
 * the values and runPendingActions writes them. The fixture resets the test environment and points
 * the system file into a temporary folder before each test.
 */
#include "ActionsTestSupport.h"

#include "actions/ChangeActionRunner.h"
#include "actions/EnvironmentVariables.h"
#include "register/DeviceTable.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class EnvironmentTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        // The folders in this path do not exist yet, so setting a variable has to create them.
        m_systemFile = m_dir.path() + QStringLiteral("/etc/environment.d/60-talu.conf");
        writeRawText(QStringLiteral("Actions"), QStringLiteral("SystemEnvironmentFile"), m_systemFile);
    }
    QString systemFile() const { return QString::fromUtf8(readAll(m_systemFile)); }

    QTemporaryDir m_dir;
    QString m_systemFile;
};

TEST_F(EnvironmentTest, EachScopeKeepsOneLinePerVariableReplacedInPlace)
{
    for (EnvScope scope : {EnvScope::System, EnvScope::User, EnvScope::Volatile}) {
        const QString path = environmentFilePath(scope);
        ASSERT_FALSE(path.isEmpty()) << envScopeText(scope).toStdString();
        // Lines left from earlier would break the exact comparisons below.
        QFile::remove(path);
        ASSERT_TRUE(setEnvVariable(QStringLiteral("A"), QStringLiteral("1"), scope));
        ASSERT_TRUE(setEnvVariable(QStringLiteral("B"), QStringLiteral("2"), scope));
        // Setting A again must change its first line in place, not add a line after B.
        ASSERT_TRUE(setEnvVariable(QStringLiteral("A"), QStringLiteral("3"), scope));
        EXPECT_EQ(readAll(path), QByteArray("A=3\nB=2\n")) << envScopeText(scope).toStdString();
        // Several at once: the last value of a name wins, new names in order.
        ASSERT_TRUE(setEnvVariables({{QStringLiteral("C"), QStringLiteral("4")},
                                     {QStringLiteral("A"), QStringLiteral("5")},
                                     {QStringLiteral("C"), QStringLiteral("6")}},
                                    scope));
        // From A=3, B=2: A is changed where it stands, B is untouched, and C is added at the end
        // once, with 6 and not 4.
        EXPECT_EQ(readAll(path), QByteArray("A=5\nB=2\nC=6\n")) << envScopeText(scope).toStdString();
        // A tick whose variables hold their values already writes nothing.
        struct stat before {};
        struct stat after {};
        ::stat(QFile::encodeName(path).constData(), &before);
        // B already holds 2. The inode is compared because replacing the file, even with equal
        // content, would give it a new one.
        ASSERT_TRUE(setEnvVariables({{QStringLiteral("B"), QStringLiteral("2")}}, scope));
        ::stat(QFile::encodeName(path).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << envScopeText(scope).toStdString();
    }
    EXPECT_TRUE(environmentFilePath(EnvScope::User).startsWith(TestEnvironment::instance().configHome()));
    EXPECT_TRUE(environmentFilePath(EnvScope::Volatile).startsWith(TestEnvironment::instance().runtimeDir()));

    // This scope has no file to read, so the value is checked in the running process.
    ASSERT_TRUE(setEnvVariable(QStringLiteral("TALU_TEST_VAR"), QStringLiteral("10.0.0.9"), EnvScope::Process));
    EXPECT_EQ(qgetenv("TALU_TEST_VAR"), QByteArray("10.0.0.9"));
}

TEST_F(EnvironmentTest, ReportsSetTheDevicesAddressUnderItsNameWithoutBlanks)
{
    DeviceTable table;
    ChangeActionRunner runner(table);
    ActionSettings settings;
    settings.beep = false;
    settings.playSound = false;
    settings.updateEnvVars = true;
    // Name and value are both templates filled in from each entry. Blanks are dropped from the
    // name, so "Alarm Zentrale 1" sets AlarmZentrale1.
    settings.envVarNames = QStringLiteral("<DeviceName>");
    settings.envVarValues = QStringLiteral("<LastIpAds>");
    runner.setSettings(settings);

    const struct {
        const char* network;
        const char* value;
    } cases[] = {{"LAN", "10.0.0.7"}, {"GPRS", "198.51.100.7"}, {"UMTS", ""}};
    // The same device reports each time, so every value has to replace the one before. LAN and
    // GPRS select their own address; UMTS has none in the entry, and the GPRS address must not
    // remain.
    for (const auto& c : cases) {
        EXPECT_TRUE(runner.doChangeActions(
            makeEntry(QStringLiteral("1"), QStringLiteral("Alarm Zentrale 1"), QLatin1String(c.network)), false));
        runner.runPendingActions();
        EXPECT_EQ(environmentFileValue(systemFile(), QStringLiteral("AlarmZentrale1")), QLatin1String(c.value))
            << c.network;
    }

    // Line breaks and NUL from a device never make a second entry.
    EXPECT_TRUE(runner.doChangeActions(
        makeEntry(QStringLiteral("2"), QStringLiteral("X\nEVIL") + QChar(0) + QStringLiteral("\r\n")), false));
    // One line belongs to the device of the loop above and one to this device. A line break that
    // got through would put EVIL at the start of a third line.
    runner.runPendingActions();
    const QStringList lines = systemFile().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << systemFile().toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("EVIL"))) << line.toStdString();

    // The reports of one batch are written together, each device's last value.
    EXPECT_TRUE(
        runner.doChangeActions(makeEntry(QStringLiteral("3"), QStringLiteral("Lager"), QStringLiteral("LAN")), false));
    EXPECT_TRUE(runner.doChangeActions(
        makeEntry(QStringLiteral("1"), QStringLiteral("Alarm Zentrale 1"), QStringLiteral("LAN")), false));
    EXPECT_TRUE(
        runner.doChangeActions(makeEntry(QStringLiteral("3"), QStringLiteral("Lager"), QStringLiteral("GPRS")), false));
    EXPECT_EQ(environmentFileValue(systemFile(), QStringLiteral("Lager")), QString()) << "not before the batch ends";
    // Lager reported twice in this batch, LAN first and GPRS after it, so its GPRS address is the
    // one written. AlarmZentrale1 gets its LAN address back in the same run.
    runner.runPendingActions();
    EXPECT_EQ(environmentFileValue(systemFile(), QStringLiteral("Lager")), QStringLiteral("198.51.100.7"));
    EXPECT_EQ(environmentFileValue(systemFile(), QStringLiteral("AlarmZentrale1")), QStringLiteral("10.0.0.7"));
}

// An empty name and a name with "=" are refused: in the file, "A=B" set to 1 would read as
// variable A with the value "B=1".
TEST_F(EnvironmentTest, AnUnusableNameIsReportedAndSetsNothing)
{
    EXPECT_FALSE(setEnvVariable(QString(), QStringLiteral("1"), EnvScope::System));
    EXPECT_FALSE(setEnvVariable(QStringLiteral("A=B"), QStringLiteral("1"), EnvScope::System));
    // The refusal comes before any writing, so not even an empty file appears.
    EXPECT_FALSE(QFile::exists(m_systemFile));
    // The log entry names both the variable and the value that were refused.
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("Internal")).contains(QStringLiteral("Can't SetEnvVariable A=B 1")));
}

}  // namespace
