#include "register/db/DatabaseAccess.h"

#include "register/db/DatabaseConnection.h"
#include "shell/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

Status execute(DatabaseConnection& connection, const QString& statement)
{
    QSqlQuery query(connection.database());
    if (query.exec(statement))
        return {};
    return sqlError(query.lastError());
}

// Table options for tables made on the server: exact (binary, no padding)
// comparison, so serial numbers that differ in case, accents or trailing
// blanks stay different rows, as they do in the local file.
QString serverTableOptions()
{
    return QStringLiteral(" DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin");
}

bool serverFoldsTableNames(DatabaseConnection& connection)
{
    QSqlQuery query(connection.database());
    return query.exec(QStringLiteral("SELECT @@lower_case_table_names")) && query.next() && query.value(0).toInt() != 0;
}

}  // namespace

Status ensureDatabaseFile(const DatabaseSettings& settings)
{
    if (settings.fileName.isEmpty())
        return {};
    const QFileInfo info(settings.fileName);
    if (info.exists() && !info.isDir())
        return {};
    return createDatabase(settings.fileName);
}

namespace {

Status createDatabaseFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return Error{17, QStringLiteral("A folder or file of that name is in the way"), QStringLiteral("QFile")};
    if (!QDir().mkpath(info.absolutePath()))
        return Error{2, QStringLiteral("The folder cannot be created"), QStringLiteral("QDir")};
    DatabaseSettings settings;
    settings.fileName = path;
    DatabaseConnection connection(settings);
    QSqlDatabase db = connection.database();
    if (!db.open())
        return sqlError(db.lastError());
    // SQLite writes the file only when something is stored: make it a real
    // (empty) database file now.
    QSqlQuery query(db);
    Status made;
    if (!query.exec(QStringLiteral("PRAGMA user_version = 0")) || !QFileInfo::exists(path))
        made = sqlError(query.lastError());
    query = QSqlQuery();
    db.close();
    return made;
}

}  // namespace

Status createDatabase(const QString& path)
{
    const Status made = createDatabaseFile(path);
    if (!made)
        reportFailure(QStringLiteral("Can't create database ") + path, made.error());
    return made;
}

Status openConnection(DatabaseConnection& connection, int isolationLevel)
{
    const Status opened = connection.open(isolationLevel);
    if (!opened)
        reportFailure(QStringLiteral("Can't create / open database connection"), opened.error());
    return opened;
}

bool tableExists(DatabaseConnection& connection, const QString& table)
{
    const QStringList tables = connection.database().tables(QSql::Tables);
    if (tables.contains(table, Qt::CaseSensitive))
        return true;
    // A file takes table names in any case, and so does a server that keeps
    // them in lower case (as on Windows): "talu" there is the table TALU.
    return (!connection.isServer() || serverFoldsTableNames(connection)) && tables.contains(table, Qt::CaseInsensitive);
}

bool fieldExists(DatabaseConnection& connection, const QString& table, const QString& column)
{
    if (!tableExists(connection, table))
        return false;
    // Both databases take column names in any case: a column "serialnumber"
    // is the column SerialNumber, and adding that again would fail.
    return connection.database().record(table).contains(column);
}

bool parseFieldDefinition(QString& list, QString& name, QString& type)
{
    QString definition;
    const qsizetype comma = list.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        definition = list.left(comma);
        list = list.mid(comma + 1).trimmed();
    } else {
        definition = list.trimmed();
        list.clear();
    }
    const qsizetype blank = definition.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        name = definition.left(blank);
        type = definition.mid(blank + 1);
        return true;
    }
    name.clear();
    type.clear();
    // A list of the program's own: no platform error to tell.
    reportFailure(QStringLiteral("Can't parse field definition list: '") + list + QStringLiteral("' / ' ") + definition,
                  Error{});
    return false;
}

Status createTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    QString statement = QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(") + list + QStringLiteral(")");
    if (connection.isServer())
        statement += serverTableOptions();
    const Status created = execute(connection, statement);
    if (!created)
        reportFailure(QStringLiteral("Can't create table ") + table, created.error());
    return created;
}

Status createField(DatabaseConnection& connection, const QString& table, const QString& name,
                   const QString& type)
{
    const Status created = execute(connection, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ")
                                                   + name + QStringLiteral(" ") + type);
    if (!created)
        reportFailure(QStringLiteral("Can't create field ") + name + QStringLiteral(" in table ") + table,
                      created.error());
    return created;
}

Status ensureField(DatabaseConnection& connection, const QString& table, const QString& name,
                   const QString& type)
{
    if (name.isEmpty() || fieldExists(connection, table, name))
        return {};
    return createField(connection, table, name, type);
}

bool ensureTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    if (!tableExists(connection, table))
        return createTable(connection, table, list).ok();
    bool complete = true;
    QString rest = list;
    while (!rest.isEmpty()) {
        QString name;
        QString type;
        if (!parseFieldDefinition(rest, name, type))
            continue;
        if (!ensureField(connection, table, name, type))
            complete = false;
    }
    return complete;
}
