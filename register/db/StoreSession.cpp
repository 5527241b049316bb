#include "register/db/StoreSession.h"

#include "register/db/SqliteCheckpointer.h"
#include "register/db/SqliteStatement.h"
#include "register/db/StoreBatch.h"

StoreSession::StoreSession(const DatabaseSettings& settings) : m_connection(settings) {}

StoreSession::~StoreSession() { close(); }

Status StoreSession::open()
{
    if (m_scope)
        return {};
    // Quiet: the batch carries the failure to whoever reports it.
    m_scope.emplace(m_connection, true);
    const Status opened = m_scope->status();
    if (!opened) {
        m_scope.reset();
        return opened;
    }
    if (!m_connection.isServer())
        m_checkpointer = SqliteCheckpointer::start(SqliteStatement::handleOf(m_connection.database()));
    return opened;
}

void StoreSession::close()
{
    // Prepared statements and the log's copier go before their connection.
    m_cache.clear();
    m_checkpointer.reset();
    m_scope.reset();
}

void StoreSession::run(StoreBatch& batch)
{
    m_lastUse.start();
    const bool reused = isOpen();
    if (const Status opened = open(); !opened) {
        batch.openFailed(opened.error());
        return;
    }
    if (batch.write(*this))
        return;
    // A failed write may have left the connection broken.
    close();
    if (!reused)
        return;
    // The server may have dropped a connection kept since an earlier batch
    // (a restart, its idle limit): once more on a new one. A failure to open
    // again leaves the first failure in the batch.
    if (!open())
        return;
    if (!batch.write(*this))
        close();
}
