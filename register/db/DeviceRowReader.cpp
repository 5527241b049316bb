#include "register/db/DeviceRowReader.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/MariaDbRowReader.h"
#include "register/db/SqliteRowReader.h"
#include "register/db/TaluColumns.h"
#include "shell/ErrorReport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

QString DeviceRowReader::statement()
{
    return QStringLiteral("SELECT * FROM TALU");
}

Status DeviceRowReader::readAll(DatabaseConnection& connection, const RowSink& appendRow)
{
    const std::optional<Status> read = connection.isServer()
        ? MariaDbRowReader::read(connection, statement(), appendRow)
        : SqliteRowReader::read(connection, statement(), appendRow);
    return read ? *read : readByQuery(connection, appendRow);
}

Status DeviceRowReader::readByQuery(DatabaseConnection& connection, const RowSink& appendRow)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(statement())) {
        const Error failure = sqlError(query.lastError());
        reportFailure(QStringLiteral("Can't select and open recordset '") + statement() + QStringLiteral("'"), failure);
        return failure;
    }
    const QSqlRecord record = query.record();
    std::vector<int> indexes;
    for (const TaluColumn& column : taluColumns())
        indexes.push_back(record.indexOf(QLatin1String(column.name)));

    while (query.next()) {
        DeviceEntry entry;
        std::size_t i = 0;
        for (const TaluColumn& column : taluColumns()) {
            const int index = indexes[i++];
            column.load(entry, index >= 0 ? query.value(index) : QVariant());
        }
        appendRow(entry);
    }
    if (query.lastError().isValid()) {
        const Error failure = sqlError(query.lastError());
        reportFailure(QStringLiteral("Can't LoadGridFromDataBase"), failure);
        return failure;
    }
    return {};
}
