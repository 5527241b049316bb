/*
 * Checks how devices without recent contact are marked and reported, with a fake clock and a local
 * HTTP server in place of the push service. A row written to the table or a call of
 * scanOverdueDevices compares LastUpdate with the clock, colours the cell, and notes a message
 * when the mark changes. flushNotifications hands the noted messages to the PushNotifier, which
 * posts them to the server, where the tests read them back. Messages hang on the change of the
 * mark, so repeated scans stay silent, and larger numbers of devices are merged into one text.
 */
#include "ActionsTestSupport.h"

#include "actions/OverdueSupervision.h"
#include "actions/PushNotifier.h"
#include "register/DeviceTable.h"
#include "shell/Language.h"
#include "shell/Settings.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The 30 seconds are deliberate for the arithmetic: they show that ages are counted by minute
// boundaries and not by elapsed seconds.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0, 30));

// Counts back from the fixed kNow and not from m_clock, so the result does not move when a test
// advances the clock. The format is the one the table's LastUpdate column uses.
QString minutesAgo(qint64 minutes) { return kNow.addSecs(-minutes * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Wires table, clock, notifier and server together for each test. setOverdueCheck is what makes a
// row write run the check without a scan, so addDevice alone can already mark a device and note a
// message.
class OverdueSupervisionTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        setCurrentLanguage(Language::German);
        writeRawText(QStringLiteral("PushOver"), QStringLiteral("ApiUrl"), servePush(m_server));
        m_notifier.initPushOver(QStringLiteral("tok"));
        NotificationSettings settings;
        settings.pushOverId = QStringLiteral("u1");
        m_notifier.setSettings(settings);
        m_table.setOverdueCheck(&m_supervision);
    }
    void TearDown() override { setCurrentLanguage(Language::German); }

    // Adds the device, or updates it if the serial is already in the table, and returns its row.
    // Calling it again with a smaller age therefore plays the part of a device reporting in.
    int addDevice(const QString& serial, const QString& name, qint64 ageMinutes)
    {
        DeviceEntry e = makeEntry(serial, name);
        e.lastUpdate = minutesAgo(ageMinutes);
        return m_table.upsertDeviceRow(e);
    }
    bool marked(const QString& serial) const
    {
        return m_table.cellBackground(m_table.findRowBySerial(serial), DeviceColumn::LastUpdate) == OverdueColour;
    }
    // Returns the texts of the requests received since the test began, not just those since the
    // last call. It flushes first, because noted messages are not with the notifier before that,
    // and then waits until the queue has been worked off.
    QStringList sentMessages()
    {
        m_supervision.flushNotifications();
        // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] { return m_notifier.isIdle(); }));
        QStringList texts;
        // The text up to the first colon and space is a prefix that varies, so it is cut off.
        // Taking the rest from section 1 onwards keeps later colons, as in "6 Geräte überfällig:
        // Alt 0".
        for (const auto& r : m_server.requests())
            texts << LocalHttpServer::formFields(r.body).value(QStringLiteral("message")).section(QStringLiteral(": "), 1);
        return texts;
    }

    FakeClock m_clock{kNow};
    LocalHttpServer m_server;
    DeviceTable m_table;
    PushNotifier m_notifier;
    // Declared last because it is built from the table, the clock and the notifier; members are
    // created in this order and destroyed in reverse.
    OverdueSupervision m_supervision{m_table, m_clock, m_notifier};
};

TEST_F(OverdueSupervisionTest, OverdueIsMoreThanTheLimitAndIsReportedOnce)
{
    // 1500 minutes, or 25 hours, is still in time and 1501 is overdue. The second scan finds the
    // marks already set and must not add messages.
    addDevice(QStringLiteral("1"), QStringLiteral("Exactly"), 1500);
    addDevice(QStringLiteral("2"), QStringLiteral("Over"), 1501);
    addDevice(QStringLiteral("3"), QStringLiteral("\"Quoted\""), 3000);
    m_supervision.scanOverdueDevices();
    m_supervision.scanOverdueDevices();
    EXPECT_FALSE(marked(QStringLiteral("1")));
    EXPECT_TRUE(marked(QStringLiteral("2")));
    EXPECT_TRUE(marked(QStringLiteral("3")));
    // Two devices still get a message each. A name that already has quotes is not quoted a second
    // time.
    EXPECT_EQ(sentMessages(), (QStringList{QStringLiteral("\"Over\" überfällig, letzter Kontakt ") + minutesAgo(1501),
                                           QStringLiteral("\"Quoted\" überfällig, letzter Kontakt ") + minutesAgo(3000)}));

    // Minute boundaries count, not seconds: 12:00:30 back to 10:59:59 of the day before is 1501 minutes.
    qint64 minutes = 0;
    // From 11:59:59 to 12:00:30 on the next day is 24 hours and 31 seconds, so 1440 full minutes.
    // Counting boundaries from 11:59 to 12:00 gives 1441.
    ASSERT_TRUE(OverdueSupervision::minutesSince(LastUpdateTime::fromText(u"2026-03-09 11:59:59"), kNow, &minutes));
    EXPECT_EQ(minutes, 1441);
    // A text that is not in the expected format makes the function return false.
    EXPECT_FALSE(OverdueSupervision::minutesSince(LastUpdateTime::fromText(u"09.03.2026"), kNow, &minutes));
}

TEST_F(OverdueSupervisionTest, ALastUpdateThatIsNoTimeKeepsItsColourAndTheScanGoesOn)
{
    addDevice(QStringLiteral("1"), QStringLiteral("A"), 2000);
    DeviceEntry odd = makeEntry(QStringLiteral("2"), QStringLiteral("B"));
    odd.lastUpdate = QStringLiteral("09.03.2026 12:00:00");
    const int row = m_table.upsertDeviceRow(odd);
    // Set after the row write, so the colour is there when the scan comes past. It has to survive,
    // since without a valid time the row can be judged neither overdue nor in time.
    m_table.setCellBackground(row, DeviceColumn::LastUpdate, 0x00FF00);
    addDevice(QStringLiteral("3"), QStringLiteral("C"), 2000);
    m_supervision.scanOverdueDevices();

    EXPECT_TRUE(marked(QStringLiteral("1")));
    EXPECT_TRUE(marked(QStringLiteral("3")));
    EXPECT_EQ(m_table.cellBackground(row, DeviceColumn::LastUpdate), 0x00FF00u);
    const QString log = TestEnvironment::instance().readLog(QStringLiteral("Internal"));
    // The log names the row, counted from 1. Devices stand before and after the odd one, so the
    // marks on both show that the scan does not stop there.
    EXPECT_TRUE(log.contains(QStringLiteral("Can't CheckOverdueRow 2"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid date: 09.03.2026 12:00:00"))) << log.toStdString();
    EXPECT_EQ(sentMessages(), (QStringList{QStringLiteral("\"A\" überfällig, letzter Kontakt ") + minutesAgo(2000),
                                           QStringLiteral("\"C\" überfällig, letzter Kontakt ") + minutesAgo(2000)}));
}

TEST_F(OverdueSupervisionTest, AReportingDeviceIsClearedAndReportedAtOnce)
{
    setCurrentLanguage(Language::English);
    addDevice(QStringLiteral("1"), QStringLiteral("Kasse"), 2000);
    m_supervision.scanOverdueDevices();
    ASSERT_TRUE(marked(QStringLiteral("1")));
    addDevice(QStringLiteral("1"), QStringLiteral("Kasse"), 0);  // the row write runs the check
    EXPECT_FALSE(marked(QStringLiteral("1")));
    EXPECT_EQ(sentMessages(), (QStringList{QStringLiteral("\"Kasse\" overdue, last contact ") + minutesAgo(2000),
                                           QStringLiteral("\"Kasse\" not longer overdue")}));
}

TEST_F(OverdueSupervisionTest, TheMarkChangesWithoutRecipientOrWithNotificationsOff)
{
    NotificationSettings settings = m_notifier.settings();
    settings.pushOverId.clear();
    m_notifier.setSettings(settings);
    addDevice(QStringLiteral("1"), QStringLiteral("A"), 2000);
    m_supervision.scanOverdueDevices();
    // The mark belongs to the table and does not depend on whether anybody is to be told.
    EXPECT_TRUE(marked(QStringLiteral("1")));

    // Switched off and on while marked: silence until the device recovers.
    settings.pushOverId = QStringLiteral("u1");
    // Device 2 becomes overdue while notifications are off. Switching them on again does not bring
    // the message back, because its mark no longer changes; the next change is the recovery, and
    // that one is sent.
    settings.notifyOnOverdueDevices = false;
    m_notifier.setSettings(settings);
    addDevice(QStringLiteral("2"), QStringLiteral("B"), 2000);
    m_supervision.scanOverdueDevices();
    settings.notifyOnOverdueDevices = true;
    m_notifier.setSettings(settings);
    m_supervision.scanOverdueDevices();
    EXPECT_TRUE(sentMessages().isEmpty());
    addDevice(QStringLiteral("2"), QStringLiteral("B"), 1);
    EXPECT_EQ(sentMessages(), QStringList{QStringLiteral("\"B\" nicht mehr überfällig")});
}

TEST_F(OverdueSupervisionTest, ABurstGivesOneMessagePerDirectionAndNeverStalls)
{
    // At 1440 minutes these devices are in time. Moving the clock by 61 minutes takes them to
    // 1501, just over the limit, all in a single scan.
    for (int i = 0; i < 1000; ++i)
        addDevice(QString::number(10000 + i), QStringLiteral("D%1").arg(i), 1440);
    addDevice(QStringLiteral("recovering"), QStringLiteral("R"), 5000);
    m_supervision.scanOverdueDevices();
    ASSERT_EQ(sentMessages().size(), 1);
    servePush(m_server, true);  // a service that never answers

    m_clock.advanceSecs(61 * 60);
    // Stamped with kNow, the device is well within the limit of 1500 minutes even by the advanced
    // clock, so it counts as recovered and gives the message of the other direction.
    addDevice(QStringLiteral("recovering"), QStringLiteral("R"), 0);  // clock moved on: its age is -61
    QElapsedTimer spent;
    spent.start();
    m_supervision.scanOverdueDevices();
    EXPECT_LT(spent.elapsed(), 5000) << "a scan does not wait for the service";
    m_supervision.flushNotifications();
    QCoreApplication::processEvents();
    // At most two messages for 1001 changed devices: one for those overdue and one for the
    // recovered device.
    EXPECT_LE(m_notifier.queuedCount(), 2u);

    // Request 0 is the first message about R, so index 1 is the group. The service does not answer
    // it, which holds back the message behind it.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 2; }));
    const QString grouped = LocalHttpServer::formFields(m_server.requests().at(1).body).value(QStringLiteral("message"));
    EXPECT_TRUE(grouped.contains(QStringLiteral("1000 Geräte überfällig: D0, D1, D2, D3, D4, D5, D6, D7, D8, D9 …")))
        << grouped.toStdString();
    // Ten names are listed, joined by nine separators, and an ellipsis stands for the other 990.
    EXPECT_TRUE(grouped.count(QStringLiteral(", ")) == 9);
}

// No scan is run here: the row writes alone find the six devices overdue. They are held until the
// event is over and then merged, and as six names fit into the list there is no ellipsis.
TEST_F(OverdueSupervisionTest, RowsLoadedTogetherAreGroupedToo)
{
    for (int i = 0; i < 6; ++i)
        addDevice(QString::number(i), QStringLiteral("Alt %1").arg(i), 9000);  // within one event
    QCoreApplication::processEvents();
    const QStringList sent = sentMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], QStringLiteral("6 Geräte überfällig: Alt 0, Alt 1, Alt 2, Alt 3, Alt 4, Alt 5"));
}

}  // namespace
