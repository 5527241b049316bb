#pragma once

#include <QHash>
#include <QString>

#include <deque>

// The serial numbers of devices deleted here and not yet confirmed by the
// peer, oldest first. A serial number stays in the list until the peer has
// answered its DeleteReq, so a link lost in between loses no deletion.
// Stored as "MirrorServer"/"DeletedDevices": each serial number followed by
// one character of code 0.
class DeletedDevices {
public:
    void load(const QString& text);
    QString text() const;

    void append(const QString& serialNumber);
    bool contains(const QString& serialNumber) const;
    bool isEmpty() const { return m_serials.empty(); }
    int count() const { return static_cast<int>(m_serials.size()); }

    // The next serial number not yet sent in this connection, now counted as
    // sent; empty when all are out.
    QString takeNextToSend();
    int sentCount() const { return m_sent; }
    // Makes the serial number the next to send. False when it is not listed
    // or its request is already out.
    bool bringForward(const QString& serialNumber);
    // The answer to the oldest request came: that serial number leaves the
    // list. Returns it (empty when none was out).
    QString confirmOldest();
    // The link is gone: unanswered requests are sent again next time.
    void resendAll() { m_sent = 0; }

private:
    std::deque<QString> m_serials;
    QHash<QString, int> m_counts;  // how often each serial number is listed
    int m_sent = 0;  // the first m_sent serial numbers are out, unanswered
};
