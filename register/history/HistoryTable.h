#pragma once

#include "register/HistoryRecorder.h"
#include "shell/Result.h"

#include <QString>

#include <vector>

class DatabaseConnection;

// The table TALU_History beside TALU: one row per change of a device, made
// by the program on first use in either database. Every value is bound.
namespace HistoryTable {

inline constexpr const char* Name = "TALU_History";

// Creates the table and its indexes unless they are there.
Status create(DatabaseConnection& connection);
// Inserts the events in one transaction; nothing is kept on failure.
Status insert(DatabaseConnection& connection, const std::vector<HistoryEvent>& events);
// Deletes at most limit rows older than the time; the number deleted.
Result<int> prune(DatabaseConnection& connection, const QString& olderThan, int limit);
// The device's rows, newest first, at most limit.
Result<std::vector<HistoryEvent>> read(DatabaseConnection& connection, const QString& serialNumber, int limit);

}  // namespace HistoryTable
