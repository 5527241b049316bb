#include "register/db/DeviceDatabase.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceRowReader.h"
#include "register/db/DeviceRowWriter.h"
#include "register/db/RowBatch.h"
#include "register/db/StoreSession.h"
#include "register/db/StoreWorker.h"
#include "register/db/TaluColumns.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"

#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>


namespace {

// Reports a failed operation under its "Can't ..." name and hands it on.
Status reported(const char* operation, const Status& status)
{
    if (!status)
        reportFailure(QStringLiteral("Can't ") + QLatin1String(operation), status.error());
    return status;
}

Error notConfigured()
{
    return Error{0, QStringLiteral("No database is configured"), QStringLiteral("DeviceDatabase")};
}

// The best-effort index that keeps look-ups by serial number independent of
// the number of rows: a unique key, which lets a row be stored by one upsert,
// or, where stored rows hold a serial number twice, a plain index. Changes
// nothing a reader of the table sees; a refusal is ignored.
void ensureSerialNumberIndex(DatabaseConnection& connection)
{
    QSqlQuery query(connection.database());
    const bool server = connection.isServer();
    const QString column = server ? QStringLiteral("SerialNumber(9)") : QStringLiteral("SerialNumber");
    const QString plain = QStringLiteral("TALU_SerialNumber");
    if (query.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + taluSerialKeyName() + QStringLiteral(" ON TALU (")
                   + column + QStringLiteral(")"))) {
        query.exec(QStringLiteral("DROP INDEX IF EXISTS ") + plain + (server ? QStringLiteral(" ON TALU") : QString()));
        return;
    }
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + plain + QStringLiteral(" ON TALU (") + column + QStringLiteral(")"));
}

// Open, create or extend the table, close. Whether the table exists
// afterwards; the failure when the connection did not open.
Result<bool> prepareDatabase(DatabaseConnection& connection)
{
    if (const Status file = ensureDatabaseFile(connection.settings()); !file)
        return file.error();
    ConnectionScope scope(connection);
    if (!scope.isOpen())
        return scope.error();
    // Missing columns are reported by ensureTable; the rest of the table
    // still serves.
    ensureTable(connection, taluTableName(), taluFieldList());
    const bool exists = tableExists(connection, taluTableName());
    if (exists)
        ensureSerialNumberIndex(connection);
    return exists;
}

// "Can't open " + the database, with the failure that kept it from opening.
Status reportedOpen(const DatabaseSettings& settings, const Status& status)
{
    if (!status)
        reportFailure(QStringLiteral("Can't open ") + databaseDescription(settings), status.error());
    return status;
}

}  // namespace

DeviceDatabase::DeviceDatabase() { m_monotonic.start(); }

DeviceDatabase::~DeviceDatabase()
{
    // The worker's last batch may still be out: its answer has nobody to go to.
    if (m_worker)
        m_worker->stop(StoreWorkerStopMs);
}

const DatabaseSettings& DeviceDatabase::settings() const
{
    static const DatabaseSettings none;
    return m_connection ? m_connection->settings() : none;
}

QString databaseDescription(const DatabaseSettings& settings)
{
    if (settings.kind() == DatabaseKind::LocalFile)
        return settings.fileName;
    return settings.server + QStringLiteral("/") + settings.databaseName;
}

Status DeviceDatabase::openDeviceDatabase(const DatabaseSettings& settings)
{
    m_session.reset();
    m_connection = std::make_unique<DatabaseConnection>(settings);
    const Result<bool> prepared = prepareDatabase(*m_connection);
    if (!prepared)
        return reportedOpen(settings, prepared.error());
    // A table that could not be created (reported) leaves nothing to work with.
    if (!*prepared)
        return reportedOpen(settings, Error{0, QStringLiteral("The table TALU is missing"), QStringLiteral("DeviceDatabase")});
    return {};
}

Status DeviceDatabase::testDeviceDatabase(const DatabaseSettings& settings)
{
    DatabaseConnection connection(settings);
    const Result<bool> prepared = prepareDatabase(connection);
    return reportedOpen(settings, prepared ? Status() : Status(prepared.error()));
}

bool DeviceDatabase::entryExists(const QString& serialNumber)
{
    if (!m_connection)
        return false;
    ConnectionScope scope(*m_connection);
    if (!scope.isOpen())
        return false;
    return DeviceRowWriter(*m_connection).exists(serialNumber).valueOr(false);
}

bool DeviceDatabase::storeEntry(const DeviceEntry& entry)
{
    // Written after the kept rows, never before an older row of its device.
    if (m_worker || m_batchDepth > 0 || m_outage || m_unstored.contains(entry.serialNumber)) {
        m_unstored.add(entry);
        return true;
    }
    if (!m_connection)
        return addNewEntry(entry).ok();
    // One connection for the look-up and the write; the inner operations
    // open (and report) on their own if this quiet attempt fails.
    ConnectionScope scope(*m_connection, true);
    if (!entryExists(entry.serialNumber))
        return addNewEntry(entry).ok();

    ConnectionScope inner(*m_connection);
    const Status updated =
        reported("StoreEntry", inner.isOpen() ? DeviceRowWriter(*m_connection).update(entry).status() : inner.status());
    if (!updated)
        releaseConnection();
    return updated.ok();
}

Status DeviceDatabase::addNewEntry(const DeviceEntry& entry)
{
    if (!m_connection)
        return reported("AddNewEntry", notConfigured());
    ConnectionScope scope(*m_connection);
    const Status inserted =
        reported("AddNewEntry", scope.isOpen() ? DeviceRowWriter(*m_connection).insert(entry).status() : scope.status());
    if (!inserted)
        releaseConnection();
    return inserted;
}

namespace {

// Every row of the serial goes: a duplicate left behind would bring the
// deleted device back at the next start.
Status deleteRows(DatabaseConnection& connection, const QString& serialNumber)
{
    ConnectionScope scope(connection);
    if (!scope.isOpen())
        return scope.error();
    QSqlQuery query(connection.database());
    query.prepare(QStringLiteral("DELETE FROM TALU WHERE SerialNumber = ?"));
    query.addBindValue(serialNumber);
    if (!query.exec())
        return sqlError(query.lastError());
    if (query.numRowsAffected() <= 0)
        return Error{3021, QStringLiteral("No stored row has this serial number"), QStringLiteral("DeviceDatabase")};
    return {};
}

}  // namespace

namespace {

// A deletion written by the worker, after the batches handed over before it.
class DeleteBatch final : public StoreBatch {
public:
    explicit DeleteBatch(const QString& serialNumber) : m_serialNumber(serialNumber) {}

    bool write(StoreSession& session) override
    {
        result = deleteRows(session.connection(), m_serialNumber);
        // No stored row is an answer, not a failed connection.
        return result.ok() || result.error().number == 3021;
    }
    void openFailed(const Error& failure) override { result = failure; }

    Status result;

private:
    QString m_serialNumber;
};

// Reads where the rows lie in a file while the worker has nothing else to
// do, so the first batch of stores waits for no scan of the serial numbers.
class HintsBatch final : public StoreBatch {
public:
    bool write(StoreSession& session) override
    {
        DeviceRowWriter::of(session).prepareHints();
        return true;
    }
    void openFailed(const Error&) override {}
};

}  // namespace

Status DeviceDatabase::deleteFromDatabase(const QString& serialNumber)
{
    // A kept row would bring the deleted device back.
    m_unstored.remove(serialNumber);
    if (m_worker) {
        // Reported when the worker hands it back.
        m_worker->submit(std::make_shared<DeleteBatch>(serialNumber));
        return {};
    }
    const Status deleted =
        reported("DeleteDeviceFromDB", m_connection ? deleteRows(*m_connection, serialNumber) : Status(notConfigured()));
    if (!deleted)
        releaseConnection();
    return deleted;
}

Status DeviceDatabase::loadAllDevices(const std::function<void(const DeviceEntry& row)>& appendRow)
{
    if (!m_connection)
        return reported("LoadGridFromDataBase", notConfigured());
    ConnectionScope scope(*m_connection);
    if (!scope.isOpen())
        return scope.error();
    return DeviceRowReader::readAll(*m_connection, appendRow);
}

void DeviceDatabase::beginBatch() { ++m_batchDepth; }

void DeviceDatabase::endBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        storeUnstoredRows();
}

qint64 DeviceDatabase::nowMs() const
{
    return m_clock ? m_clock->now().toMSecsSinceEpoch() : m_monotonic.elapsed();
}

bool DeviceDatabase::retryDue() const
{
    return m_retryDelayMs == 0 || nowMs() >= m_retryAtMs;
}

StoreSession& DeviceDatabase::session()
{
    if (!m_session)
        m_session = std::make_unique<StoreSession>(m_connection->settings());
    return *m_session;
}

bool DeviceDatabase::holdsConnection() const
{
    return m_session && m_session->isOpen();
}

void DeviceDatabase::releaseConnection()
{
    if (m_session)
        m_session->close();
}

void DeviceDatabase::startWorker()
{
    if (m_worker || !m_connection)
        return;
    releaseConnection();
    m_worker = std::make_unique<StoreWorker>(m_connection->settings());
    QObject::connect(m_worker.get(), &StoreWorker::written, m_worker.get(),
                     [this](const StoreBatchPointer& batch) { workerWrote(batch); });
    if (!m_connection->isServer())
        m_worker->submit(std::make_shared<HintsBatch>());
}

void DeviceDatabase::runBatch(StoreBatchPointer batch, std::function<void(StoreBatch&)> done)
{
    if (!m_connection) {
        batch->openFailed(notConfigured());
        done(*batch);
        return;
    }
    if (!m_worker) {
        session().run(*batch);
        done(*batch);
        return;
    }
    m_otherBatches.emplace(batch.get(), std::move(done));
    m_worker->submit(std::move(batch));
}

void DeviceDatabase::workerWrote(const StoreBatchPointer& batch)
{
    if (const auto other = m_otherBatches.find(batch.get()); other != m_otherBatches.end()) {
        const std::function<void(StoreBatch&)> done = std::move(other->second);
        m_otherBatches.erase(other);
        done(*batch);
        return;
    }
    if (const auto* deletion = dynamic_cast<const DeleteBatch*>(batch.get())) {
        [[maybe_unused]] const Status deleted = reported("DeleteDeviceFromDB", deletion->result);
        return;
    }
    if (batch != m_inFlight)
        return;
    m_inFlight.reset();
    auto& rows = static_cast<DeviceRowBatch&>(*batch);
    const bool written = batchWritten(rows);
    if (m_notAnswering && rows.failed.empty()) {
        m_notAnswering = false;
        logMain(QStringLiteral("Database answering again after %1 s").arg((m_monotonic.elapsed() - m_notAnsweringSinceMs) / 1000));
    }
    // The next batch at once while rows wait and the database takes them.
    if (!written && !m_unstored.isEmpty() && !m_stopping && !m_outage)
        storeUnstoredRows();
}

// A batch that stays out this long means a server that stopped answering:
// said once, and again when it answers.
void DeviceDatabase::watchWorker()
{
    if (!m_inFlight || m_notAnswering)
        return;
    const qint64 waited = m_monotonic.elapsed() - m_inFlightSinceMs;
    if (waited < NotAnsweringMs)
        return;
    m_notAnswering = true;
    m_notAnsweringSinceMs = m_inFlightSinceMs;
    logMain(QStringLiteral("Database not answering for %1 s: %2 devices are kept and stored when it answers again")
                .arg(waited / 1000)
                .arg(m_unstored.count()));
}

bool DeviceDatabase::storeUnstoredRows(bool force)
{
    if (m_worker) {
        watchWorker();
        if (m_inFlight)
            return false;
    }
    if (m_unstored.isEmpty()) {
        if (holdsConnection() && nowMs() - m_heldUsedAtMs >= KeepOpenMs)
            releaseConnection();
        return true;
    }
    if (!force && !retryDue())
        return false;
    if (!m_connection) {
        storeFailed(notConfigured());
        return false;
    }
    auto batch = std::make_shared<DeviceRowBatch>(m_unstored.oldest(MaxBatchRows));
    if (m_worker) {
        m_inFlight = batch;
        m_inFlightSinceMs = m_monotonic.elapsed();
        m_worker->submit(batch);
        return false;
    }
    session().run(*batch);
    return batchWritten(*batch);
}

bool DeviceDatabase::batchWritten(DeviceRowBatch& batch)
{
    for (const auto& [operation, failure] : batch.reports)
        reportFailure(operation, failure);
    m_unstored.removeStored(batch.done);
    if (!batch.failed.empty()) {
        // Rows kept after them go first next time.
        for (const QString& serial : batch.failed)
            m_unstored.moveToBack(serial);
        storeFailed(batch.failure.value_or(Error{}));
        return false;
    }
    m_heldUsedAtMs = nowMs();
    storeSucceeded(int(batch.done.size()));
    return m_unstored.isEmpty();
}

void DeviceDatabase::finishStores(int timeoutMs)
{
    QElapsedTimer spent;
    spent.start();
    if (!m_worker) {
        int before = 0;
        do {
            before = m_unstored.count();
            storeUnstoredRows(true);
        } while (m_unstored.count() > 0 && m_unstored.count() < before && spent.elapsed() < timeoutMs);
        return;
    }
    m_stopping = true;
    bool failedOnce = false;
    while (spent.elapsed() < timeoutMs) {
        if (!m_inFlight) {
            if (m_unstored.isEmpty() || failedOnce)
                break;
            const bool wasOutage = m_outage;
            storeUnstoredRows(true);
            if (!m_inFlight)
                break;
            failedOnce = wasOutage;
        }
        // A short local run of the event loop: the batch comes back as a
        // queued call (possibly queued already).
        QEventLoop wait;
        QObject::connect(m_worker.get(), &StoreWorker::written, &wait, &QEventLoop::quit);
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
        if (!m_inFlight && m_outage)
            failedOnce = true;
    }
    // What the worker has not handed back stays kept.
    m_inFlight.reset();
    if (!m_worker->stop(int(qMax<qint64>(StoreWorkerStopMs - spent.elapsed(), 1000))))
        logMain(QStringLiteral("Database not answering at shutdown: its last batch is kept for the next start"));
    m_worker.reset();
}

void DeviceDatabase::storeFailed(const Error& failure)
{
    m_retryDelayMs = m_retryDelayMs == 0 ? FirstRetryMs : qMin(2 * m_retryDelayMs, LongestRetryMs);
    m_retryAtMs = nowMs() + m_retryDelayMs;
    // An outage is reported when it begins, not at every attempt.
    if (m_outage)
        return;
    m_outage = true;
    reportFailure(QStringLiteral("Can't StoreEntry"), failure);
    logMain(QStringLiteral("Database not writable: %1 devices are kept and stored when it is again")
                .arg(m_unstored.count()));
}

void DeviceDatabase::storeSucceeded(int storedRows)
{
    m_retryDelayMs = 0;
    if (!m_outage)
        return;
    m_outage = false;
    logMain(QStringLiteral("Database writable again: %1 kept devices stored, %2 still to store")
                .arg(storedRows)
                .arg(m_unstored.count()));
}
