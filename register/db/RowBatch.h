#pragma once

#include "register/db/StoreBatch.h"
#include "register/db/UnstoredRows.h"
#include "shell/Result.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class DeviceRowWriter;

// Kept device rows written as one batch. Rows whose values every column
// accepts are written by upserts: on a file one prepared statement per row in
// one transaction, on a server one multi-row statement per kind of carried
// address. A row a column refuses is written as the single store writes it.
// When the database fails on some rows while it takes others, those rows are
// tried once more one by one; one it still refuses is reported and dropped,
// so it blocks no other row.
class DeviceRowBatch final : public StoreBatch {
public:
    explicit DeviceRowBatch(std::vector<UnstoredRows::Kept> rows);

    bool write(StoreSession& session) override;
    void openFailed(const Error& failure) override;

    const std::vector<UnstoredRows::Kept>& rows() const { return m_rows; }

    // Taken by the database (or refused for good: also done with).
    std::vector<UnstoredRows::StoredRow> done;
    // Not taken; kept for a later attempt.
    std::vector<QString> failed;
    // The first failure that kept rows from being taken.
    std::optional<Error> failure;
    // "Can't ..." reports for the main thread: operation and failure.
    std::vector<std::pair<QString, Error>> reports;

private:
    void reset();
    // Writes the rows at the indexes one by one; what failed stays in failing.
    void writeSingly(DeviceRowWriter& writer, bool server, std::vector<std::size_t>& indexes, std::vector<std::size_t>& failing);
    void markDone(std::size_t index);
    void noteFailure(const Error& error);

    std::vector<UnstoredRows::Kept> m_rows;
    // A row failed for a reason of the database, not of the row (disk full,
    // connection lost).
    bool m_databaseFailed = false;
};
