/*
 * Keeps rows that wait for the database in a vector ordered by age, with a hash from serial number
 * to slot. A store takes copies through oldest() and later reports them to removeStored(), which
 * compares versions so that a row changed in the meantime stays. Removing or moving a row empties
 * its slot without shifting the others, and compact() closes the gaps later and renumbers the
 * hash. The functions at the end turn rows into text and back.
 */
#include "register/db/UnstoredRows.h"

#include "register/PendingItemText.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

const QString notCarried = QStringLiteral("*");

void merge(DeviceEntry& kept, const DeviceEntry& newer)
{
    // Both addresses are saved before the assignment below overwrites them. Only "*" brings the
    // old one back; an empty address in the newer entry replaces it.
    const QString gprs = kept.gprsIpAddress;
    const QString lan = kept.lanIpAddress;
    kept = newer;
    if (kept.gprsIpAddress == notCarried)
        kept.gprsIpAddress = gprs;
    if (kept.lanIpAddress == notCarried)
        kept.lanIpAddress = lan;
}

}  // namespace

// The serial number must not be null, since isLive() takes such a slot for a removed row.
void UnstoredRows::add(const DeviceEntry& entry)
{
    const auto found = m_index.constFind(entry.serialNumber);
    if (found != m_index.constEnd()) {
        Kept& kept = m_slots[*found];
        merge(kept.entry, entry);
        // The row keeps its place but gets a new version. If a store took it as version 4 and it
        // is now 9, removeStored() with 4 leaves it waiting.
        kept.version = m_nextVersion++;
        return;
    }
    // The size before the append is the index the new row will get.
    m_index.insert(entry.serialNumber, m_slots.size());
    m_slots.push_back(Kept{entry, m_nextVersion++});
}

void UnstoredRows::remove(const QString& serialNumber)
{
    const auto found = m_index.constFind(serialNumber);
    if (found == m_index.constEnd())
        return;
    // The slot is emptied first, as erasing ends the life of the iterator that names it.
    m_slots[*found] = Kept();
    m_index.erase(found);
    compact();
}

std::vector<DeviceEntry> UnstoredRows::rows() const
{
    std::vector<DeviceEntry> kept;
    kept.reserve(m_index.size());
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (isLive(i))
            kept.push_back(m_slots[i].entry);
    }
    return kept;
}

std::vector<UnstoredRows::Kept> UnstoredRows::oldest(std::size_t count) const
{
    std::vector<Kept> kept;
    kept.reserve(std::min(count, std::size_t(m_index.size())));
    // Stops at count rows, not at count slots, so empty slots do not reduce what a store gets.
    for (std::size_t i = 0; i < m_slots.size() && kept.size() < count; ++i) {
        if (isLive(i))
            kept.push_back(m_slots[i]);
    }
    return kept;
}

void UnstoredRows::removeStored(const std::vector<StoredRow>& rows)
{
    for (const StoredRow& row : rows) {
        const auto found = m_index.constFind(row.serialNumber);
        // Passes over rows that were removed meanwhile and rows merged with a newer entry, which
        // still have to be stored.
        if (found == m_index.constEnd() || m_slots[*found].version != row.version)
            continue;
        m_slots[*found] = Kept();
        m_index.erase(found);
    }
    compact();
}

void UnstoredRows::moveToBack(const QString& serialNumber)
{
    const auto found = m_index.find(serialNumber);
    if (found == m_index.end())
        return;
    // The version moves along unchanged, so a store already under way can still report this row as
    // taken.
    Kept kept = std::move(m_slots[*found]);
    m_slots[*found] = Kept();
    *found = m_slots.size();
    m_slots.push_back(std::move(kept));
    compact();
}

// Empty slots are squeezed out once they are the majority, so a long
// outage followed by many stores never leaves a large vector behind.
void UnstoredRows::compact()
{
    if (m_index.isEmpty()) {
        m_slots.clear();
        m_slots.shrink_to_fit();
        return;
    }
    // With 100 rows kept, 215 slots are left alone and 216 are compacted. A compaction thus drops
    // at least as many slots as it keeps, which keeps the cost per removal low.
    if (m_slots.size() < 2 * static_cast<std::size_t>(m_index.size()) + 16)
        return;
    std::vector<Kept> kept;
    kept.reserve(m_index.size());
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (isLive(i))
            kept.push_back(std::move(m_slots[i]));
    }
    m_slots = std::move(kept);
    // Order and versions are unchanged but the positions are not, so each index entry has to be
    // set again before the next look-up.
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        m_index[m_slots[i].entry.serialNumber] = i;
}

QString unstoredRowsText(const std::vector<DeviceEntry>& rows)
{
    QString text;
    for (const DeviceEntry& entry : rows)
        text += PendingItemText::databaseRowItem(entry) + QChar(0);
    return text;
}

std::vector<DeviceEntry> parseUnstoredRowsText(const QString& text)
{
    std::vector<DeviceEntry> rows;
    for (const QStringView item : QStringView(text).split(QChar(0), Qt::SkipEmptyParts)) {
        // An item that cannot be read is left out and the others are still returned.
        if (std::optional<DeviceEntry> entry = parseUnstoredRow(item))
            rows.push_back(std::move(*entry));
    }
    return rows;
}

// Expects at least 12 tab-separated fields, a code 3, then at least three more: last update, GPRS
// address and LAN address. Field 0 is not used, and fields beyond these are ignored.
std::optional<DeviceEntry> parseUnstoredRow(QStringView item)
{
    const qsizetype separator = item.indexOf(QChar(3));
    if (separator < 0)
        return std::nullopt;
    const QList<QStringView> fields = item.left(separator).split(QLatin1Char('\t'));
    const QList<QStringView> tail = item.mid(separator + 1).split(QLatin1Char('\t'));
    // Checked before any access by position below; a row without a serial number could not be
    // indexed.
    if (fields.size() < 12 || tail.size() < 3 || fields.at(1).isEmpty())
        return std::nullopt;
    DeviceEntry entry;
    entry.serialNumber = fields.at(1).toString();
    entry.targetName = fields.at(2).toString();
    entry.deviceName = fields.at(3).toString();
    entry.firmwareVersion = fields.at(4).toString();
    entry.lastNetwork = fields.at(5).toString();
    entry.remotePort = fields.at(6).toString();
    entry.remotePhrase = fields.at(7).toString();
    entry.vdsGprsPort = fields.at(8).toString();
    entry.vdsLanPort = fields.at(9).toString();
    const int protocol = fields.at(10).toInt();
    // Out-of-range numbers go to the nearest limit, so 40000 becomes 32767, unlike
    // TaluColumn::load, which gives 0. Text that is no number gives 0.
    entry.remoteProt = qint16(std::clamp(protocol, int(std::numeric_limits<qint16>::min()),
                                         int(std::numeric_limits<qint16>::max())));
    entry.gsmNumber = fields.at(11).toString();
    entry.lastUpdate = tail.at(0).toString();
    entry.gprsIpAddress = tail.at(1).toString();
    entry.lanIpAddress = tail.at(2).toString();
    return entry;
}
