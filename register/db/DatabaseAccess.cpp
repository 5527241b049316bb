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

bool execute(DatabaseConnection& connection, const QString& statement)
{
    QSqlQuery query(connection.database());
    if (query.exec(statement))
        return true;
    raiseSqlError(query.lastError());
    return false;
}

// Table options for tables made on the server: exact (binary, no padding)
// comparison, so serial numbers that differ in case, accents or trailing
// blanks stay different rows, as they do in the local file.
QString serverTableOptions()
{
    return QStringLiteral(" DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin");
}

}  // namespace

bool ensureDatabaseFile(const DatabaseSettings& settings)
{
    if (settings.FileName.isEmpty())
        return true;
    const QFileInfo info(settings.FileName);
    if (info.exists() && !info.isDir())
        return true;
    return createDatabase(settings.FileName);
}

bool createDatabase(const QString& path)
{
    bool ok = false;
    const QFileInfo info(path);
    if (info.exists()) {
        raisePendingError(17, QStringLiteral("A folder or file of that name is in the way"), QStringLiteral("QFile"));
    } else if (!QDir().mkpath(info.absolutePath())) {
        raisePendingError(2, QStringLiteral("The folder cannot be created"), QStringLiteral("QDir"));
    } else {
        DatabaseSettings settings;
        settings.FileName = path;
        DatabaseConnection connection(settings);
        QSqlDatabase db = connection.database();
        if (!db.open()) {
            raiseSqlError(db.lastError());
        } else {
            // SQLite writes the file only when something is stored: make it
            // a real (empty) database file now.
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("PRAGMA user_version = 0")) && QFileInfo::exists(path);
            if (!ok)
                raiseSqlError(query.lastError());
            query = QSqlQuery();
            db.close();
        }
    }
    if (!ok)
        reportError(QStringLiteral("Can't create database ") + path + errorSuffix(QStringLiteral(": ")));
    return ok;
}

bool openConnection(DatabaseConnection& connection, int isolationLevel)
{
    if (connection.open(isolationLevel))
        return true;
    reportError(QStringLiteral("Can't create / open database connection") + errorSuffix(QStringLiteral(": ")));
    return false;
}

bool tableExists(DatabaseConnection& connection, const QString& table)
{
    return connection.database().tables(QSql::Tables).contains(table, Qt::CaseSensitive);
}

bool fieldExists(DatabaseConnection& connection, const QString& table, const QString& column)
{
    if (!tableExists(connection, table))
        return false;
    const QSqlRecord record = connection.database().record(table);
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i) == column)
            return true;
    }
    return false;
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
    reportError(QStringLiteral("Can't parse field definition list: '") + list + QStringLiteral("' / ' ")
                + definition + errorSuffix(QStringLiteral(": ")));
    return false;
}

bool createTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    QString statement = QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(") + list + QStringLiteral(")");
    if (connection.isServer())
        statement += serverTableOptions();
    if (execute(connection, statement))
        return true;
    reportError(QStringLiteral("Can't create table ") + table + errorSuffix(QStringLiteral(": ")));
    return false;
}

bool createField(DatabaseConnection& connection, const QString& table, const QString& name,
                 const QString& type)
{
    if (execute(connection, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + name
                                + QStringLiteral(" ") + type))
        return true;
    reportError(QStringLiteral("Can't create field ") + name + QStringLiteral(" in table ") + table
                + errorSuffix(QStringLiteral(": ")));
    return false;
}

void ensureField(DatabaseConnection& connection, const QString& table, const QString& name,
                 const QString& type)
{
    if (!name.isEmpty() && !fieldExists(connection, table, name))
        createField(connection, table, name, type);
}

bool ensureTable(DatabaseConnection& connection, const QString& table, const QString& list)
{
    if (!tableExists(connection, table))
        return createTable(connection, table, list);
    bool complete = true;
    QString rest = list;
    while (!rest.isEmpty()) {
        QString name;
        QString type;
        if (!parseFieldDefinition(rest, name, type))
            continue;
        ensureField(connection, table, name, type);
        if (!name.isEmpty() && !fieldExists(connection, table, name))
            complete = false;
    }
    return complete;
}
