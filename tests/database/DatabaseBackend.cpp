/*
 * Gives the database tests a database of their own and raw SQL access to it that bypasses the
 * classes under test. SetUp resets the test environment, then fills m_settings with either a file
 * path in a temporary folder or a database just created on the MariaDB test server, which TearDown
 * drops again. rawExec, rawColumn and columnNames read those settings, so they work only after
 * SetUp. They go through withConnection, which opens a Qt connection, runs one lambda on it and
 * removes the connection.
 */
#include "DatabaseBackend.h"

#include "shell/Log.h"
#include "support/MariaDbTestServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

int nextNumber()
{
    static int number = 0;
    return ++number;
}

// Runs fn with an open connection of its own for the settings.
template <typename Fn>
auto withConnection(const DatabaseSettings& settings, bool serverOnly, Fn fn)
{
    // Qt registers connections by name, and adding a name again replaces the earlier one, so a
    // running number keeps them apart. The same counter numbers the server databases, so gaps in
    // either series are normal.
    const QString name = QStringLiteral("test-raw-%1").arg(nextNumber());
    // Value-initialised: a failed open returns false or an empty list, next to the recorded test
    // failure.
    decltype(fn(std::declval<QSqlDatabase&>())) result{};
    {
        // The inner block ends the life of this handle before removeDatabase, which must not run
        // while a handle or query still uses the connection.
        QSqlDatabase db;
        if (settings.kind() == DatabaseKind::Server) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(settings.server);
            db.setPort(settings.port);
            db.setUserName(settings.userName);
            db.setPassword(settings.password);
            if (!serverOnly)
                db.setDatabaseName(settings.databaseName);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(settings.fileName);
        }
        if (db.open())
            result = fn(db);
        else
            ADD_FAILURE() << "raw connection: " << db.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

DatabaseSettings serverSettings()
{
    MariaDbTestServer& server = MariaDbTestServer::instance();
    DatabaseSettings settings;
    settings.server = server.host();
    settings.port = server.port();
    settings.userName = server.user();
    settings.password = server.password();
    return settings;
}

}  // namespace

std::string backendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::SQLite ? "SQLite" : "MariaDB";
}

DatabaseSettings freshServerDatabase()
{
    DatabaseSettings settings = serverSettings();
    // The process id keeps parallel test runs on one server apart, the counter keeps the tests of
    // one run apart.
    settings.databaseName = QStringLiteral("talu_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(nextNumber());
    withConnection(settings, true, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // A database name cannot be a bound value, so it is joined to the text; letters, digits
        // and underscores need no quoting.
        const bool ok = query.exec(QStringLiteral("CREATE DATABASE ") + settings.databaseName);
        EXPECT_TRUE(ok) << query.lastError().text().toStdString();
        return ok;
    });
    return settings;
}

void dropServerDatabase(const DatabaseSettings& settings)
{
    withConnection(settings, true, [&](QSqlDatabase& db) {
        return QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + settings.databaseName);
    });
}

void BackendTest::SetUp()
{
    TestEnvironment::instance().reset();
    ASSERT_TRUE(m_folder.isValid());
    if (backend() == Backend::MariaDB) {
        MariaDbTestServer& server = MariaDbTestServer::instance();
        ASSERT_TRUE(server.isRunning()) << "MariaDB test server: " << server.problem().toStdString();
        m_settings = freshServerDatabase();
    } else {
        // The DB subfolder is not created here, so opening the database has to create it.
        m_settings.fileName = m_folder.filePath(QStringLiteral("DB/TALU.db"));
    }
}

void BackendTest::TearDown()
{
    // TearDown also runs after a failed assertion in SetUp; an empty name means that no database
    // was created.
    if (backend() == Backend::MariaDB && !m_settings.databaseName.isEmpty())
        dropServerDatabase(m_settings);
}

bool BackendTest::rawExec(const QString& statement, const QVariantList& values)
{
    return withConnection(m_settings, false, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        const bool ok = query.exec();
        EXPECT_TRUE(ok) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        return ok;
    });
}

QVariantList BackendTest::rawColumn(const QString& statement, const QVariantList& values)
{
    return withConnection(m_settings, false, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        QVariantList column;
        EXPECT_TRUE(query.exec()) << statement.toStdString() << ": " << query.lastError().text().toStdString();
        // After a failed exec, next() returns false and the list stays empty.
        while (query.next())
            column << query.value(0);
        return column;
    });
}

QStringList BackendTest::columnNames(const QString& table)
{
    return withConnection(m_settings, false, [&](QSqlDatabase& db) {
        const QSqlRecord record = db.record(table);
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        return names;
    });
}

QString BackendTest::errorLog()
{
    return TestEnvironment::instance().readLog(loggingConfig().internalLogName);
}
