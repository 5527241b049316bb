#include "register/db/DatabaseConnection.h"
#include "register/db/SqliteCheckpointer.h"
#include "register/db/SqliteStatement.h"
#include "support/FileSizeLimit.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int Batches = 10;
constexpr int RowsPerBatch = 100;

// Who copies the log: the thread when the log reaches its start, or the
// writer itself when the log reaches the limit first.
struct Case {
    const char* name;
    int startPages;
    int limitPages;
    bool byThread;
};

class SqliteCheckpointerTest : public testing::TestWithParam<Case> {};

// The rows that the database file alone holds, without its log: what the
// copies have put there.
int rowsInTheFileAlone(const QString& fileName, const QString& folder)
{
    const QString copy = folder + QStringLiteral("/alone.db");
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(fileName, copy));
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alone"));
        db.setDatabaseName(copy);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next()) {
            EXPECT_EQ(query.value(0).toString(), QStringLiteral("ok"));
        }
        if (query.exec(QStringLiteral("SELECT count(*) FROM Rows")) && query.next())
            rows = query.value(0).toInt();
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("alone"));
    return rows;
}

// RowsPerBatch rows after first, in one transaction of about 13 pages.
bool insertBatch(QSqlDatabase& db, int first)
{
    QSqlQuery query(db);
    const bool inserted = db.transaction()
                          && query.exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                                       "WHERE n < %1) INSERT INTO Rows SELECT %2 + n, randomblob(500) FROM c")
                                            .arg(RowsPerBatch)
                                            .arg(first))
                          && db.commit();
    EXPECT_TRUE(inserted) << query.lastError().text().toStdString() << db.lastError().text().toStdString();
    return inserted;
}

TEST_P(SqliteCheckpointerTest, TheLogIsCopiedIntoTheFileAndWhollyAtTheEnd)
{
    QTemporaryDir folder;
    DatabaseSettings settings;
    settings.fileName = folder.filePath(QStringLiteral("copies.db"));
    DatabaseConnection connection(settings);
    ASSERT_TRUE(connection.open(ReadCommitted).ok());
    QSqlDatabase db = connection.database();
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Rows (n INTEGER PRIMARY KEY, fill BLOB)")));
    const qint64 emptySize = QFileInfo(settings.fileName).size();

    const SqliteCheckpointer::Totals before = SqliteCheckpointer::totals();
    auto checkpointer =
        SqliteCheckpointer::start(SqliteStatement::handleOf(db), GetParam().startPages, GetParam().limitPages);
    ASSERT_TRUE(checkpointer);
    for (int batch = 0; batch < Batches; ++batch)
        ASSERT_TRUE(insertBatch(db, batch * RowsPerBatch));
    // Some pages of the rows went into the file before the end. The file
    // grows while a copy runs, and the copy is counted once it has ended.
    EXPECT_TRUE(waitUntil([&] {
        return QFileInfo(settings.fileName).size() > emptySize + 100 * 1024
               && (!GetParam().byThread || SqliteCheckpointer::totals().copies > before.copies);
    }));
    const SqliteCheckpointer::Totals during = SqliteCheckpointer::totals();
    EXPECT_EQ(during.copies > before.copies, GetParam().byThread);
    EXPECT_EQ(during.writerCpuNs > before.writerCpuNs, !GetParam().byThread);
    EXPECT_EQ(during.failures, before.failures);

    checkpointer.reset();
    EXPECT_EQ(rowsInTheFileAlone(settings.fileName, folder.path()), Batches * RowsPerBatch);
    // The connection copies on its own again and goes on writing.
    ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Rows VALUES (0, NULL)")));
}

// A copy the disk refuses loses nothing: the rows stay in the log, the
// writer goes on committing, and once the disk takes writes again the copies
// bring every row into the file.
TEST(SqliteCheckpointerFailureTest, ACopyTheDiskRefusesLosesNoRow)
{
    QTemporaryDir folder;
    DatabaseSettings settings;
    settings.fileName = folder.filePath(QStringLiteral("full.db"));
    {
        DatabaseConnection connection(settings);
        ASSERT_TRUE(connection.open(ReadCommitted).ok());
        QSqlQuery query(connection.database());
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Rows (n INTEGER PRIMARY KEY, fill BLOB)")));
        ASSERT_TRUE(query.exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000) "
                                              "INSERT INTO Rows SELECT n, randomblob(500) FROM c")));
    }
    // The file holds the first rows; the log that follows fits below the
    // limit, the file grown by the copies does not.
    const qint64 filled = QFileInfo(settings.fileName).size();
    DatabaseConnection connection(settings);
    ASSERT_TRUE(connection.open(ReadCommitted).ok());
    QSqlDatabase db = connection.database();
    const SqliteCheckpointer::Totals before = SqliteCheckpointer::totals();
    auto checkpointer = SqliteCheckpointer::start(SqliteStatement::handleOf(db), 20, 100000);
    ASSERT_TRUE(checkpointer);
    {
        const FileSizeLimit full(filled + 200 * 1024);
        for (int batch = 0; batch < Batches; ++batch)
            ASSERT_TRUE(insertBatch(db, 2000 + batch * RowsPerBatch));
        EXPECT_TRUE(waitUntil([&] { return SqliteCheckpointer::totals().failures > before.failures; }));
    }
    ASSERT_TRUE(insertBatch(db, 2000 + Batches * RowsPerBatch));
    checkpointer.reset();
    EXPECT_EQ(rowsInTheFileAlone(settings.fileName, folder.path()), 2000 + (Batches + 1) * RowsPerBatch);
}

INSTANTIATE_TEST_SUITE_P(Copiers, SqliteCheckpointerTest,
                         testing::Values(Case{"ByTheThread", 20, 100000, true}, Case{"ByTheWriterAtTheLimit", 100000, 20, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
