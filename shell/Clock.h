#pragma once

#include <QDateTime>

// The single source of "now" for timer-driven behaviour (ticks, deadlines,
// overdue minutes), so tests can move time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
