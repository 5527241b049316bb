/*
 * Checks the device table against values worked out by hand and against simple references kept
 * beside it. Entries go in through upsertDeviceRow and setCell, and the results are read back
 * through cell, readDeviceRow, forEachRow or a copied image, with rows counted from 1 in display
 * order. Two smaller groups check the column descriptions and the protocol names that the table's
 * texts are built from. The later tests drive the table with random operations from fixed seeds,
 * so a failing step comes up again on the next run. Most expectations turn on one rule: equal sort
 * keys keep the order in which the rows were first inserted.
 */
#include "RegisterTestSupport.h"

#include "register/DeviceColumns.h"
#include "register/DeviceTable.h"
#include "register/DeviceTableImage.h"
#include "register/OverdueCheck.h"
#include "register/RemoteProtocol.h"
#include "shell/Settings.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Gives each test a table of its own. The table member is constructed before SetUp resets the
// environment, so a test that wants the stored grid settings calls loadSettings itself.
class DeviceTableTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }

    // Reads the serials through cell from row 1 to rowCount, so the result is the display order
    // after sorting; the serial at list index i stands on row i + 1.
    QStringList serialsInOrder() const
    {
        QStringList serials;
        for (int r = 1; r <= table.rowCount(); ++r)
            serials.append(table.cell(r, DeviceColumn::SerialNumber));
        return serials;
    }

    DeviceTable table;
};

// The arrays are indexed by the enum's numeric value, so inserting or moving a column means
// changing both of them at the same place, as well as the default text further down.
TEST(DeviceColumnsTest, ColumnsInDisplayOrderWithTheirData)
{
    const char* keys[] = {"SerialNumber", "TargetName", "DeviceName", "LastNetwork", "GsmNumber",
                          "GprsIpAddress", "LanIpAddress", "LastUpdate", "FirmwareVersion", "RemotePort",
                          "RemoteProt", "RemotePhrase", "VdSGprsPort", "VdSLanPort", "Synced"};
    const int widths[] = {1200, 1200, 2000, 1400, 1400, 1400, 1400, 1700, 1400, 1000, 1300, 1000, 1300, 1200, 1200};
    for (int i = 0; i < DeviceColumnCount; ++i) {
        const auto column = static_cast<DeviceColumn>(i);
        EXPECT_EQ(columnKey(column), QLatin1StringView(keys[i]));
        EXPECT_EQ(columnByKey(QLatin1StringView(keys[i])), i);
        EXPECT_EQ(columnInfo(column).widthTwips, widths[i]) << keys[i];
        // The first ten columns, SerialNumber to RemotePort, are shown by default. These are the
        // same ten that defaultVisibleCols must list below, each followed by a space, the last one
        // included.
        EXPECT_EQ(columnInfo(column).visibleByDefault, i < 10) << keys[i];
    }
    // Keys are matched with regard to case, and an unknown key gives -1 rather than a column.
    EXPECT_EQ(columnByKey(QStringLiteral("serialnumber")), -1);
    EXPECT_EQ(columnCaption(DeviceColumn::TargetName, Language::German), QStringLiteral("Gerätetyp"));
    EXPECT_EQ(columnCaption(DeviceColumn::Synced, Language::English), QStringLiteral("Synchronized"));
    EXPECT_EQ(defaultVisibleCols(), QStringLiteral("SerialNumber TargetName DeviceName LastNetwork GsmNumber "
                                                   "GprsIpAddress LanIpAddress LastUpdate FirmwareVersion RemotePort "));
}

TEST(DeviceColumnsTest, CopyAndTooltipTexts)
{
    EXPECT_EQ(copyConfirmationText(DeviceColumn::SerialNumber, QStringLiteral("12345678"), Language::German),
              QStringLiteral("Die Seriennummer \"12345678\" wurde in die Zwischenablage kopiert."));
    // The failure text takes the value bare: the single quotation mark in the expected text
    // belongs to the value, while the confirmation text above puts a pair of marks around it.
    EXPECT_EQ(copyFailureText(DeviceColumn::DeviceName, QStringLiteral("\"Hall"), Language::English),
              QStringLiteral("The device name \"Hall can't be copied to the clipboard !"));
    EXPECT_EQ(cellTooltipText(DeviceColumn::LastNetwork, QStringLiteral("GPRS"), Language::English),
              QStringLiteral("Double click copies the network last used to the clipboard"));
    EXPECT_EQ(cellTooltipText(DeviceColumn::VdSLanPort, QStringLiteral("9001"), Language::German),
              QStringLiteral("Doppelklick kopiert IP-Adresse und Port in die Zwischenablage"));
    // Port columns offer nothing while empty; Synced never.
    EXPECT_TRUE(copyConfirmationText(DeviceColumn::RemotePort, QString(), Language::German).isEmpty());
    EXPECT_TRUE(cellTooltipText(DeviceColumn::RemotePort, QString(), Language::English).isEmpty());
    EXPECT_TRUE(copyConfirmationText(DeviceColumn::Synced, QStringLiteral("Y"), Language::English).isEmpty());
    EXPECT_TRUE(cellTooltipText(DeviceColumn::Synced, QStringLiteral("Y"), Language::German).isEmpty());
}

TEST(RemoteProtocolTest, NamesAndCodes)
{
    // The codes have gaps, so names have to be looked up by code and cannot be taken from a
    // position in a list.
    const std::pair<qint16, const char*> known[] = {{0, "AutoProt"}, {2, "X.75"}, {40, "GSM V.22bis"},
                                                    {41, "GSM V.32"}, {42, "GSM V.34"}, {43, "GSM V.110"},
                                                    {50, "GPRS UDP"}, {51, "GPRS TCP"}, {60, "LAN UDP"},
                                                    {61, "LAN TCP"}};
    for (const auto& [code, name] : known) {
        EXPECT_EQ(remoteProtocolName(code), QLatin1StringView(name));
        EXPECT_EQ(remoteProtocolValue(QLatin1StringView(name)), code);
    }
    // A code without a name shows as "?", and "?" reads back as 0, which is the code of AutoProt.
    // An unknown code therefore does not survive the way through its name: 7 becomes "?" and then
    // 0.
    EXPECT_EQ(remoteProtocolName(7), QStringLiteral("?"));
    EXPECT_EQ(remoteProtocolName(-1), QStringLiteral("?"));
    EXPECT_EQ(remoteProtocolValue(QStringLiteral("?")), 0);
    // Names are matched with regard to case: "GPRS TCP" is 51, but its lower-case form is unknown
    // and falls back to 0.
    EXPECT_EQ(remoteProtocolValue(QStringLiteral("gprs tcp")), 0);
}

// A column is visible if its key occurs anywhere in the text that is set. What visibleCols gives
// back is rebuilt from the columns in display order, so it can differ from the text that went in.
TEST_F(DeviceTableTest, VisibilityFollowsTheSubstringRule)
{
    table.setVisibleCols(QStringLiteral("DeviceName"));
    for (int i = 0; i < DeviceColumnCount; ++i) {
        const auto column = static_cast<DeviceColumn>(i);
        EXPECT_EQ(table.isColumnVisible(column), column == DeviceColumn::DeviceName) << i;
    }
    EXPECT_EQ(table.visibleCols(), QStringLiteral("DeviceName "));

    // An empty text brings back the default columns instead of hiding all of them.
    table.setVisibleCols(QString());
    EXPECT_EQ(table.visibleCols(), defaultVisibleCols());

    // Keys anywhere in the text count, in any order and spacing.
    table.setVisibleCols(QStringLiteral("xxSyncedyy,RemoteProt"));
    // RemoteProt comes before Synced although the text named them the other way round, and the
    // surrounding letters and the comma are gone.
    EXPECT_EQ(table.visibleCols(), QStringLiteral("RemoteProt Synced "));
}

TEST_F(DeviceTableTest, GridSettingsRoundTripAndFallBack)
{
    // Nothing has been saved in this test yet, so loading must give the default columns and no
    // sort order.
    table.loadSettings();
    EXPECT_EQ(table.visibleCols(), defaultVisibleCols());
    EXPECT_EQ(table.sortOrder(), QString());

    table.setColumnVisible(DeviceColumn::Synced, true);
    table.setColumnVisible(DeviceColumn::SerialNumber, false);
    ASSERT_TRUE(table.setSortOrder(QStringLiteral("LastUpdate desc")));
    table.saveSettings();

    // A second table shares nothing with the first but the stored settings, so equal values here
    // must have come through saveSettings and loadSettings.
    DeviceTable other;
    other.loadSettings();
    EXPECT_EQ(other.visibleCols(), table.visibleCols());
    EXPECT_EQ(other.sortOrder(), QStringLiteral("LastUpdate desc"));

    // Only the stored sort order is overwritten, with a text that names neither a column nor a
    // direction. Loading must drop it and leave the table unsorted.
    writeRawText(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QStringLiteral("Nonsense up"));
    DeviceTable third;
    third.loadSettings();
    EXPECT_EQ(third.sortOrder(), QString());
}

TEST_F(DeviceTableTest, AddressMarkerKeepsTheStoredAddress)
{
    DeviceEntry gprs = makeEntry(QStringLiteral("12345678"));
    const int row = table.upsertDeviceRow(gprs);
    ASSERT_EQ(row, 1);
    EXPECT_EQ(table.cell(row, DeviceColumn::GprsIpAddress), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(table.cell(row, DeviceColumn::LanIpAddress), QString());  // new row: stays empty
    EXPECT_EQ(table.cell(row, DeviceColumn::Synced), QStringLiteral("N"));
    EXPECT_TRUE(table.tableChanged());

    DeviceEntry lan = gprs;
    lan.lastNetwork = QStringLiteral("LAN");
    lan.gprsIpAddress = QStringLiteral("*");
    lan.lanIpAddress = QStringLiteral("192.168.0.9");
    // The serial number decides which row is written: the second report has the same one, so it
    // goes to row 1 again and the row count stays 1.
    EXPECT_EQ(table.upsertDeviceRow(lan), 1);
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cell(1, DeviceColumn::GprsIpAddress), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(table.cell(1, DeviceColumn::LanIpAddress), QStringLiteral("192.168.0.9"));
    EXPECT_EQ(table.cell(1, DeviceColumn::LastNetwork), QStringLiteral("LAN"));

    const DeviceEntry read = table.readDeviceRow(1);
    EXPECT_EQ(read.gprsIpAddress, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(read.lanIpAddress, QStringLiteral("192.168.0.9"));
    EXPECT_EQ(read.gsmNumber, gprs.gsmNumber);
    EXPECT_EQ(read.remoteProt, 51);
    EXPECT_EQ(table.cell(1, DeviceColumn::RemoteProt), QStringLiteral("GPRS TCP"));

    // A "*" that reached a cell another way reads back as empty.
    table.setCell(1, DeviceColumn::LanIpAddress, QStringLiteral("*"));
    EXPECT_EQ(table.readDeviceRow(1).lanIpAddress, QString());
}

// The way back from a row follows the same rule as the names: code 7 is shown as "?" and is read
// as 0, not as 7.
TEST_F(DeviceTableTest, UnknownProtocolShowsQuestionMarkAndReadsBackZero)
{
    DeviceEntry e = makeEntry(QStringLiteral("1"));
    e.remoteProt = 7;
    table.upsertDeviceRow(e);
    EXPECT_EQ(table.cell(1, DeviceColumn::RemoteProt), QStringLiteral("?"));
    EXPECT_EQ(table.readDeviceRow(1).remoteProt, 0);
}

// LastUpdate and RemoteProt are kept as values; every reader still gets the
// text that was written, a LastUpdate that is no time included.
TEST_F(DeviceTableTest, TypedCellsGiveBackTheirTexts)
{
    // Only the first and the last two are times. The others fail in different ways: empty, another
    // format, 29 February in a year that is no leap year, and a text of the right length (19
    // characters) that is shifted by a leading space.
    const char* texts[] = {"2026-01-02 03:04:05", "", "09.03.2026", "2026-02-29 12:00:00", " 2026-01-02 03:04:0",
                           "0001-01-01 00:00:00", "9999-12-31 23:59:59"};
    for (const char* text : texts) {
        // The text also serves as the serial number, with "empty" in place of the empty one, so
        // each text gets a row of its own. No sort order is set, so texts[i] stands on row i + 1.
        DeviceEntry e = makeEntry(QString::fromLatin1(text).isEmpty() ? u"empty"_s : QString::fromLatin1(text));
        e.lastUpdate = QString::fromLatin1(text);
        table.upsertDeviceRow(e);
    }
    for (int row = 1; row <= table.rowCount(); ++row) {
        const QString text = QString::fromLatin1(texts[row - 1]);
        EXPECT_EQ(table.cell(row, DeviceColumn::LastUpdate), text);
        EXPECT_EQ(table.readDeviceRow(row).lastUpdate, text);
        // Rows 1, 6 and 7 hold real times, among them the first second of year 1 and the last
        // second of year 9999; the rows between them keep only their text.
        EXPECT_EQ(table.lastUpdate(row).isValid(), row == 1 || row >= 6) << texts[row - 1];
    }
    table.forEachRow([&texts](int row, const DeviceRowCells& cells) {
        EXPECT_EQ(cells[DeviceColumn::LastUpdate], QString::fromLatin1(texts[row - 1]));
        EXPECT_EQ(cells[DeviceColumn::RemoteProt], QStringLiteral("GPRS TCP"));
        return true;
    });

    // A row's kept text goes with the row, not with its place.
    ASSERT_TRUE(table.removeRow(3));
    // Row 3 held "09.03.2026", a text kept beside the typed value. The new row has no LastUpdate
    // and must show it empty, not the text of the row just removed.
    DeviceEntry again = makeEntry(u"new"_s);
    again.lastUpdate.clear();
    table.upsertDeviceRow(again);
    EXPECT_EQ(table.cell(table.findRowBySerial(u"new"_s), DeviceColumn::LastUpdate), QString());
    // This serial already exists, and its row keeps a text that is no time. Writing it again must
    // replace that text, so the cell shows the new entry's LastUpdate.
    DeviceEntry now = makeEntry(u"2026-02-29 12:00:00"_s);
    table.upsertDeviceRow(now);
    EXPECT_EQ(table.cell(table.findRowBySerial(u"2026-02-29 12:00:00"_s), DeviceColumn::LastUpdate), now.lastUpdate);
    // The opposite change: row 1 held a valid time, and a text that is no time must take its place
    // in the cell, in the entry read back and in lastUpdate.
    table.setCell(1, DeviceColumn::LastUpdate, u"later"_s);
    EXPECT_EQ(table.readDeviceRow(1).lastUpdate, u"later"_s);
    EXPECT_FALSE(table.lastUpdate(1).isValid());

    // RemoteProt cells written as text are read as names.
    table.setCell(1, DeviceColumn::RemoteProt, u"LAN UDP"_s);
    EXPECT_EQ(table.remoteProtocol(1), 60);
    EXPECT_EQ(table.readDeviceRow(1).remoteProt, 60);
    // The cell holds a code, not the text, so a name in the wrong case is not kept: it becomes 0
    // and shows as AutoProt.
    table.setCell(1, DeviceColumn::RemoteProt, u"lan udp"_s);
    EXPECT_EQ(table.cell(1, DeviceColumn::RemoteProt), u"AutoProt"_s);
}

TEST_F(DeviceTableTest, TypedColumnsSortAsTheirTexts)
{
    // Protocols by name without regard to case, "?" first; times that are
    // no time among the others as texts.
    const std::tuple<const char*, qint16, const char*> rows[] = {
        {"x75", 2, "2026-01-02 03:04:05"},    {"lantcp", 61, "2026-01-02 03:04:5"}, {"auto", 0, ""},
        {"unknown", 7, "2026-01-02 03:04:10"}, {"gprsudp", 50, "3.1.2026"},          {"gsm110", 43, "2026-01-01 23:00:00"},
        {"gprstcp", 51, "2026-01-02 03:04:06"}, {"unknown2", -3, "2026-01-02 03:04:05"}};
    for (const auto& [serial, protocol, lastUpdate] : rows) {
        DeviceEntry e = makeEntry(QLatin1StringView(serial));
        e.remoteProt = protocol;
        e.lastUpdate = QLatin1StringView(lastUpdate);
        table.upsertDeviceRow(e);
    }
    ASSERT_TRUE(table.setSortOrder(u"RemoteProt asc"_s));
    EXPECT_EQ(serialsInOrder(), (QStringList{u"unknown"_s, u"unknown2"_s, u"auto"_s, u"gprstcp"_s, u"gprsudp"_s,
                                             u"gsm110"_s, u"lantcp"_s, u"x75"_s}));
    // Descending is not the ascending list reversed: "unknown" and "unknown2" both show "?" and
    // stay in insertion order in both directions.
    ASSERT_TRUE(table.setSortOrder(u"RemoteProt desc"_s));
    EXPECT_EQ(serialsInOrder(), (QStringList{u"x75"_s, u"lantcp"_s, u"gsm110"_s, u"gprsudp"_s, u"gprstcp"_s,
                                             u"auto"_s, u"unknown"_s, u"unknown2"_s}));
    ASSERT_TRUE(table.setSortOrder(u"LastUpdate asc"_s));
    // Texts that are no time are placed by comparing characters. "2026-01-02 03:04:5" comes after
    // "2026-01-02 03:04:10" because "5" is greater than "1", and "3.1.2026" comes last because "3"
    // is greater than "2". The empty text comes first.
    EXPECT_EQ(serialsInOrder(), (QStringList{u"auto"_s, u"gsm110"_s, u"x75"_s, u"unknown2"_s, u"gprstcp"_s,
                                             u"unknown"_s, u"lantcp"_s, u"gprsudp"_s}));

    // A write moves the row by its new time.
    DeviceEntry e = table.readDeviceRow(table.findRowBySerial(u"gprsudp"_s));
    // The new time lies between the seconds 06 of gprstcp and 10 of unknown, so the row leaves the
    // last place and goes between those two.
    e.lastUpdate = u"2026-01-02 03:04:07"_s;
    table.upsertDeviceRow(e);
    EXPECT_EQ(serialsInOrder(), (QStringList{u"auto"_s, u"gsm110"_s, u"x75"_s, u"unknown2"_s, u"gprstcp"_s,
                                             u"gprsudp"_s, u"unknown"_s, u"lantcp"_s}));
}

// The search matches whole serials with regard to case: another case, a missing last character and
// an empty serial each give -1.
TEST_F(DeviceTableTest, FindRowBySerialIsExact)
{
    table.upsertDeviceRow(makeEntry(QStringLiteral("AB12CD34")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("11111111")));
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("AB12CD34")), 1);
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("11111111")), 2);
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("ab12cd34")), -1);
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("AB12CD3")), -1);
    EXPECT_EQ(table.findRowBySerial(QString()), -1);
}

// Notes what the table looks like at the moment the check is called, and colours the row. The
// table is handed a pointer to this object, so the object must live as long as it is set there.
class RecordingOverdueCheck final : public OverdueCheck {
public:
    explicit RecordingOverdueCheck(DeviceTable& table) : m_table(table) {}
    // Called in the middle of a write. The row number holds only until the table sorts again, so
    // the cells are read here at once and not looked up by number later.
    void checkOverdueRow(int row) override
    {
        rows.append(row);
        serials.append(m_table.cell(row, DeviceColumn::SerialNumber));
        syncedAtCheck.append(m_table.cell(row, DeviceColumn::Synced));
        m_table.setCellBackground(row, DeviceColumn::LastUpdate, 0xC0C0FF);
    }
    QList<int> rows;
    QStringList serials;
    QStringList syncedAtCheck;

private:
    DeviceTable& m_table;
};

// With the newest first, B (11:00) stands above A (10:00), so A is on row 2. Writing A with 12:00
// moves it to row 1, but the check must still be given row 2, with Synced already back from "Y" to
// "N".
TEST_F(DeviceTableTest, WriteRunsTheOverdueCheckOnTheWrittenRowBeforeResorting)
{
    RecordingOverdueCheck check(table);
    table.setOverdueCheck(&check);
    ASSERT_TRUE(table.setSortOrder(QStringLiteral("LastUpdate desc")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("A"), QStringLiteral("2026-01-01 10:00:00")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("B"), QStringLiteral("2026-01-01 11:00:00")));
    EXPECT_EQ(serialsInOrder(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    table.setSynced(QStringLiteral("A"), QStringLiteral("Y"));
    // Cleared so that the mark seen at the end can only come from the write that follows.
    table.setTableChanged(false);

    table.upsertDeviceRow(makeEntry(QStringLiteral("A"), QStringLiteral("2026-01-01 12:00:00")));
    // The check saw A still on row 2, already marked unsynchronised.
    EXPECT_EQ(check.rows.last(), 2);
    EXPECT_EQ(check.serials.last(), QStringLiteral("A"));
    EXPECT_EQ(check.syncedAtCheck.last(), QStringLiteral("N"));
    EXPECT_EQ(serialsInOrder(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(table.tableChanged());
    // The colour travels with the row and survives the next write.
    table.setOverdueCheck(nullptr);
    // Without a check nothing paints the row during this write, so the colour found afterwards
    // must be the one set earlier.
    table.upsertDeviceRow(makeEntry(QStringLiteral("A"), QStringLiteral("2026-01-01 13:00:00")));
    EXPECT_EQ(table.cellBackground(1, DeviceColumn::LastUpdate), 0xC0C0FFu);
    // Colours belong to single cells: painting LastUpdate leaves the other cells of the row
    // without one.
    EXPECT_EQ(table.cellBackground(1, DeviceColumn::FirmwareVersion), NoCellColour);
}

TEST_F(DeviceTableTest, SortOrdersAndTies)
{
    // Created while the table is still empty, so it can follow the rows from the first one on; at
    // the end it is compared with the rows read directly.
    SerialMirror mirror(table);
    auto add = [this](const char* serial, const char* name, const char* port) {
        DeviceEntry e = makeEntry(QLatin1StringView(serial));
        e.deviceName = QLatin1StringView(name);
        e.remotePort = QLatin1StringView(port);
        table.upsertDeviceRow(e);
    };
    add("1", "beta", "80");
    add("2", "Alpha", "1000");
    add("3", "alpha", "443");
    add("4", "gamma", "x");
    EXPECT_EQ(serialsInOrder(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));  // insertion order

    ASSERT_TRUE(table.setSortOrder(QStringLiteral("DeviceName asc")));
    // Case does not matter; equal names keep their insertion order.
    EXPECT_EQ(serialsInOrder(), (QStringList{u"2"_s, u"3"_s, u"1"_s, u"4"_s}));
    ASSERT_TRUE(table.setSortOrder(QStringLiteral("DeviceName desc")));
    // Only the comparison of the names is turned round. gamma and beta change places with the two
    // alphas, but 2 stays before 3.
    EXPECT_EQ(serialsInOrder(), (QStringList{u"4"_s, u"1"_s, u"2"_s, u"3"_s}));
    // Ports compare as numbers.
    ASSERT_TRUE(table.setSortOrder(QStringLiteral("RemotePort asc")));
    // 80, 443, 1000 is the order of numbers; as texts, "1000" would come first. "x" is no number
    // and goes after them.
    EXPECT_EQ(serialsInOrder(), (QStringList{u"1"_s, u"3"_s, u"2"_s, u"4"_s}));
    ASSERT_TRUE(table.setSortOrder(QString()));
    EXPECT_EQ(serialsInOrder(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    QStringList visited;
    // Returning false stops the walk after the current row: row 3 is still noted, row 4 is not
    // visited. Each entry is the row number followed by the serial, so "22" means serial 2 on row
    // 2.
    table.forEachRow([&visited](int row, const DeviceRowCells& cells) {
        visited.append(QString::number(row) + cells[columnIndex(DeviceColumn::SerialNumber)]);
        return row < 3;
    });
    EXPECT_EQ(visited, (QStringList{u"11"_s, u"22"_s, u"33"_s}));
    // An unknown direction is refused with false, and the table still has no sort order
    // afterwards.
    EXPECT_FALSE(table.setSortOrder(QStringLiteral("RemotePort sideways")));
    EXPECT_EQ(table.sortOrder(), QString());

    EXPECT_EQ(mirror.rows, serialsInOrder());
    EXPECT_EQ(mirror.errors, 0);
}

TEST_F(DeviceTableTest, RenameLeavesSortSyncAndChangeMarkAlone)
{
    SerialMirror mirror(table);
    ASSERT_TRUE(table.setSortOrder(QStringLiteral("DeviceName asc")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("A")));  // "Site A"
    table.upsertDeviceRow(makeEntry(QStringLiteral("B")));  // "Site B"
    table.setSynced(QStringLiteral("A"), QStringLiteral("Y"));
    table.setTableChanged(false);

    // setCell writes one cell and nothing else: "Zeta" belongs after "Site B", yet the row stays
    // first, remains synchronised and does not mark the table as changed.
    ASSERT_TRUE(table.setCell(1, DeviceColumn::DeviceName, QStringLiteral("Zeta")));
    EXPECT_EQ(serialsInOrder(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(table.cell(1, DeviceColumn::Synced), QStringLiteral("Y"));
    EXPECT_FALSE(table.tableChanged());

    // The next write of that row puts it in its place.
    DeviceEntry e = table.readDeviceRow(1);
    // Writing back the unchanged entry is enough to sort the row, since upsertDeviceRow places the
    // row it writes by its current texts.
    table.upsertDeviceRow(e);
    EXPECT_EQ(serialsInOrder(), (QStringList{u"B"_s, u"A"_s}));
    EXPECT_EQ(mirror.rows, serialsInOrder());
    EXPECT_EQ(mirror.errors, 0);
}

// A row's own texts lie in one text of its own: writing one of them, longer,
// shorter, empty or beyond Latin-1, in place or into more room, must leave the
// others as they were, here and in the row beside it.
TEST_F(DeviceTableTest, OwnTextsOfARowAreWrittenOneByOneWithoutTouchingTheOthers)
{
    const std::array<DeviceColumn, 5> own = {DeviceColumn::SerialNumber, DeviceColumn::DeviceName,
                                             DeviceColumn::GsmNumber, DeviceColumn::GprsIpAddress,
                                             DeviceColumn::LanIpAddress};
    table.upsertDeviceRow(makeEntry(QStringLiteral("A")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("B")));
    // Holds the expected text of all ten cells by row and column index, so each step can check the
    // nine cells that were not written as well as the one that was.
    std::map<std::pair<int, int>, QString> expected;
    for (int row = 1; row <= 2; ++row) {
        for (DeviceColumn column : own)
            expected[{row, columnIndex(column)}] = table.cell(row, column);
    }
    std::mt19937 random(11);
    for (int step = 0; step < 2000; ++step) {
        const int row = 1 + static_cast<int>(random() % 2);
        const DeviceColumn column = own[random() % own.size()];
        QString text;
        // Lengths run from 0 to 39, so a text may be empty or may need more or less room than the
        // one it replaces. About one character in ten lies between 0xE9 and 0x214, on both sides
        // of the Latin-1 limit 0xFF.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += QChar(static_cast<char16_t>(random() % 10 == 0 ? 0xE9 + random() % 300 : u'a' + random() % 26));
        if (column == DeviceColumn::SerialNumber)
            text = QStringLiteral("S%1-").arg(row) + text;  // the two rows keep apart
        // No sort order is set and setCell does not move rows, so rows 1 and 2 stay the same
        // devices for the whole loop.
        ASSERT_TRUE(table.setCell(row, column, text));
        expected[{row, columnIndex(column)}] = text;
        for (const auto& [at, value] : expected)
            ASSERT_EQ(table.cell(at.first, static_cast<DeviceColumn>(at.second)), value) << "step " << step;
    }
    // The serials were rewritten many times through setCell, so the search must follow such writes
    // and not only those of upsertDeviceRow.
    for (int row = 1; row <= 2; ++row)
        EXPECT_EQ(table.findRowBySerial(table.cell(row, DeviceColumn::SerialNumber)), row);

    // A report that does not carry the addresses keeps them.
    DeviceEntry e = table.readDeviceRow(1);
    e.gprsIpAddress = QStringLiteral("*");
    e.lanIpAddress = QStringLiteral("*");
    e.deviceName = QStringLiteral("renamed");
    table.upsertDeviceRow(e);
    const int row = table.findRowBySerial(e.serialNumber);
    EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QStringLiteral("renamed"));
    // The random texts contain no "*", so what the table held before this write is exactly what
    // the two address cells must still hold.
    auto before = [&](DeviceColumn column) { return expected[std::pair(1, columnIndex(column))]; };
    EXPECT_EQ(table.cell(row, DeviceColumn::GprsIpAddress), before(DeviceColumn::GprsIpAddress));
    EXPECT_EQ(table.cell(row, DeviceColumn::LanIpAddress), before(DeviceColumn::LanIpAddress));
}

// Texts many rows repeat are held once in a bounded pool; a column that is
// not repetitive after all fills it, and every text past it must still be
// its row's own: read, copied, overwritten, removed with its row and never
// seen by the row that takes the slot next.
TEST_F(DeviceTableTest, TextsBeyondThePoolStayWithTheirRows)
{
    // Each row brings a different phrase, so at least 70000 - 65534 = 4466 of them find no place
    // in the pool. The phrase of the last row, number 69999, is certainly one of these.
    const int rows = 70000;  // the pool holds 65 534 texts
    auto phrase = [](int i) { return QStringLiteral("phrase %1").arg(i); };
    for (int i = 0; i < rows; ++i) {
        DeviceEntry e = makeEntry(QString::number(i));
        e.remotePhrase = phrase(i);
        table.upsertDeviceRow(e);
    }
    const int last = table.findRowBySerial(QString::number(rows - 1));
    ASSERT_GT(last, 0);
    EXPECT_EQ(table.cell(last, DeviceColumn::RemotePhrase), phrase(rows - 1));
    EXPECT_EQ(table.cell(last, DeviceColumn::TargetName), QStringLiteral("TX-2000"));
    EXPECT_EQ(table.readDeviceRow(last).remotePhrase, phrase(rows - 1));

    // A pooled text replaces the row's own and back again.
    ASSERT_TRUE(table.setCell(last, DeviceColumn::RemotePhrase, phrase(1)));
    EXPECT_EQ(table.cell(last, DeviceColumn::RemotePhrase), phrase(1));
    // phrase(1) came in with the second row, long before the pool was full. "own again" is new
    // while the pool is full, so it has to be kept with the row itself.
    ASSERT_TRUE(table.setCell(last, DeviceColumn::RemotePhrase, QStringLiteral("own again")));
    EXPECT_EQ(table.cell(last, DeviceColumn::RemotePhrase), QStringLiteral("own again"));

    DeviceTableImage image;
    table.copyColumns({DeviceColumn::SerialNumber, DeviceColumn::RemotePhrase}, image);
    QStringList copied;
    // The cells come in the order of the columns asked for: 0 is the serial, 1 the phrase. They
    // are views that own no characters, so toString makes the copy that is kept after the walk.
    image.forEachRow([&](const QAnyStringView* cells, LastUpdateTime) {
        if (cells[0].toString() == QString::number(rows - 1))
            copied << cells[1].toString();
    });
    EXPECT_EQ(copied, QStringList{u"own again"_s});

    // Its slot goes to the next new row, which carries a pooled text.
    ASSERT_TRUE(table.removeRow(last));
    const int fresh = table.upsertDeviceRow(makeEntry(QStringLiteral("fresh")));
    EXPECT_EQ(table.cell(fresh, DeviceColumn::RemotePhrase), QStringLiteral("phrase"));
    // The slot is in use again, but the serial that had it before must no longer lead to it.
    EXPECT_EQ(table.findRowBySerial(QString::number(rows - 1)), -1);

    // Clearing has to leave a table that takes rows as a new one does, although its pool was full
    // before.
    table.clear();
    table.upsertDeviceRow(makeEntry(QStringLiteral("after")));
    EXPECT_EQ(table.cell(1, DeviceColumn::RemotePhrase), QStringLiteral("phrase"));
}

TEST_F(DeviceTableTest, SynchronisationFlags)
{
    // New rows start as "N", so the first of the three is the first one found.
    for (const char* s : {"A", "B", "C"})
        table.upsertDeviceRow(makeEntry(QLatin1StringView(s)));
    EXPECT_EQ(table.firstUnsyncedRow(), 1);
    table.setSynced(QStringLiteral("A"), QStringLiteral("Y"));
    table.setSynced(QStringLiteral("B"), QStringLiteral("Y"));
    EXPECT_EQ(table.firstUnsyncedRow(), 3);
    table.setSynced(QStringLiteral("C"), QStringLiteral("-"));  // refused: not offered again in this connection
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
    table.setRefusedRowsOffered(true);  // ...unless refused rows go again
    EXPECT_EQ(table.firstUnsyncedRow(), 3);
    table.setSynced(QStringLiteral("C"), QStringLiteral("!"));  // held back: never
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
    table.setSynced(QStringLiteral("C"), QStringLiteral("-"));
    EXPECT_EQ(table.firstUnsyncedRow(), 3);
    table.setRefusedRowsOffered(false);
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
    table.setSynced(QStringLiteral("C"), QStringLiteral(">"));  // on its way
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
    table.setSynced(QStringLiteral("C"), QStringLiteral("N"));
    EXPECT_EQ(table.firstUnsyncedRow(), 3);
    table.setSynced(QStringLiteral("C"), QStringLiteral("Y"));
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
    // Written by row number with setCell, not by serial, to show that the search for
    // unsynchronised rows follows this way of writing too.
    table.setCell(2, DeviceColumn::Synced, QString());  // empty counts as unsynchronised
    EXPECT_EQ(table.firstUnsyncedRow(), 2);
    table.setSynced(QStringLiteral("missing"), QStringLiteral("Y"));  // does nothing

    // Cleared first, so that the mark checked below must come from markAllUnsynced.
    table.setTableChanged(false);
    table.markAllUnsynced();
    EXPECT_TRUE(table.tableChanged());
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(table.cell(r, DeviceColumn::Synced), QStringLiteral("N"));
    EXPECT_EQ(table.firstUnsyncedRow(), 1);

    // With A synchronised and B removed, only C is left to be found, and its number must have
    // changed from 3 to 2.
    table.setSynced(QStringLiteral("A"), QStringLiteral("Y"));
    ASSERT_TRUE(table.removeRow(2));
    EXPECT_EQ(table.firstUnsyncedRow(), 2);  // C moved up
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("B")), -1);
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("C")), 2);
    // Two rows are left: 3 is just past the end and 0 just before the first row, as rows count
    // from 1.
    EXPECT_FALSE(table.removeRow(3));
    EXPECT_FALSE(table.removeRow(0));
}

// The table stays empty throughout, so even row 1 is out of range. Reads give an empty text, a
// default entry or no colour; writes return false.
TEST_F(DeviceTableTest, OutOfRangeRowsAreHarmless)
{
    EXPECT_EQ(table.cell(1, DeviceColumn::SerialNumber), QString());
    EXPECT_FALSE(table.setCell(0, DeviceColumn::DeviceName, QStringLiteral("x")));
    EXPECT_FALSE(table.setCell(1, QStringLiteral("NoSuchKey"), QStringLiteral("x")));
    EXPECT_FALSE(table.writeDeviceRow(5, makeEntry(QStringLiteral("A"))));
    EXPECT_EQ(table.readDeviceRow(-1), DeviceEntry{});
    EXPECT_EQ(table.cellBackground(2, DeviceColumn::LastUpdate), NoCellColour);
    EXPECT_EQ(table.firstUnsyncedRow(), -1);
}

// The count of rows with a background is kept as colours change, rows go
// and the table is cleared; it must be what looking at every row gives.
TEST_F(DeviceTableTest, RowsWithABackgroundAreCountedAsTheyChange)
{
    std::mt19937 random(3);
    const CellColour colours[] = {NoCellColour, 0xC0C0FFu, 0x00FF00u};
    const DeviceColumn columns[] = {DeviceColumn::LastUpdate, DeviceColumn::FirmwareVersion};
    // The slow way to the same number: it looks at the cell of every row, so it does not depend on
    // the count that the table keeps.
    auto counted = [this](DeviceColumn column, CellColour colour) {
        int count = 0;
        for (int row = 1; row <= table.rowCount(); ++row)
            count += table.cellBackground(row, column) == colour ? 1 : 0;
        return count;
    };
    for (int step = 0; step < 3000; ++step) {
        const int action = random() % 20;
        // Steps 999, 1999 and 2999 clear the table, so the counts must also start again from
        // nothing while rows are still coloured.
        if (step % 1000 == 999) {
            table.clear();
        } else if (action == 0 && table.rowCount() > 0) {
            ASSERT_TRUE(table.removeRow(1 + random() % table.rowCount()));
        } else if (action < 8 || table.rowCount() == 0) {
            // 200 possible serials give a mix of new rows and rewritten ones. A rewritten row must
            // keep its colours, and a new one that takes the place of a removed row must not bring
            // any along.
            table.upsertDeviceRow(makeEntry(QString::number(random() % 200)));
        } else {
            // One of the three choices is no colour, so cells are painted, repainted in another
            // colour and cleared.
            table.setCellBackground(1 + random() % table.rowCount(), columns[random() % 2], colours[random() % 3]);
        }
        for (const DeviceColumn column : columns)
            for (const CellColour colour : {colours[1], colours[2]})
                ASSERT_EQ(table.countRowsWithBackground(column, colour), counted(column, colour)) << "step " << step;
    }
}

// A column click sorts the whole table at once; the order must be the one
// that placing the rows one by one gives (each pair compared as a write
// compares it), for texts that agree on many units, end in or hold U+0000,
// hold surrogates, and for port and time columns with keys of mixed kinds.
TEST_F(DeviceTableTest, AResortGivesTheOrderOfPlacingEveryRow)
{
    std::mt19937 random(7);
    // Upper and lower case test the comparison without case, and digits the port columns. The two
    // surrogate halves can also occur alone or in the wrong order.
    const char16_t units[] = {u'a', u'A', u'b', u'0', u'1', u'\0', 0xD83D, 0xDE00, 0xFFFD};
    auto randomText = [&]() {
        QString text;
        for (int i = random() % 13; i > 0; --i)
            text.append(QChar(units[random() % std::size(units)]));
        return text;
    };
    // From the sixth text on, every fifth one repeats an earlier one, so there are equal keys
    // whose order must come from the insertion.
    auto randomTexts = [&](int count) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts.append(i % 5 == 0 && i > 0 ? texts[random() % i] : randomText());
        return texts;
    };
    const QString nul(1, QChar(0));
    // Besides random texts there are lists for single edge cases. "site" and "site" with U+0000
    // behind it differ only in length, so a key filled up with zeros could not tell them apart.
    // U+1F600 begins with the unit 0xD83D, below U+FFFD, although its code point is higher. The
    // port lists hold only numbers, numbers mixed with texts, and only texts; 18446744073709551615
    // is the largest unsigned 64-bit number.
    const struct {
        const char* column;
        QStringList texts;
    } cases[] = {
        {"DeviceName", randomTexts(1500)},
        {"DeviceName", {u"site 0001"_s, u"Site 0001"_s, u"site 000"_s, u"site"_s, u"sit"_s, u"site 0001"_s + nul,
                        u"site"_s + nul + nul, u"site"_s + nul, QString(), u"site 00010"_s, u"\U0001F600"_s, u"\uFFFD"_s}},
        {"RemotePort", {u"80"_s, u"0080"_s, QString(), u"443"_s, u"8"_s, u"18446744073709551615"_s, u"65535"_s}},
        {"RemotePort", {u"80"_s, u"x"_s, QString(), u"443"_s, u"ab"_s, u"9"_s}},
        {"RemotePort", {u"x"_s, QString(), u"ab"_s, u"Ab"_s, u"b"_s}},
        {"VdSGprsPort", randomTexts(600)},
        {"LastUpdate", {u"2026-01-02 03:04:05"_s, QString(), u"2025-12-31 23:59:59"_s, u"2026-01-02 03:04:05"_s}},
        {"LastUpdate", {u"2026-01-02 03:04:05"_s, QString(), u"3.1.2026"_s, u"2026-01-02 03:04:5"_s}},
    };
    for (const auto& [column, texts] : cases) {
        for (const char* direction : {" asc", " desc"}) {
            const QString order = QLatin1StringView(column) + QLatin1StringView(direction);
            DeviceTable sorted;
            // Set before the rows are added, so each write puts one row in its place. This gives
            // the order that the sort of the whole table is compared with.
            ASSERT_TRUE(sorted.setSortOrder(order));
            for (int i = 0; i < texts.size(); ++i) {
                DeviceEntry e = makeEntry(QString::number(i));
                // The same text goes into all four columns, so one loop serves every case,
                // whichever column it sorts by.
                e.deviceName = texts[i];
                e.remotePort = texts[i];
                e.vdsGprsPort = texts[i];
                e.lastUpdate = texts[i];
                sorted.upsertDeviceRow(e);
            }
            QStringList placed;
            for (int r = 1; r <= sorted.rowCount(); ++r)
                placed.append(sorted.cell(r, DeviceColumn::SerialNumber));
            // Going back to insertion order first makes the next call sort the whole table anew
            // instead of finding it already in order.
            ASSERT_TRUE(sorted.setSortOrder(QString()));
            ASSERT_TRUE(sorted.setSortOrder(order));
            QStringList resorted;
            for (int r = 1; r <= sorted.rowCount(); ++r)
                resorted.append(sorted.cell(r, DeviceColumn::SerialNumber));
            EXPECT_EQ(resorted, placed) << qPrintable(order) << " from " << qPrintable(texts.join(u'|'));
        }
    }
}

// Random writes, moves and removals against a plain sorted list.
TEST_F(DeviceTableTest, OrderMatchesAFullSortAfterRandomOperations)
{
    // One expected row. The sequence is given when a serial is added and kept when it is written
    // again, so it decides between equal keys; a serial removed and added again gets a new one.
    struct Ref {
        QString serial;
        QString key;
        int sequence;
    };
    SerialMirror mirror(table);
    std::mt19937 random(42);
    std::vector<Ref> reference;
    int sequence = 0;
    const char* orders[] = {"LastUpdate desc", "DeviceName asc", "", "VdSLanPort asc"};

    // Rows stay from one round to the next, so from the second round on, setting the order sorts a
    // filled table.
    for (int round = 0; round < 4; ++round) {
        const QString order = QLatin1StringView(orders[round]);
        ASSERT_TRUE(table.setSortOrder(order));
        // The part before the space is the column key; the empty order has none and gets -1, which
        // leaves only the sequence to sort by.
        const int column = order.isEmpty() ? -1 : columnByKey(order.section(QLatin1Char(' '), 0, 0));
        const bool descending = order.endsWith(QLatin1StringView("desc"));
        const bool byPort = column == columnByKey(QStringLiteral("VdSLanPort"));
        for (int step = 0; step < 600; ++step) {
            const QString serial = QString::number(random() % 150);
            const QString key = QString::number(random() % 40);
            // Looked up before the table is changed, so it tells whether the write below adds a
            // row or overwrites one.
            auto it = std::find_if(reference.begin(), reference.end(), [&](const Ref& r) { return r.serial == serial; });
            if (random() % 6 == 0) {
                if (it != reference.end()) {
                    ASSERT_TRUE(table.removeRow(table.findRowBySerial(serial)));
                    reference.erase(it);
                }
                // Nothing is compared after a removal; a row wrongly left or lost shows up at the
                // next write, when all rows are compared.
                continue;
            }
            // The key goes into the three columns sorted by, so one reference key fits each order.
            // With key 7 the time ends in ":7" and is no valid time, with key 12 it is one, so
            // both kinds are mixed.
            DeviceEntry e = makeEntry(serial, QStringLiteral("2026-01-01 00:00:") + key);
            e.deviceName = key;
            e.vdsLanPort = key;
            table.upsertDeviceRow(e);
            if (it == reference.end())
                reference.push_back({serial, key, ++sequence});
            else
                it->key = key;

            // A copy is sorted and the reference itself stays as it is.
            std::vector<Ref> expected = reference;
            // As text, "12" comes before "7"; as a port, 7 comes before 12. The sign is turned
            // only for the key, so rows with equal keys stay in ascending sequence in a descending
            // order too.
            std::stable_sort(expected.begin(), expected.end(), [&](const Ref& a, const Ref& b) {
                if (column >= 0) {
                    // The time texts share their prefix, so their suffixes compare alike.
                    int c = byPort ? (a.key.toInt() < b.key.toInt() ? -1 : a.key.toInt() > b.key.toInt() ? 1 : 0)
                                   : QString::compare(a.key, b.key, Qt::CaseInsensitive);
                    if (descending)
                        c = -c;
                    if (c != 0)
                        return c < 0;
                }
                return a.sequence < b.sequence;
            });
            QStringList expectedSerials;
            for (const Ref& r : expected)
                expectedSerials.append(r.serial);
            ASSERT_EQ(serialsInOrder(), expectedSerials) << "order " << orders[round] << " step " << step;
            // indexOf counts from 0 and rows count from 1. This also checks that the search by
            // serial follows a row that the write has just moved.
            ASSERT_EQ(table.findRowBySerial(serial), expectedSerials.indexOf(serial) + 1);
        }
        ASSERT_EQ(mirror.rows, serialsInOrder());
        ASSERT_EQ(mirror.errors, 0);
    }
}

}  // namespace
