#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>

// The UDP requests waiting for a call-back or an answer: entries of sender
// address, "|", request message, taken from the front. Its text form ends
// every entry in NUL.
//
// Every new request asks whether its serial number occurs anywhere in the
// queue, so beside the entries the queue keeps their bytes in one buffer
// (link text is one byte per character) and searches that in one pass.
// Bytes of entries that left are zeroed and reclaimed now and then.
class UdpRequestQueue {
public:
    bool isEmpty() const { return m_entries.empty(); }
    int count() const { return static_cast<int>(m_entries.size()); }

    // Whether the text occurs anywhere in the queue (never across two entries).
    bool contains(const QString& text) const;
    // Drops every entry that contains the text; returns them in queue order.
    QStringList removeContaining(const QString& text);

    void append(const QString& entry);
    QString takeFirst();
    void clear();

    QString text() const;

private:
    struct Entry {
        QString text;
        qsizetype offset = 0;  // of its bytes in m_searchText
        bool wide = false;     // holds a character beyond one byte: not in the buffer
    };

    bool searchable(const QString& text) const;
    void forget(const Entry& entry);
    void compact();

    std::deque<Entry> m_entries;
    QByteArray m_searchText;
    qsizetype m_garbage = 0;
    int m_wideEntries = 0;
};
