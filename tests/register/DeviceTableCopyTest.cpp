#include "RegisterTestSupport.h"

#include "register/DeviceTable.h"
#include "register/DeviceTableImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

const std::vector<DeviceColumn> kColumns = {DeviceColumn::SerialNumber, DeviceColumn::DeviceName,
                                            DeviceColumn::LastUpdate, DeviceColumn::RemoteProt,
                                            DeviceColumn::Synced};

QList<QStringList> imageRows(const DeviceTableImage& image)
{
    QList<QStringList> rows;
    image.forEachRow([&](const QAnyStringView* cells, LastUpdateTime time) {
        QStringList row;
        for (std::size_t i = 0; i < image.columns().size(); ++i) {
            const bool value = image.columns()[i] == DeviceColumn::LastUpdate && time.isValid();
            row << (value ? time.text() : cells[i].toString());
        }
        rows << row;
    });
    return rows;
}

QList<QStringList> tableRows(const DeviceTable& table)
{
    QList<QStringList> rows;
    for (int r = 1; r <= table.rowCount(); ++r) {
        QStringList row;
        for (DeviceColumn column : kColumns)
            row << table.cell(r, column);
        rows << row;
    }
    return rows;
}

QString serial(int i) { return QString::number(10000000 + i); }

class DeviceTableCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        table.setSortOrder(QStringLiteral("LastUpdate desc"));
        for (int i = 0; i < 24; ++i)
            table.upsertDeviceRow(makeEntry(serial(i), QStringLiteral("2026-01-02 03:04:%1").arg(10 + i)));
    }

    // Two rows per step; returns the number of steps until the copy ended.
    int finishCopy()
    {
        int steps = 1;
        while (!table.continueCopy(2, std::chrono::hours(1)) && steps < 1000)
            ++steps;
        return steps;
    }

    DeviceTable table;
    DeviceTableImage image;
};

// Rows written, added, removed and re-sorted while the copy is spread over
// several steps: the image shows the table as it is when the copy ends.
TEST_F(DeviceTableCopyTest, ASpreadCopyEndsWithTheTableAsItIsThen)
{
    const std::vector<std::function<void()>> changes = {
        // a row already copied, written and moved to the top
        [&] { table.upsertDeviceRow(makeEntry(serial(0), QStringLiteral("2026-02-01 00:00:00"))); },
        [&] { table.upsertDeviceRow(makeEntry(serial(50))); },
        [&] { table.removeRow(table.findRowBySerial(serial(1))); },  // copied
        [&] { table.removeRow(table.findRowBySerial(serial(23))); },  // not yet copied
        // takes a freed slot that was copied before
        [&] { table.upsertDeviceRow(makeEntry(serial(51), QStringLiteral("gestern"))); },
        [&] { table.setSortOrder(QStringLiteral("DeviceName asc")); },
        [&] {
            // beyond Latin-1: two bytes per character
            table.setCell(table.findRowBySerial(serial(2)), DeviceColumn::DeviceName, QStringLiteral("Łódź 20 €"));
            table.setSynced(serial(3), QStringLiteral("Y"));
        },
    };
    table.beginCopy(kColumns, image);
    for (const auto& change : changes) {
        ASSERT_FALSE(table.continueCopy(2, std::chrono::hours(1)));
        change();
    }
    EXPECT_GT(finishCopy(), 1) << "the rest takes more than one step";
    EXPECT_FALSE(table.isCopying());
    EXPECT_EQ(imageRows(image), tableRows(table));
    EXPECT_EQ(image.rowCount(), table.rowCount());

    // The same image taken again whole, after more changes, reuses it.
    table.upsertDeviceRow(makeEntry(serial(60), QStringLiteral("2027-01-01 00:00:00")));
    table.copyColumns(kColumns, image);
    EXPECT_EQ(imageRows(image), tableRows(table));
}

// A cell's end is kept in 16 bits unless the row's texts are longer than
// that counts, in one byte per character or two.
TEST_F(DeviceTableCopyTest, RowsLongerThanAShortEndCountsAreCopiedWhole)
{
    table.setCell(table.findRowBySerial(serial(4)), DeviceColumn::DeviceName, QString(70000, u'x'));
    table.setCell(table.findRowBySerial(serial(9)), DeviceColumn::DeviceName, QString(40000, u'x') + QString(40000, u'\u20AC'));
    table.copyColumns(kColumns, image);
    EXPECT_EQ(imageRows(image), tableRows(table));
}

// Every row changing at once, or the table emptied and filled again, starts
// the copy over.
TEST_F(DeviceTableCopyTest, ACopyStartsOverWhenEveryRowChangesAtOnce)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"all unsynced", [&] { table.markAllUnsynced(); }},
        {"cleared and filled",
         [&] {
             table.clear();
             for (int i = 100; i < 103; ++i)
                 table.upsertDeviceRow(makeEntry(serial(i)));
         }},
        {"cleared", [&] { table.clear(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 12; ++i)
            table.upsertDeviceRow(makeEntry(serial(i)));
        for (int i = 0; i < 12; i += 3)
            table.setSynced(serial(i), QStringLiteral("Y"));
        table.beginCopy(kColumns, image);
        ASSERT_FALSE(table.continueCopy(4, std::chrono::hours(1)));
        ASSERT_FALSE(table.continueCopy(4, std::chrono::hours(1)));
        change();
        finishCopy();
        EXPECT_EQ(imageRows(image), tableRows(table));
    }
}

TEST_F(DeviceTableCopyTest, ACancelledCopyNoLongerFollowsTheTable)
{
    table.beginCopy(kColumns, image);
    ASSERT_FALSE(table.continueCopy(4, std::chrono::hours(1)));
    table.cancelCopy();
    EXPECT_FALSE(table.isCopying());
    table.upsertDeviceRow(makeEntry(serial(0), QStringLiteral("2026-02-01 00:00:00")));
    table.clear();
    EXPECT_TRUE(table.continueCopy(4, std::chrono::hours(1))) << "nothing under way";
}

}  // namespace
