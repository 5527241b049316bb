#pragma once

#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "shell/Result.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class SqliteCheckpointer;
class StoreBatch;

// The connection that stores are written on, kept open from one batch to the
// next (opening an SQLite file or a server connection costs more than a
// batch), with what the batches keep per connection (prepared statements),
// and on an SQLite file the thread that copies its log into the file.
// Lives in one thread: the store worker's, or the main thread's when stores
// are written there. Reports nothing; the batches carry their failures.
class StoreSession {
public:
    explicit StoreSession(const DatabaseSettings& settings);
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    // Opens the connection if needed and writes the batch; a connection kept
    // from an earlier batch that fails gets one more try on a new one.
    void run(StoreBatch& batch);

    DatabaseConnection& connection() { return m_connection; }
    bool isOpen() const { return m_scope.has_value(); }
    void close();
    // Milliseconds since the last batch ran; 0 before the first.
    qint64 idleMs() const { return m_lastUse.isValid() ? m_lastUse.elapsed() : 0; }

    // One T per open connection, made from it on first use and dropped when
    // the connection closes.
    template <typename T>
    T& cached()
    {
        auto& slot = m_cache[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>(m_connection);
        return *static_cast<T*>(slot.get());
    }

    // One T per session, made on first use and kept while the session
    // lives, also over reconnections.
    template <typename T>
    T& lasting()
    {
        auto& slot = m_lasting[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    Status open();

    DatabaseConnection m_connection;
    std::optional<ConnectionScope> m_scope;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_cache;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_lasting;
    std::unique_ptr<SqliteCheckpointer> m_checkpointer;
    QElapsedTimer m_lastUse;
};
