#include "mirror/DeletedDevices.h"

#include <algorithm>

void DeletedDevices::load(const QString& text)
{
    m_serials.clear();
    m_counts.clear();
    m_sent = 0;
    // Skipping empty parts drops the piece after the last terminator.
    const QStringList items = text.split(QChar(0), Qt::SkipEmptyParts);
    for (const QString& item : items)
        append(item);
}

QString DeletedDevices::text() const
{
    QString list;
    for (const QString& serial : m_serials) {
        list += serial;
        list += QChar(0);
    }
    return list;
}

void DeletedDevices::append(const QString& serialNumber)
{
    if (serialNumber.isEmpty())
        return;
    m_serials.push_back(serialNumber);
    ++m_counts[serialNumber];
}

bool DeletedDevices::contains(const QString& serialNumber) const
{
    return m_counts.contains(serialNumber);
}

QString DeletedDevices::takeNextToSend()
{
    if (m_sent >= count())
        return {};
    return m_serials[static_cast<std::size_t>(m_sent++)];
}

QString DeletedDevices::confirmOldest()
{
    if (m_sent <= 0 || m_serials.empty())
        return {};
    const QString serial = m_serials.front();
    m_serials.pop_front();
    --m_sent;
    // A serial number listed twice goes from 2 to 1 here, so contains() stays true until its last
    // entry is confirmed.
    if (--m_counts[serial] <= 0)
        m_counts.remove(serial);
    return serial;
}

bool DeletedDevices::bringForward(const QString& serialNumber)
{
    const auto next = m_serials.begin() + m_sent;
    const auto it = std::find(next, m_serials.end(), serialNumber);
    if (it == m_serials.end())
        return false;
    std::rotate(next, it, it + 1);
    return true;
}
