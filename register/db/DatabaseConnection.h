#pragma once

#include "register/db/DatabaseSettings.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// Isolation level "read committed", the one every caller asks for.
inline constexpr int ReadCommitted = 4096;

// One Qt SQL connection under a name of its own, described by one set of
// settings. The connection object is made once and kept; it is open while a
// ConnectionScope holds it: for one operation, or across ticks while the
// device database keeps a scope for its batches.
class DatabaseConnection {
public:
    explicit DatabaseConnection(const DatabaseSettings& settings);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    const DatabaseSettings& settings() const { return m_settings; }
    DatabaseKind kind() const { return m_settings.kind(); }
    bool isServer() const { return kind() == DatabaseKind::Server; }

    // A handle to the named connection; do not keep it beyond the operation.
    QSqlDatabase database() const;
    bool isOpen() const;

    // Opens the connection and checks that it really reaches a database (an
    // unreadable or foreign file fails here, not at the first statement).
    // Reports nothing; a failure is the pending error.
    bool open(int isolationLevel);
    void close();

private:
    friend class ConnectionScope;

    QString m_name;
    DatabaseSettings m_settings;
    // Nesting of the open scopes, and the failure of the outermost attempt:
    // an operation tries to connect once, so an unreachable server blocks
    // for one connect time-out, not one per inner step.
    int m_scopeDepth = 0;
    bool m_openFailed = false;
    qint32 m_openErrorNumber = 0;
    QString m_openErrorMessage;
    QString m_openErrorSource;
};

// Makes the failure of a Qt SQL call the pending error.
void raiseSqlError(const QSqlError& error);

// Opens the connection for the lifetime of the scope unless an outer scope
// already holds it open, and closes it at the end. A quiet scope reports no
// failure: the operations inside it open (and report) on their own.
class ConnectionScope {
public:
    explicit ConnectionScope(DatabaseConnection& connection, bool quiet = false);
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

    bool isOpen() const { return m_open; }

private:
    DatabaseConnection& m_connection;
    bool m_open = false;
    bool m_owner = false;
};
