#include "register/db/RowidHints.h"

#include <atomic>
#include <limits>
#include <type_traits>

namespace {

constexpr int MaxPackedLength = 9;

// Seven bits a character, the first in the lowest bits; 0 when the serial
// number does not pack (empty, longer than nine, a character 0 or beyond
// ASCII). No character is 0, so two serial numbers never share a key.
template <typename Text>
std::uint64_t packed(const Text& text)
{
    if (text.empty() || text.size() > MaxPackedLength)
        return 0;
    std::uint64_t key = 0;
    int shift = 0;
    for (const auto c : text) {
        const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
        if (code == 0 || code >= 0x80)
            return 0;
        key |= std::uint64_t(code) << shift;
        shift += 7;
    }
    return key;
}

std::uint64_t keyOf(const QString& serialNumber)
{
    return packed(std::u16string_view(reinterpret_cast<const char16_t*>(serialNumber.constData()),
                                      std::size_t(serialNumber.size())));
}

std::atomic<bool> enabled{true};

std::uint32_t heldRowid(std::int64_t rowid)
{
    return rowid > 0 && rowid <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(rowid) : 0;
}

}  // namespace

std::size_t RowidHints::slotOf(std::uint64_t key) const
{
    // Mixed, then scaled onto the table without a power-of-two size.
    const std::uint64_t mixed = (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(((mixed >> 32) * std::uint64_t(m_slots.size())) >> 32);
}

std::int64_t RowidHints::find(const QString& serialNumber) const
{
    const std::uint64_t key = keyOf(serialNumber);
    if (key == 0 || m_slots.empty())
        return 0;
    for (std::size_t slot = slotOf(key);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        if (m_slots[slot].key == key)
            return m_slots[slot].rowid;
        if (m_slots[slot].key == 0)
            return 0;
    }
}

void RowidHints::put(std::uint64_t key, std::uint32_t rowid)
{
    // A fifth of the slots stays free, so a look-up ends after a few.
    if ((m_size + 1) * 5 > m_slots.size() * 4)
        rehash(std::max<std::size_t>(1024, m_slots.size() + m_slots.size() / 2));
    for (std::size_t slot = slotOf(key);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        if (m_slots[slot].key == key) {
            m_slots[slot].rowid = rowid;
            return;
        }
        if (m_slots[slot].key == 0) {
            m_slots[slot] = {key, rowid};
            ++m_size;
            return;
        }
    }
}

void RowidHints::rehash(std::size_t capacity)
{
    std::vector<Slot> old(capacity, Slot{0, 0});
    old.swap(m_slots);
    m_size = 0;
    for (const Slot& slot : old) {
        if (slot.key != 0)
            put(slot.key, slot.rowid);
    }
}

void RowidHints::remember(const QString& serialNumber, std::int64_t rowid)
{
    if (const std::uint64_t key = keyOf(serialNumber); key != 0)
        put(key, heldRowid(rowid));
}

void RowidHints::remember(std::string_view serialNumber, std::int64_t rowid)
{
    if (const std::uint64_t key = packed(serialNumber); key != 0)
        put(key, heldRowid(rowid));
}

void RowidHints::reserve(std::size_t count)
{
    // Room for a fifth more devices before the table must grow.
    const std::size_t capacity = count + count / 2 + 1024;
    if (capacity > m_slots.size())
        rehash(capacity);
}

void RowidHints::setEnabled(bool on)
{
    enabled.store(on);
}

bool RowidHints::isEnabled()
{
    return enabled.load();
}
