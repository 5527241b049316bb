/*
 * Runs the SQL for the history table on a given connection and returns the first failure as a
 * Status or Result. The local SQLite file and the server need different statements in create and
 * prune, and timeText evens out the two forms in which a time is read back. insert, prune and read
 * expect the table to exist, so create has to succeed on the database before them.
 */
#include "register/history/HistoryTable.h"

#include "register/db/DatabaseConnection.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

Error failed(const QSqlQuery& query) { return sqlError(query.lastError()); }

Status exec(QSqlQuery& query, const QString& statement)
{
    if (!query.exec(statement))
        return failed(query);
    return {};
}

// SQLite gives a DATETIME back as its text, the server as a date-time.
QString timeText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value.toString();
}

}  // namespace

Status HistoryTable::create(DatabaseConnection& connection)
{
    QSqlQuery query(connection.database());
    if (connection.isServer()) {
        // The server takes the indexes within CREATE TABLE, so one statement is enough.
        return exec(query, QStringLiteral("CREATE TABLE IF NOT EXISTS TALU_History (Id BIGINT NOT NULL AUTO_INCREMENT "
                                          "PRIMARY KEY, SerialNumber VARCHAR(32) NOT NULL, ChangedAt DATETIME NOT NULL, "
                                          "Kind VARCHAR(16) NOT NULL, OldValue VARCHAR(255), NewValue VARCHAR(255), "
                                          "INDEX TALU_History_Device (SerialNumber, ChangedAt), "
                                          "INDEX TALU_History_Age (ChangedAt)) CHARACTER SET utf8mb4"));
    }
    // SQLite needs a statement for each index. IF NOT EXISTS in all three lets a later call add
    // what is missing after a failure halfway.
    for (const char* statement :
         {"CREATE TABLE IF NOT EXISTS TALU_History (Id INTEGER PRIMARY KEY AUTOINCREMENT, SerialNumber TEXT NOT NULL, "
          "ChangedAt DATETIME NOT NULL, Kind TEXT NOT NULL, OldValue TEXT, NewValue TEXT)",
          "CREATE INDEX IF NOT EXISTS TALU_History_Device ON TALU_History (SerialNumber, ChangedAt)",
          "CREATE INDEX IF NOT EXISTS TALU_History_Age ON TALU_History (ChangedAt)"}) {
        if (Status made = exec(query, QLatin1String(statement)); !made)
            return made;
    }
    return {};
}

Status HistoryTable::insert(DatabaseConnection& connection, const std::vector<HistoryEvent>& events)
{
    QSqlDatabase database = connection.database();
    // All or nothing: the caller offers a failed batch again as a whole, so rows left from a
    // half-written one would appear twice.
    if (!database.transaction())
        return sqlError(database.lastError());
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral("INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) "
                                      "VALUES (?, ?, ?, ?, ?)"))) {
        // Taken before the rollback, so that the statement's own failure is what gets returned.
        const Error error = failed(query);
        database.rollback();
        return error;
    }
    // Prepared once and run for each event; the bindings are replaced by position each time.
    for (const HistoryEvent& event : events) {
        query.bindValue(0, event.serialNumber);
        query.bindValue(1, event.time);
        query.bindValue(2, event.kind);
        // The server's columns hold 255 characters. The cut is made for SQLite too, so a value of
        // 300 characters is kept as its first 255 in either database.
        query.bindValue(3, event.oldValue.left(255));
        query.bindValue(4, event.newValue.left(255));
        if (!query.exec()) {
            const Error error = failed(query);
            database.rollback();
            return error;
        }
    }
    if (!database.commit())
        return sqlError(database.lastError());
    return {};
}

Result<int> HistoryTable::prune(DatabaseConnection& connection, const QString& olderThan, int limit)
{
    QSqlQuery query(connection.database());
    // The server deletes by a limit; SQLite (without that option) by the ids
    // of the oldest rows.
    const QString statement =
        connection.isServer()
            ? QStringLiteral("DELETE FROM TALU_History WHERE ChangedAt < ? ORDER BY ChangedAt LIMIT %1").arg(limit)
            : QStringLiteral("DELETE FROM TALU_History WHERE Id IN (SELECT Id FROM TALU_History WHERE ChangedAt < ? "
                             "ORDER BY ChangedAt LIMIT %1)")
                  .arg(limit);
    if (!query.prepare(statement))
        return failed(query);
    // SQLite compares this as text. That gives the order of time because the caller writes year
    // first and every part with leading zeros, as the stored rows have it.
    query.addBindValue(olderThan);
    if (!query.exec())
        return failed(query);
    // The caller takes a count as large as limit as a sign that more rows may be due.
    return query.numRowsAffected();
}

Result<std::vector<HistoryEvent>> HistoryTable::read(DatabaseConnection& connection, const QString& serialNumber,
                                                     int limit)
{
    QSqlQuery query(connection.database());
    // The rows are walked once from first to last, so the query need not keep those already
    // passed.
    query.setForwardOnly(true);
    // Times have whole seconds only; Id DESC puts the later inserted of two rows with the same
    // time first.
    if (!query.prepare(QStringLiteral("SELECT ChangedAt, Kind, OldValue, NewValue FROM TALU_History WHERE SerialNumber = ? "
                                      "ORDER BY ChangedAt DESC, Id DESC LIMIT %1")
                           .arg(limit)))
        return failed(query);
    query.addBindValue(serialNumber);
    if (!query.exec())
        return failed(query);
    std::vector<HistoryEvent> events;
    while (query.next()) {
        events.push_back(HistoryEvent{serialNumber, timeText(query.value(0)), query.value(1).toString(),
                                      query.value(2).toString(), query.value(3).toString()});
    }
    // next() returns false at the end and on an error alike. Without this check a read that broke
    // off would pass as a shorter history.
    if (query.lastError().isValid())
        return failed(query);
    return events;
}
