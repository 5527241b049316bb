#include "link/ports/UdpRequestQueue.h"

#include <QChar>

bool UdpRequestQueue::contains(const QString& text) const
{
    for (const QString& entry : m_entries) {
        if (entry.contains(text))
            return true;
    }
    return false;
}

QStringList UdpRequestQueue::removeContaining(const QString& text)
{
    QStringList removed;
    std::deque<QString> kept;
    for (QString& entry : m_entries) {
        if (entry.contains(text))
            removed << std::move(entry);
        else
            kept.push_back(std::move(entry));
    }
    m_entries = std::move(kept);
    return removed;
}

QString UdpRequestQueue::takeFirst()
{
    if (m_entries.empty())
        return QString();
    QString entry = std::move(m_entries.front());
    m_entries.pop_front();
    return entry;
}

QString UdpRequestQueue::text() const
{
    QString result;
    for (const QString& entry : m_entries)
        result += entry + QChar(0);
    return result;
}
