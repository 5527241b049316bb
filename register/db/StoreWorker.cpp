#include "register/db/StoreWorker.h"

#include "register/db/StoreSession.h"

#include <QMetaObject>

#include <atomic>

// Lives in the worker thread; makes its connection there, as a Qt SQL
// connection may only be used in the thread that made it.
class StoreWorker::Writer final : public QObject {
public:
    Writer(const DatabaseSettings& settings, StoreWorker& owner) : m_settings(settings), m_owner(&owner) {}

    void write(const StoreBatchPointer& batch)
    {
        if (!m_session)
            m_session = std::make_unique<StoreSession>(m_settings);
        m_session->run(*batch);
        // Queued to the owner's (main) thread, unless the owner gave up on
        // this thread while it was blocked.
        if (StoreWorker* owner = m_owner.load())
            emit owner->written(batch);
    }

    void finish() { m_session.reset(); }
    void abandon() { m_owner.store(nullptr); }

private:
    DatabaseSettings m_settings;
    std::atomic<StoreWorker*> m_owner;
    std::unique_ptr<StoreSession> m_session;
};

StoreWorker::StoreWorker(const DatabaseSettings& settings, QObject* parent)
    : QObject(parent), m_thread(new QThread), m_writer(new Writer(settings, *this))
{
    qRegisterMetaType<StoreBatchPointer>();
    m_thread->setObjectName(QStringLiteral("talu-store"));
    m_writer->moveToThread(m_thread);
    m_thread->start();
}

StoreWorker::~StoreWorker()
{
    // The owner stops the worker with its own bound; this one is the last resort.
    stop(60000);
}

void StoreWorker::submit(StoreBatchPointer batch)
{
    if (m_stopped)
        return;
    Writer* writer = m_writer;
    QMetaObject::invokeMethod(
        m_writer, [writer, batch = std::move(batch)] { writer->write(batch); }, Qt::QueuedConnection);
}

bool StoreWorker::stop(int timeoutMs)
{
    if (m_stopped)
        return m_thread == nullptr;
    m_stopped = true;
    Writer* writer = m_writer;
    // The connection is closed in its own thread, after the batches handed
    // over before; a quit from here could end the thread's loop first and
    // leave the connection to be closed from this thread, which Qt refuses.
    QMetaObject::invokeMethod(
        m_writer,
        [writer] {
            writer->finish();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!m_thread->wait(timeoutMs)) {
        // Still blocked in the driver: left to end with the process.
        m_writer->abandon();
        m_thread = nullptr;
        m_writer = nullptr;
        return false;
    }
    delete m_writer;
    m_writer = nullptr;
    delete m_thread;
    m_thread = nullptr;
    return true;
}
