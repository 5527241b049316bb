#include "register/db/SqliteRowReader.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/SqliteStatement.h"
#include "register/db/TaluColumns.h"
#include "shell/ErrorReport.h"

#include <QByteArray>
#include <QVariant>

#include <sqlite3.h>

#include <array>
#include <memory>

namespace {

struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

bool isAscii(const unsigned char* text, int size)
{
    for (int i = 0; i < size; ++i) {
        if (text[i] >= 0x80)
            return false;
    }
    return true;
}

// A text as the Qt driver reads it: converted to UTF-16 by SQLite, whose
// reading of a malformed byte sequence differs from Qt's. ASCII is the same
// either way and taken as it is.
QString textOf(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    if (isAscii(text, size))
        return QString::fromLatin1(reinterpret_cast<const char*>(text), size);
    const auto* wide = static_cast<const QChar*>(sqlite3_column_text16(statement, column));
    return QString(wide, sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar)));
}

// The value as the Qt driver makes it, by the value's own storage class (a
// column of SQLite may hold any).
QVariant valueOf(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return textOf(statement, column);
    }
}

}  // namespace

std::optional<Status> SqliteRowReader::read(DatabaseConnection& connection, const QString& statement,
                                            const std::function<void(const DeviceEntry& row)>& appendRow)
{
    sqlite3* handle = SqliteStatement::handleOf(connection.database());
    if (!handle)
        return std::nullopt;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare16_v2(handle, statement.constData(), int((statement.size() + 1) * sizeof(QChar)), &prepared,
                             nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalize> query(prepared);

    // Columns by name, the first match regardless of case (and of quotes in
    // the name), as QSqlRecord finds them in the Qt driver's record.
    const int fieldCount = sqlite3_column_count(prepared);
    const std::span<const TaluColumn> columns = taluColumns();
    std::array<int, 14> indexes{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        indexes[i] = -1;
        for (int f = 0; f < fieldCount && indexes[i] < 0; ++f) {
            const QString name =
                QString(static_cast<const QChar*>(sqlite3_column_name16(prepared, f))).remove(QLatin1Char('"'));
            if (name.compare(QLatin1String(columns[i].name), Qt::CaseInsensitive) == 0)
                indexes[i] = f;
        }
    }

    int code = SQLITE_ROW;
    while ((code = sqlite3_step(prepared)) == SQLITE_ROW) {
        DeviceEntry entry;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int index = indexes[i];
            // A missing column and null stay empty, RemoteProt 0.
            if (index < 0 || sqlite3_column_type(prepared, index) == SQLITE_NULL)
                continue;
            if (columns[i].kind == TaluColumn::Kind::Text && sqlite3_column_type(prepared, index) == SQLITE_TEXT)
                entry.*columns[i].text = textOf(prepared, index);
            else
                columns[i].load(entry, valueOf(prepared, index));
        }
        appendRow(entry);
    }
    if (code != SQLITE_DONE) {
        // As the Qt driver words it: the reset tells the specific failure.
        const int failed = sqlite3_reset(prepared);
        const Error failure{failed, QStringLiteral("Unable to fetch row: ")
                                        + QString(static_cast<const QChar*>(sqlite3_errmsg16(handle))),
                            QStringLiteral("QSqlDatabase")};
        reportFailure(QStringLiteral("Can't LoadGridFromDataBase"), failure);
        return Status(failure);
    }
    return Status();
}
