#pragma once

#include "register/HistoryRecorder.h"

#include <QDate>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

// A small picture of a device's last 30 days: contacts per day as bars,
// days it was overdue marked red behind them.
class HistoryTimeline final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Days = 30;

    explicit HistoryTimeline(QWidget* parent = nullptr);

    // events newest first, as read; overdueSince: the last contact of a
    // device overdue now (invalid when it is not).
    void setHistory(const std::vector<HistoryEvent>& events, QDate today, QDateTime overdueSince = {});

    int contactsOn(int day) const { return m_contacts[static_cast<std::size_t>(day)]; }
    bool overdueOn(int day) const { return m_overdue[static_cast<std::size_t>(day)]; }

    QSize sizeHint() const override { return {620, 130}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void markOverdue(const QDateTime& from, const QDateTime& to);

    QDate m_first;
    std::array<int, Days> m_contacts{};
    std::array<bool, Days> m_overdue{};
};
