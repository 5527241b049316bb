#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class DatabaseConnection;
class RowidHints;
class SqliteStatement;
class StoreSession;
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
        bool inserted = false;  // by store: the row was new

        bool stored() const { return outcome == Outcome::Stored; }
        Status status() const { return stored() ? Status() : Status(error); }
    };

    // The values of a row as bound, in column order; "*" addresses as empty
    // text (kept by an update, stored empty by an insert).
    using Values = std::array<QVariant, 14>;

    // On an open connection, which must stay open while the writer lives.
    explicit DeviceRowWriter(DatabaseConnection& connection);
    ~DeviceRowWriter();

    // Whether rows can be written by one upsert (insert, or update of the
    // row with the same serial number): the table has a unique key on the
    // serial number and every column. Otherwise a look-up and an update or
    // insert per row.
    bool canUpsert();
    // Whether every column takes the row's value; a row that is refused is
    // written by store, which reports it as the single store does.
    static bool accepts(const DeviceEntry& entry);
    // The row's values, unless a column refuses one.
    static std::optional<Values> acceptedValues(const DeviceEntry& entry);
    // Which addresses the entry carries (not "*"): bit 0 GPRS, bit 1 LAN.
    static int carriedAddresses(const DeviceEntry& entry);

    // One statement: rows that every column accepts, of the same carried
    // addresses, each serial number once, at most MaxUpsertRows. On the
    // server one prepared multi-row statement (one round trip); on a file one
    // prepared row statement per row, run through SQLite's own interface
    // with the entries' texts bound as they are. Only when canUpsert().
    Status upsert(std::span<const DeviceEntry* const> rows, int carried);
    // On a file, upsert first updates a row by its hinted rowid; the hints
    // are read from the file on first use (or by prepareHints) and kept up
    // to date by the stores. They must outlive the writer; null: none.
    void useHints(RowidHints* hints) { m_hints = hints; }
    void prepareHints();
    // The session's writer, with the session's hints on a file.
    static DeviceRowWriter& of(StoreSession& session);
    static constexpr int MaxUpsertRows = 512;

    // As storeEntry writes a row: updated when stored, inserted otherwise.
    Written store(const DeviceEntry& entry);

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
    QString upsertText(int carried, int rows) const;
    Result<QSqlQuery*> upsertStatement(int carried, int rows);
    Result<SqliteStatement*> fileUpsertStatement(int carried);
    QString hintedUpdateText(int carried) const;
    Result<SqliteStatement*> hintedUpdateStatement(int carried);
    Status upsertFile(std::span<const DeviceEntry* const> rows, int carried);

    QSqlDatabase m_db;
    bool m_server = false;
    std::optional<QSqlQuery> m_exists;
    // One update per combination of carried ("*") addresses.
    std::array<std::optional<QSqlQuery>, 4> m_updates;
    std::optional<QSqlQuery> m_insert;
    std::vector<const TaluColumn*> m_insertColumns;
    std::optional<bool> m_canUpsert;
    // By carried addresses and number of rows.
    std::map<std::pair<int, int>, QSqlQuery> m_upserts;
    // On a file, by carried addresses.
    std::array<std::unique_ptr<SqliteStatement>, 4> m_fileUpserts;
    // The update of a row by its rowid, by carried addresses.
    std::array<std::unique_ptr<SqliteStatement>, 4> m_hintedUpdates;
    RowidHints* m_hints = nullptr;
    std::vector<qint64> m_rowids;
};
