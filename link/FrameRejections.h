#pragma once

#include "shell/MinuteCounter.h"

#include <QHash>
#include <QString>

#include <functional>

// Frames the link could not read, counted per sender over the last minute.
// A sender whose frames fail is named once with the likely cause ("reports
// from 10.1.2.3 cannot be read: different key phrase?"), then again at most
// every WarnAgainSeconds while it keeps failing, and warnings of all senders
// together at most one per WarnGapSeconds, so a flood writes few lines.
class FrameRejections {
public:
    enum class Reason {
        Unreadable,  // no frame marks after decrypting: most likely another key phrase
        Checksum,    // the marks are there, the checksum is wrong: damaged on the way
    };

    static constexpr qint64 WarnAgainSeconds = 600;
    static constexpr qint64 WarnGapSeconds = 5;
    // Senders remembered at once; a flood of new senders is counted all the same.
    static constexpr int MaxSenders = 1024;

    // Receives the warning text (in the current language).
    void setWarning(std::function<void(const QString& text)> warning) { m_warning = std::move(warning); }

    void reject(const QString& sender, Reason reason, qint64 nowSeconds);

    int lastMinute(qint64 nowSeconds) const { return m_counter.lastMinute(nowSeconds); }
    QString lastSender() const { return m_lastSender; }
    Reason lastReason() const { return m_lastReason; }
    qint64 total() const { return m_counter.total(); }

    static QString warningText(const QString& sender, Reason reason);
    static QString reasonText(Reason reason);

private:
    struct Sender {
        qint64 warnedAt = 0;
    };

    MinuteCounter m_counter;
    QHash<QString, Sender> m_senders;
    QString m_lastSender;
    Reason m_lastReason = Reason::Unreadable;
    qint64 m_lastWarning = 0;
    std::function<void(const QString&)> m_warning;
};
