/*
 * Linear probing: a pair sits at the row its hash's low bits give or in the next free one after
 * it, wrapping at the end. A search stops at the first free row, so insert keeps half the rows
 * free and remove leaves no gap inside a run.
 */
#include "register/SerialIndex.h"

#include <QHash>
#include <QHashSeed>

quint32 SerialIndex::hashOf(QStringView serialNumber)
{
    const std::size_t h = qHash(serialNumber, QHashSeed::globalSeed());
    return static_cast<quint32>(h ^ (static_cast<quint64>(h) >> 32));
}

void SerialIndex::insert(quint32 hash, int slot)
{
    // Must come before mask(), which is meaningless for an empty table. With 16 rows the ninth
    // pair doubles them: 9 * 2 > 16.
    if ((m_count + 1) * 2 > m_entries.size())
        grow();
    std::size_t i = hash & mask();
    while (m_entries[i].slot >= 0)
        i = (i + 1) & mask();
    m_entries[i] = {hash, slot};
    ++m_count;
}

void SerialIndex::remove(quint32 hash, int slot)
{
    if (m_entries.empty())
        return;
    std::size_t i = hash & mask();
    while (m_entries[i].slot >= 0 && !(m_entries[i].slot == slot && m_entries[i].hash == hash))
        i = (i + 1) & mask();
    if (m_entries[i].slot < 0)
        return;
    // Pairs behind the gap that would no longer be reached move into it.
    for (std::size_t j = (i + 1) & mask(); m_entries[j].slot >= 0; j = (j + 1) & mask()) {
        // With i = 14, j = 1 and 16 rows, a pair with home 15 stays, one with home 14 moves.
        const std::size_t home = m_entries[j].hash & mask();
        const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!reachable) {
            m_entries[i] = m_entries[j];
            i = j;
        }
    }
    m_entries[i] = Entry{};
    --m_count;
}

void SerialIndex::clear()
{
    m_entries = std::vector<Entry>();
    m_count = 0;
}

void SerialIndex::grow()
{
    std::vector<Entry> old = std::move(m_entries);
    m_entries.assign(old.empty() ? 16 : old.size() * 2, Entry{});
    m_count = 0;
    for (const Entry& e : old) {
        if (e.slot >= 0)
            insert(e.hash, e.slot);
    }
}
