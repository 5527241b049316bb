/*
 * Checks the queue between received device reports and the device table. Reports, database rows
 * and stored list texts are appended as items; each updateFromList call takes the front item,
 * brings it into the table, hands device data to the store, then runs the change actions and last
 * updates the status display. The fixture replaces store, actions and display by recorders and
 * reads errors from the log files. Further tests save the queue at a stop and restore it, from its
 * own file or from the settings entry of earlier versions.
 */
#include "RegisterTestSupport.h"

#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/PendingItemText.h"
#include "register/PendingReports.h"
#include "register/RegisterSettings.h"
#include "register/StatusDisplay.h"
#include "shell/CurrentFrontend.h"
#include "shell/ErrorReport.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Instance.h"
#include "shell/Language.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Keeps a copy of each entry handed over and answers with success, so a test can count the writes
// and look at their contents.
class RecordingStore final : public DeviceStore {
public:
    bool storeEntry(const DeviceEntry& entry) override
    {
        stored.append(entry);
        return true;
    }
    Status deleteFromDatabase(const QString&) override { return {}; }
    QList<DeviceEntry> stored;
};

class RecordingActions final : public ChangeActions {
public:
    Status doChangeActions(const DeviceEntry& entry, bool fromDatabase) override
    {
        // The call is recorded before the failure is returned, so a failing call still counts.
        calls.append({entry, fromDatabase});
        if (fail)
            return Error{1004, QStringLiteral("Export failed"), QStringLiteral("Grid")};
        return {};
    }
    QList<std::pair<DeviceEntry, bool>> calls;
    bool fail = false;
};

// Keeps the whole sequence of updates, since some tests ask what was shown last and others whether
// anything was shown.
class RecordingStatus final : public StatusDisplay {
public:
    void showLastUpdate(const LastUpdateStatus& update) override { updates.append(update); }
    QList<LastUpdateStatus> updates;
};

// Fields of a device report after the leading field, in report order.
struct Report {
    // The defaults make a complete report of a device on GPRS. Its firmware 5.43 is new enough for
    // the name and GSM number in the extra fields to be taken.
    QString serial = QStringLiteral("12345678");
    QString target = QStringLiteral("TX-2000");
    QString firmware = QStringLiteral("5.43");
    QString network = QStringLiteral("GPRS");
    QString remotePort = QStringLiteral("8000");
    QString phrase = QStringLiteral("secret");
    QString vdsGprs = QStringLiteral("9002");
    QString vdsLan = QStringLiteral("9001");
    QString protocol = QStringLiteral("51");
    QStringList extra;  // fields 11 and 12

    // Joins the fields with TABs, ten of them when extra is empty. Values are not escaped, so a
    // test can put separators into a field on purpose.
    QString text() const
    {
        QStringList fields{QStringLiteral("REPORT01"), serial, target, firmware, network, remotePort,
                           phrase, vdsGprs, vdsLan, protocol};
        fields += extra;
        return fields.join(QLatin1Char('\t'));
    }
};

// Fixed, so that tests can expect the exact text "2026-03-04 05:06:07" in the table.
const QDateTime receiveTime(QDate(2026, 3, 4), QTime(5, 6, 7));

// Gives each test an empty table, an empty list and fresh recorders. Rows of the table are
// numbered from 1, so the first applied device is row 1.
class PendingReportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Logs, settings and the list file outlive a test object. They are cleared here so that
        // error counts start at zero and no test restores the list of the one before.
        TestEnvironment::instance().reset();
        setCurrentLanguage(Language::German);
        QDir().mkpath(programDataFolder());
        QFile::remove(PendingReports::updateListPath());
    }

    void append(const Report& report, const QString& sender = QStringLiteral("10.0.0.1"))
    {
        // Receive time and sender come from the receiving side, not from the report's text; the
        // list attaches them to the item itself.
        list.appendReport(DeviceReport{report.text(), receiveTime, sender, 4000});
    }
    void applyAll()
    {
        // Ends because each call removes one item, also when that item fails.
        while (!list.isEmpty())
            list.updateFromList();
    }
    static QString log(const QString& name) { return TestEnvironment::instance().readLog(name); }
    static QString errors() { return log(QStringLiteral("Internal")); }

    // The list must stay the last member: it is constructed from the four above, and members are
    // constructed in the order they are declared and destroyed in reverse.
    DeviceTable table;
    RecordingStore store;
    RecordingActions actions;
    RecordingStatus status;
    PendingReports list{table, store, actions, status};
};

TEST_F(PendingReportsTest, ReportBecomesRowStoreEntryActionsAndStatus)
{
    Report r;
    r.extra = {QStringLiteral("Hall 7"), QStringLiteral("+4917099")};
    append(r);
    ASSERT_EQ(list.count(), 1);
    list.updateFromList();
    EXPECT_TRUE(list.isEmpty());

    ASSERT_EQ(table.rowCount(), 1);
    const DeviceEntry row = table.readDeviceRow(1);
    EXPECT_EQ(row.serialNumber, QStringLiteral("12345678"));
    EXPECT_EQ(row.deviceName, QStringLiteral("Hall 7"));
    EXPECT_EQ(row.gsmNumber, QStringLiteral("+4917099"));
    EXPECT_EQ(row.lastUpdate, QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(row.remotePhrase, QStringLiteral("secret"));
    EXPECT_EQ(row.vdsGprsPort, QStringLiteral("9002"));
    EXPECT_EQ(row.vdsLanPort, QStringLiteral("9001"));
    EXPECT_EQ(row.remoteProt, 51);
    EXPECT_EQ(row.gprsIpAddress, QStringLiteral("10.0.0.1"));

    ASSERT_EQ(store.stored.size(), 1);
    // A GPRS report carries no LAN address. The entry for the store says so with "*", while the
    // table cell of a new row is left empty.
    EXPECT_EQ(store.stored[0].lanIpAddress, QStringLiteral("*"));  // the database skips that column
    ASSERT_EQ(actions.calls.size(), 1);
    // The flag tells the actions where the entry came from: false for a device's report, true for
    // a row read from the database.
    EXPECT_FALSE(actions.calls[0].second);
    const LastUpdateStatus shown{QStringLiteral("2026-03-04 05:06:07"), QStringLiteral("Hall 7"), QStringLiteral("GPRS")};
    EXPECT_EQ(status.updates, QList<LastUpdateStatus>{shown});
    EXPECT_TRUE(log(QStringLiteral("IPAds")).contains(QStringLiteral(" TX-2000 SN 12345678 FW 5.43: GPRS 10.0.0.1\r\n")));

    // The window makes the text in its language; the list hands the same data in any language.
    setCurrentLanguage(Language::English);
    // Sending the same report again must give an equal status record although the language has
    // changed, so no translated text may be in it.
    append(r);
    list.updateFromList();
    ASSERT_EQ(status.updates.size(), 2);
    EXPECT_EQ(status.updates.last(), shown);
}

TEST_F(PendingReportsTest, EachNetworkLeavesTheOtherAddressAlone)
{
    // Two devices report first by one network each and then by the other, so both directions of
    // the change are covered.
    Report viaGprs;
    viaGprs.serial = QStringLiteral("AAAAAAAA");
    Report viaLan;
    viaLan.serial = QStringLiteral("BBBBBBBB");
    viaLan.network = QStringLiteral("LAN");
    append(viaGprs, QStringLiteral("10.0.0.1"));
    append(viaLan, QStringLiteral("192.168.0.2"));
    applyAll();
    // New rows: the address the report does not carry stays empty.
    EXPECT_EQ(table.cell(1, DeviceColumn::LanIpAddress), QString());
    EXPECT_EQ(table.cell(2, DeviceColumn::GprsIpAddress), QString());

    viaGprs.network = QStringLiteral("LAN");
    viaLan.network = QStringLiteral("GPRS");
    append(viaGprs, QStringLiteral("192.168.0.1"));
    append(viaLan, QStringLiteral("10.0.0.2"));
    applyAll();
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.cell(1, DeviceColumn::GprsIpAddress), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(table.cell(1, DeviceColumn::LanIpAddress), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(table.cell(2, DeviceColumn::GprsIpAddress), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(table.cell(2, DeviceColumn::LanIpAddress), QStringLiteral("192.168.0.2"));
}

// A device's own request is no report: it refreshes the contact time and
// the address of the device's network, and leaves every other field (and a
// user's rename) as it was; a request of an unknown sender makes no row.
TEST_F(PendingReportsTest, RequestsRefreshTheContactOnly)
{
    Report r;
    r.extra = {QStringLiteral("Hall 7"), QStringLiteral("+4917099")};
    append(r, QStringLiteral("10.0.0.1"));
    applyAll();
    // The rename is written straight into the table, so no queued item knows it. It survives only
    // if a request takes the other fields from the row.
    table.setCell(1, DeviceColumn::DeviceName, QStringLiteral("Renamed"));
    const DeviceEntry before = table.readDeviceRow(1);

    const QDateTime later = receiveTime.addSecs(60);
    // The sender is the field after the leading one. The second request also names 87654321, but
    // that is the device asked for and must not get a row. The third comes from 99999999, which
    // has no row yet.
    for (const QString& request : {QStringLiteral("ABCDEF01\t12345678\tTX-2000\tQuery Devices"),
                                   QStringLiteral("ABCDEF01\t12345678\tQuery 87654321\tAnswer 4000"),
                                   QStringLiteral("ABCDEF01\t99999999\tQuery Devices")})
        list.appendReport(DeviceReport{request, later, QStringLiteral("10.9.9.9"), 4000});
    applyAll();

    ASSERT_EQ(table.rowCount(), 1);
    DeviceEntry expected = before;
    // The receive time 05:06:07 plus the 60 seconds added above.
    expected.lastUpdate = QStringLiteral("2026-03-04 05:07:07");
    // A request does not say by which network it came, so the address goes to the network of the
    // device's last report, here GPRS.
    expected.gprsIpAddress = QStringLiteral("10.9.9.9");
    EXPECT_EQ(table.readDeviceRow(1), expected);
    // One entry for the report and one for each of the two requests of the known device; the
    // unknown sender is not stored either.
    ASSERT_EQ(store.stored.size(), 3);
    // What is stored is the completed row, not the few fields of the request; otherwise the rename
    // and the firmware would be lost in the database.
    EXPECT_EQ(store.stored.last().deviceName, QStringLiteral("Renamed"));
    EXPECT_EQ(store.stored.last().firmwareVersion, QStringLiteral("5.43"));
    EXPECT_EQ(store.stored.last().lanIpAddress, QStringLiteral("*"));
    EXPECT_EQ(errors(), QString()) << "a request has no network field to complain about";
}

TEST_F(PendingReportsTest, FirmwareConditionComparesAsText)
{
    struct Case {
        const char* firmware;
        bool takesNameAndGsm;
    };
    // The firmware must be greater than "5.42" as text. "5.421" is longer with the same start and
    // so passes, while "10.00" fails because "1" sorts before "5". All cases update row 1, so
    // "10.00" also shows that a name and number taken before are replaced.
    const Case cases[] = {{"5.42", false}, {"5.43", true}, {"5.5", true}, {"6.00", true}, {"10.00", false},
                          {"5.421", true}};
    for (const Case& c : cases) {
        Report r;
        r.firmware = QLatin1StringView(c.firmware);
        r.extra = {QStringLiteral("Named"), QStringLiteral("0170")};
        append(r);
        list.updateFromList();
        const DeviceEntry row = table.readDeviceRow(1);
        EXPECT_EQ(row.deviceName, c.takesNameAndGsm ? QStringLiteral("Named") : QStringLiteral("TX-2000 12345678"))
            << c.firmware;
        EXPECT_EQ(row.gsmNumber, c.takesNameAndGsm ? QStringLiteral("0170") : QString()) << c.firmware;
    }
    // Newer firmware without fields 11 and 12 keeps the generated name.
    Report tenFields;
    // The case before left "Named" and "0170" in the row. A report without these two fields sets
    // the name to type, blank and serial number, and empties the GSM number.
    append(tenFields);
    list.updateFromList();
    EXPECT_EQ(table.cell(1, DeviceColumn::DeviceName), QStringLiteral("TX-2000 12345678"));
    EXPECT_EQ(table.cell(1, DeviceColumn::GsmNumber), QString());
    // An empty name field does not blank the row's name.
    Report emptyName;
    // The two extra fields are judged one by one: the empty name falls back to the generated one
    // while the GSM number is still taken.
    emptyName.extra = {QString(), QStringLiteral("0171")};
    append(emptyName);
    list.updateFromList();
    EXPECT_EQ(table.cell(1, DeviceColumn::DeviceName), QStringLiteral("TX-2000 12345678"));
    EXPECT_EQ(table.cell(1, DeviceColumn::GsmNumber), QStringLiteral("0171"));
}

TEST_F(PendingReportsTest, OverlongFieldsAreCutAndUpdateTheSameRow)
{
    // Exactly 32 characters, the longest type kept. The two targets differ only behind them, so
    // after the cut both reports name the same type.
    const QString type32 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    Report first;
    first.target = type32 + QStringLiteral("67890123");
    Report second;
    second.target = type32 + QStringLiteral("zzzzzzzz");
    // Each value is longer than its limit: 50 characters are cut to 32 for the phrase, 7 to 5 for
    // the port, 70 to 64 for the name and 30 to 20 for the GSM number.
    second.phrase = QString(50, QLatin1Char('p'));
    second.remotePort = QStringLiteral("1234567");
    second.extra = {QString(70, QLatin1Char('n')), QString(30, QLatin1Char('9'))};
    append(first);
    append(second);
    applyAll();
    ASSERT_EQ(table.rowCount(), 1);
    const DeviceEntry row = table.readDeviceRow(1);
    EXPECT_EQ(row.targetName, type32);
    EXPECT_EQ(row.remotePhrase, QString(32, QLatin1Char('p')));
    EXPECT_EQ(row.remotePort, QStringLiteral("12345"));
    EXPECT_EQ(row.deviceName, QString(64, QLatin1Char('n')));
    EXPECT_EQ(row.gsmNumber, QString(20, QLatin1Char('9')));
}

TEST_F(PendingReportsTest, FamilyQueriesGoToTheirLogsOnly)
{
    // These queries are recognised while they are appended: the list is empty afterwards without a
    // call of updateFromList, so they can't reach table, store or actions.
    Report zat;
    zat.target = QStringLiteral("ZAT@Query");
    append(zat);
    Report velko;
    velko.target = QStringLiteral("VELKO-X");
    velko.phrase = QStringLiteral("ZAT@too");  // VELKO is tested first
    append(velko);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(table.rowCount(), 0);

    const QString zatLog = log(QStringLiteral("ZAT"));
    // The line starts after the leading field and its TAB.
    EXPECT_TRUE(zatLog.contains(QStringLiteral(" 12345678<TAB>ZAT@Query<TAB>"))) << qPrintable(zatLog);
    EXPECT_FALSE(zatLog.contains(QStringLiteral("REPORT01")));
    // One line end means one line per query; the TABs of the report are written out as "<TAB>" in
    // it.
    EXPECT_EQ(zatLog.count(QStringLiteral("\r\n")), 1);
    EXPECT_TRUE(log(QStringLiteral("VELKO")).contains(QStringLiteral("VELKO-X")));

    // Without "@" or "-" right after it the word is an ordinary type.
    Report plain;
    plain.target = QStringLiteral("ZATX");
    append(plain);
    // Appending alone is enough to tell the two apart: an ordinary report waits in the list, a
    // family query does not.
    EXPECT_EQ(list.count(), 1);
}

TEST_F(PendingReportsTest, DatabaseRowsAreShownNotStored)
{
    DeviceEntry stored = makeEntry(QStringLiteral("87654321"));
    // Without a stored name the row gets the generated one, as a report without a name field does.
    stored.deviceName.clear();
    stored.lastNetwork = QStringLiteral("LAN");
    // Unlike a report, a database row carries both addresses, so both cells are filled whatever
    // the last network is.
    stored.gprsIpAddress = QStringLiteral("10.9.9.9");
    stored.lanIpAddress = QStringLiteral("192.168.9.9");
    list.appendDatabaseRow(stored);
    list.updateFromList();

    ASSERT_EQ(table.rowCount(), 1);
    const DeviceEntry row = table.readDeviceRow(1);
    EXPECT_EQ(row.deviceName, QStringLiteral("TX-2000 87654321"));
    EXPECT_EQ(row.gprsIpAddress, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(row.lanIpAddress, QStringLiteral("192.168.9.9"));
    EXPECT_EQ(row.gsmNumber, stored.gsmNumber);
    EXPECT_EQ(row.lastUpdate, stored.lastUpdate);
    // The entry was just read from the database, so writing it back would be pointless. The
    // actions still run, with the flag that names the source.
    EXPECT_TRUE(store.stored.isEmpty());
    ASSERT_EQ(actions.calls.size(), 1);
    EXPECT_TRUE(actions.calls[0].second);
    EXPECT_TRUE(log(QStringLiteral("IPAds")).isEmpty());

    // A named row round-trips field for field; an old firmware drops the GSM number.
    stored.deviceName = QStringLiteral("Depot");
    // The firmware rule applies to database rows only in part: the GSM number is dropped below the
    // limit, but the stored name "Depot" stays, where a report would get the generated name.
    stored.firmwareVersion = QStringLiteral("5.42");
    list.appendDatabaseRow(stored);
    list.updateFromList();
    DeviceEntry expected = stored;
    expected.gsmNumber.clear();
    EXPECT_EQ(table.readDeviceRow(1), expected);
}

TEST_F(PendingReportsTest, AfterARestartTheStatusNamesTheNewestStoredRow)
{
    // The database hands rows out in its own order, not by time.
    for (const auto& [serial, time] : {std::pair{"11111111", "2026-03-01 10:00:00"}, std::pair{"22222222", "2026-03-02 09:00:00"},
                                       std::pair{"33333333", "2026-02-28 23:59:59"}}) {
        // The newest time is in the middle row, so neither "the first one wins" nor "the last one
        // wins" would pass.
        DeviceEntry stored = makeEntry(QLatin1String(serial));
        stored.deviceName = QStringLiteral("Site ") + QLatin1String(serial);
        stored.lastUpdate = QLatin1String(time);
        list.appendDatabaseRow(stored);
    }
    while (!list.isEmpty())
        list.updateFromList();
    ASSERT_FALSE(status.updates.isEmpty());
    // Checked on the last update and not on their number: how often the display changes while the
    // rows come in is left open.
    EXPECT_EQ(status.updates.last().deviceName, QStringLiteral("Site 22222222"));
    EXPECT_EQ(status.updates.last().time, QStringLiteral("2026-03-02 09:00:00"));
}

TEST_F(PendingReportsTest, UnknownNetworkIsReportedOnceAndChangesNoAddress)
{
    Report r;
    // Both addresses are filled first, so that a wrong write by the unknown network would show in
    // either cell.
    append(r, QStringLiteral("10.0.0.1"));
    r.network = QStringLiteral("LAN");
    append(r, QStringLiteral("192.168.0.1"));
    applyAll();
    // Empties the log, so the counts below belong to the third report alone. Table and recorders
    // keep their contents.
    TestEnvironment::instance().reset();

    r.network = QStringLiteral("UMTS");
    append(r, QStringLiteral("172.16.0.1"));
    list.updateFromList();
    EXPECT_EQ(errors().count(QStringLiteral("Invalid network: UMTS")), 1);
    // "Can't" starts the message of an item that was given up. Its absence shows that the unknown
    // network is only noted and the item goes on.
    EXPECT_FALSE(errors().contains(QStringLiteral("Can't")));
    EXPECT_EQ(table.cell(1, DeviceColumn::GprsIpAddress), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(table.cell(1, DeviceColumn::LanIpAddress), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(table.cell(1, DeviceColumn::LastNetwork), QStringLiteral("UMTS"));
    EXPECT_EQ(store.stored.size(), 3);  // still applied
}

TEST_F(PendingReportsTest, QueuedReportsApplyInOrderOnePerCall)
{
    for (const char* serial : {"00000001", "00000002", "00000003"}) {
        Report r;
        r.serial = QLatin1StringView(serial);
        append(r);
    }
    // After call n the table has n rows and 3 - n items wait; row n holding serial number n proves
    // that the oldest item is taken first.
    for (int call = 1; call <= 3; ++call) {
        list.updateFromList();
        EXPECT_EQ(table.rowCount(), call);
        EXPECT_EQ(list.count(), 3 - call);
        EXPECT_EQ(table.cell(call, DeviceColumn::SerialNumber), QStringLiteral("0000000") + QString::number(call));
    }
    list.updateFromList();  // empty list: nothing
    // The fourth call found the list empty and ran no action.
    EXPECT_EQ(actions.calls.size(), 3);
}

TEST_F(PendingReportsTest, BadItemsAreReportedAndTheRestIsKept)
{
    Report overflow;
    // Beyond 32767, the largest protocol number that fits, so reading this field fails with an
    // overflow.
    overflow.protocol = QStringLiteral("70000");
    Report good;
    good.serial = QStringLiteral("GOOD0001");
    // Items of a stored list: one without receive time, one without fields and tail.
    list.appendListText(QStringLiteral("REPORT01\t12345678\tno time separator") + QChar(u'\0'));
    append(overflow);
    // This item has its code 3 but nothing behind it. That is enough to be applied, unlike the
    // first item, which lacks the code itself.
    list.appendListText(QStringLiteral("REPORT01\t12345678") + QChar(u'\x03') + QChar(u'\0'));
    append(good);
    ASSERT_EQ(list.count(), 4);

    list.updateFromList();
    // The log is not emptied between the calls, so the counts add up over the whole test.
    EXPECT_EQ(errors().count(QStringLiteral("Can't UpdateFromList: ")), 1);
    EXPECT_EQ(list.count(), 3);
    list.updateFromList();
    EXPECT_EQ(errors().count(QStringLiteral("Can't UpdateFromList: Overflow")), 1);
    // Neither failed item left a row behind, so an item must be read completely before the table
    // is touched.
    EXPECT_EQ(table.rowCount(), 0);
    list.updateFromList();
    // Missing fields read as empty; the network is reported.
    EXPECT_EQ(errors().count(QStringLiteral("Invalid network: ")), 1);
    EXPECT_EQ(table.rowCount(), 1);
    list.updateFromList();
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("GOOD0001")), 2);
    // Still the two failures from above: the item with missing fields and the good one were both
    // applied.
    EXPECT_EQ(errors().count(QStringLiteral("Can't UpdateFromList")), 2);
}

// The list's separators inside a report would let its sender write the
// receive time and address, or add items of its own; a report without serial
// number would make a row nobody can address. Both are refused.
TEST_F(PendingReportsTest, ReportsWithSeparatorsOrWithoutSerialAreRefused)
{
    // Code 3 ends the fields of an item and starts its tail with receive time and address; code 0
    // ends the item.
    const QString etx(QChar(u'\x03'));
    const QString nul(QChar(u'\0'));
    Report addressInGsm;
    addressInGsm.extra = {QStringLiteral("Halle"), etx + QStringLiteral("2026-01-01 00:00:00\t6.6.6.6")};
    Report extraItem;
    extraItem.extra = {QStringLiteral("Halle"), nul + QStringLiteral("--------\tSPOOF003\tSIM-EVIL") + etx
                                                    + QStringLiteral("2026-01-01 00:00:00\t6.6.6.6")};
    Report noSerial;
    noSerial.serial = QString();
    Report blankSerial;
    // Eight blanks are as long as a usual serial number, so a check for an empty text alone would
    // let them through.
    blankSerial.serial = QStringLiteral("        ");
    struct Case {
        const char* name;
        Report report;
        QString logged;
    };
    const Case cases[] = {
        {"code 3 in a field", addressInGsm, QStringLiteral("Report refused, separator inside a field: ")},
        {"code 0 in a field", extraItem, QStringLiteral("Report refused, separator inside a field: ")},
        {"empty serial number", noSerial, QStringLiteral("Report refused, no serial number: ")},
        {"blank serial number", blankSerial, QStringLiteral("Report refused, no serial number: ")},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty log, so a count of 1 belongs to this report and not to an
        // earlier one with the same message.
        TestEnvironment::instance().reset();
        append(c.report, QStringLiteral("10.0.0.1"));
        // The refusal comes at appending; nothing waits for updateFromList.
        EXPECT_TRUE(list.isEmpty()) << c.name;
        EXPECT_EQ(errors().count(c.logged), 1) << c.name << errors().toStdString();
    }
    // The same from a pending list kept by an older version.
    const QString tail = etx + QStringLiteral("2026-03-04 05:06:07\t10.0.0.1");
    // Three items in one text: one with a code 3 inside its GSM field, one without serial number,
    // and a good one. A refused item must not take its neighbours with it, so exactly one row and
    // one stored entry follow.
    list.appendListText(addressInGsm.text() + tail + nul + noSerial.text() + tail + nul + Report{}.text() + tail + nul);
    applyAll();
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_TRUE(store.stored.size() == 1 && store.stored[0].gprsIpAddress == QStringLiteral("10.0.0.1"));

    // A stored row that holds them shows blanks instead, and one without serial number stays out.
    DeviceEntry poisoned = makeEntry(QStringLiteral("DBROW001"));
    poisoned.deviceName = QStringLiteral("Lager") + etx + QStringLiteral("x\t6.6.6.6") + nul;
    list.appendDatabaseRow(poisoned);
    list.appendDatabaseRow(makeEntry(QStringLiteral(" ")));
    applyAll();
    const int row = table.findRowBySerial(QStringLiteral("DBROW001"));
    ASSERT_GT(row, 0);
    EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QStringLiteral("Lager x 6.6.6.6 "));
    EXPECT_EQ(table.cell(row, DeviceColumn::GprsIpAddress), poisoned.gprsIpAddress);
    // The good report from the list text and DBROW001; the row with the blank serial number is not
    // counted.
    EXPECT_EQ(table.rowCount(), 2);
}

TEST_F(PendingReportsTest, RandomItemsNeverStopTheList)
{
    // A fixed seed, so an item that fails can be found again.
    std::mt19937 random(1);
    // Separators, characters that form numbers, letters of the network and family words, and codes
    // above ASCII, so edits often hit places where reading decides something.
    const char16_t alphabet[] = {u'\t', u'\x03', u'\0', u'-', u'.', u'5', u'9', u'e', u'G', u'L', u'A', u'N',
                                 u'@', u'Z', u'T', u'\xe9', u'\xff', u'\x80', u' ', u'*'};
    QStringList items;
    for (int i = 0; i < 300; ++i) {
        QString item = Report{}.text() + QChar(u'\x03') + QStringLiteral("2026-01-01 00:00:00\t10.0.0.1");
        // Between 0 and 7 edits. The items with none stay valid, which is why at least one row can
        // be expected at the end.
        const int edits = static_cast<int>(random() % 8);
        for (int k = 0; k < edits; ++k) {
            // One more than the size, so that the position behind the last character can be drawn
            // too; an insert there appends.
            const auto pos = static_cast<qsizetype>(random() % static_cast<unsigned>(item.size() + 1));
            if (random() % 2)
                item.insert(pos, QChar(alphabet[random() % std::size(alphabet)]));
            else
                item.truncate(pos);
        }
        // When an edit has removed the code 3, indexOf gives -1 and QString::left then returns the
        // whole text, so the report goes in uncut.
        items.append(item);
        // As an item of a stored list, and its message part as a received report.
        if (i % 2 == 0)
            list.appendListText(item + QChar(u'\0'));
        else
            list.appendReport(DeviceReport{item.left(item.indexOf(QChar(u'\x03'))), receiveTime, QStringLiteral("10.0.0.1")});
    }
    // Not simply 300: a report may be refused or go to a family log at appending, and a code 0 put
    // into a list text splits one item into two.
    const int queued = list.count();
    int calls = 0;
    // The limit of one extra call turns an item that is never removed into a failed comparison
    // instead of an endless loop.
    while (!list.isEmpty() && calls < queued + 1) {
        list.updateFromList();
        ++calls;
    }
    EXPECT_EQ(calls, queued);  // one item per call, none left behind
    EXPECT_GE(table.rowCount(), 1);
}

TEST_F(PendingReportsTest, HighBytesAndControlCharactersSurvive)
{
    Report r;
    // Characters from U+0080 to U+00FF must come out unchanged, so the path through the list may
    // not reduce the text to ASCII.
    r.target = QStringLiteral("T\u00e9st\u00ff\u0080");
    r.extra = {QStringLiteral("Halle \u00c4\u00d6"), QString()};
    append(r);
    list.updateFromList();
    EXPECT_EQ(table.cell(1, DeviceColumn::TargetName), r.target);
    EXPECT_EQ(table.cell(1, DeviceColumn::DeviceName), QStringLiteral("Halle \u00c4\u00d6"));
    EXPECT_TRUE(log(QStringLiteral("IPAds")).contains(QStringLiteral(" SN 12345678")));
}

TEST_F(PendingReportsTest, ActionFailureEndsTheItemAfterTheRowIsStored)
{
    // Shows the order inside one item: table and store are served before the actions, the status
    // display after them. A failing action therefore keeps the data but shows no update.
    actions.fail = true;
    append(Report{});
    list.updateFromList();
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(store.stored.size(), 1);
    EXPECT_TRUE(status.updates.isEmpty());
    // The log gives the error number in hexadecimal: 1004 is 3EC.
    EXPECT_TRUE(errors().contains(QStringLiteral("Can't UpdateFromList: Export failed ($3EC), Source Grid")));
}

TEST_F(PendingReportsTest, PendingListSurvivesShutdownInItsFile)
{
    // Long lists and items with codes 1, 3 and 9 round-trip.
    for (int i = 0; i < 400; ++i) {
        Report r;
        // Padded with zeros to eight digits, from "00000000" to "00000399", so each report is a
        // device of its own.
        r.serial = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        append(r);
    }
    Report withControls;
    withControls.serial = QStringLiteral("CTRL0001");
    // The TAB splits this text when it is read: "Tab" is the name and "and" with code 1 the GSM
    // number. A TAB is allowed inside a report, unlike codes 3 and 0.
    withControls.extra = {QStringLiteral("Tab\tand") + QChar(u'\x01'), QString()};
    append(withControls);
    ASSERT_EQ(list.count(), 401);
    // Taken before saving, as the reference for what the file must give back.
    const QString text = list.listText();
    list.saveUpdateList();
    const QString path = PendingReports::updateListPath();
    // For the owner only: the reports carry remote phrases.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    // The fallback text comes back, so the list was not written to the settings entry as well.
    EXPECT_EQ(readRawText(u"Main"_s, u"UpdateList"_s, u"none"_s), u"none"_s);

    DeviceTable otherTable;
    PendingReports restored(otherTable, store, actions, status);
    // Queued before the restore, to show that restored items go behind what is already waiting: 1
    // + 401 = 402.
    restored.appendDatabaseRow(makeEntry(QStringLiteral("FROMDB01")));
    restored.restoreUpdateList();
    ASSERT_EQ(restored.count(), 402);
    // Skips the first item with its closing code 0; the rest must equal the saved list character
    // for character.
    EXPECT_EQ(restored.listText().mid(restored.listText().indexOf(QChar(u'\0')) + 1), text);
    restored.updateFromList();
    restored.updateFromList();
    EXPECT_EQ(otherTable.cell(1, DeviceColumn::SerialNumber), QStringLiteral("FROMDB01"));  // stored rows first
    EXPECT_EQ(otherTable.cell(2, DeviceColumn::SerialNumber), QStringLiteral("00000000"));
    // Kept until the last of them is applied: a crash before brings them back.
    while (restored.count() > 1)
        restored.updateFromList();
    EXPECT_TRUE(QFile::exists(path));
    // Makes the list hold two items, the last restored one and a new one. The next call applies
    // the restored one and the file goes, although the list is not empty: the file belongs to the
    // restored items.
    restored.appendReport(DeviceReport{Report{}.text(), receiveTime, u"10.0.0.1"_s, 4000});
    restored.updateFromList();
    EXPECT_FALSE(QFile::exists(path));

    // An empty list leaves no file.
    restored.saveUpdateList();
    // The report appended above is still waiting, so this save writes a file again.
    EXPECT_TRUE(QFile::exists(path));
    PendingReports empty(otherTable, store, actions, status);
    // Saving an empty list must remove an existing file; otherwise the next start would apply its
    // old reports a second time.
    empty.saveUpdateList();
    EXPECT_FALSE(QFile::exists(path));
    empty.restoreUpdateList();
    EXPECT_TRUE(empty.isEmpty());
}

// A stop in the middle of a burst leaves more pending than the settings file
// may hold (the reports read from the socket at the stop are not applied).
// The list goes to its own file, and the settings saved in the same write
// still reach theirs.
TEST_F(PendingReportsTest, AListBeyondTheSettingsFileLimitSurvivesTheStopAndSoDoTheSettings)
{
    Report r;
    r.extra = {QString(8000, u'n'), QString()};
    // Each report is longer than 8000 characters because of its name field, so this number of them
    // exceeds the limit, with 100 more as a margin.
    const int reports = int(MaxSettingsFileBytes / 8000) + 100;
    for (int i = 0; i < reports; ++i) {
        r.serial = QString::number(10000000 + i);
        append(r);
    }
    {
        // The block ends the batch before the settings store is closed below.
        const SettingsWriteBatch oneWrite;
        writeSetting(RegisterSettings::SortOrder, u"LastUpdate desc"_s);
        list.saveUpdateList();
    }
    // Closing and opening the store again makes the check read what was saved, not a value still
    // held in memory.
    closeSettingsStore();
    initSettingsStore(instanceSuffix());
    ASSERT_TRUE(openSettingsStore());
    EXPECT_EQ(readSetting(RegisterSettings::SortOrder), u"LastUpdate desc"_s);

    PendingReports restored(table, store, actions, status);
    restored.restoreUpdateList();
    // A list cut at some size limit would come back with fewer reports; the comparison of the
    // texts covers their contents.
    ASSERT_EQ(restored.count(), reports);
    EXPECT_EQ(restored.listText(), list.listText());
}
}  // namespace

namespace {

// A damaged list file: the reports that can be read are applied, an entry
// that is no report (no serial number, not UTF-8) is counted, and the file
// is set aside and named to the user.
TEST_F(PendingReportsTest, ADamagedListFileGivesItsReadableReportsAndIsSetAside)
{
    HeadlessFrontend frontend;
    // The frontend records the message to the user. It is a local object, so it is taken out again
    // at the end of the test, before it is destroyed.
    installFrontend(&frontend);
    setCurrentLanguage(Language::English);
    append(Report{});
    list.saveUpdateList();
    const QString path = PendingReports::updateListPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The literal is split behind \x03 because a hexadecimal escape would take in the digits of
    // "2026". Each code 0 is added as a character, since a QByteArray made from a C string ends at
    // the first one. The bytes FF and FE never occur in UTF-8.
    file.write(QByteArray("REPORT01\t\tno serial\x03" "2026-03-04 05:06:07\t10.0.0.1") + '\0' + "\n\xff\xfe" + '\0');
    file.close();

    PendingReports restored(table, store, actions, status);
    restored.restoreUpdateList();
    // The damaged entries leave no trace in the restored list; its text equals the one that was
    // saved.
    EXPECT_EQ(restored.listText(), list.listText());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + u".damaged"_s));
    EXPECT_TRUE(frontend.lastText().contains(u"The file "_s + path + u" with the reports that were still pending at the "
                                             "last stop cannot be read completely (damaged entries: 2).\r\nThe 1 "
                                             "readable reports of it are applied."_s))
        << frontend.lastText().toStdString();
    installFrontend(nullptr);
}

// "Main"/"UpdateList" as earlier versions stored it: a device report, a row
// read back from the database and one without receive time, each followed by
// code 0. Read, they are the same devices; stored again, the same text.
TEST_F(PendingReportsTest, AListStoredByAnEarlierVersionIsReadAndStoredAgainUnchanged)
{
    // A database row has its own field order: the name "Depot" stands before the firmware, and the
    // tail holds both addresses. The literal keeps its embedded codes 0 because the suffix passes
    // its full length on.
    const QString stored =
        u"REPORT01\t12345678\tTX-2000\t5.43\tLAN\t8000\tsecret\t9002\t9001\t51\tHall 7\t+4917099\x03"
        "2026-03-04 05:06:07\t192.168.0.7\0"
        "--------\t87654321\tTX-40\tDepot\t5.50\tGPRS\t4000\tphrase\t4001\t4002\t51\t+49170123\x03"
        "2026-01-02 03:04:05\t10.1.2.3\t192.168.1.9\t\0"
        "REPORT02\t11111111\tno receive time\0"_s;
    writeRawText(u"Main"_s, u"UpdateList"_s, stored);
    list.restoreUpdateList();
    ASSERT_EQ(list.count(), 3);
    // Only the front item is asked about, here the report; the database row is second.
    EXPECT_FALSE(list.frontIsDatabaseRow());
    EXPECT_EQ(list.listText(), stored);
    // Moved into the file at once.
    EXPECT_EQ(readRawText(u"Main"_s, u"UpdateList"_s, u"none"_s), u"none"_s);
    // The settings entry is gone by now, so this second list can have its items from the file
    // alone.
    PendingReports moved(table, store, actions, status);
    moved.restoreUpdateList();
    EXPECT_EQ(moved.listText(), stored);

    applyAll();
    // The third item was restored like the others. It fails only when it is applied, and it adds
    // no row.
    EXPECT_EQ(errors().count(u"Can't UpdateFromList: Report without receive time"_s), 1);
    ASSERT_EQ(table.rowCount(), 2);
    DeviceEntry report;
    report.serialNumber = u"12345678"_s;
    report.targetName = u"TX-2000"_s;
    report.deviceName = u"Hall 7"_s;
    report.firmwareVersion = u"5.43"_s;
    report.lastNetwork = u"LAN"_s;
    report.gprsIpAddress = QString();  // a new row: the address the report does not carry stays empty
    report.gsmNumber = u"+4917099"_s;
    report.lanIpAddress = u"192.168.0.7"_s;
    report.lastUpdate = u"2026-03-04 05:06:07"_s;
    report.remotePhrase = u"secret"_s;
    report.remotePort = u"8000"_s;
    report.vdsLanPort = u"9001"_s;
    report.vdsGprsPort = u"9002"_s;
    report.remoteProt = 51;
    EXPECT_EQ(table.readDeviceRow(1), report);
    DeviceEntry row;
    row.serialNumber = u"87654321"_s;
    row.targetName = u"TX-40"_s;
    row.deviceName = u"Depot"_s;
    row.firmwareVersion = u"5.50"_s;
    row.lastNetwork = u"GPRS"_s;
    row.gprsIpAddress = u"10.1.2.3"_s;
    row.gsmNumber = u"+49170123"_s;
    row.lanIpAddress = u"192.168.1.9"_s;
    row.lastUpdate = u"2026-01-02 03:04:05"_s;
    row.remotePhrase = u"phrase"_s;
    row.remotePort = u"4000"_s;
    // In both kinds of item the GPRS port comes before the LAN port, so 4001 belongs to GPRS and
    // 4002 to LAN.
    row.vdsLanPort = u"4002"_s;
    row.vdsGprsPort = u"4001"_s;
    row.remoteProt = 51;
    EXPECT_EQ(table.readDeviceRow(2), row);
    ASSERT_EQ(store.stored.size(), 1);  // the report only
    ASSERT_EQ(actions.calls.size(), 2);
    // The row kept its origin through saving and reading, so it still counts as a database row and
    // is not stored again.
    EXPECT_TRUE(actions.calls[1].second);
}

// The table shows the receive time to the second, also across a day with the
// same time of day, and a time that does not change shares its text.
TEST_F(PendingReportsTest, ReceiveTimeIsShownToTheSecond)
{
    QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The milliseconds add up to 5.400, 5.999 and 6.000 seconds: the fraction is cut off, not
    // rounded, so 5.999 still shows 05. The last step is one full day, where the time of day stays
    // equal and the date must still change.
    const qint64 steps[] = {0, 400, 599, 1, 86'400'000};
    const char* expected[] = {"2026-01-02 03:04:05", "2026-01-02 03:04:05", "2026-01-02 03:04:05",
                              "2026-01-02 03:04:06", "2026-01-03 03:04:06"};
    for (int i = 0; i < int(std::size(steps)); ++i) {
        when = when.addMSecs(steps[i]);
        list.appendReport(DeviceReport{Report{}.text(), when, u"10.0.0.1"_s, 4000});
        list.updateFromList();
        // The same device reports each time, so row 1 is overwritten and a text kept too long
        // would show here.
        EXPECT_EQ(table.cell(1, DeviceColumn::LastUpdate), QLatin1StringView(expected[i])) << i;
    }
}

// The leading field "--------" belongs to the database rows: a report that
// carries it is read as one (not stored, no log line), as it always was.
TEST_F(PendingReportsTest, AReportWithTheDatabaseRowMarkIsReadAsARow)
{
    list.appendReport(DeviceReport{u"--------\t55555555\tTX-40\tNamed\t5.50\tGPRS"_s, receiveTime, u"10.0.0.5"_s, 4000});
    EXPECT_TRUE(list.frontIsDatabaseRow());
    list.updateFromList();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cell(1, DeviceColumn::DeviceName), u"Named"_s);
    EXPECT_EQ(table.cell(1, DeviceColumn::GprsIpAddress), u"10.0.0.5"_s);
    EXPECT_TRUE(store.stored.isEmpty());
    EXPECT_TRUE(log(u"IPAds"_s).isEmpty());
}

}  // namespace
