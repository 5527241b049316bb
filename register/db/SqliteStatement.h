#pragma once

#include "shell/Result.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement on an SQLite file, run through SQLite's own
// interface on the connection Qt opened. Qt's binding costs more per row
// than SQLite's write (it makes and looks up a placeholder name for every
// value); the values are stored byte for byte as Qt binds them (text as
// UTF-16, which SQLite stores as UTF-8, an ASCII text bound as those very
// bytes; int as int; a null text as NULL).
class SqliteStatement {
public:
    // The open connection's own handle; null for any other driver.
    static sqlite3* handleOf(const QSqlDatabase& db);

    // The statement is finalized here, before the connection may close.
    SqliteStatement(sqlite3* handle, const QString& text);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Why the statement could not be prepared; empty when it was.
    const Status& prepared() const { return m_prepared; }
    // Binds a value to a placeholder (from 1) for the next execute; the
    // first binding that fails is execute's failure. A text is bound as its
    // bytes when it is ASCII, as UTF-16 (copied) otherwise, and as NULL when
    // it is null; a variant as Qt's driver would bind it.
    void bind(int mark, const QString& text);
    void bind(int mark, qint64 number);
    void bind(int mark, const QVariant& value);
    // Runs the bound statement to its end.
    Status execute();
    // Of the last execute: the rows it changed, and the first column of the
    // last row it returned (0 when it returned none).
    int changedRows() const { return m_changed; }
    qint64 returned() const { return m_returned; }

private:
    Error lastError(int code, const char* what) const;

    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    Status m_prepared;
    int m_bound = 0;  // SQLITE_OK, or the first failed binding's code
    int m_changed = 0;
    qint64 m_returned = 0;
    // Per placeholder, the bytes of an ASCII text (bound without a copy).
    std::vector<std::string> m_ascii;
};
