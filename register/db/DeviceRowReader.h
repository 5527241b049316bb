#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <functional>

class DatabaseConnection;

// The one place that reads the rows of the table TALU back: every row, in
// the database's order and as stored, each handed on as a device entry.
// Columns are found by name; one the table lacks reads as empty, and so does
// null (RemoteProt as 0). Failures are reported as the start-up's load
// reports them.
class DeviceRowReader {
public:
    using RowSink = std::function<void(const DeviceEntry& row)>;

    // Through the database's own client interface on the connection Qt
    // opened (MariaDbRowReader, SqliteRowReader): the Qt drivers make a
    // variant of every value, and parse and format every date and time
    // again, which costs several times reading the rows. Through a Qt query
    // where that way does not apply.
    static Status readAll(DatabaseConnection& connection, const RowSink& appendRow);
    // Always through a Qt query.
    static Status readByQuery(DatabaseConnection& connection, const RowSink& appendRow);

    // The statement both ways read by, and the failure reports name.
    static QString statement();
};
