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
    }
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

Status SqliteStatement::run(std::span<const QVariant> values, std::optional<qint64> extra)
{
    m_changed = 0;
    m_returned = 0;
    if (!m_statement)
        return m_prepared;
    // A text bound by pointer must outlive the step: the values do, and so
    // do the buffers of the ASCII texts.
    if (m_ascii.size() < values.size())
        m_ascii.resize(values.size());
    int code = SQLITE_OK;
    for (std::size_t i = 0; i < values.size() && code == SQLITE_OK; ++i) {
        const QVariant& value = values[i];
        const int mark = int(i) + 1;
        const int type = value.metaType().id();
        if (type == QMetaType::QString) {
            const QString* text = static_cast<const QString*>(value.constData());
            if (text->isNull())
                code = sqlite3_bind_null(m_statement, mark);
            else if (toAscii(*text, m_ascii[i]))
                code = sqlite3_bind_text(m_statement, mark, m_ascii[i].data(), int(m_ascii[i].size()), SQLITE_STATIC);
            else
                code = sqlite3_bind_text16(m_statement, mark, text->constData(), int(text->size() * sizeof(QChar)),
                                           SQLITE_STATIC);
        } else if (value.isNull()) {
            code = sqlite3_bind_null(m_statement, mark);
        } else if (type == QMetaType::Int) {
            code = sqlite3_bind_int(m_statement, mark, value.toInt());
        } else {
            const QString text = value.toString();
            code = sqlite3_bind_text16(m_statement, mark, text.constData(), int(text.size() * sizeof(QChar)),
                                       SQLITE_TRANSIENT);
        }
    }
    if (code == SQLITE_OK && extra)
        code = sqlite3_bind_int64(m_statement, int(values.size()) + 1, *extra);
    if (code != SQLITE_OK) {
        const Error failure = lastError(code, "Unable to bind parameters");
        sqlite3_reset(m_statement);
        return failure;
    }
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
