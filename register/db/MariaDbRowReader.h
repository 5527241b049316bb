#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <functional>
#include <optional>

class DatabaseConnection;

// Reads the rows of TALU through the MariaDB client library, on the very
// connection the Qt driver opened (its handle), streamed: each row is handed
// on as it arrives, while the server sends the next, and the whole result is
// never held in memory. Every value comes out as the Qt driver and
// TaluColumn::load make it, except a date and time that the local time zone
// lacks (a daylight-saving gap), which stays as stored instead of reading as
// empty.
class MariaDbRowReader {
public:
    // The rows of statement (every column of TALU). Nothing (before any row
    // was handed on) where this way cannot read the table as the Qt query
    // does: not a MariaDB connection, the statement failed, or a column of a
    // kind the program does not create.
    static std::optional<Status> read(DatabaseConnection& connection, const QString& statement,
                                      const std::function<void(const DeviceEntry& row)>& appendRow);
};
