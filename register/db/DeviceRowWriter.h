#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class DatabaseConnection;
struct TaluColumn;

// The one place that writes a device row of the table TALU: the look-up by
// serial number, the update and the insert. Each statement is prepared once
// per writer, on first use, and every value, the serial number included, is
// bound. The single store and the batch both write through it, so a row is
// written alike either way.
class DeviceRowWriter {
public:
    enum class Outcome {
        Stored,
        Refused,  // a column refused a value: nothing written
        Failed,   // the database failed
    };
    // What became of a row; error tells why unless it was stored.
    struct Written {
        Outcome outcome = Outcome::Stored;
        Error error;

        bool stored() const { return outcome == Outcome::Stored; }
        Status status() const { return stored() ? Status() : Status(error); }
    };

    // On an open connection, which must stay open while the writer lives.
    explicit DeviceRowWriter(DatabaseConnection& connection);

    // Whether a row of the serial number is stored.
    Result<bool> exists(const QString& serialNumber);
    // Overwrites every column of the stored row, except an address of "*",
    // which keeps the stored address.
    Written update(const DeviceEntry& entry);
    // Inserts a row into the columns the table has; "*" addresses are
    // stored empty. A value a column refuses leaves it empty (FirmwareVersion
    // then holds "?"); a refused serial number refuses the row, which could
    // never be found, updated or deleted again.
    Written insert(const DeviceEntry& entry);

private:
    Status prepareInsert();

    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_exists;
    // One update per combination of carried ("*") addresses.
    std::array<std::optional<QSqlQuery>, 4> m_updates;
    std::optional<QSqlQuery> m_insert;
    std::vector<const TaluColumn*> m_insertColumns;
};
