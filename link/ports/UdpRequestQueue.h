#pragma once

#include <QString>
#include <QStringList>

#include <deque>

// The UDP requests waiting for a call-back or an answer: entries of sender
// address, "|", request message, taken from the front. Its text form ends
// every entry in NUL.
class UdpRequestQueue {
public:
    bool isEmpty() const { return m_entries.empty(); }
    int count() const { return static_cast<int>(m_entries.size()); }

    // Whether the text occurs anywhere in the queue.
    bool contains(const QString& text) const;
    // Drops every entry that contains the text; returns them in queue order.
    QStringList removeContaining(const QString& text);

    void append(const QString& entry) { m_entries.push_back(entry); }
    QString takeFirst();
    void clear() { m_entries.clear(); }

    QString text() const;

private:
    std::deque<QString> m_entries;
};
