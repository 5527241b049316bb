#pragma once

#include "register/db/DatabaseSettings.h"
#include "shell/Result.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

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
    // Reports nothing.
    Status open(int isolationLevel);
    void close();

private:
    friend class ConnectionScope;

    QString m_name;
    DatabaseSettings m_settings;
    // Nesting of the open scopes, and the failure of the outermost attempt:
    // an operation tries to connect once, so an unreachable server blocks
    // for one connect time-out, not one per inner step.
    int m_scopeDepth = 0;
    std::optional<Error> m_openFailure;
};

// The failure of a Qt SQL call: the driver's native code and texts.
Error sqlError(const QSqlError& error);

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
    // Why the connection did not open; only when it is not open.
    const Error& error() const { return m_error; }
    Status status() const { return m_open ? Status() : Status(m_error); }

private:
    DatabaseConnection& m_connection;
    bool m_open = false;
    bool m_owner = false;
    Error m_error;
};
