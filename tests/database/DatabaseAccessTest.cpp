/*
 * Checks how tables are created and extended from a field list such as "A TEXT(9), B INTEGER",
 * first the parsing alone, then against real databases. parseFieldDefinition() takes one
 * definition off the front of the list; ensureTable() works through such a list and creates the
 * table or adds the columns it lacks. The fixture opens a connection for the functions under test,
 * while raw statements set up tables and read back the outcome. Expectations differ between the
 * two backends where they compare table names differently.
 */
#include "DatabaseBackend.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "shell/Log.h"
#include "support/TestEnvironment.h"

using namespace Qt::StringLiterals;

namespace {

// list goes in; name, type and rest are what the three arguments must hold afterwards, on failure
// too.
struct ParseCase {
    const char* list;
    bool ok;
    const char* name;
    const char* type;
    const char* rest;
};

TEST(parseFieldDefinition, TakesTheFirstDefinitionOffTheList)
{
    // The list is cut at the first comma and the rest loses its leading blanks; the definition is
    // then cut at its first blank. So "A INTEGER ,   B TEXT(4) , C INTEGER" gives A, "INTEGER "
    // with the blank before the comma, and "B TEXT(4) , C INTEGER". A last definition without a
    // comma is trimmed. A failed one is taken off the list as well, so a caller can go on with the
    // next.
    const ParseCase cases[] = {
        {"SerialNumber TEXT(9), TargetName TEXT(32)", true, "SerialNumber", "TEXT(9)", "TargetName TEXT(32)"},
        {"  LastUpdate DATETIME  ", true, "LastUpdate", "DATETIME", ""},
        {"A INTEGER ,   B TEXT(4) , C INTEGER", true, "A", "INTEGER ", "B TEXT(4) , C INTEGER"},
        // The definition before a comma is not trimmed: a leading blank gives an empty name.
        {" X TEXT(5),Y INTEGER", true, "", "X TEXT(5)", "Y INTEGER"},
        {"NoBlank, C DATETIME", false, "", "", "C DATETIME"},
        {"Last", false, "", "", ""},
    };
    for (const ParseCase& c : cases) {
        QString list = QLatin1String(c.list);
        // Filled beforehand to show that a failure empties both and does not leave the old text.
        QString name = QStringLiteral("old");
        QString type = QStringLiteral("old");
        EXPECT_EQ(parseFieldDefinition(list, name, type), c.ok) << c.list;
        EXPECT_EQ(name, QLatin1String(c.name)) << c.list;
        EXPECT_EQ(type, QLatin1String(c.type)) << c.list;
        EXPECT_EQ(list, QLatin1String(c.rest)) << c.list;
    }
}

TEST(parseFieldDefinition, ReportsTheRestOfTheListAndTheDefinition)
{
    TestEnvironment::instance().reset();
    QString list = QStringLiteral("NoBlank, C DATETIME");
    QString name;
    QString type;
    parseFieldDefinition(list, name, type);
    // The message names the rest first and then the definition that failed, as the list has
    // already been shortened by then.
    EXPECT_TRUE(TestEnvironment::instance()
                    .readLog(loggingConfig().internalLogName)
                    .contains(QStringLiteral("Can't parse field definition list: 'C DATETIME' / ' NoBlank")));
}

class DatabaseAccessTest : public BackendTest {
protected:
    // The database must exist before a connection to it can be opened. A failed ASSERT here keeps
    // the test body from running, but TearDown still runs, with m_connection possibly empty.
    void SetUp() override
    {
        BackendTest::SetUp();
        ASSERT_TRUE(ensureDatabaseFile(settings()));
        m_connection = std::make_unique<DatabaseConnection>(settings());
        ASSERT_TRUE(openConnection(*m_connection, ReadCommitted)) << errorLog().toStdString();
    }
    void TearDown() override
    {
        // Closes the connection before the base class clears up the database it belongs to.
        m_connection.reset();
        BackendTest::TearDown();
    }

    std::unique_ptr<DatabaseConnection> m_connection;
};

TEST_P(DatabaseAccessTest, EnsureTableCreatesThenAddsOnlyMissingColumns)
{
    const QString table = QStringLiteral("T1");
    EXPECT_FALSE(tableExists(*m_connection, table));
    EXPECT_TRUE(ensureTable(*m_connection, table, QStringLiteral("A TEXT(9), B INTEGER")));
    EXPECT_TRUE(tableExists(*m_connection, table));
    // The file compares table names in any case; this server in their case.
    EXPECT_EQ(tableExists(*m_connection, QStringLiteral("t1")), GetParam() == Backend::SQLite);
    EXPECT_TRUE(fieldExists(*m_connection, table, QStringLiteral("B")));
    EXPECT_TRUE(fieldExists(*m_connection, table, QStringLiteral("b")));  // as the databases compare
    EXPECT_FALSE(fieldExists(*m_connection, table, QStringLiteral("C")));
    // A missing table gives false, just like a missing column.
    EXPECT_FALSE(fieldExists(*m_connection, QStringLiteral("Missing"), QStringLiteral("B")));
    // This row shows later that columns were added to the existing table and that it was not
    // dropped and made anew.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO T1 (A, B) VALUES ('kept', 7)")));

    // A definition without a blank is reported and skipped; the others still count.
    EXPECT_TRUE(ensureTable(*m_connection, table, QStringLiteral("A TEXT(9), Bad, B INTEGER, C DATETIME, D TEXT(20)")));
    EXPECT_EQ(columnNames(table), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    EXPECT_EQ(rawColumn(QStringLiteral("SELECT A FROM T1")).value(0).toString(), QStringLiteral("kept"));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't parse field definition list: 'B INTEGER, C DATETIME, D TEXT(20)' / ' Bad")));
}

// A table made by hand or another program with its columns in another case
// has them: nothing is added, and no open reports a duplicate column.
TEST_P(DatabaseAccessTest, AColumnInAnotherCaseIsTheListedColumn)
{
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TABLE T4 (serialnumber TEXT, LASTUPDATE DATETIME)")));
    EXPECT_TRUE(ensureTable(*m_connection, QStringLiteral("T4"),
                            QStringLiteral("SerialNumber TEXT(9), LastUpdate DATETIME, TargetName TEXT(32)")));
    // Only TargetName is new; the two existing columns keep the case and the type they were made
    // with.
    EXPECT_EQ(columnNames(QStringLiteral("T4")), (QStringList{u"serialnumber"_s, u"LASTUPDATE"_s, u"TargetName"_s}));
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't create field"))) << errorLog().toStdString();
}

// A table of another case is the table on the file, which takes table names
// in any case: its missing columns are added, and no open tries to create it
// again. This server keeps names as written: there it is another table.
TEST_P(DatabaseAccessTest, ATableInAnotherCaseIsTheListedTableWhereTheDatabaseSaysSo)
{
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TABLE talu (SerialNumber TEXT)")));
    EXPECT_TRUE(ensureTable(*m_connection, QStringLiteral("TALU"), QStringLiteral("SerialNumber TEXT(9), TargetName TEXT(32)")));
    EXPECT_FALSE(errorLog().contains(QStringLiteral("Can't create"))) << errorLog().toStdString();
    const QStringList both{u"SerialNumber"_s, u"TargetName"_s};
    // On SQLite talu and TALU are one table, which gains the column; on the server TALU is created
    // beside talu, which stays as it was.
    if (GetParam() == Backend::SQLite) {
        EXPECT_EQ(columnNames(QStringLiteral("talu")), both);
    } else {
        EXPECT_EQ(columnNames(QStringLiteral("talu")), QStringList{u"SerialNumber"_s});
        EXPECT_EQ(columnNames(QStringLiteral("TALU")), both);
    }
}

TEST_P(DatabaseAccessTest, FailedDefinitionsReportTheirMessages)
{
    ASSERT_TRUE(createTable(*m_connection, QStringLiteral("T2"), QStringLiteral("A INTEGER")));
    // createTable() does not look for an existing table as ensureTable() does, so the second call
    // fails in the database and its message goes to the log.
    EXPECT_FALSE(createTable(*m_connection, QStringLiteral("T2"), QStringLiteral("A INTEGER")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't create table T2: ")));
    EXPECT_FALSE(createField(*m_connection, QStringLiteral("T2"), QStringLiteral("A"), QStringLiteral("INTEGER")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't create field A in table T2: ")));
    // The definition has a blank and so passes the parser; it is the database that rejects the
    // open bracket and the table is not created.
    EXPECT_FALSE(ensureTable(*m_connection, QStringLiteral("T3"), QStringLiteral("A NOSUCHTYPE(")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't create table T3: ")));
    // The refused column left the table unchanged.
    EXPECT_EQ(columnNames(QStringLiteral("T2")), QStringList{u"A"_s});
}

// Runs the TEST_P cases above once for each backend, which they read with GetParam(); the parser
// tests need no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseAccessTest, testing::Values(Backend::SQLite, Backend::MariaDB),
                         backendName);

}  // namespace
