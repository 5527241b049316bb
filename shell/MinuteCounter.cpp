#include "shell/MinuteCounter.h"

void MinuteCounter::add(qint64 nowSeconds, int count)
{
    if (count <= 0)
        return;
    const auto slot = static_cast<std::size_t>((nowSeconds % 60 + 60) % 60);
    if (m_seconds[slot] != nowSeconds) {
        m_seconds[slot] = nowSeconds;
        m_counts[slot] = 0;
    }
    m_counts[slot] += count;
    m_total += count;
}

int MinuteCounter::lastMinute(qint64 nowSeconds) const
{
    int sum = 0;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        const qint64 age = nowSeconds - m_seconds[i];
        if (age >= 0 && age < 60)
            sum += m_counts[i];
    }
    return sum;
}
