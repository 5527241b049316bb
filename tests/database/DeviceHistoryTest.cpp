/*
 * Drives reports and hand-made records through a device history into a real database table and
 * checks the rows that come out, on SQLite and on MariaDB. Reports pass from the pending list to
 * the history, which holds changes and contact counts until a tick writes them. Time comes from
 * one fake clock shared by fixture, database and history, so row times, pruning and retry waits
 * move only when a test advances it. With the worker started, a test has to settle before it looks
 * at the table; without it, the tests count rows straight after a tick.
 */
#include "DatabaseBackend.h"

#include "register/CellColour.h"
#include "register/ChangeActions.h"
#include "register/DeviceReport.h"
#include "register/DeviceTable.h"
#include "register/PendingReports.h"
#include "register/StatusDisplay.h"
#include "register/db/DeviceDatabase.h"
#include "register/history/DeviceHistory.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <memory>
#include <optional>

namespace {

struct NoActions final : ChangeActions {
    Status doChangeActions(const DeviceEntry&, bool) override { return {}; }
};
struct NoStatus final : StatusDisplay {
    void showLastUpdate(const LastUpdateStatus&) override {}
};

QStringList described(const std::vector<HistoryEvent>& events)
{
    QStringList lines;
    for (const HistoryEvent& e : events)
        lines << e.time + QLatin1Char(' ') + e.kind + QLatin1Char(' ') + e.oldValue + QStringLiteral(" > ") + e.newValue;
    return lines;
}

class DeviceHistoryTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The database gets the fake clock before it is opened, so nothing it does from then on
        // runs on another time than the reports and the history.
        m_database.setClock(&m_clock);
        ASSERT_TRUE(m_database.openDeviceDatabase(settings()));
        m_reports.setHistory(&m_history);
    }
    void TearDown() override
    {
        // Stores still under way get up to ten seconds to finish before the base class tears down
        // the backend they write to.
        m_database.finishStores(10000);
        BackendTest::TearDown();
    }

    void report(const QString& serial, const QString& network, const QString& sender)
    {
        // A report is one tab-separated text with the serial in the second field and the network
        // in the fifth. The sender address travels beside the text, and it is this value that
        // turns up in the Address rows.
        m_reports.appendReport(DeviceReport{QStringLiteral("12345678\t") + serial + QStringLiteral("\tTX-2000\t5.43\t") + network
                                                + QStringLiteral("\t8000\tphrase\t9002\t9001\t51\tSite ") + serial
                                                + QStringLiteral("\t+4917012345"),
                                            m_clock.now(), sender});
        m_reports.updateFromList();
        // Moving on after the report gives each one its own minute: the first is stamped 10:00,
        // the second 10:01, and the clock then stands at 10:02.
        m_clock.advanceSecs(60);
    }
    bool settle()
    {
        // Each poll ticks again, because a tick is what hands kept rows on. Both conditions are
        // needed: a batch being written may no longer be counted as kept, and kept rows may be
        // waiting with no write running.
        return waitUntil([this] {
            m_history.onTick();
            return !m_history.isWriting() && m_history.keptCount() == 0;
        }, 30000);
    }
    // As the history dialog reads: through the worker when it runs.
    Result<std::vector<HistoryEvent>> readBack(const QString& serial)
    {
        // The callback shares ownership of the slot, so an answer that arrives after the timeout
        // still has somewhere valid to go. The optional tells "no answer yet" from an answer that
        // holds an error.
        auto answer = std::make_shared<std::optional<Result<std::vector<HistoryEvent>>>>();
        m_history.read(serial, [answer](Result<std::vector<HistoryEvent>> events) { answer->emplace(std::move(events)); });
        if (!waitUntil([&answer] { return answer->has_value(); }, 30000))
            return Error{0, QStringLiteral("no answer"), QStringLiteral("test")};
        return std::move(**answer);
    }
    // The condition is pasted into the SQL as it stands, so pass only fixed text. A query that
    // yields no row gives -1, which can't be mistaken for an empty table.
    int rowCount(const char* where = "1 = 1")
    {
        const QVariantList counts = rawColumn(QStringLiteral("SELECT COUNT(*) FROM TALU_History WHERE ") + QLatin1String(where));
        return counts.isEmpty() ? -1 : counts.front().toInt();
    }

    // Declaration order matters: the reports and the history are built from references to the
    // members above them, and being declared later they are also destroyed first.
    FakeClock m_clock{QDateTime(QDate(2026, 5, 1), QTime(10, 0))};
    DeviceTable m_table;
    DeviceDatabase m_database;
    NoActions m_actions;
    NoStatus m_status;
    PendingReports m_reports{m_table, m_database, m_actions, m_status};
    DeviceHistory m_history{m_database, m_clock};
};

// Written through the worker thread, read back newest first: the first
// address, a new address, a change of network, the first contact after
// being overdue, and the day's contacts.
TEST_P(DeviceHistoryTest, ReportsLeaveAddressNetworkAndRecoveryRowsReadBackNewestFirst)
{
    m_database.startWorker();
    report(QStringLiteral("11111111"), QStringLiteral("GPRS"), QStringLiteral("10.0.0.1"));
    report(QStringLiteral("11111111"), QStringLiteral("GPRS"), QStringLiteral("10.0.0.1"));  // no change
    report(QStringLiteral("11111111"), QStringLiteral("GPRS"), QStringLiteral("10.0.0.2"));
    report(QStringLiteral("22222222"), QStringLiteral("LAN"), QStringLiteral("192.168.1.9"));
    report(QStringLiteral("11111111"), QStringLiteral("LAN"), QStringLiteral("192.168.1.5"));
    // The overdue colour in the LastUpdate cell is what makes the next report count as a recovery.
    // That report comes at 10:05 and the previous one at 10:04, which become the new and old value
    // of the Recovered row.
    m_table.setCellBackground(m_table.findRowBySerial(QStringLiteral("11111111")), DeviceColumn::LastUpdate, OverdueColour);
    report(QStringLiteral("11111111"), QStringLiteral("LAN"), QStringLiteral("192.168.1.5"));
    // Passing true writes the day's contacts now. Device 11111111 has reported at 10:00, 10:01,
    // 10:02, 10:04 and 10:05, hence the 5 stamped 10:06.
    m_history.onTick(true);
    ASSERT_TRUE(settle()) << errorLog().toStdString();

    const Result<std::vector<HistoryEvent>> events = readBack(QStringLiteral("11111111"));
    ASSERT_TRUE(events.ok()) << events.error().message.toStdString();
    const QStringList lines = described(*events);
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("2026-05-01 10:06:00 Contacts  > 5"));
    EXPECT_EQ(lines[1], QStringLiteral("2026-05-01 10:05:00 Recovered 2026-05-01 10:04:00 > 2026-05-01 10:05:00"));
    // The report at 10:04 changed both address and network, so two rows share that time and their
    // order is left open.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2026-05-01 10:04:00 ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("2026-05-01 10:04:00 Network GPRS > LAN")));
    EXPECT_EQ(lines[4], QStringLiteral("2026-05-01 10:02:00 Address 10.0.0.1 > 10.0.0.2"));
    EXPECT_EQ(lines[5], QStringLiteral("2026-05-01 10:00:00 Address  > 10.0.0.1"));
    EXPECT_EQ(described(*readBack(QStringLiteral("22222222"))).size(), 2);

    // Reports not yet written as a Contacts row are read as one of now.
    report(QStringLiteral("22222222"), QStringLiteral("LAN"), QStringLiteral("192.168.1.9"));
    EXPECT_EQ(described(*readBack(QStringLiteral("22222222"))).front(), QStringLiteral("2026-05-01 10:07:00 Contacts  > 1"));
    // So is a change not yet handed to the database.
    m_history.record({QStringLiteral("22222222"), QStringLiteral("2026-05-01 10:06:30"), QStringLiteral("Address"),
                      QStringLiteral("192.168.1.9"), QStringLiteral("192.168.1.10")});
    const QStringList latest = described(*readBack(QStringLiteral("22222222")));
    EXPECT_EQ(latest.mid(0, 2), (QStringList{QStringLiteral("2026-05-01 10:07:00 Contacts  > 1"),
                                             QStringLiteral("2026-05-01 10:06:30 Address 192.168.1.9 > 192.168.1.10")}));
    // Four lines: the unwritten contact, the unwritten change, the Contacts row written earlier
    // and the first address.
    EXPECT_EQ(latest.size(), 4);
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't"))) << errorLog().toStdString();
}

// Rows older than the retention go a step at a time, one step per tick
// while there are more; newer rows stay.
TEST_P(DeviceHistoryTest, OldRowsArePrunedInSmallSteps)
{
    m_history.setRetentionDays(90);
    m_history.record({QStringLiteral("11111111"), QStringLiteral("2026-04-30 10:00:00"), QStringLiteral("Address"), QString(),
                      QStringLiteral("10.0.0.1")});
    m_history.onTick();  // creates the table, writes the row, prunes nothing
    ASSERT_EQ(rowCount(), 1) << errorLog().toStdString();
    // Two full steps and a remainder, so three ticks are needed: the old rows left go from
    // PruneStep + 100 to 100 to none.
    const int old = DeviceHistory::PruneStep * 2 + 100;
    // Ninety days before 1 May 2026 is 31 January, so the later of the two dates lies just past
    // the limit and must go as well.
    for (int i = 0; i < old; ++i)
        ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) "
                                           "VALUES (?, ?, 'Address', '', ?)"),
                            {QStringLiteral("33333333"), i % 2 == 0 ? QStringLiteral("2025-12-01 00:00:00") : QStringLiteral("2026-01-30 23:59:59"),
                             QString::number(i)}));
    m_clock.advanceMs(DeviceHistory::PruneEveryMs);
    m_history.onTick();
    EXPECT_EQ(rowCount(), 1 + old - DeviceHistory::PruneStep);
    m_history.onTick();
    EXPECT_EQ(rowCount(), 1 + old - 2 * DeviceHistory::PruneStep);
    m_history.onTick();
    EXPECT_EQ(rowCount(), 1);
    m_history.onTick();  // the next step waits for the next minute
    EXPECT_EQ(rowCount(), 1);
}

// A write the database refuses is kept, said once, and written after the
// wait, in its order.
TEST_P(DeviceHistoryTest, AFailedWriteIsKeptAndRetried)
{
    m_history.record({QStringLiteral("11111111"), QStringLiteral("2026-05-01 09:00:00"), QStringLiteral("Address"), QString(),
                      QStringLiteral("10.0.0.1")});
    m_history.onTick();
    ASSERT_EQ(rowCount(), 1);
    ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE TALU_History RENAME TO TALU_History_away")));
    // A table of the same name without the needed columns makes the insert fail, while the renamed
    // one keeps the first row.
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TABLE TALU_History (Id INTEGER)")));
    for (const char* address : {"10.0.0.2", "10.0.0.3"}) {
        m_history.record({QStringLiteral("11111111"), QStringLiteral("2026-05-01 09:0%1:00").arg(QLatin1String(address).right(1)),
                          QStringLiteral("Address"), QString(), QLatin1String(address)});
        m_history.onTick();
    }
    EXPECT_EQ(m_history.keptCount(), 2u);
    EXPECT_EQ(errorLog().count(QStringLiteral("Can't StoreHistory")), 1) << errorLog().toStdString();

    ASSERT_TRUE(rawExec(QStringLiteral("DROP TABLE TALU_History")));
    ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE TALU_History_away RENAME TO TALU_History")));
    m_history.onTick();
    EXPECT_EQ(m_history.keptCount(), 2u);  // the wait is not over
    // Advancing by the longest wait ends the current one however far it has grown after the
    // failures.
    m_clock.advanceMs(DeviceHistory::LongestRetryMs);
    m_history.onTick();
    EXPECT_EQ(m_history.keptCount(), 0u);
    EXPECT_EQ(described(*readBack(QStringLiteral("11111111"))).mid(0, 2),
              (QStringList{QStringLiteral("2026-05-01 09:03:00 Address  > 10.0.0.3"),
                           QStringLiteral("2026-05-01 09:02:00 Address  > 10.0.0.2")}));
}

// A fleet larger than what an outage keeps: every device's contacts row
// is written, and counting them does not cost a move of the list per row.
TEST_P(DeviceHistoryTest, ContactsOfAFleetBeyondTheOutageCapAreAllWritten)
{
    // The count goes past MaxKept on purpose: if that cap applied to contacts, the row count at
    // the end would fall short.
    const int devices = int(DeviceHistory::MaxKept) + 20000;
    for (int i = 0; i < devices; ++i)
        m_history.contact(QString::number(10000000 + i));
    m_history.onTick(true);
    EXPECT_EQ(m_history.keptCount(), 0u);
    ASSERT_TRUE(settle()) << errorLog().toStdString();
    EXPECT_EQ(rowCount("Kind = 'Contacts'"), devices);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceHistoryTest, testing::Values(Backend::SQLite, Backend::MariaDB), backendName);

}  // namespace
