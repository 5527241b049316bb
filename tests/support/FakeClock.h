#pragma once

#include "shell/Clock.h"

// Wall time and monotonic time move together, except that set() only moves
// the wall clock (as an operator or a time service setting it does).
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    qint64 monotonicMsecs() const override { return m_monotonicMs; }
    void set(const QDateTime& when) { m_now = when; }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonicMs += ms;
    }
    void advanceSecs(qint64 s) { advanceMs(s * 1000); }

private:
    QDateTime m_now;
    qint64 m_monotonicMs = 1000000;
};
