#include "platform/InstanceLock.h"
#include "app/StartChecks.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Instance.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/TimeText.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <utility>

namespace {

class StartChecksTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        closeSettingsStore();
        for (int n = 1; n <= 3; ++n)
            QFile::remove(settingsFilePathOf(instanceSuffixOf(n)));
        installFrontend(&m_frontend);
    }
    void TearDown() override
    {
        installFrontend(nullptr);
        TestEnvironment::instance().reset();
    }

    static void storeForInstance(int number, const QString& key, const QString& value)
    {
        QSettings other(settingsFilePathOf(instanceSuffixOf(number)), QSettings::IniFormat);
        other.setValue(key, value);
        other.sync();
    }

    int start(InstanceLock& lock, AccessRightsCheck* rights = nullptr)
    {
        StartValues values;
        const int result = applicationStart(m_clock, lock, rights, values);
        m_values = values;
        return result;
    }

    HeadlessFrontend m_frontend;
    FakeClock m_clock{QDateTime::currentDateTime()};
    StartValues m_values;
};

TEST_F(StartChecksTest, VersionAndTitle)
{
    EXPECT_EQ(versionText(QStringLiteral("1.4.0.6")), QStringLiteral("1.4.6"));
    EXPECT_EQ(appTitleVersionOf(QStringLiteral("1.4.6")), QStringLiteral("TALU Version 1.4.6 deutsch"));
}

TEST_F(StartChecksTest, FirstStartPreparesFoldersLogAndCount)
{
    InstanceLock lock;
    ASSERT_EQ(start(lock), StartResult::Passed);
    EXPECT_EQ(instanceNumber(), 1);
    EXPECT_EQ(m_values.captionText, QStringLiteral("Talu"));
    EXPECT_EQ(m_values.startCount, 1);
    EXPECT_EQ(settingsStoreState(), SettingsState::Open);
    const QString log = TestEnvironment::instance().readLog(QStringLiteral("TALU"));
    EXPECT_TRUE(log.contains(QStringLiteral("TALU zum 1. Mal gestartet (1.4.6 deutsch, ")));
    EXPECT_EQ(m_frontend.messageCount(), 0) << m_frontend.lastText().toStdString();
}

// The rights step's messages reach the "UAC" log once the log folder is
// there; a failed repair ends the start with 6.
TEST_F(StartChecksTest, AccessRightsStep)
{
    class Rights final : public AccessRightsCheck {
    public:
        bool checkAndRepair(const QString& dataFolder, const QString& patterns) override
        {
            folder = dataFolder;
            asked = patterns;
            return result;
        }
        QStringList takeBufferedMessages() override { return std::exchange(messages, {}); }
        bool result = true;
        QString folder;
        QString asked;
        QStringList messages;
    } rights;
    rights.messages = {QStringLiteral("Benutzerzugriff auf 3 Dateien wiederhergestellt (/d/*.log)"),
                       QStringLiteral("Benutzerzugriff auf 1 Datei wiederhergestellt (/d/*.JS)")};
    {
        InstanceLock lock;
        ASSERT_EQ(start(lock, &rights), StartResult::Passed);
    }
    EXPECT_EQ(rights.folder, programDataFolder());
    EXPECT_EQ(rights.asked, QStringLiteral("*.log;*.db;*.JS"));
    const QString uac = TestEnvironment::instance().readLog(QStringLiteral("UAC"));
    EXPECT_EQ(uac.count(QStringLiteral("\r\n")), 2) << uac.toStdString();
    EXPECT_TRUE(uac.contains(QStringLiteral(" Benutzerzugriff auf 3 Dateien wiederhergestellt (/d/*.log)\r\n")));

    rights.result = false;
    closeSettingsStore();
    InstanceLock lock;
    EXPECT_EQ(start(lock, &rights), StartResult::FilesOrRightsMissing);
}

TEST_F(StartChecksTest, InstancesTwoAndThreeThenNoMore)
{
    InstanceLock first;
    ASSERT_EQ(first.acquireFreeNumber(), 1);

    // Instance 2 asks first; the unanswered box means No.
    InstanceLock second;
    EXPECT_EQ(start(second), StartResult::FurtherInstanceDeclined);
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Question | MessageStyle::YesNo);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU läuft bereits.\r\nMöchten Sie TALU ein 2. Mal starten ?"));
    EXPECT_EQ(second.number(), 0);

    m_frontend.queueAnswer(MessageAnswer::Yes);
    ASSERT_EQ(start(second), StartResult::Passed);
    EXPECT_EQ(instanceNumber(), 2);
    EXPECT_EQ(m_values.captionText, QStringLiteral("Talu (2)"));
    EXPECT_TRUE(settingsFilePath().endsWith(QStringLiteral("TALU (2).conf")));
    closeSettingsStore();

    storeForInstance(3, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    const int shown = m_frontend.messageCount();
    InstanceLock third;
    ASSERT_EQ(start(third), StartResult::Passed);
    EXPECT_EQ(instanceNumber(), 3);
    EXPECT_EQ(m_frontend.messageCount(), shown);  // asked nobody
    closeSettingsStore();

    InstanceLock fourth;
    EXPECT_EQ(start(fourth), StartResult::NoFreeInstance);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU kann nicht noch ein weiteres Mal gestartet werden !"));
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Warning);

    // A number becomes free again when its instance ends.
    third.release();
    InstanceLock again;
    EXPECT_EQ(again.acquireFreeNumber(), 3);
}

TEST_F(StartChecksTest, RestartWithinTwoSecondsEndsSilently)
{
    InstanceLock first;
    ASSERT_EQ(first.acquireFreeNumber(), 1);
    storeForInstance(2, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    storeForInstance(2, QStringLiteral("LastStop"), renderRegional(m_clock.now().addSecs(-1)));
    InstanceLock second;
    EXPECT_EQ(start(second), StartResult::RestartTooSoon);
    EXPECT_EQ(m_frontend.messageCount(), 0);
    EXPECT_EQ(second.number(), 0);

    m_clock.advanceSecs(2);
    EXPECT_EQ(start(second), StartResult::Passed);
    EXPECT_EQ(secondsSinceLastStop(3, m_clock.now()), 86400);
}

TEST_F(StartChecksTest, AClockBeforeTheReleaseDateEndsTheStart)
{
    m_clock.set(QDateTime(QDate(2023, 11, 23), QTime(12, 0)));
    InstanceLock lock;
    EXPECT_EQ(start(lock), StartResult::ClockInvalid);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("Bitte stellen Sie Datum und Uhrzeit auf einen gültigen Wert !"));
    EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("Talu"));
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
    EXPECT_EQ(settingsStoreState(), SettingsState::Closed);  // nothing was written
}

TEST_F(StartChecksTest, StartCountGrowsWithEveryStart)
{
    for (int expected = 1; expected <= 5; ++expected) {
        InstanceLock lock;
        ASSERT_EQ(start(lock), StartResult::Passed);
        EXPECT_EQ(m_values.startCount, expected);
        closeSettingsStore();
    }
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(QStringLiteral("TALU zum 5. Mal gestartet (1.4.6 deutsch, ")));
}

}  // namespace
