/*
 * Runs DeviceDatabase through storing, loading, deleting and upgrading its table, once on SQLite
 * and once on MariaDB. The fixture opens a fresh database in SetUp; the tests then write through
 * the class or, for states it would not produce itself, through rawExec. What was stored is mostly
 * checked by loading the rows, turning each into its item text and splitting that into parts.
 * RegisterHarness goes one step further and feeds the loaded rows through the pending-report list
 * into a device table. Many tests end by requiring an empty log, so a problem reported on the way
 * fails them too.
 */
#include "DatabaseBackend.h"

#include "register/ChangeActions.h"
#include "register/DeviceTable.h"
#include "register/PendingItemText.h"
#include "register/PendingReports.h"
#include "register/StatusDisplay.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/TaluColumns.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The values are ones the table accepts, and the device name contains the serial number, so a
// mixed-up row shows. Tests change single fields of the result to reach their case.
DeviceEntry sampleEntry(const QString& serial)
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.targetName = QStringLiteral("TX-40");
    entry.deviceName = QStringLiteral("Hall ") + serial;
    entry.firmwareVersion = QStringLiteral("5.50");
    entry.lastNetwork = QStringLiteral("GPRS");
    entry.gprsIpAddress = QStringLiteral("10.1.2.3");
    entry.lanIpAddress = QStringLiteral("192.168.1.9");
    entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    entry.remotePort = QStringLiteral("4000");
    entry.remotePhrase = QStringLiteral("phrase");
    entry.vdsGprsPort = QStringLiteral("4001");
    entry.vdsLanPort = QStringLiteral("4002");
    entry.remoteProt = 51;  // "GPRS TCP"
    entry.gsmNumber = QStringLiteral("+49170123");
    return entry;
}

// The tests address these lists by index. In fields, 1 is the serial number, 2 the target, 3 the
// device name, 4 the firmware, 5 the network, 6 to 9 the remote port, phrase and the two VdS
// ports, 10 RemoteProt and 11 the GSM number. In tail, 0 is the time, 1 the GPRS and 2 the LAN
// address.
struct ItemParts {
    QStringList fields;  // "--------", SerialNumber ... GsmNumber
    QStringList tail;    // LastUpdate, GprsIpAddress, LanIpAddress, ""
};

// Cuts at the first character 3 and splits both halves at tabs. The item ends with a tab, so tail
// has a fourth, empty part.
ItemParts splitItem(const QString& item)
{
    const qsizetype mark = item.indexOf(QChar(3));
    return {item.left(mark).split(QLatin1Char('\t')), item.mid(mark + 1).split(QLatin1Char('\t'))};
}

// Keeps the rows in the order the callback receives them. The optional ok tells an empty table
// from a failed load, since both give an empty list.
QStringList loadItems(DeviceDatabase& database, bool* ok = nullptr)
{
    QStringList items;
    // In the text form a database-row item is stored in.
    const bool loaded =
        database.loadAllDevices([&](const DeviceEntry& row) { items << PendingItemText::databaseRowItem(row); }).ok();
    if (ok)
        *ok = loaded;
    return items;
}

// The item of one serial number, or empty parts.
ItemParts itemOf(DeviceDatabase& database, const QString& serial)
{
    // Loads the whole table for each call and takes the first match, so with a serial number
    // stored twice only one copy is seen. The comparison is exact, including case and trailing
    // blanks.
    for (const QString& item : loadItems(database)) {
        ItemParts parts = splitItem(item);
        if (parts.fields.value(1) == serial)
            return parts;
    }
    return {};
}

class NoActions final : public ChangeActions {
public:
    Status doChangeActions(const DeviceEntry&, bool) override { return {}; }
};

class NoStatus final : public StatusDisplay {
public:
    void showLastUpdate(const LastUpdateStatus&) override {}
};

// The start-up path: stored rows through the pending-report list into the table.
struct RegisterHarness {
    explicit RegisterHarness(DeviceDatabase& database) : list(table, database, actions, status) {}

    // Works in two phases: all rows are queued first, then the list is worked off. The loop relies
    // on updateFromList taking entries off the list with each call.
    bool load(DeviceDatabase& database)
    {
        const bool ok = database.loadAllDevices([&](const DeviceEntry& row) { list.appendDatabaseRow(row); }).ok();
        while (!list.isEmpty())
            list.updateFromList();
        return ok;
    }
    // The tests ask only for serial numbers they have stored and loaded before.
    DeviceEntry row(const QString& serial) const { return table.readDeviceRow(table.findRowBySerial(serial)); }

    // The order of the members matters: list is constructed with table, actions and status, so
    // these must be created before it and destroyed after it.
    DeviceTable table;
    NoActions actions;
    NoStatus status;
    PendingReports list;
};

// Opens the database on the settings that BackendTest::SetUp has filled, so the base has to run
// first. A failed open ends the test with the log as its message.
class DeviceDatabaseTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(m_database.openDeviceDatabase(settings())) << errorLog().toStdString();
    }

    DeviceDatabase m_database;
};

TEST_P(DeviceDatabaseTest, CreatesTheTableWithTheListedColumnsInOrderAndOpensAgain)
{
    // This is the order of the columns in the table; the item text uses another one, with the time
    // and both addresses at its end.
    const QStringList expected = {u"SerialNumber"_s, u"TargetName"_s, u"DeviceName"_s, u"LastNetwork"_s, u"GprsIpAddress"_s,
                                  u"LanIpAddress"_s, u"LastUpdate"_s, u"FirmwareVersion"_s, u"RemotePort"_s, u"RemotePhrase"_s,
                                  u"VdSGprsPort"_s, u"VdSLanPort"_s, u"RemoteProt"_s, u"GsmNumber"_s};
    EXPECT_EQ(columnNames(QStringLiteral("TALU")), expected);
    DeviceDatabase again;
    // A second open meets a complete table and must change nothing.
    EXPECT_TRUE(again.openDeviceDatabase(settings()));
    EXPECT_EQ(columnNames(QStringLiteral("TALU")), expected);
    // Creating what already exists must not count as an error either.
    EXPECT_EQ(errorLog(), QString());
}

TEST_P(DeviceDatabaseTest, StoreInsertsOnceThenUpdatesAndSkipsStarAddresses)
{
    DeviceEntry entry = sampleEntry(QStringLiteral("11112222"));
    // A star stands in for an address that the report does not supply.
    entry.lanIpAddress = QStringLiteral("*");
    ASSERT_TRUE(m_database.storeEntry(entry));
    EXPECT_TRUE(m_database.entryExists(entry.serialNumber));
    ItemParts stored = itemOf(m_database, entry.serialNumber);
    EXPECT_EQ(stored.tail.value(1), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(stored.tail.value(2), QString());  // "*" on insert: empty text
    // NULL and empty text look the same in the item, so the column is read directly to see that
    // empty text was stored.
    const QVariantList lan = rawColumn(QStringLiteral("SELECT LanIpAddress FROM TALU"));
    ASSERT_EQ(lan.size(), 1);
    EXPECT_FALSE(lan.first().isNull());
    EXPECT_EQ(lan.first().toString(), QString());

    // A LAN report: the GPRS address is "*" and stays as stored.
    entry.lastNetwork = QStringLiteral("LAN");
    entry.gprsIpAddress = QStringLiteral("*");
    entry.lanIpAddress = QStringLiteral("192.168.7.7");
    entry.lastUpdate = QStringLiteral("2026-03-04 05:06:07");
    // Unlike a star address, an empty GSM number is a value and replaces the stored one.
    entry.gsmNumber = QString();
    ASSERT_TRUE(m_database.storeEntry(entry));
    stored = itemOf(m_database, entry.serialNumber);
    EXPECT_EQ(stored.fields.value(5), QStringLiteral("LAN"));
    EXPECT_EQ(stored.fields.value(11), QString());
    EXPECT_EQ(stored.tail, (QStringList{u"2026-03-04 05:06:07"_s, u"10.1.2.3"_s, u"192.168.7.7"_s, u""_s}));

    // Both addresses "*": neither changes.
    entry.lanIpAddress = QStringLiteral("*");
    ASSERT_TRUE(m_database.storeEntry(entry));
    // Takes just the two addresses out of the tail.
    EXPECT_EQ(itemOf(m_database, entry.serialNumber).tail.mid(1, 2), (QStringList{u"10.1.2.3"_s, u"192.168.7.7"_s}));

    EXPECT_EQ(loadItems(m_database).size(), 1);
    EXPECT_EQ(errorLog(), QString());
}

TEST_P(DeviceDatabaseTest, LoadsTheDatabaseRowItemInStoredOrder)
{
    // Deliberately unsorted, so that a load in the order of the serial numbers would be noticed.
    const QStringList serials = {u"30000003"_s, u"10000001"_s, u"20000002"_s};
    for (const QString& serial : serials)
        ASSERT_TRUE(m_database.storeEntry(sampleEntry(serial)));

    bool ok = false;
    const QStringList items = loadItems(m_database, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(items.size(), 3);
    // The literal is split after \x03 because a hex escape goes on for as long as hex digits
    // follow, and would swallow the 2026.
    EXPECT_EQ(items.first(), QStringLiteral("--------\t30000003\tTX-40\tHall 30000003\t5.50\tGPRS\t4000\tphrase\t"
                                            "4001\t4002\t51\t+49170123\x03" "2026-01-02 03:04:05\t10.1.2.3\t"
                                            "192.168.1.9\t"));
    QStringList loaded;
    for (const QString& item : items)
        loaded << splitItem(item).fields.value(1);
    EXPECT_EQ(loaded, serials);
}

TEST_P(DeviceDatabaseTest, LastUpdateComesBackInTheProgramsFormIncludingMidnight)
{
    // Both rounds use the same serial number, so midnight goes through the insert and the other
    // time through the update. Midnight is the case where a conversion to text could drop the time
    // part.
    for (const QString& when : {QStringLiteral("2026-01-02 00:00:00"), QStringLiteral("1999-12-31 23:59:59")}) {
        DeviceEntry entry = sampleEntry(QStringLiteral("44445555"));
        entry.lastUpdate = when;
        ASSERT_TRUE(m_database.storeEntry(entry));
        EXPECT_EQ(itemOf(m_database, entry.serialNumber).tail.value(0), when);
    }
}

// Serial numbers are data, never statement text.
TEST_P(DeviceDatabaseTest, AwkwardSerialNumbersAreStoredFoundAndDeletedLikeAnyOther)
{
    // Covers quotes, a backslash, a semicolon, a comment mark and wildcards, and also pairs that a
    // loose comparison would merge: abc with ABC, and ab with the same text plus a blank.
    const QStringList serials = {u"ab\"cd"_s,   u"o'brien"_s, u"x\\y\\z"_s,  u"a;b"_s,     u"1--2"_s,  u"' OR 1=1"_s,
                                 u"ä€ß"_s,      u"abc"_s,     u"ABC"_s,      u"ab"_s,      u"ab "_s,   u"%_*"_s};
    for (const QString& serial : serials) {
        DeviceEntry entry = sampleEntry(serial);
        // Repeats the serial number in a second column, so the check below shows that the right
        // row was found.
        entry.deviceName = serial;
        ASSERT_TRUE(m_database.storeEntry(entry)) << serial.toStdString() << errorLog().toStdString();
    }
    // Serials that differ only in case or a trailing blank are separate rows.
    EXPECT_EQ(loadItems(m_database).size(), serials.size());
    for (const QString& serial : serials) {
        EXPECT_TRUE(m_database.entryExists(serial)) << serial.toStdString();
        EXPECT_EQ(itemOf(m_database, serial).fields.value(3), serial) << serial.toStdString();
    }
    for (const QString& serial : serials) {
        // Deleting a serial number that is not stored fails. So if deleting abc also removed ABC,
        // the later delete of ABC would fail here.
        ASSERT_TRUE(m_database.deleteFromDatabase(serial)) << serial.toStdString() << errorLog().toStdString();
        EXPECT_FALSE(m_database.entryExists(serial)) << serial.toStdString();
    }
    EXPECT_TRUE(loadItems(m_database).isEmpty());
    EXPECT_EQ(errorLog(), QString());
}

TEST_P(DeviceDatabaseTest, DeletingASerialThatIsNotStoredReportsAndKeepsTheOthers)
{
    ASSERT_TRUE(m_database.storeEntry(sampleEntry(QStringLiteral("12345678"))));
    // No row matches, which counts as a failure and not as a delete that had nothing to do.
    EXPECT_FALSE(m_database.deleteFromDatabase(QStringLiteral("87654321")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't DeleteDeviceFromDB: ")));
    EXPECT_TRUE(m_database.entryExists(QStringLiteral("12345678")));
}

// A serial number is stored once (a unique key); a table that holds one twice
// (written by hand or by another program) cannot get the key, and still
// serves: batches update every copy, a delete removes them all.
TEST_P(DeviceDatabaseTest, ATableHoldingASerialTwiceIsStoredAndDeletedAsAWhole)
{
    // Calls addNewEntry directly, because storeEntry would update the existing row instead of
    // trying a second insert.
    ASSERT_TRUE(m_database.addNewEntry(sampleEntry(QStringLiteral("12345678"))));
    EXPECT_FALSE(m_database.addNewEntry(sampleEntry(QStringLiteral("12345678"))));
    EXPECT_EQ(loadItems(m_database).size(), 1);

    // SQLite finds an index by its name alone, MariaDB also needs the table. Without the index the
    // second insert below is accepted.
    ASSERT_TRUE(rawExec(backend() == Backend::SQLite ? u"DROP INDEX TALU_SerialKey"_s : u"DROP INDEX TALU_SerialKey ON TALU"_s));
    ASSERT_TRUE(m_database.addNewEntry(sampleEntry(QStringLiteral("12345678"))));
    DeviceDatabase reopened;
    // The open cannot create the unique key over two equal serial numbers, yet it has to succeed.
    ASSERT_TRUE(reopened.openDeviceDatabase(settings()));
    DeviceEntry changed = sampleEntry(QStringLiteral("12345678"));
    changed.deviceName = QStringLiteral("Both");
    // Inside a batch the outcome is read from unstoredRows after endBatch, so the return value of
    // storeEntry is not looked at.
    reopened.beginBatch();
    reopened.storeEntry(changed);
    reopened.endBatch();
    EXPECT_TRUE(reopened.unstoredRows().isEmpty()) << errorLog().toStdString();
    const QStringList items = loadItems(reopened);
    ASSERT_EQ(items.size(), 2);
    // Both copies must carry the new name; an update limited to one row would leave the old name
    // in the other.
    EXPECT_EQ(splitItem(items[0]).fields.value(3), QStringLiteral("Both"));
    EXPECT_EQ(splitItem(items[1]).fields.value(3), QStringLiteral("Both"));
    EXPECT_TRUE(reopened.deleteFromDatabase(QStringLiteral("12345678")));
    EXPECT_TRUE(loadItems(reopened).isEmpty());
}

TEST_P(DeviceDatabaseTest, InsertLeavesRefusedColumnsEmptyAndFirmwareFallsBackToQuestionMark)
{
    DeviceEntry entry = sampleEntry(QStringLiteral("55556666"));
    // Each of these values is refused by itself and the insert goes on without it: the firmware
    // has 7 characters for a width of 5, the target name 33 for 32.
    entry.firmwareVersion = QStringLiteral("5.42.17");               // wider than 5
    entry.targetName = QString(33, QLatin1Char('T'));                // wider than 32
    entry.lastUpdate = QStringLiteral("yesterday");                  // not a date
    entry.gprsIpAddress = QStringLiteral("*");
    ASSERT_TRUE(m_database.addNewEntry(entry)) << errorLog().toStdString();
    const ItemParts stored = itemOf(m_database, entry.serialNumber);
    EXPECT_EQ(stored.fields.value(2), QString());
    EXPECT_EQ(stored.fields.value(4), QStringLiteral("?"));
    EXPECT_EQ(stored.fields.value(3), entry.deviceName);
    EXPECT_EQ(stored.tail.value(0), QString());
    EXPECT_EQ(stored.tail.value(1), QString());
    EXPECT_EQ(stored.tail.value(2), entry.lanIpAddress);
    // Leaving out such values on an insert is normal operation and writes no message.
    EXPECT_EQ(errorLog(), QString());
}

TEST_P(DeviceDatabaseTest, InsertWithoutAStorableSerialNumberFails)
{
    // Ten characters are too many for the serial number. The other columns may stay empty, but a
    // row without its serial number could not be found again, so the insert fails.
    EXPECT_FALSE(m_database.storeEntry(sampleEntry(QStringLiteral("1234567890"))));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't AddNewEntry: ")));
    EXPECT_TRUE(loadItems(m_database).isEmpty());
}

TEST_P(DeviceDatabaseTest, UpdateWithARefusedValueWritesNothing)
{
    const DeviceEntry entry = sampleEntry(QStringLiteral("77778888"));
    ASSERT_TRUE(m_database.storeEntry(entry));
    DeviceEntry changed = entry;
    changed.deviceName = QStringLiteral("renamed");
    // Six characters for a width of 5. An insert would store a question mark instead, but an
    // update refuses the whole entry.
    changed.firmwareVersion = QStringLiteral("123456");
    EXPECT_FALSE(m_database.storeEntry(changed));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't StoreEntry: ")));
    // The new device name was acceptable by itself, so the old one shows that no part of the
    // update was written.
    EXPECT_EQ(itemOf(m_database, entry.serialNumber).fields.value(3), entry.deviceName);
}

TEST_P(DeviceDatabaseTest, NullRemoteProtLoadsAsZero)
{
    // Names two columns only, so the others are NULL, which storeEntry would not leave behind for
    // RemoteProt.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, TargetName) VALUES (?, ?)"),
                        {QStringLiteral("99990000"), QStringLiteral("TX-40")}));
    const ItemParts stored = itemOf(m_database, QStringLiteral("99990000"));
    EXPECT_EQ(stored.fields.value(10), QStringLiteral("0"));
    // A time that is NULL must load as empty text, not as some default date.
    EXPECT_EQ(stored.tail, (QStringList{u""_s, u""_s, u""_s, u""_s}));

    // The same row must also get through the pending-report list into the table with the number 0.
    RegisterHarness harness(m_database);
    EXPECT_TRUE(harness.load(m_database));
    EXPECT_EQ(harness.row(QStringLiteral("99990000")).remoteProt, 0);
}

// Through the pending-report list: the GSM number of a stored row counts only
// for firmware newer than "5.42".
TEST_P(DeviceDatabaseTest, StoredRowsOfOldFirmwareLoadWithoutGsmNumber)
{
    struct Case {
        const char* serial;
        const char* firmware;
        const char* expectedGsm;
    };
    // The version 10.00 belongs to the old ones here. That fits a comparison as text, where
    // "10.00" comes before "5.42" because 1 sorts before 5; compared as numbers it would be newer.
    const Case cases[] = {{"00000542", "5.42", ""}, {"00000500", "5.0", ""}, {"00001000", "10.00", ""},
                          {"00000543", "5.43", "+49170123"}, {"00000600", "6.00", "+49170123"}};
    for (const Case& c : cases) {
        DeviceEntry entry = sampleEntry(QLatin1String(c.serial));
        entry.firmwareVersion = QLatin1String(c.firmware);
        ASSERT_TRUE(m_database.storeEntry(entry));
    }
    RegisterHarness harness(m_database);
    ASSERT_TRUE(harness.load(m_database));
    // All five rows have to arrive; the old firmware costs a row its GSM number, not its place in
    // the table.
    ASSERT_EQ(harness.table.rowCount(), 5);
    for (const Case& c : cases) {
        const DeviceEntry row = harness.row(QLatin1String(c.serial));
        EXPECT_EQ(row.gsmNumber, QLatin1String(c.expectedGsm)) << c.serial;
        EXPECT_EQ(row.deviceName, QStringLiteral("Hall ") + QLatin1String(c.serial));
        EXPECT_EQ(row.lastUpdate, QStringLiteral("2026-01-02 03:04:05"));
        EXPECT_EQ(row.remoteProt, 51);
    }
}

TEST_P(DeviceDatabaseTest, ControlCharactersInStoredValuesCannotShiftOrSplitItems)
{
    // Tab and character 3 are the separators of the item text, and character 0 could end a string
    // early. Written raw, so nothing can clean the value before it is stored.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, DeviceName, RemoteProt) VALUES (?, ?, 1)"),
                        {QStringLiteral("13131313"), QStringLiteral("a\tb") + QChar(3) + QStringLiteral("c")
                                                         + QChar(0) + QStringLiteral("d")}));
    const QStringList items = loadItems(m_database);
    ASSERT_EQ(items.size(), 1);
    const ItemParts parts = splitItem(items.first());
    // The leading dashes and 11 values make 12; a tab let through would give 13, and a character 3
    // would cut the fields short.
    EXPECT_EQ(parts.fields.size(), 12);
    // Each control character has become one blank.
    EXPECT_EQ(parts.fields.value(3), QStringLiteral("a b c d"));
}

TEST_P(DeviceDatabaseTest, ATableWithoutGsmNumberGainsItAtTheEndAndKeepsItsRows)
{
    ASSERT_TRUE(rawExec(QStringLiteral("DROP TABLE TALU")));
    QString oldList = taluFieldList();
    // Cuts the list at its last comma and so drops the last column, GsmNumber, which leaves the 13
    // columns of an older table.
    oldList.truncate(oldList.lastIndexOf(QLatin1Char(',')));
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TABLE TALU(") + oldList + QStringLiteral(")")));
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO TALU (SerialNumber, DeviceName, FirmwareVersion, RemoteProt) "
                                       "VALUES (?, ?, ?, ?)"),
                        {QStringLiteral("24242424"), QStringLiteral("old row"), QStringLiteral("5.50"), 2}));

    DeviceDatabase reopened;
    // Opening is the step that adds the column, so a second object is opened on the table built by
    // hand.
    ASSERT_TRUE(reopened.openDeviceDatabase(settings()));
    const QStringList columns = columnNames(QStringLiteral("TALU"));
    // Back to 14 columns, with the new one last as in a freshly created table.
    EXPECT_EQ(columns.size(), 14);
    EXPECT_EQ(columns.last(), QStringLiteral("GsmNumber"));
    const ItemParts stored = itemOf(reopened, QStringLiteral("24242424"));
    EXPECT_EQ(stored.fields.value(3), QStringLiteral("old row"));
    EXPECT_EQ(stored.fields.value(10), QStringLiteral("2"));
    EXPECT_EQ(errorLog(), QString());
}

TEST_P(DeviceDatabaseTest, ATableMissingAColumnRefusesUpdatesButStillInsertsAndLoads)
{
    ASSERT_TRUE(m_database.storeEntry(sampleEntry(QStringLiteral("31313131"))));
    // Dropped after m_database was opened, so the step that would add the column again does not
    // run.
    ASSERT_TRUE(rawExec(QStringLiteral("ALTER TABLE TALU DROP COLUMN GsmNumber")));

    // The serial number is stored, so this is an update, and it is refused because one of its
    // values has no column.
    EXPECT_FALSE(m_database.storeEntry(sampleEntry(QStringLiteral("31313131"))));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't StoreEntry: ")));
    // The same entry with a new serial number is an insert, which leaves out what the table cannot
    // take.
    EXPECT_TRUE(m_database.storeEntry(sampleEntry(QStringLiteral("42424242"))));
    bool ok = false;
    EXPECT_EQ(loadItems(m_database, &ok).size(), 2);
    EXPECT_TRUE(ok);
    // A missing column loads as empty text, so the item keeps its 12 fields.
    EXPECT_EQ(itemOf(m_database, QStringLiteral("42424242")).fields.value(11), QString());
}

TEST_P(DeviceDatabaseTest, AMissingTableFailsLoadAndStoreWithTheirMessages)
{
    ASSERT_TRUE(rawExec(QStringLiteral("DROP TABLE TALU")));
    // Starts as true, so the false below can only come from the load.
    bool ok = true;
    EXPECT_TRUE(loadItems(m_database, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't select and open recordset 'SELECT * FROM TALU': ")));
    // Without a table the entry cannot be found, so the store goes on to the insert and fails with
    // that message.
    EXPECT_FALSE(m_database.storeEntry(sampleEntry(QStringLiteral("12121212"))));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't AddNewEntry: ")));
}

TEST_P(DeviceDatabaseTest, TestingOtherSettingsLeavesTheCurrentOnesAlone)
{
    const DatabaseSettings current = m_database.settings();
    // Always a local file, so in the MariaDB run the tested settings even belong to another kind
    // of database.
    DatabaseSettings other;
    other.fileName = m_folder.filePath(QStringLiteral("other/T.db"));
    EXPECT_TRUE(DeviceDatabase::testDeviceDatabase(other));
    EXPECT_EQ(m_database.settings(), current);
    // The open database must go on working on its own settings after the test of the others.
    EXPECT_TRUE(m_database.storeEntry(sampleEntry(QStringLiteral("12121212"))));
    EXPECT_TRUE(DeviceDatabase::testDeviceDatabase(current));
}

// Creates each TEST_P above once per backend; backendName supplies the ending of the test name, so
// a failure shows which database it concerns.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceDatabaseTest, testing::Values(Backend::SQLite, Backend::MariaDB),
                         backendName);

}  // namespace
