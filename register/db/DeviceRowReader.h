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

    // On a MariaDB server straight from the client library, as the server
    // sends the rows: the Qt driver makes a variant of every value and parses
    // and formats every date and time again, which costs several times the
    // transfer. Through a Qt query elsewhere, and for a table with a column
    // of a kind this program does not create.
    static Status readAll(DatabaseConnection& connection, const RowSink& appendRow);
    // Always through a Qt query.
    static Status readByQuery(DatabaseConnection& connection, const RowSink& appendRow);

    // The statement both ways read by, and the failure reports name.
    static QString statement();
};
