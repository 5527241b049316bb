#include "register/db/RowBatch.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceRowWriter.h"
#include "register/db/StoreSession.h"

#include <QSqlError>

#include <array>

namespace {

using Outcome = DeviceRowWriter::Outcome;

QString refusedOperation(const DeviceRowWriter::Written& written)
{
    return written.inserted ? QStringLiteral("Can't AddNewEntry") : QStringLiteral("Can't StoreEntry");
}

// A failure of the database itself, not of a row: on a file the disk full
// or failing, the file locked, read-only or damaged; on a server the
// connection lost, the server's disk full, a lock or the server shutting
// down. The rows it kept out are kept for a later attempt, even when the rows
// before them were taken (a disk that fills, a server that stops, in the
// middle of a batch).
bool isDatabaseFailure(const Error& error, bool server)
{
    if (server) {
        // The client library's own codes: the connection failed.
        if (error.number >= 2000 && error.number < 3000)
            return true;
        switch (error.number) {
        case 1021:  // disk full
        case 1030:  // the storage engine failed (its errno)
        case 1036:  // table read-only
        case 1037:  // out of memory
        case 1040:  // too many connections
        case 1041:  // out of resources
        case 1053:  // server shutting down
        case 1114:  // table full
        case 1142:  // command denied on the table
        case 1146:  // table gone
        case 1205:  // lock wait timeout
        case 1213:  // deadlock
        case 1290:  // read-only server
        case 1317:  // query interrupted
        case 1792:  // read-only transaction
        case 1927:  // connection killed
            return true;
        default:
            return false;
        }
    }
    // SQLite's code, possibly extended: its low byte is the primary code.
    switch (error.number & 0xff) {
    case 5:   // SQLITE_BUSY
    case 6:   // SQLITE_LOCKED
    case 7:   // SQLITE_NOMEM
    case 8:   // SQLITE_READONLY
    case 10:  // SQLITE_IOERR
    case 11:  // SQLITE_CORRUPT
    case 13:  // SQLITE_FULL
    case 14:  // SQLITE_CANTOPEN
    case 26:  // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

}  // namespace

DeviceRowBatch::DeviceRowBatch(std::vector<UnstoredRows::Kept> rows) : m_rows(std::move(rows)) {}

void DeviceRowBatch::reset()
{
    done.clear();
    failed.clear();
    failure.reset();
    reports.clear();
}

void DeviceRowBatch::markDone(std::size_t index)
{
    done.push_back({m_rows[index].entry.serialNumber, m_rows[index].version});
}

void DeviceRowBatch::noteFailure(const Error& error)
{
    if (!failure)
        failure = error;
}

void DeviceRowBatch::openFailed(const Error& error)
{
    reset();
    failure = error;
    for (const UnstoredRows::Kept& row : m_rows)
        failed.push_back(row.entry.serialNumber);
}

// On a server, a failure before the batch had any row taken ends the pass
// (the failed row first in failing): a server that stopped answering would
// otherwise hold the worker for one time-out per row.
void DeviceRowBatch::writeSingly(DeviceRowWriter& writer, bool server, std::vector<std::size_t>& indexes,
                                 std::vector<std::size_t>& failing)
{
    bool tookOne = !done.empty();
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        const std::size_t index = indexes[n];
        const DeviceRowWriter::Written written = writer.store(m_rows[index].entry);
        if (written.outcome == Outcome::Failed && server && !tookOne) {
            noteFailure(written.error);
            failing.insert(failing.end(), indexes.begin() + qsizetype(n), indexes.end());
            return;
        }
        tookOne = true;
        switch (written.outcome) {
        case Outcome::Stored:
            markDone(index);
            break;
        case Outcome::Refused:
            reports.emplace_back(refusedOperation(written), written.error);
            markDone(index);
            break;
        case Outcome::Failed:
            noteFailure(written.error);
            m_databaseFailed = m_databaseFailed || isDatabaseFailure(written.error, server);
            failing.push_back(index);
            break;
        }
    }
}

bool DeviceRowBatch::write(StoreSession& session)
{
    reset();
    DatabaseConnection& connection = session.connection();
    DeviceRowWriter& writer = DeviceRowWriter::of(session);
    QSqlDatabase db = connection.database();
    const bool upserts = writer.canUpsert();

    // Rows by kind of carried address; the rest one by one.
    std::array<std::vector<std::size_t>, 4> groups;
    std::vector<std::size_t> single;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!upserts || !DeviceRowWriter::accepts(m_rows[i].entry)) {
            single.push_back(i);
            continue;
        }
        groups[DeviceRowWriter::carriedAddresses(m_rows[i].entry)].push_back(i);
    }

    std::vector<std::size_t> failing;
    // A server statement is atomic on its own; a file takes the whole batch
    // in one transaction (one flush).
    const bool transaction = !connection.isServer();
    if (transaction && !db.transaction()) {
        openFailed(sqlError(db.lastError()));
        return false;
    }
    for (int carried = 0; carried < 4; ++carried) {
        const std::vector<std::size_t>& group = groups[carried];
        for (std::size_t first = 0; first < group.size(); first += DeviceRowWriter::MaxUpsertRows) {
            const std::size_t count = std::min<std::size_t>(DeviceRowWriter::MaxUpsertRows, group.size() - first);
            std::vector<const DeviceEntry*> chunk;
            chunk.reserve(count);
            for (std::size_t i = first; i < first + count; ++i)
                chunk.push_back(&m_rows[group[i]].entry);
            if (const Status written = writer.upsert(chunk, carried); !written) {
                noteFailure(written.error());
                failing.insert(failing.end(), group.begin() + qsizetype(first), group.end());
                break;
            }
            for (std::size_t i = first; i < first + count; ++i)
                markDone(group[i]);
        }
        if (!failing.empty()) {
            // The rest waits for the rows one by one below, so a server
            // that stopped answering costs one time-out here, not one per group.
            for (int rest = carried + 1; rest < 4; ++rest)
                failing.insert(failing.end(), groups[rest].begin(), groups[rest].end());
            failing.insert(failing.end(), single.begin(), single.end());
            single.clear();
            break;
        }
    }
    writeSingly(writer, connection.isServer(), single, failing);

    if (transaction) {
        if (failing.empty() && db.commit())
            return true;
        if (failing.empty())
            noteFailure(sqlError(db.lastError()));
        db.rollback();
        // Nothing of the transaction stands: every row once more, one by one.
        failing.clear();
        done.clear();
        reports.clear();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            failing.push_back(i);
    } else if (failing.empty()) {
        return true;
    }

    // The database failed on some rows: one by one, each its own statement,
    // to tell rows it refuses from a database that takes nothing.
    const std::size_t doneBefore = done.size();
    std::vector<std::size_t> stillFailing;
    m_databaseFailed = false;
    writeSingly(writer, connection.isServer(), failing, stillFailing);
    if (stillFailing.empty())
        return true;
    if ((done.size() > doneBefore || doneBefore > 0) && !m_databaseFailed) {
        // The database works (every row was tried, as it took one) and
        // refuses these rows: reported and dropped, as a single failed store
        // would be.
        reports.emplace_back(QStringLiteral("Can't StoreEntry"), failure.value_or(Error{}));
        for (const std::size_t index : stillFailing)
            markDone(index);
        return true;
    }
    for (const std::size_t index : stillFailing)
        failed.push_back(m_rows[index].entry.serialNumber);
    return false;
}
