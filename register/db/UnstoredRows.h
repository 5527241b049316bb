#pragma once

#include "register/DeviceEntry.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Rows written by the register that the database has not taken yet, one per
// serial number, oldest first. A later entry of a kept serial number is
// merged into its row as a second store would have written it over the
// first: every field is replaced, except an address of "*", which keeps the
// kept row's address.
class UnstoredRows {
public:
    // A kept row as handed to a store: the version tells whether the row
    // changed (a newer entry was merged in) while the store was written.
    struct Kept {
        DeviceEntry entry;
        quint64 version = 0;
    };
    struct StoredRow {
        QString serialNumber;
        quint64 version = 0;
    };

    void add(const DeviceEntry& entry);
    void remove(const QString& serialNumber);
    bool contains(const QString& serialNumber) const { return m_index.contains(serialNumber); }

    bool isEmpty() const { return m_index.isEmpty(); }
    int count() const { return static_cast<int>(m_index.size()); }

    // The kept rows, oldest first.
    std::vector<DeviceEntry> rows() const;
    // Each kept row, oldest first, without a copy of them all.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (isLive(i))
                visit(m_slots[i].entry);
        }
    }
    // The oldest rows, at most count, with their versions.
    std::vector<Kept> oldest(std::size_t count) const;
    // Drops the rows the database has taken, unless they changed since.
    void removeStored(const std::vector<StoredRow>& rows);
    // Moves a row behind all others, so rows kept after it are tried first.
    void moveToBack(const QString& serialNumber);

private:
    void compact();

    // Every path that takes a row out of its slot leaves the slot empty, so a
    // slot with a serial number is the one the index names (no look-up per
    // slot: the walks over a million kept rows would spend most time on it).
    bool isLive(std::size_t slot) const { return !m_slots[slot].entry.serialNumber.isNull(); }

    // Slots in insertion order; a removed row leaves an empty slot (no
    // serial number) until the next compaction.
    std::vector<Kept> m_slots;
    QHash<QString, std::size_t> m_index;
    quint64 m_nextVersion = 1;
};

// The rows as database-row items, each followed by code 0 (the stored form
// of "Main"/"UnstoredRows"), and back. Addresses are expected resolved: a
// database-row item carries no "*".
QString unstoredRowsText(const std::vector<DeviceEntry>& rows);
std::vector<DeviceEntry> parseUnstoredRowsText(const QString& text);
// One database-row item (without its code 0); nothing for text that is none.
std::optional<DeviceEntry> parseUnstoredRow(QStringView item);
