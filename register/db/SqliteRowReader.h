#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <functional>
#include <optional>

class DatabaseConnection;

// Reads the rows of TALU through SQLite's own interface on the connection
// the Qt driver opened. The Qt driver makes a variant of every value of a
// row before it is asked for one, and has SQLite convert every text to
// UTF-16 first; here a text of plain ASCII (nearly every stored value) is
// taken as it is. Every other value becomes the variant the Qt driver would
// make and is read by TaluColumn::load, so each row comes out exactly as
// through a Qt query.
class SqliteRowReader {
public:
    // The rows of statement (every column of TALU). Nothing (before any row
    // was handed on) where this way does not apply: not an SQLite
    // connection, or the statement could not be prepared.
    static std::optional<Status> read(DatabaseConnection& connection, const QString& statement,
                                      const std::function<void(const DeviceEntry& row)>& appendRow);
};
