#include "register/db/SqliteCheckpointer.h"

#include <QObject>
#include <QThread>

#include <sqlite3.h>

#include <ctime>

namespace {

std::atomic<bool> enabled{true};
std::atomic<qint64> copies{0};
std::atomic<qint64> failures{0};
std::atomic<qint64> threadCpuNs{0};
std::atomic<qint64> writerCpuNs{0};

qint64 threadCpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A copy in a mode; busy (another copy runs, a reader holds the log) is no failure.
bool copyLog(sqlite3* connection, int mode)
{
    const int code = sqlite3_wal_checkpoint_v2(connection, nullptr, mode, nullptr, nullptr);
    if (code != SQLITE_OK && code != SQLITE_BUSY) {
        ++failures;
        return false;
    }
    return code == SQLITE_OK;
}

}  // namespace

std::unique_ptr<SqliteCheckpointer> SqliteCheckpointer::start(sqlite3* writer, int startPages, int limitPages)
{
    if (!writer || !enabled.load() || sqlite3_threadsafe() == 0)
        return nullptr;
    const char* fileName = sqlite3_db_filename(writer, "main");
    if (!fileName || !*fileName)
        return nullptr;
    sqlite3* copier = nullptr;
    if (sqlite3_open_v2(fileName, &copier, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(copier);
        return nullptr;
    }
    sqlite3_busy_timeout(copier, 5000);
    // A connection finds the log at its first read; a copy before it copies nothing.
    if (sqlite3_exec(copier, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(copier);
        return nullptr;
    }
    return std::unique_ptr<SqliteCheckpointer>(new SqliteCheckpointer(writer, copier, startPages, limitPages));
}

SqliteCheckpointer::SqliteCheckpointer(sqlite3* writer, sqlite3* copier, int startPages, int limitPages)
    : m_writer(writer), m_copier(copier), m_startPages(startPages), m_limitPages(limitPages), m_thread(new QThread),
      m_context(new QObject)
{
    // The log file keeps its size when the log starts over: cutting it back
    // and growing it again cost a tenth of a store. Only a log that grew far
    // past the limit (a reader that kept the copies from finishing) is cut
    // back to this, so the disk gets that space back.
    sqlite3_exec(m_writer, "PRAGMA journal_size_limit=209715200", nullptr, nullptr, nullptr);
    m_thread->setObjectName(QStringLiteral("talu-checkpoint"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Replaces the connection's own copies at a size.
    sqlite3_wal_hook(m_writer, &SqliteCheckpointer::committed, this);
}

SqliteCheckpointer::~SqliteCheckpointer()
{
    sqlite3_wal_autocheckpoint(m_writer, StartPages);
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            copy(true);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    delete m_context;
    delete m_thread;
    sqlite3_close(m_copier);
}

// On the writer's thread, after each commit.
int SqliteCheckpointer::committed(void* self, sqlite3* writer, const char*, int pages)
{
    auto* checkpointer = static_cast<SqliteCheckpointer*>(self);
    if (pages >= checkpointer->m_limitPages) {
        const qint64 began = threadCpuNow();
        copyLog(writer, SQLITE_CHECKPOINT_PASSIVE);
        writerCpuNs += threadCpuNow() - began;
    } else if (pages >= checkpointer->m_startPages) {
        checkpointer->request();
    }
    return SQLITE_OK;
}

// At most one copy asked for at a time: the commits meanwhile are in it.
void SqliteCheckpointer::request()
{
    if (m_requested.exchange(true))
        return;
    QMetaObject::invokeMethod(m_context, [this] { copy(false); }, Qt::QueuedConnection);
}

void SqliteCheckpointer::copy(bool last)
{
    if (!last)
        m_requested.store(false);
    const qint64 began = threadCpuNow();
    // Passive: it waits for nobody, and the writer waits for it at no point.
    // The log starts over only once every page in it is copied, which a
    // writer that keeps committing rarely leaves it at; then the writer's
    // own copy at the limit copies the last pages.
    copyLog(m_copier, SQLITE_CHECKPOINT_PASSIVE);
    ++copies;
    threadCpuNs += threadCpuNow() - began;
}

SqliteCheckpointer::Totals SqliteCheckpointer::totals()
{
    return {copies.load(), failures.load(), threadCpuNs.load(), writerCpuNs.load()};
}

void SqliteCheckpointer::setEnabled(bool on)
{
    enabled.store(on);
}
