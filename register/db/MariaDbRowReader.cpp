#include "register/db/MariaDbRowReader.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/TaluColumns.h"
#include "shell/ErrorReport.h"

#include <QSqlDriver>
#include <QVariant>

#include <mysql.h>

#include <array>
#include <charconv>
#include <limits>
#include <memory>

namespace {

// How a column's values are read: by the kind of column the program expects
// and the kind the table has.
enum class Reading {
    Missing,   // not in the table: empty, as null
    Text,      // any text or blob column
    Number,    // an integer column
    DateTime,  // a date or date-time column
    DateText,  // a date and time kept in a text column
};

bool isTextType(enum_field_types type)
{
    switch (type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(enum_field_types type)
{
    return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_LONG
        || type == MYSQL_TYPE_INT24 || type == MYSQL_TYPE_LONGLONG;
}

bool isDateType(enum_field_types type)
{
    return type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_TIMESTAMP || type == MYSQL_TYPE_DATE;
}

// Nothing for a column type whose values the Qt driver would turn into
// something else than its text (a floating-point RemoteProt, a time).
std::optional<Reading> readingOf(const TaluColumn& column, enum_field_types type)
{
    switch (column.kind) {
    case TaluColumn::Kind::Text:
        return isTextType(type) ? std::optional(Reading::Text) : std::nullopt;
    case TaluColumn::Kind::Integer:
        return isIntegerType(type) ? std::optional(Reading::Number) : std::nullopt;
    case TaluColumn::Kind::DateTime:
        if (isDateType(type))
            return Reading::DateTime;
        return isTextType(type) ? std::optional(Reading::DateText) : std::nullopt;
    }
    return std::nullopt;
}

MYSQL* mysqlHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The Qt driver names the type either way, by Qt version.
    if (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0)
        return nullptr;
    return *static_cast<MYSQL* const*>(handle.constData());
}

struct ResultFree {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

// A 16-bit code, or 0 for one that is out of range.
qint16 protocolCode(const char* text, unsigned long length)
{
    long long number = 0;
    const auto [end, failure] = std::from_chars(text, text + length, number);
    if (failure != std::errc() || end != text + length || number < std::numeric_limits<qint16>::min()
        || number > std::numeric_limits<qint16>::max())
        return 0;
    return qint16(number);
}

// The text as the program keeps a date and time. A date column's value that
// is none (a zero date) reads as empty; a text column's as it is.
QString dateTimeText(const char* value, unsigned long length, Reading reading)
{
    QString text = QString::fromUtf8(value, qsizetype(length));
    // An old server's TIMESTAMP form "yyyyMMddhhmmss".
    if (reading == Reading::DateTime && text.size() == 14)
        text.insert(4, u'-').insert(7, u'-').insert(10, u' ').insert(13, u':').insert(16, u':');
    QString normal;
    if (normalizeDateTime(QVariant(text), &normal))
        return normal;
    return reading == Reading::DateTime ? QString() : text;
}

}  // namespace

std::optional<Status> MariaDbRowReader::read(DatabaseConnection& connection, const QString& statement,
                                             const std::function<void(const DeviceEntry& row)>& appendRow)
{
    MYSQL* mysql = mysqlHandle(connection.database());
    if (!mysql)
        return std::nullopt;
    const QByteArray text = statement.toUtf8();
    if (mysql_real_query(mysql, text.constData(), text.size()) != 0)
        return std::nullopt;
    const std::unique_ptr<MYSQL_RES, ResultFree> result(mysql_use_result(mysql));
    if (!result)
        return std::nullopt;

    // Columns by name, the first match regardless of case, as QSqlRecord
    // finds them.
    const unsigned int fieldCount = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    const std::span<const TaluColumn> columns = taluColumns();
    std::array<int, 14> indexes{};
    std::array<Reading, 14> readings{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        indexes[i] = -1;
        readings[i] = Reading::Missing;
        for (unsigned int f = 0; f < fieldCount; ++f) {
            if (QString::fromUtf8(fields[f].name).compare(QLatin1String(columns[i].name), Qt::CaseInsensitive) != 0)
                continue;
            const std::optional<Reading> reading = readingOf(columns[i], fields[f].type);
            // Freeing the result reads the rest of it off the connection.
            if (!reading)
                return std::nullopt;
            indexes[i] = int(f);
            readings[i] = *reading;
            break;
        }
    }

    while (const MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        DeviceEntry entry;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int index = indexes[i];
            const char* value = index >= 0 ? row[index] : nullptr;
            // Null and missing columns stay empty, RemoteProt 0.
            if (!value)
                continue;
            const unsigned long length = lengths[index];
            switch (readings[i]) {
            case Reading::Text:
                entry.*columns[i].text = QString::fromUtf8(value, qsizetype(length));
                break;
            case Reading::Number:
                entry.remoteProt = protocolCode(value, length);
                break;
            case Reading::DateTime:
            case Reading::DateText:
                entry.*columns[i].text = dateTimeText(value, length, readings[i]);
                break;
            case Reading::Missing:
                break;
            }
        }
        appendRow(entry);
    }
    if (mysql_errno(mysql) != 0) {
        const Error failure{qint32(mysql_errno(mysql)),
                            QStringLiteral("QMYSQL: Unable to fetch data: ") + QString::fromUtf8(mysql_error(mysql)),
                            QStringLiteral("QSqlDatabase")};
        reportFailure(QStringLiteral("Can't LoadGridFromDataBase"), failure);
        return Status(failure);
    }
    return Status();
}
