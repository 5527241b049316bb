#pragma once

#include <QtGlobal>

#include <array>

// Events per second over the last minute (reports applied, frames
// rejected): one slot per second of the minute, so counting allocates
// nothing.
class MinuteCounter {
public:
    void add(qint64 nowSeconds, int count = 1);
    int lastMinute(qint64 nowSeconds) const;
    qint64 total() const { return m_total; }

private:
    std::array<int, 60> m_counts{};
    std::array<qint64, 60> m_seconds{};
    qint64 m_total = 0;
};
