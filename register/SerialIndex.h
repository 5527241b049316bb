#pragma once

#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// The slots of the table's serial numbers by the texts' hashes: an open
// table of (hash, slot) pairs, eight bytes a row and one memory access to
// the candidates, where a hash of texts would hold a node and a copy of the
// key per row. It keeps no texts: the caller compares the candidates' own
// serial numbers, so one serial may have several slots (a rename can make
// two rows alike). Hashes are seeded per process, as QHash's are: serial
// numbers come from the network.
class SerialIndex {
public:
    static quint32 hashOf(QStringView serialNumber);

    // Calls f(slot) for every slot stored under this hash.
    template <typename F>
    void forEachCandidate(quint32 hash, F f) const
    {
        if (m_entries.empty())
            return;
        for (std::size_t i = hash & mask(); m_entries[i].slot >= 0; i = (i + 1) & mask()) {
            if (m_entries[i].hash == hash)
                f(m_entries[i].slot);
        }
    }
    void insert(quint32 hash, int slot);
    // Removes the pair; nothing when it is not there.
    void remove(quint32 hash, int slot);
    void clear();

private:
    struct Entry {
        quint32 hash = 0;
        qint32 slot = -1;  // -1: free
    };

    std::size_t mask() const { return m_entries.size() - 1; }
    void grow();

    std::vector<Entry> m_entries;  // a power of two, at most half full
    std::size_t m_count = 0;
};
