#include "register/db/UnstoredRows.h"
#include "register/db/UnstoredRowsFile.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "support/DeviceEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <vector>

namespace {

DeviceEntry rowOf(int number)
{
    DeviceEntry entry = makeEntry(QString::number(10000000 + number));
    entry.deviceName = QStringLiteral("Pumpe Süd %1").arg(number);
    entry.gprsIpAddress = QStringLiteral("10.0.%1.%2").arg(number / 250 % 250).arg(number % 250);
    entry.lanIpAddress = QStringLiteral("192.168.0.1");
    return entry;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class UnstoredRowsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        installFrontend(&m_frontend);
        m_path = TestEnvironment::instance().home() + QStringLiteral("/UnstoredRows.txt");
        QFile::remove(m_path);
    }
    void TearDown() override { installFrontend(nullptr); }

    std::vector<DeviceEntry> readBack(UnstoredRowsFile::Reading* reading = nullptr) const
    {
        std::vector<DeviceEntry> rows;
        const UnstoredRowsFile::Reading read =
            UnstoredRowsFile::read(m_path, [&rows](const DeviceEntry& row) { rows.push_back(row); });
        if (reading != nullptr)
            *reading = read;
        return rows;
    }

    HeadlessFrontend m_frontend;
    QString m_path;
};

// Enough rows to span several read blocks, with characters outside ASCII and
// a line break inside a field: they come back as they were, in order, from a
// file for the owner only; no rows is no file.
TEST_F(UnstoredRowsFileTest, RowsComeBackInOrderAcrossBlocks)
{
    UnstoredRows kept;
    std::vector<DeviceEntry> rows;
    for (int i = 0; i < 20000; ++i) {
        DeviceEntry row = rowOf(i);
        if (i == 7)
            row.deviceName = QStringLiteral("Halle\n7 \u00e4\u20ac");
        if (i == 8)
            row.gprsIpAddress.clear();
        kept.add(row);
        rows.push_back(row);
    }
    const QByteArray bytes = UnstoredRowsFile::bytesOf(kept);
    ASSERT_GT(bytes.size(), 2 << 20);  // three read blocks
    ASSERT_TRUE(UnstoredRowsFile::save(m_path, bytes));
    EXPECT_EQ(QFileInfo(m_path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());

    UnstoredRowsFile::Reading reading;
    EXPECT_EQ(readBack(&reading), rows);
    EXPECT_TRUE(reading.isSound());
    EXPECT_EQ(reading.items, 20000);

    ASSERT_TRUE(UnstoredRowsFile::save(m_path, QByteArray()));
    EXPECT_FALSE(QFile::exists(m_path));
    EXPECT_TRUE(readBack(&reading).empty());
    EXPECT_TRUE(reading.isSound());
}

// Whatever lies between two rows, or cuts the last one, is counted and left
// out; the rows around it still come.
TEST_F(UnstoredRowsFileTest, DamagedEntriesAreCountedAndTheOthersRead)
{
    QByteArray good;
    UnstoredRowsFile::appendRow(good, rowOf(1));
    QByteArray last;
    UnstoredRowsFile::appendRow(last, rowOf(2));
    const struct {
        const char* what;
        QByteArray between;
        QByteArray end;
    } cases[] = {
        {"garbage", QByteArray("garbage", 7) + '\0', {}},
        {"a report, no row", QByteArray("REPORT01\t77777777\x03" "2026-03-04 05:06:07\t1.2.3.4") + '\0', {}},
        {"not UTF-8", good.left(30) + "\xff\xfe" + good.mid(30, good.size() - 32) + '\0', {}},
        {"longer than a row can be", QByteArray(200000, 'x') + '\0' + '\n', {}},
        {"too few fields", QByteArray("--------\t1\t2\x03" "x\t\t") + '\0', {}},
        {"cut off", {}, good.left(good.size() / 2)},
        {"cut off, longer than a read block", {}, QByteArray(3 << 20, 'y')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeBytes(m_path, good + c.between + last + c.end));
        UnstoredRowsFile::Reading reading;
        EXPECT_EQ(readBack(&reading), (std::vector<DeviceEntry>{rowOf(1), rowOf(2)})) << c.what;
        EXPECT_EQ(reading.damaged, 1) << c.what;
        EXPECT_FALSE(reading.error) << c.what;
    }
}

// A damaged file does not stop the start: its rows are handed over, the
// file is kept aside unchanged (an earlier copy too) and the user is told.
TEST_F(UnstoredRowsFileTest, ADamagedFileIsSetAsideAndReported)
{
    QByteArray bytes;
    UnstoredRowsFile::appendRow(bytes, rowOf(1));
    bytes += QByteArray("garbage", 7) + '\0';
    for (const QString& copy : {m_path + QStringLiteral(".damaged"), m_path + QStringLiteral(".damaged.2")}) {
        ASSERT_TRUE(writeBytes(m_path, bytes));
        std::vector<DeviceEntry> rows;
        EXPECT_EQ(UnstoredRowsFile::restore(m_path, [&rows](const DeviceEntry& row) { rows.push_back(row); }), 1);
        EXPECT_EQ(rows, std::vector<DeviceEntry>{rowOf(1)});
        EXPECT_FALSE(QFile::exists(m_path));
        EXPECT_EQ(fileBytes(copy), bytes);
        EXPECT_TRUE(m_frontend.lastText().contains(m_path)) << m_frontend.lastText().toStdString();
        EXPECT_TRUE(m_frontend.lastText().contains(copy)) << m_frontend.lastText().toStdString();
        EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(copy));
    }
    // One that cannot be read at all: nothing comes, it is set aside as well.
    ASSERT_TRUE(QDir().mkdir(m_path));
    const int shown = m_frontend.messageCount();
    EXPECT_EQ(UnstoredRowsFile::restore(m_path, [](const DeviceEntry&) { FAIL(); }), 0);
    EXPECT_GT(m_frontend.messageCount(), shown);
    EXPECT_TRUE(QFileInfo(m_path + QStringLiteral(".damaged.3")).isDir());
    EXPECT_FALSE(QFile::exists(m_path));
}

// A file that cannot be written is reported, and the one before stays.
TEST_F(UnstoredRowsFileTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    QByteArray before;
    UnstoredRowsFile::appendRow(before, rowOf(1));
    ASSERT_TRUE(UnstoredRowsFile::save(m_path, before));
    const QString missing = TestEnvironment::instance().home() + QStringLiteral("/gone/UnstoredRows.txt");
    EXPECT_FALSE(UnstoredRowsFile::save(missing, before));
    EXPECT_TRUE(m_frontend.lastText().contains(missing)) << m_frontend.lastText().toStdString();
    EXPECT_EQ(fileBytes(m_path), before);
}

}  // namespace
