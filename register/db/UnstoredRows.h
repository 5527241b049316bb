#pragma once

#include "register/DeviceEntry.h"

#include <QHash>
#include <QString>

#include <vector>

// Rows written by the register that the database has not taken yet, one per
// serial number, oldest first. A later entry of a kept serial number is
// merged into its row as a second store would have written it over the
// first: every field is replaced, except an address of "*", which keeps the
// kept row's address.
class UnstoredRows {
public:
    void add(const DeviceEntry& entry);
    void remove(const QString& serialNumber);
    bool contains(const QString& serialNumber) const { return m_index.contains(serialNumber); }

    bool isEmpty() const { return m_index.isEmpty(); }
    int count() const { return static_cast<int>(m_index.size()); }

    // The kept rows, oldest first.
    std::vector<DeviceEntry> rows() const;
    // Drops the rows whose serial numbers the database has taken.
    void removeStored(const QList<QString>& serialNumbers);
    // Moves a row behind all others, so rows kept after it are tried first.
    void moveToBack(const QString& serialNumber);

private:
    void compact();

    // Slots in insertion order; a removed row leaves an empty slot (no
    // serial number) until the next compaction.
    std::vector<DeviceEntry> m_slots;
    QHash<QString, std::size_t> m_index;
};

// The rows as database-row items, each followed by code 0 (the stored form
// of "Main"/"UnstoredRows"), and back. Addresses are expected resolved: a
// database-row item carries no "*".
QString unstoredRowsText(const std::vector<DeviceEntry>& rows);
std::vector<DeviceEntry> parseUnstoredRowsText(const QString& text);
