/*
 * Keeps a first-in, first-out queue of texts together with one byte buffer holding them all, so
 * that a substring search is a single memmem pass. append writes to both, and removal zeroes the
 * bytes through forget, then lets compact reclaim them once they make up half the buffer. Entry
 * offsets rise in queue order, which lets a hit be traced back to its entry by binary search.
 * While an entry with characters above 0xFF is queued, searches go through the entries one by one
 * instead.
 */
#include "link/ports/UdpRequestQueue.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {

bool isByteText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

}  // namespace

// A single wide entry rules out the buffer for the whole queue, since its bytes there are only
// zeros and a match in it would be missed. An empty text also takes the slow path, where it
// matches every entry.
bool UdpRequestQueue::searchable(const QString& text) const
{
    // The buffer answers for needles of whole bytes without NUL (NUL separates entries).
    return m_wideEntries == 0 && !text.isEmpty() && isByteText(text) && !text.contains(QChar(0));
}

bool UdpRequestQueue::contains(const QString& text) const
{
    if (!searchable(text)) {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [&](const Entry& entry) { return entry.text.contains(text); });
    }
    const QByteArray needle = text.toLatin1();
    return ::memmem(m_searchText.constData(), static_cast<std::size_t>(m_searchText.size()), needle.constData(),
                    static_cast<std::size_t>(needle.size())) != nullptr;
}

QStringList UdpRequestQueue::removeContaining(const QString& text)
{
    std::vector<bool> drop(m_entries.size(), false);
    bool any = false;
    if (!searchable(text)) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            drop[i] = m_entries[i].text.contains(text);
            any = any || drop[i];
        }
    } else {
        const QByteArray needle = text.toLatin1();
        const char* base = m_searchText.constData();
        qsizetype from = 0;
        while (from < m_searchText.size()) {
            // Zeroed bytes of removed entries cannot match, as the needle holds no NUL.
            const void* hit = ::memmem(base + from, static_cast<std::size_t>(m_searchText.size() - from),
                                       needle.constData(), static_cast<std::size_t>(needle.size()));
            if (!hit)
                break;
            const qsizetype at = static_cast<const char*>(hit) - base;
            // The entry whose bytes hold the hit: the last one starting at or before it.
            auto it = std::upper_bound(m_entries.begin(), m_entries.end(), at,
                                       [](qsizetype position, const Entry& entry) { return position < entry.offset; });
            if (it == m_entries.begin())
                break;
            // With "AB" and "CDE" queued, the offsets are 0 and 3. A hit on "D" at 4 makes
            // upper_bound return the end, and one step back gives "CDE".
            --it;
            drop[static_cast<std::size_t>(it - m_entries.begin())] = true;
            any = true;
            // One hit is enough to drop an entry, so the search resumes behind its NUL; in the
            // example at 3 + 3 + 1 = 7, the end of the buffer.
            from = it->offset + it->text.size() + 1;
        }
    }
    QStringList removed;
    if (!any)
        return removed;
    // Usually one entry goes: erase it in place instead of copying the queue.
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (!drop[i])
            continue;
        // forget needs the text's length, so it must run before the text is moved out. Going from
        // back to front keeps the remaining indexes in drop valid, and prepend restores queue
        // order.
        forget(m_entries[i]);
        removed.prepend(std::move(m_entries[i].text));
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    compact();
    return removed;
}

void UdpRequestQueue::append(const QString& entry)
{
    Entry added;
    added.text = entry;
    added.offset = m_searchText.size();
    added.wide = !isByteText(entry);
    if (added.wide)
        ++m_wideEntries;
    // A wide entry gets zeros of the same length, so text length plus one is the space taken by
    // every entry.
    m_searchText += added.wide ? QByteArray(entry.size(), '\0') : entry.toLatin1();
    m_searchText += '\0';
    m_entries.push_back(std::move(added));
}

QString UdpRequestQueue::takeFirst()
{
    // An empty queue gives a null string.
    if (m_entries.empty())
        return QString();
    Entry first = std::move(m_entries.front());
    m_entries.pop_front();
    forget(first);
    compact();
    return std::move(first.text);
}

void UdpRequestQueue::clear()
{
    m_entries.clear();
    m_searchText.clear();
    m_garbage = 0;
    m_wideEntries = 0;
}

QString UdpRequestQueue::text() const
{
    QString result;
    for (const Entry& entry : m_entries)
        result += entry.text + QChar(0);
    return result;
}

void UdpRequestQueue::forget(const Entry& entry)
{
    if (entry.wide)
        --m_wideEntries;
    const qsizetype length = entry.text.size() + 1;
    std::memset(m_searchText.data() + entry.offset, 0, static_cast<std::size_t>(length));
    // The separator counts as well: "ABC" leaves 4 bytes of garbage.
    m_garbage += length;
}

void UdpRequestQueue::compact()
{
    if (m_entries.empty()) {
        m_searchText.clear();
        m_garbage = 0;
        return;
    }
    // Waiting until half the buffer is garbage keeps the copying rare: a buffer of 100 bytes is
    // repacked once 50 are dead.
    if (m_garbage * 2 < m_searchText.size())
        return;
    QByteArray packed;
    packed.reserve(m_searchText.size() - m_garbage);
    for (Entry& entry : m_entries) {
        const qsizetype length = entry.text.size() + 1;
        const qsizetype offset = packed.size();
        packed.append(m_searchText.constData() + entry.offset, length);
        // Each offset is updated only after its bytes were copied from the old place; copying in
        // queue order keeps the offsets rising.
        entry.offset = offset;
    }
    m_searchText = std::move(packed);
    m_garbage = 0;
}
