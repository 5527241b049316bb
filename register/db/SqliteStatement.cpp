#include "register/db/SqliteStatement.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cstring>

namespace {

// An ASCII text is the same bytes in UTF-8; SQLite would otherwise convert
// every UTF-16 text into a buffer of its own, allocated per value.
bool toAscii(const QString& text, std::string& bytes)
{
    bytes.resize(std::size_t(text.size()));
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80)
            return false;
        bytes[std::size_t(i)] = char(c);
    }
    return true;
}

}  // namespace

sqlite3* SqliteStatement::handleOf(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqliteStatement::SqliteStatement(sqlite3* handle, const QString& text) : m_handle(handle)
{
    // Kept for the connection's lifetime: SQLite keeps it apart from its
    // short-lived statements.
    const int code = sqlite3_prepare16_v3(m_handle, text.constData(), int(text.size() * sizeof(QChar)),
                                          SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
    if (code != SQLITE_OK) {
        m_prepared = lastError(code, "Unable to execute statement");
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return;
    }
    m_ascii.resize(std::size_t(sqlite3_bind_parameter_count(m_statement)));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

// As Qt's driver words its failures: its text, then SQLite's.
Error SqliteStatement::lastError(int code, const char* what) const
{
    const auto* message = static_cast<const QChar*>(sqlite3_errmsg16(m_handle));
    return Error{code, QLatin1String(what) + QStringLiteral(": ") + QString(message), QStringLiteral("QSqlDatabase")};
}

void SqliteStatement::bind(int mark, const QString& text)
{
    if (!m_statement || m_bound != SQLITE_OK)
        return;
    if (text.isNull()) {
        m_bound = sqlite3_bind_null(m_statement, mark);
        return;
    }
    if (mark < 1 || std::size_t(mark) > m_ascii.size()) {
        m_bound = SQLITE_RANGE;
        return;
    }
    std::string& bytes = m_ascii[std::size_t(mark) - 1];
    if (toAscii(text, bytes))
        m_bound = sqlite3_bind_text(m_statement, mark, bytes.data(), int(bytes.size()), SQLITE_STATIC);
    else
        m_bound = sqlite3_bind_text16(m_statement, mark, text.constData(), int(text.size() * sizeof(QChar)),
                                      SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int mark, qint64 number)
{
    if (m_statement && m_bound == SQLITE_OK)
        m_bound = sqlite3_bind_int64(m_statement, mark, number);
}

void SqliteStatement::bind(int mark, const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QString)
        bind(mark, *static_cast<const QString*>(value.constData()));
    else if (value.isNull())
        bind(mark, QString());
    else if (type == QMetaType::Int)
        bind(mark, qint64(value.toInt()));
    else
        bind(mark, value.toString());
}

Status SqliteStatement::execute()
{
    m_changed = 0;
    m_returned = 0;
    if (!m_statement)
        return m_prepared;
    if (m_bound != SQLITE_OK) {
        const Error failure = lastError(m_bound, "Unable to bind parameters");
        m_bound = SQLITE_OK;
        sqlite3_reset(m_statement);
        return failure;
    }
    int code = SQLITE_OK;
    while ((code = sqlite3_step(m_statement)) == SQLITE_ROW)
        m_returned = sqlite3_column_int64(m_statement, 0);
    if (code != SQLITE_DONE) {
        const Error failure = lastError(code, "Unable to fetch row");
        sqlite3_reset(m_statement);
        return failure;
    }
    m_changed = sqlite3_changes(m_handle);
    sqlite3_reset(m_statement);
    return {};
}
