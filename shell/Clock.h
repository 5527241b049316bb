#pragma once

#include <QDateTime>

#include <chrono>

// The single source of "now" for timer-driven behaviour (ticks, deadlines,
// overdue minutes), so tests can move time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // For deadlines: the same instant without the local-time conversion,
    // which costs a look at the time zone on every call.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // For deadlines that must hold when the wall clock is set: milliseconds
    // from an arbitrary start, never going back.
    virtual qint64 monotonicMsecs() const { return msecsSinceEpoch(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMsecs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};
