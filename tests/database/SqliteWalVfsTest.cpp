#include "register/db/DeviceDatabase.h"
#include "register/db/SqliteWalVfs.h"
#include "support/DeviceEntries.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString serialOf(int number) { return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')); }

// Runs fn on a connection of its own to the file.
void withFile(const QString& fileName, const std::function<void(QSqlDatabase&)>& fn)
{
    static int number = 0;
    const QString name = QStringLiteral("wal-test-raw-%1").arg(++number);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QVariant valueOf(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
        return {};
    }
    return query.value(0);
}

// What a killed program leaves: the database and its log as written so far,
// without the shared index, which the next opener rebuilds from the log's
// frames (each checked by its checksum).
QString copyAsLeftByACrash(const QString& fileName, const QString& folder)
{
    const QString copy = folder + QStringLiteral("/copy.db");
    EXPECT_TRUE(QFile::copy(fileName, copy));
    EXPECT_TRUE(QFile::copy(fileName + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    return copy;
}

class SqliteWalVfsTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        ASSERT_TRUE(SqliteWalVfs::install());
        ASSERT_TRUE(m_folder.isValid());
        m_settings.fileName = m_folder.filePath(QStringLiteral("TALU.db"));
        ASSERT_TRUE(m_database.openDeviceDatabase(m_settings).ok());
    }

    // One batch, written in one transaction on the kept connection.
    void storeBatch(int first, int count, const QString& lastUpdate)
    {
        m_database.beginBatch();
        for (int i = first; i < first + count; ++i)
            m_database.storeEntry(makeEntry(serialOf(i), lastUpdate));
        m_database.endBatch();
    }

    QTemporaryDir m_folder;
    DatabaseSettings m_settings;
    DeviceDatabase m_database;
};

// Batches of many pages, whose frames take several writes, are whole in the
// files the moment their commit returns, while the connection stays open.
TEST_F(SqliteWalVfsTest, ACommittedBatchIsInTheFilesWhenItsCommitReturns)
{
    storeBatch(0, 2048, QStringLiteral("2026-01-02 03:04:05"));
    storeBatch(1000, 2048, QStringLiteral("2026-02-03 04:05:06"));
    ASSERT_TRUE(m_database.unstoredRows().isEmpty());
    ASSERT_TRUE(m_database.holdsConnection());

    withFile(copyAsLeftByACrash(m_settings.fileName, m_folder.path()), [](QSqlDatabase& db) {
        EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM TALU")).toInt(), 3048);
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM TALU WHERE LastUpdate = '2026-02-03 04:05:06'")).toInt(),
                  2048);
    });
}

// A transaction larger than the page cache writes frames before its commit
// and reads them back; the frames it then rewrites are read as written.
TEST_F(SqliteWalVfsTest, ATransactionThatSpillsReadsBackWhatItWrote)
{
    withFile(m_settings.fileName, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA cache_size=10")));
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Spill (n INTEGER PRIMARY KEY, fill BLOB)")));
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(query.exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
                                              "INSERT INTO Spill SELECT n, randomblob(300) FROM c")));
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE Spill SET fill = zeroblob(300) WHERE n % 7 = 0")));
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM Spill WHERE fill = zeroblob(300)")).toInt(), 428);
        ASSERT_TRUE(db.commit());
        withFile(copyAsLeftByACrash(db.databaseName(), QFileInfo(db.databaseName()).path()), [](QSqlDatabase& copy) {
            EXPECT_EQ(valueOf(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            EXPECT_EQ(valueOf(copy, QStringLiteral("SELECT count(*) FROM Spill")).toInt(), 3000);
            EXPECT_EQ(valueOf(copy, QStringLiteral("SELECT count(*) FROM Spill WHERE fill = zeroblob(300)")).toInt(), 428);
        });
    });
}

// A log write the disk refuses fails the batch, and the rows that are then
// tried one by one fail as the disk fills: none is dropped as refused, every
// row stays kept and is stored once the disk takes them again.
TEST_F(SqliteWalVfsTest, ALogWriteTheDiskRefusesKeepsTheRowsForTheNextAttempt)
{
    storeBatch(0, 10, QStringLiteral("2026-01-02 03:04:05"));
    {
        const FileSizeLimit full(QFile(m_settings.fileName + QStringLiteral("-wal")).size() + 64 * 1024);
        storeBatch(10, 2048, QStringLiteral("2026-01-02 03:04:05"));
        EXPECT_TRUE(m_database.isInOutage());
        // Some rows may have fitted one by one before the disk was full.
        EXPECT_GT(m_database.unstoredRows().count(), 2000);
    }
    EXPECT_TRUE(m_database.storeUnstoredRows(true));
    EXPECT_FALSE(m_database.isInOutage());
    withFile(m_settings.fileName, [](QSqlDatabase& db) {
        EXPECT_EQ(valueOf(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM TALU")).toInt(), 2058);
    });
}

}  // namespace
