#include "register/db/DeviceDatabase.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceRowWriter.h"
#include "register/db/RowBatch.h"
#include "register/db/TaluColumns.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>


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
// the number of rows. Changes nothing observable; a refusal is ignored.
void ensureSerialNumberIndex(DatabaseConnection& connection)
{
    QSqlQuery query(connection.database());
    const QString column = connection.isServer() ? QStringLiteral("SerialNumber(9)") : QStringLiteral("SerialNumber");
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS TALU_SerialNumber ON TALU (") + column + QStringLiteral(")"));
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
DeviceDatabase::~DeviceDatabase() = default;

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
    m_held.reset();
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
    if (m_batchDepth > 0 || m_outage || m_unstored.contains(entry.serialNumber)) {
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

Status DeviceDatabase::deleteFromDatabase(const QString& serialNumber)
{
    // A kept row would bring the deleted device back.
    m_unstored.remove(serialNumber);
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
    const QString statement = QStringLiteral("SELECT * FROM TALU");
    QSqlQuery query(m_connection->database());
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        const Error failure = sqlError(query.lastError());
        reportFailure(QStringLiteral("Can't select and open recordset '") + statement + QStringLiteral("'"), failure);
        return failure;
    }
    // Columns by name; one the table lacks reads as empty.
    const QSqlRecord record = query.record();
    std::vector<int> indexes;
    for (const TaluColumn& column : taluColumns())
        indexes.push_back(record.indexOf(QLatin1String(column.name)));

    while (query.next()) {
        DeviceEntry entry;
        std::size_t i = 0;
        for (const TaluColumn& column : taluColumns()) {
            const int index = indexes[i++];
            column.load(entry, index >= 0 ? query.value(index) : QVariant());
        }
        appendRow(entry);
    }
    if (query.lastError().isValid())
        return reported("LoadGridFromDataBase", sqlError(query.lastError()));
    return {};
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

// Opens the batches' connection unless it is open.
Status DeviceDatabase::holdConnection()
{
    if (m_held)
        return {};
    // Quiet: the caller reports the outage once.
    m_held.emplace(*m_connection, true);
    const Status held = m_held->status();
    if (!held)
        m_held.reset();
    return held;
}

void DeviceDatabase::releaseConnection()
{
    m_held.reset();
}

bool DeviceDatabase::storeUnstoredRows(bool force)
{
    if (m_unstored.isEmpty()) {
        if (m_held && nowMs() - m_heldUsedAtMs >= KeepOpenMs)
            releaseConnection();
        return true;
    }
    if (!force && !retryDue())
        return false;
    if (!m_connection) {
        storeFailed(notConfigured());
        return false;
    }
    // One connection attempt per call: a server that does not answer costs
    // one connect time-out per wait, not one per row.
    const bool reused = m_held.has_value();
    if (const Status held = holdConnection(); !held) {
        storeFailed(held.error());
        return false;
    }
    std::vector<DeviceEntry> rows = m_unstored.rows();
    RowBatchResult result = writeRowBatch(*m_connection, rows, StoreBudgetMs);
    m_unstored.removeStored(result.refused);
    if (!result.committed && reused) {
        // The server may have dropped a connection kept since an earlier
        // batch (a restart, its idle limit): once more on a new one.
        releaseConnection();
        if (const Status held = holdConnection(); !held) {
            storeFailed(held.error());
            return false;
        }
        rows = m_unstored.rows();
        result = writeRowBatch(*m_connection, rows, StoreBudgetMs);
        m_unstored.removeStored(result.refused);
    }
    if (!result.committed && !result.failed.isEmpty() && result.failed.size() < qsizetype(rows.size())) {
        // Some rows failed while the database took others: try once more
        // without them, so one row the database refuses blocks no other.
        const QList<QString> failed = result.failed;
        std::erase_if(rows, [&failed](const DeviceEntry& entry) {
            return failed.contains(entry.serialNumber);
        });
        RowBatchResult second = writeRowBatch(*m_connection, rows, StoreBudgetMs);
        m_unstored.removeStored(second.refused);
        if (second.committed) {
            // The database works and refuses these rows: reported and
            // dropped, as a single failed store would be.
            reportFailure(QStringLiteral("Can't StoreEntry"), result.failure.value_or(Error{}));
            m_unstored.removeStored(failed);
        } else {
            second.failed += failed;
            second.failure = result.failure;
        }
        result = second;
    }
    if (result.committed)
        m_unstored.removeStored(result.stored);
    if (!result.failed.isEmpty()) {
        for (const QString& serial : result.failed)
            m_unstored.moveToBack(serial);
        releaseConnection();
        storeFailed(result.failure.value_or(Error{}));
        return false;
    }
    m_heldUsedAtMs = nowMs();
    storeSucceeded(int(result.stored.size()));
    return m_unstored.isEmpty();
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
