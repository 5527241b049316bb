#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

class QObject;
class QThread;
struct sqlite3;

// Copies an SQLite file's write-ahead log into the file on a thread and a
// connection of its own, so the connection that writes (the store worker's)
// never waits for that copy and its two flushes. Each commit that leaves
// the log at StartPages or more asks for a copy; a log that still reaches
// LimitPages (the copy fell behind, or cannot run) is copied by the writer
// itself, so the log stays bounded. A copy that fails loses nothing: the
// rows stay in the log, and a disk that is full fails the writer's own next
// commit, which reports it and keeps the rows. Only the file's locks are
// shared with the writer, and SQLite holds them.
class SqliteCheckpointer {
public:
    static constexpr int StartPages = 10000;
    static constexpr int LimitPages = 40000;

    // Takes the copies over from the connection; null when it cannot (an
    // SQLite without threads, a second connection that does not open), and
    // the connection keeps copying on its own.
    static std::unique_ptr<SqliteCheckpointer> start(sqlite3* writer, int startPages = StartPages,
                                                     int limitPages = LimitPages);
    // A last copy, then the thread ends; the connection copies on its own again.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // What the copies cost in this process, for measurements.
    struct Totals {
        qint64 copies = 0;
        qint64 failures = 0;
        qint64 threadCpuNs = 0;  // on the copying thread
        qint64 writerCpuNs = 0;  // copies the writer made itself
    };
    static Totals totals();
    // Off: connections copy on their own, as before (a measurement of both).
    static void setEnabled(bool enabled);

private:
    SqliteCheckpointer(sqlite3* writer, sqlite3* copier, int startPages, int limitPages);
    static int committed(void* self, sqlite3* writer, const char* database, int pages);
    void request();
    void copy(bool last);

    sqlite3* m_writer = nullptr;
    sqlite3* m_copier = nullptr;
    int m_startPages = StartPages;
    int m_limitPages = LimitPages;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    std::atomic<bool> m_requested{false};
};
