#include "register/db/RowBatch.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceRowWriter.h"
#include "shell/ErrorReport.h"
#include "shell/Result.h"

#include <QElapsedTimer>
#include <QSqlError>

#include <optional>

namespace {

using Outcome = DeviceRowWriter::Outcome;

// A row as storeEntry writes it: updated when stored, inserted otherwise. A
// refused row is reported as the single store reports it.
DeviceRowWriter::Written storeRow(DeviceRowWriter& writer, const DeviceEntry& entry)
{
    const Result<bool> found = writer.exists(entry.serialNumber);
    if (!found)
        return {Outcome::Failed, found.error()};
    DeviceRowWriter::Written written = *found ? writer.update(entry) : writer.insert(entry);
    if (written.outcome == Outcome::Refused)
        reportFailure(*found ? QStringLiteral("Can't StoreEntry") : QStringLiteral("Can't AddNewEntry"), written.error);
    return written;
}

}  // namespace

RowBatchResult writeRowBatch(DatabaseConnection& connection, const std::vector<DeviceEntry>& rows, qint64 budgetMs)
{
    RowBatchResult result;
    auto noteFailure = [&result](const Error& error) {
        if (!result.failure)
            result.failure = error;
    };
    QSqlDatabase db = connection.database();
    if (!db.transaction()) {
        noteFailure(sqlError(db.lastError()));
        for (const DeviceEntry& entry : rows)
            result.failed << entry.serialNumber;
        return result;
    }
    QList<QString> written;
    {
        DeviceRowWriter writer(connection);
        QElapsedTimer spent;
        spent.start();
        for (const DeviceEntry& entry : rows) {
            if (!written.isEmpty() && spent.elapsed() >= budgetMs)
                break;
            const DeviceRowWriter::Written row = storeRow(writer, entry);
            switch (row.outcome) {
            case Outcome::Stored:
                written << entry.serialNumber;
                break;
            case Outcome::Refused:
                result.refused << entry.serialNumber;
                break;
            case Outcome::Failed:
                noteFailure(row.error);
                result.failed << entry.serialNumber;
                break;
            }
        }
    }
    if (result.failed.isEmpty() && db.commit()) {
        result.committed = true;
        result.stored = written;
        return result;
    }
    if (result.failed.isEmpty()) {
        noteFailure(sqlError(db.lastError()));
        result.failed = written;
    }
    // The failure is in the result already; a failed rollback adds nothing.
    db.rollback();
    return result;
}
