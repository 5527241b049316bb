#include "register/db/RowBatch.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceRowWriter.h"
#include "shell/ErrorReport.h"

#include <QElapsedTimer>
#include <QSqlError>

#include <optional>

namespace {

void reportFailure(const char* operation)
{
    reportError(QStringLiteral("Can't ") + QLatin1String(operation) + errorSuffix(QStringLiteral(": ")));
}

using Outcome = DeviceRowWriter::Outcome;

// A row as storeEntry writes it: updated when stored, inserted otherwise. A
// refused row is reported as the single store reports it.
Outcome storeRow(DeviceRowWriter& writer, const DeviceEntry& entry)
{
    const std::optional<bool> found = writer.exists(entry.SerialNumber);
    if (!found)
        return Outcome::Failed;
    const Outcome outcome = *found ? writer.update(entry) : writer.insert(entry);
    if (outcome == Outcome::Refused)
        reportFailure(*found ? "StoreEntry" : "AddNewEntry");
    return outcome;
}

}  // namespace

RowBatchResult writeRowBatch(DatabaseConnection& connection, const std::vector<DeviceEntry>& rows, qint64 budgetMs)
{
    RowBatchResult result;
    auto noteFailure = [&result] {
        if (result.failure.source.isEmpty())
            result.failure = pendingError();
        clearPendingError();
    };
    QSqlDatabase db = connection.database();
    if (!db.transaction()) {
        raiseSqlError(db.lastError());
        noteFailure();
        for (const DeviceEntry& entry : rows)
            result.failed << entry.SerialNumber;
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
            switch (storeRow(writer, entry)) {
            case Outcome::Stored:
                written << entry.SerialNumber;
                break;
            case Outcome::Refused:
                result.refused << entry.SerialNumber;
                break;
            case Outcome::Failed:
                noteFailure();
                result.failed << entry.SerialNumber;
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
        raiseSqlError(db.lastError());
        noteFailure();
        result.failed = written;
    }
    if (!db.rollback())
        clearPendingError();
    return result;
}

