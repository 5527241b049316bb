#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Where each device's row was last seen in an SQLite file: its serial
// number's rowid. A store then updates the row by its rowid and skips the
// serial number's index, whose pages otherwise cost a read per row at a
// million rows. Only a hint: the update also checks the serial number, so a
// row that another connection deleted, moved or replaced is simply not
// found, and the ordinary store finds it (and refreshes the hint).
//
// Kept compact, about 18 bytes per device: a serial number of up to nine
// ASCII characters (every device's) packs into 64 bits, a rowid into 32.
// Any other serial number or rowid is never held and always takes the
// ordinary store.
class RowidHints {
public:
    // 0 when none is held.
    std::int64_t find(const QString& serialNumber) const;
    void remember(const QString& serialNumber, std::int64_t rowid);
    // As remember, from the bytes SQLite returns (UTF-8).
    void remember(std::string_view serialNumber, std::int64_t rowid);
    // Room for this many without growing.
    void reserve(std::size_t count);

    std::size_t size() const { return m_size; }

    // Whether stores on a file use hints (on unless a measurement of both
    // side by side switches them off); read when a batch starts.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Whether the hints were read from the file once (they then last while
    // the store session does, also over reconnections).
    bool isLoaded() const { return m_loaded; }
    void setLoaded() { m_loaded = true; }

private:
    // A look-up reads one slot (rarely two cache lines).
    struct [[gnu::packed]] Slot {
        std::uint64_t key;  // 0: free (no serial number packs into 0)
        std::uint32_t rowid;  // 0: the serial number has no hint
    };

    std::size_t slotOf(std::uint64_t key) const;
    void put(std::uint64_t key, std::uint32_t rowid);
    void rehash(std::size_t capacity);

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    bool m_loaded = false;
};
