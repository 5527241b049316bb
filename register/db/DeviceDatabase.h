#pragma once

#include "register/DeviceEntry.h"
#include "register/DeviceStore.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/StoreBatch.h"
#include "register/db/UnstoredRows.h"
#include "shell/Result.h"

#include <QElapsedTimer>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class Clock;
class DeviceRowBatch;
class StoreSession;
class StoreWorker;

// The persistent form of the device table: the table TALU, one row per
// serial number. Every selection by serial number binds the serial as a
// parameter.
//
// The register's stores are kept and written in one transaction per batch
// (one main tick). Rows the database does not take stay kept and are stored
// again later, with a wait after each failed attempt that doubles from one
// second up to a minute; an outage is reported when it begins and when it
// ends.
//
// While batches keep coming, their connection stays open from one to the
// next: opening and closing an SQLite file costs more than the writes of a
// tick (the last close copies the write-ahead log into the file and flushes
// it). It is closed after a failure and once no batch has used it for
// KeepOpenMs; every other operation opens and closes its own.
//
// Once startWorker() has run, batches and deletions are written by a worker
// thread on a connection of its own, one batch at a time, and the event loop
// never waits for the database: every store is kept until the worker hands
// its batch back, and a batch that stays out longer than NotAnsweringMs is
// logged (and its end). Without the worker (tests, tools) they are written
// at once on the calling thread.
class DeviceDatabase final : public DeviceStore {
public:
    DeviceDatabase();
    ~DeviceDatabase() override;
    DeviceDatabase(const DeviceDatabase&) = delete;
    DeviceDatabase& operator=(const DeviceDatabase&) = delete;

    // Each operation reports its failure ("Can't ...") and returns it.

    // Makes the settings the current ones (also on failure, so later
    // operations try again), then creates or extends the database.
    Status openDeviceDatabase(const DatabaseSettings& settings);
    // Checks a set of settings without changing the current ones; the table
    // is created or extended on success.
    static Status testDeviceDatabase(const DatabaseSettings& settings);

    // No, without a report, when the database cannot tell.
    bool entryExists(const QString& serialNumber);
    // Updates the stored row ("*" addresses keep the stored ones) or inserts
    // it. Inside a batch, during an outage or while an older row of the same
    // serial number is kept, the entry joins the kept rows instead (true).
    bool storeEntry(const DeviceEntry& entry) override;
    // Inserts a row; a value the column refuses leaves it empty,
    // FirmwareVersion then holds "?".
    Status addNewEntry(const DeviceEntry& entry);
    // Also forgets a kept row of the serial number.
    Status deleteFromDatabase(const QString& serialNumber) override;
    // Hands every stored row, in the database's order and as stored, to
    // appendRow (the pending list blanks the list's separators in it).
    Status loadAllDevices(const std::function<void(const DeviceEntry& row)>& appendRow);

    bool isConfigured() const { return m_connection != nullptr; }

    // From now on batches and deletions go through the worker thread.
    void startWorker();
    bool hasWorker() const { return m_worker != nullptr; }
    // Shutdown: hands the kept rows to the worker and waits (running the
    // event loop) until they are written, the database fails, or timeoutMs
    // passed; then ends the worker. What is not confirmed stays kept.
    void finishStores(int timeoutMs);
    // A batch is with the worker.
    bool isWriting() const { return m_inFlight != nullptr; }
    // Writes a batch of some other table's rows on the stores' connection:
    // through the worker (after what was handed to it before) once it runs,
    // at once otherwise. done gets the batch back on this thread.
    void runBatch(StoreBatchPointer batch, std::function<void(StoreBatch&)> done);
    const DatabaseSettings& settings() const;
    // For reads of another table on this thread; null before the first open.
    DatabaseConnection* connection() const { return m_connection.get(); }

    // storeEntry keeps every entry from beginBatch to endBatch; endBatch
    // stores the kept rows.
    void beginBatch();
    void endBatch();
    // Stores the kept rows in one transaction, oldest first, as many as fit
    // in StoreBudgetMs, unless the wait after a failed attempt runs (force
    // ignores it, for the shutdown). True when nothing is kept afterwards.
    // With nothing kept, closes the batches' connection once it is idle.
    bool storeUnstoredRows(bool force = false);
    // Closes the connection the batches keep open, if any.
    void releaseConnection();
    bool holdsConnection() const;
    const UnstoredRows& unstoredRows() const { return m_unstored; }
    // Keeps a row for the next store (rows left unstored by the last run).
    void keepUnstored(const DeviceEntry& entry) { m_unstored.add(entry); }
    bool isInOutage() const { return m_outage; }
    // Time base of the waits between attempts; without one a monotonic timer.
    void setClock(const Clock* clock) { m_clock = clock; }

    static constexpr qint64 StoreBudgetMs = 50;
    static constexpr qint64 FirstRetryMs = 1000;
    static constexpr qint64 LongestRetryMs = 60000;
    static constexpr qint64 KeepOpenMs = 5000;
    static constexpr qint64 NotAnsweringMs = 5000;
    static constexpr std::size_t MaxBatchRows = 2048;
    // How long the end waits for a worker blocked in the driver.
    static constexpr int StoreWorkerStopMs = 15000;

private:
    qint64 nowMs() const;
    bool retryDue() const;
    StoreSession& session();
    bool batchWritten(DeviceRowBatch& batch);
    void workerWrote(const StoreBatchPointer& batch);
    void watchWorker();
    void storeFailed(const Error& failure);
    void storeSucceeded(int storedRows);

    std::unique_ptr<DatabaseConnection> m_connection;
    // The batches' connection on this thread, without a worker.
    std::unique_ptr<StoreSession> m_session;
    qint64 m_heldUsedAtMs = 0;
    std::unique_ptr<StoreWorker> m_worker;
    std::shared_ptr<DeviceRowBatch> m_inFlight;
    std::unordered_map<const StoreBatch*, std::function<void(StoreBatch&)>> m_otherBatches;
    qint64 m_inFlightSinceMs = 0;
    // Set when a batch stayed out too long; cleared by one that is written.
    bool m_notAnswering = false;
    qint64 m_notAnsweringSinceMs = 0;
    bool m_stopping = false;
    UnstoredRows m_unstored;
    int m_batchDepth = 0;
    bool m_outage = false;
    qint64 m_retryDelayMs = 0;
    qint64 m_retryAtMs = 0;
    const Clock* m_clock = nullptr;
    QElapsedTimer m_monotonic;
};

// "Can't open " + the file, or server/database in server mode.
QString databaseDescription(const DatabaseSettings& settings);
