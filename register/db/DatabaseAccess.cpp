/*
 * Opens, creates and extends the device database, which is either a local SQLite file or a server
 * database. The low-level steps leave a failure pending through RaiseError or RaiseSqlError; the
 * outer function then turns it into a single report with ErrorSuffix and returns false. The table
 * functions work on a connection that is already open. EnsureTable ties them together: it creates
 * a missing table from a field list, or walks the same list to add the columns an existing table
 * lacks.
 */
#include "register/db/DatabaseAccess.h"

#include "register/db/DatabaseConnection.h"
#include "shell/ErrorReport.h"
#include "shell/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Runs a statement that returns no rows. A failure is only left pending here, so the caller can
// name the table or field in its report.
bool execute(DatabaseConnection& connection, const QString& statement)
{
    QSqlQuery query(connection.database());
    if (query.exec(statement))
        return true;
    RaiseSqlError(query.lastError());
    return false;
}

// Table options for tables made on the server: exact (binary, no padding)
// comparison, so serial numbers that differ in case, accents or trailing
// blanks stay different rows, as they do in the local file.
QString serverTableOptions()
{
    return QStringLiteral(" DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin");
}

// Writes no report itself, which is what lets OpenConnection and OpenConnectionQuietly share it.
// If a check fails after the open, the connection is closed again, so false never leaves it half
// usable.
bool openConnection(DatabaseConnection& connection, int isolationLevel)
{
    QSqlDatabase db = connection.database();
    if (!db.isValid()) {
        RaiseError(0, QStringLiteral("No database connection object"), QStringLiteral("QSqlDatabase"));
        return false;
    }
    if (!db.open()) {
        RaiseSqlError(db.lastError());
        return false;
    }
    QSqlQuery probe(db);
    bool ok = true;
    if (connection.isServer()) {
        // Another level leaves the server session at its default; a local file ignores the
        // argument.
        if (isolationLevel == ReadCommitted)
            ok = probe.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    } else {
        // Opening an SQLite file reads nothing yet; a foreign or damaged file
        // would only fail at the first statement.
        ok = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (ok) {
            // Ends the read that the count query still holds, because SQLite refuses to switch to
            // WAL while another statement is reading on the connection.
            probe.finish();
            // Write-ahead log: a commit appends to the log and waits for no
            // disk flush, and a process that dies loses no committed row.
            // A read-only file keeps its mode; its writes fail on their own.
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    }
    if (!ok) {
        RaiseSqlError(probe.lastError());
        // The error has been read by now, so the query can be dropped; it must let go of its
        // result before the connection closes.
        probe = QSqlQuery();
        db.close();
        return false;
    }
    return true;
}

}  // namespace

bool EnsureDatabaseFile(const DatabaseSettings& settings)
{
    if (settings.FileName.isEmpty())
        return true;
    const QFileInfo info(settings.FileName);
    // A folder of that name does not count as the file. It goes on to CreateDatabase, which
    // refuses it with error 17.
    if (info.exists() && !info.isDir())
        return true;
    return CreateDatabase(settings.FileName);
}

bool CreateDatabase(const QString& path)
{
    // Stays false on every failing branch, so the one report at the end covers a name in the way,
    // a folder that cannot be made, and a failed open or write.
    bool ok = false;
    const QFileInfo info(path);
    if (info.exists()) {
        RaiseError(17, QStringLiteral("A folder or file of that name is in the way"), QStringLiteral("QFile"));
    } else if (!QDir().mkpath(info.absolutePath())) {
        RaiseError(2, QStringLiteral("The folder cannot be created"), QStringLiteral("QDir"));
    } else {
        DatabaseSettings settings;
        settings.FileName = path;
        DatabaseConnection connection(settings);
        QSqlDatabase db = connection.database();
        if (!db.open()) {
            RaiseSqlError(db.lastError());
        } else {
            // SQLite writes the file only when something is stored: make it
            // a real (empty) database file now.
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("PRAGMA user_version = 0")) && QFileInfo::exists(path);
            if (!ok)
                RaiseSqlError(query.lastError());
            // Releases the statement before the close, as a live query would keep the connection
            // in use.
            query = QSqlQuery();
            db.close();
        }
    }
    if (!ok)
        ReportError(QStringLiteral("Can't create database ") + path + ErrorSuffix(QStringLiteral(": ")));
    return ok;
}

bool OpenConnection(DatabaseConnection& connection, int isolationLevel)
{
    if (openConnection(connection, isolationLevel))
        return true;
    ReportError(QStringLiteral("Can't create / open database connection") + ErrorSuffix(QStringLiteral(": ")));
    return false;
}

bool OpenConnectionQuietly(DatabaseConnection& connection, int isolationLevel)
{
    return openConnection(connection, isolationLevel);
}

void CloseConnection(DatabaseConnection& connection)
{
    // A QSqlDatabase copy refers to the same connection, so closing this one closes the caller's
    // as well.
    QSqlDatabase db = connection.database();
    if (db.isOpen())
        db.close();
}

bool TableExists(DatabaseConnection& connection, const QString& table)
{
    // Asks for ordinary tables only, so a view of the same name is not found.
    return connection.database().tables(QSql::Tables).contains(table, Qt::CaseSensitive);
}

bool FieldExists(DatabaseConnection& connection, const QString& table, const QString& column)
{
    if (!TableExists(connection, table))
        return false;
    const QSqlRecord record = connection.database().record(table);
    // Compared by hand because QSqlRecord's own lookup by name ignores case.
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i) == column)
            return true;
    }
    return false;
}

bool ParseFieldDefinition(QString& list, QString& name, QString& type)
{
    QString definition;
    // "ID INTEGER, Name TEXT" gives name "ID" and type "INTEGER", and leaves "Name TEXT" in the
    // list. The split is at the first comma, so a type must not contain one.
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
        // Everything after the first blank belongs to the type, so "INTEGER NOT NULL" stays whole.
        type = definition.mid(blank + 1);
        return true;
    }
    name.clear();
    type.clear();
    ReportError(QStringLiteral("Can't parse field definition list: '") + list + QStringLiteral("' / ' ")
                + definition + ErrorSuffix(QStringLiteral(": ")));
    return false;
}

bool CreateTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    // The list goes in as written, so one text serves both this statement and the column-by-column
    // check in EnsureTable. Table name and list must already be valid SQL.
    QString statement = QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(") + list + QStringLiteral(")");
    if (connection.isServer())
        statement += serverTableOptions();
    if (execute(connection, statement))
        return true;
    ReportError(QStringLiteral("Can't create table ") + table + ErrorSuffix(QStringLiteral(": ")));
    return false;
}

bool CreateField(DatabaseConnection& connection, const QString& table, const QString& name,
                 const QString& type)
{
    if (execute(connection, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + name
                                + QStringLiteral(" ") + type))
        return true;
    ReportError(QStringLiteral("Can't create field ") + name + QStringLiteral(" in table ") + table
                + ErrorSuffix(QStringLiteral(": ")));
    return false;
}

void EnsureField(DatabaseConnection& connection, const QString& table, const QString& name,
                 const QString& type)
{
    if (!name.isEmpty() && !FieldExists(connection, table, name))
        CreateField(connection, table, name, type);
}

bool EnsureTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    if (!TableExists(connection, table))
        return CreateTable(connection, table, list);
    bool complete = true;
    QString rest = list;
    while (!rest.isEmpty()) {
        QString name;
        QString type;
        // The failed definition has already been taken off the list and reported, so continuing
        // moves on to the next one and the loop still ends.
        if (!ParseFieldDefinition(rest, name, type))
            continue;
        EnsureField(connection, table, name, type);
        // EnsureField returns nothing, so the table is read again to learn whether the column is
        // there now. One missing column makes the result false, but the remaining ones are still
        // tried.
        if (!name.isEmpty() && !FieldExists(connection, table, name))
            complete = false;
    }
    return complete;
}
