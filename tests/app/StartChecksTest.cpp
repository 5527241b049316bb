/*
 * Runs the whole application start against a test environment, with a fake clock and a frontend
 * that records message boxes, and checks the result code, the values handed back and the texts
 * shown. A test first writes settings files for instances 1 to 3, then calls start(), which goes
 * through applicationStart() with an InstanceLock. The lock decides the instance number and with
 * it the settings file in use. Settings store, language, logging and frontend are shared by the
 * process, so the fixture resets them, and a test that starts more than once closes the store in
 * between.
 */
#include "platform/InstanceLock.h"
#include "app/StartChecks.h"
#include "actions/ActionKeys.h"
#include "link/NetworkKeys.h"
#include "mirror/MirrorKeys.h"
#include "register/db/DatabaseSettings.h"
#include "shell/ShellKeys.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "shell/TimeText.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

class StartChecksTest : public testing::Test {
protected:
    // Also called by hand from the table test below, once for each row, so it must work in the
    // middle of a test too.
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        closeSettingsStore();
        // Instances 1 to 3 have a settings file each; one left behind by an earlier test would
        // change the language, the start count or the automatic start.
        for (int n = 1; n <= 3; ++n)
            QFile::remove(settingsFilePathOf(instanceSuffixOf(n)));
        installFrontend(&m_frontend);
    }
    void TearDown() override
    {
        // The frontend is a member of the fixture and is destroyed after TearDown, so the
        // installed pointer has to go first.
        installFrontend(nullptr);
        TestEnvironment::instance().reset();
    }

    // Writes straight into an instance's file, past the application's own settings store. It has
    // to be called before start(), while that store is closed, for the start to find the value.
    static void storeForInstance(int number, const QString& key, const QString& value)
    {
        QSettings other(settingsFilePathOf(instanceSuffixOf(number)), QSettings::IniFormat);
        other.setValue(key, value);
        // Puts the value on disk at once, since the start reads the file through another object.
        other.sync();
    }

    // Runs one start and keeps the values it filled in. They are stored for refused starts as
    // well, because endReason is filled in there. A fresh StartValues each time keeps results of
    // an earlier start out of the checks.
    int start(InstanceLock& lock, AccessRightsCheck* rights = nullptr)
    {
        StartValues values;
        const int result = applicationStart(m_clock, lock, rights, values);
        m_values = values;
        return result;
    }

    HeadlessFrontend m_frontend;
    // Begins at the real time because the start refuses a clock that lies before the release date.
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
    // The first instance has the plain caption; a later one has its number added, as in "Talu
    // (2)".
    EXPECT_EQ(m_values.captionText, QStringLiteral("Talu"));
    EXPECT_EQ(m_values.startCount, 1);
    EXPECT_EQ(settingsStoreState(), SettingsState::Open);
    const QString log = TestEnvironment::instance().readLog(QStringLiteral("TALU"));
    EXPECT_TRUE(log.contains(QStringLiteral("TALU zum 1. Mal gestartet (1.4.6 deutsch, ")));
    // With no settings stored and everything in order, the start asks and reports nothing.
    EXPECT_EQ(m_frontend.messageCount(), 0) << m_frontend.lastText().toStdString();
}

// The rights step's messages reach the "UAC" log once the log folder is
// there; a failed repair ends the start with 6.
TEST_F(StartChecksTest, AccessRightsStep)
{
    // Stands in for the rights check: it records what it was asked, gives a result the test can
    // set, and hands out its messages.
    class Rights final : public AccessRightsCheck {
    public:
        bool checkAndRepair(const QString& dataFolder, const QString& patterns) override
        {
            folder = dataFolder;
            asked = patterns;
            return result;
        }
        // Leaves the list empty behind it, so a second start does not log the same messages again.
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
    // Two buffered messages give two lines, each ended by CR LF.
    EXPECT_EQ(uac.count(QStringLiteral("\r\n")), 2) << uac.toStdString();
    EXPECT_TRUE(uac.contains(QStringLiteral(" Benutzerzugriff auf 3 Dateien wiederhergestellt (/d/*.log)\r\n")));

    rights.result = false;
    closeSettingsStore();
    InstanceLock lock;
    EXPECT_EQ(start(lock, &rights), StartResult::FilesOrRightsMissing);
}

TEST_F(StartChecksTest, InstancesTwoAndThreeThenNoMore)
{
    // "0" chooses German. The value is read from instance 1's file even for questions asked on
    // behalf of instance 2.
    storeForInstance(1, QStringLiteral("Main/Language"), QStringLiteral("0"));
    InstanceLock first;
    // Takes number 1 directly, without a start, as if another instance were running.
    ASSERT_EQ(first.acquireFreeNumber(), 1);

    // Instance 2 asks first; the unanswered box means No.
    InstanceLock second;
    EXPECT_EQ(start(second), StartResult::FurtherInstanceDeclined);
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Question | MessageStyle::YesNo);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU läuft bereits.\r\nMöchten Sie TALU ein 2. Mal starten ?"));
    // 0 means that no number is held: after a No the lock gives number 2 back, and the same object
    // can be used for the next try.
    EXPECT_EQ(second.number(), 0);

    // Answers the question of the next start, which is the same one that was declined above.
    m_frontend.queueAnswer(MessageAnswer::Yes);
    ASSERT_EQ(start(second), StartResult::Passed);
    EXPECT_EQ(instanceNumber(), 2);
    EXPECT_EQ(m_values.captionText, QStringLiteral("Talu (2)"));
    EXPECT_TRUE(settingsFilePath().endsWith(QStringLiteral("TALU (2).conf")));
    closeSettingsStore();

    // Stored in the file of instance 3 itself: the start has to look into the settings of the
    // number it is about to take before it decides whether to ask.
    storeForInstance(3, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    const int shown = m_frontend.messageCount();
    InstanceLock third;
    ASSERT_EQ(start(third), StartResult::Passed);
    EXPECT_EQ(instanceNumber(), 3);
    EXPECT_EQ(m_frontend.messageCount(), shown);  // asked nobody
    closeSettingsStore();

    // first, second and third still hold numbers 1 to 3, so there is none left to offer.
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
    // Without this the start would ask first, and the unanswered question would end it with
    // FurtherInstanceDeclined.
    storeForInstance(2, QStringLiteral("Main/StartInstanceAutomatically"), QStringLiteral("True"));
    // The last stop is one second before the clock's time, inside the two seconds in which a
    // restart is refused.
    storeForInstance(2, QStringLiteral("LastStop"), renderRegional(m_clock.now().addSecs(-1)));
    InstanceLock second;
    EXPECT_EQ(start(second), StartResult::RestartTooSoon);
    EXPECT_EQ(m_frontend.messageCount(), 0);
    EXPECT_FALSE(m_values.endReason.isEmpty());  // for standard error
    EXPECT_EQ(second.number(), 0);

    // Now three seconds after the stored stop, so the same lock gets through.
    m_clock.advanceSecs(2);
    EXPECT_EQ(start(second), StartResult::Passed);
    // Instance 3 has no stored stop, as SetUp removed its file; 86400 s, a full day, is given
    // instead, far beyond the two seconds.
    EXPECT_EQ(secondsSinceLastStop(3, m_clock.now()), 86400);
}

TEST_F(StartChecksTest, AClockBeforeTheReleaseDateEndsTheStart)
{
    storeForInstance(1, QStringLiteral("Main/Language"), QStringLiteral("0"));
    // A date before the release, at which the start has to stop.
    m_clock.set(QDateTime(QDate(2023, 11, 23), QTime(12, 0)));
    InstanceLock lock;
    EXPECT_EQ(start(lock), StartResult::ClockInvalid);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("Bitte stellen Sie Datum und Uhrzeit auf einen gültigen Wert !"));
    EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("Talu"));
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
    EXPECT_EQ(settingsStoreState(), SettingsState::Closed);  // nothing was written
}

// Before an instance's own settings are open, its questions and refusals
// speak the language chosen for the first instance; the footer of the
// self-closing box follows the same language.
TEST_F(StartChecksTest, InstanceQuestionsAndRefusalsSpeakTheChosenLanguage)
{
    // "1" chooses English; it is stored for instance 1, though it is instance 2 that asks.
    storeForInstance(1, QStringLiteral("Main/Language"), QStringLiteral("1"));
    InstanceLock first;
    ASSERT_EQ(first.acquireFreeNumber(), 1);
    InstanceLock second;
    EXPECT_EQ(start(second), StartResult::FurtherInstanceDeclined);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU is already running.\r\nDo you want to start TALU for the 2nd time ?"));
    EXPECT_EQ(currentLanguage(), Language::English);
    // endReason is a text of its own here, not the question from the box; the refusal further down
    // uses the same text for both.
    EXPECT_EQ(m_values.endReason, QStringLiteral("Instance 2 not started: TALU is already running."));

    // The declined start left number 2 free, so it is taken here to fill up the three numbers.
    InstanceLock secondTaken;
    ASSERT_EQ(secondTaken.acquireFreeNumber(), 2);
    InstanceLock third;
    ASSERT_EQ(third.acquireFreeNumber(), 3);
    InstanceLock fourth;
    EXPECT_EQ(start(fourth), StartResult::NoFreeInstance);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("TALU cannot be started once more: three instances are running already !"));
    EXPECT_EQ(m_values.endReason, m_frontend.lastText());
}

// A data folder that takes no file ends the start with one message that names
// the folder and the reason, in the chosen language.
TEST_F(StartChecksTest, ADataFolderThatTakesNoFileEndsTheStartWithOneMessage)
{
    // Runs the same failure in German and in English. %1 stands for the data folder and is filled
    // in at the comparison.
    for (const auto& [language, phrase] :
         {std::pair{QStringLiteral("0"), QStringLiteral("Im Datenverzeichnis %1 können keine Dateien angelegt werden: Kein Verzeichnis.")},
          std::pair{QStringLiteral("1"), QStringLiteral("No file can be created in the data folder %1: Not a directory.")}}) {
        storeForInstance(1, QStringLiteral("Main/Language"), language);
        // Puts an ordinary file where the data folder should be, so no folder can be made there
        // and no file inside it. The parent has to exist for that file to be created.
        QDir(programDataFolder()).removeRecursively();
        QDir().mkpath(QFileInfo(programDataFolder()).path());
        QFile blocker(programDataFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        configureLogging(LogConfig{});  // as at a real start: no log folder yet
        // The frontend counts on through both passes, so the check is for one message more than
        // before.
        const int before = m_frontend.messageCount();
        InstanceLock lock;
        EXPECT_EQ(start(lock), StartResult::DataFolderNotWritable);
        EXPECT_EQ(m_frontend.messageCount(), before + 1);
        EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
        EXPECT_TRUE(m_frontend.lastText().startsWith(phrase.arg(programDataFolder()))) << m_frontend.lastText().toStdString();
        EXPECT_EQ(m_values.endReason, m_frontend.lastText());
        closeSettingsStore();
        // Removes the blocking file, so the next pass can store its language and set the scene
        // again.
        QFile::remove(programDataFolder());
    }
}

TEST_F(StartChecksTest, StartCountGrowsWithEveryStart)
{
    // The lock ends with each pass, so the start gets number 1 again; the settings file stays, and
    // the count read from it goes from 1 to 5.
    for (int expected = 1; expected <= 5; ++expected) {
        InstanceLock lock;
        ASSERT_EQ(start(lock), StartResult::Passed);
        EXPECT_EQ(m_values.startCount, expected);
        closeSettingsStore();
    }
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(QStringLiteral("TALU zum 5. Mal gestartet (1.4.6 deutsch, ")));
}

// Each stored number is checked against its range at start: the message
// names the key, the stored text, what it was read as and the value used;
// reads then give that value. The file itself is left as it is.
TEST_F(StartChecksTest, NumbersOutsideTheirRangeAreNamedWithTheValueUsed)
{
    // One stored text and what must come of it: read fetches the setting after the start, used is
    // the number it must give, and told is a part of the message. read is a function because the
    // keys are of different kinds.
    struct Case {
        const char* key;
        const char* stored;
        std::function<qint32()> read;
        qint32 used;
        const char* told;
    };
    // Ports are stored in hexadecimal. "63001" read so is 6·65536 + 3·4096 + 1 = 405505, too large
    // for a port; its digits read as a decimal number do fit, so 63001 is used. "FFFFFFFF" is -1
    // as a signed 32-bit number and has no decimal reading, so the default is used. The other keys
    // are decimal, and a value outside the range gives the default: for the volume 40000 gives
    // 100.
    const Case cases[] = {
        {"Network/Port", "63001", [] { return readSetting(NetworkKeys::Port); }, 63001,
         "Network/Port = \"63001\" is read in hexadecimal as 405505, outside 0 … 65535; read as a decimal number, port "
         "63001 is used (written in hexadecimal: F619)."},
        {"MirrorServer/LocalPort", "55001", [] { return readSetting(NetworkKeys::MirrorLocalPort); }, 55001,
         "MirrorServer/LocalPort = \"55001\" is read in hexadecimal as 348161"},
        {"Network/AnswerPort", "FFFFFFFF", [] { return readSetting(NetworkKeys::AnswerPort); }, 51001,
         "Network/AnswerPort = \"FFFFFFFF\" is read as -1, outside 0 … 65535; 51001 is used instead."},
        {"Network/CallBackPort", "-1", [] { return readSetting(NetworkKeys::CallBackPort); }, 52001,
         "Network/CallBackPort = \"-1\" is no hexadecimal number; 52001 is used instead."},
        {"Main/LogArchiveMaxMB", "-1", [] { return readSetting(ShellKeys::LogArchiveMaxMB); }, 500,
         "Main/LogArchiveMaxMB = \"-1\" is read as -1, outside 0 … 32767; 500 is used instead."},
        {"MirrorServer/LongWaitTicks", "-5", [] { return readSetting(MirrorKeys::LongWaitTicks); }, 1092,
         "MirrorServer/LongWaitTicks = \"-5\" is read as -5"},
        {"MirrorServer/Window", "-3", [] { return readSetting(MirrorKeys::Window); }, 512,
         "MirrorServer/Window = \"-3\" is read as -3"},
        {"Settings/Supervision", "-1", [] { return readSetting(ActionKeys::Supervision); }, 1500,
         "Settings/Supervision = \"-1\" is read as -1, outside 1 … 32767; 1500 is used instead."},
        {"Actions/Volume", "40000", [] { return readSetting(ActionKeys::Volume); }, 100,
         "Actions/Volume = \"40000\" is read as 40000, outside 0 … 100; 100 is used instead."},
    };
    for (const Case& c : cases) {
        // Clears the files of the row before, so only this row's key is wrong and the last message
        // shown speaks of it.
        SetUp();
        storeForInstance(1, QStringLiteral("Main/Language"), QStringLiteral("1"));
        storeForInstance(1, QLatin1String(c.key), QLatin1String(c.stored));
        InstanceLock lock;
        ASSERT_EQ(start(lock), StartResult::Passed) << c.key;
        EXPECT_EQ(c.read(), c.used) << c.key;
        // The texts contain the character …, which is several bytes in UTF-8, so reading them as
        // Latin-1 would never match.
        EXPECT_TRUE(m_frontend.lastText().contains(QString::fromUtf8(c.told))) << m_frontend.lastText().toStdString();
        EXPECT_TRUE(m_frontend.lastText().startsWith(QStringLiteral("Settings in ") + settingsFilePath())) << m_frontend.lastText().toStdString();
        EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Warning);
        // Reads the file with an object of its own, since the running store gives the corrected
        // value and not the stored text.
        QSettings file(settingsFilePath(), QSettings::IniFormat);
        EXPECT_EQ(file.value(QLatin1String(c.key)).toString(), QLatin1String(c.stored)) << "the file is not rewritten";
    }
}

// The database server's port is decimal text; one that is no port is named
// and the default is what the loader uses.
TEST_F(StartChecksTest, ADatabasePortThatIsNoPortIsNamedAndTheDefaultUsed)
{
    storeForInstance(1, QStringLiteral("Main/Language"), QStringLiteral("1"));
    // Chooses the database server, the mode in which a port matters.
    storeForInstance(1, QStringLiteral("DataBase/Mode"), QStringLiteral("SQL"));
    storeForInstance(1, QStringLiteral("DataBase/Port"), QStringLiteral("70000"));
    InstanceLock lock;
    ASSERT_EQ(start(lock), StartResult::Passed);
    EXPECT_TRUE(m_frontend.lastText().contains(QStringLiteral("DataBase/Port = \"70000\" is no port from 1 to 65535; 3306 is used instead.")))
        << m_frontend.lastText().toStdString();
    // The loader has to arrive at the same 3306 that the message names; if the two differed, the
    // user would be told a wrong port.
    EXPECT_EQ(loadDatabaseSettings().port, 3306);
}

// An address to listen on that is none leaves nothing to serve with: the
// start ends, in German on a German installation.
TEST_F(StartChecksTest, AListenAddressThatIsNoneEndsTheStart)
{
    // The last part is above 255, so this is no IPv4 address. No language is stored, hence the
    // German texts.
    storeForInstance(1, QStringLiteral("Network/LocalIPAddress"), QStringLiteral("127.0.0.300"));
    InstanceLock lock;
    EXPECT_EQ(start(lock), StartResult::SettingInvalid);
    EXPECT_EQ(m_frontend.lastStyle(), MessageStyle::Critical);
    EXPECT_TRUE(m_frontend.lastText().contains(
        QStringLiteral("Network/LocalIPAddress = \"127.0.0.300\" ist keine IPv4-Adresse")))
        << m_frontend.lastText().toStdString();
    EXPECT_TRUE(m_frontend.lastText().contains(QStringLiteral("TALU wird beendet.")));
}

}  // namespace
