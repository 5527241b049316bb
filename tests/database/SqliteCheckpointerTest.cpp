#include "register/db/DatabaseConnection.h"
#include "register/db/SqliteCheckpointer.h"
#include "register/db/SqliteStatement.h"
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
    for (int batch = 0; batch < Batches; ++batch) {
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(query.exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                                              "INSERT INTO Rows SELECT %2 + n, randomblob(500) FROM c")
                                   .arg(RowsPerBatch)
                                   .arg(batch * RowsPerBatch)))
            << query.lastError().text().toStdString();
        ASSERT_TRUE(db.commit());
    }
    // Some pages of the rows went into the file before the end.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(settings.fileName).size() > emptySize + 100 * 1024; }));
    const SqliteCheckpointer::Totals during = SqliteCheckpointer::totals();
    EXPECT_EQ(during.copies > before.copies, GetParam().byThread);
    EXPECT_EQ(during.writerCpuNs > before.writerCpuNs, !GetParam().byThread);
    EXPECT_EQ(during.failures, before.failures);

    checkpointer.reset();
    EXPECT_EQ(rowsInTheFileAlone(settings.fileName, folder.path()), Batches * RowsPerBatch);
    // The connection copies on its own again and goes on writing.
    ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO Rows VALUES (0, NULL)")));
}

INSTANTIATE_TEST_SUITE_P(Copiers, SqliteCheckpointerTest,
                         testing::Values(Case{"ByTheThread", 20, 100000, true}, Case{"ByTheWriterAtTheLimit", 100000, 20, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
