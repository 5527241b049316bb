#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class DatabaseConnection;

// What one transaction did with the rows it was given.
struct RowBatchResult {
    QList<QString> stored;   // taken by the database (only when committed)
    QList<QString> refused;  // never storable, reported
    QList<QString> failed;   // the database failed on them
    bool committed = false;
    std::optional<Error> failure;  // the first failure
};

// One transaction over the rows, oldest first, for at most budgetMs (at least
// one row), on an open connection. Each row is written by the writer that
// storeEntry and addNewEntry use; a row whose value a column refuses is
// reported as they report it. Any failed row rolls the whole transaction back.
RowBatchResult writeRowBatch(DatabaseConnection& connection, const std::vector<DeviceEntry>& rows, qint64 budgetMs);
