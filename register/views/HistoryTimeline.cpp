#include "register/views/HistoryTimeline.h"

#include "shell/Language.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

QDateTime timeOf(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

}  // namespace

HistoryTimeline::HistoryTimeline(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picTimeline"));
    setMinimumHeight(110);
}

void HistoryTimeline::markOverdue(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return;
    for (int day = 0; day < Days; ++day) {
        const QDate date = m_first.addDays(day);
        if (date >= from.date() && date <= to.date())
            m_overdue[static_cast<std::size_t>(day)] = true;
    }
}

void HistoryTimeline::setHistory(const std::vector<HistoryEvent>& events, QDate today, QDateTime overdueSince)
{
    m_first = today.addDays(-(Days - 1));
    m_contacts.fill(0);
    m_overdue.fill(false);
    for (const HistoryEvent& event : events) {
        const QDateTime when = timeOf(event.time);
        const qint64 day = m_first.daysTo(when.date());
        if (event.kind == QLatin1String(HistoryEvent::Contacts)) {
            if (day >= 0 && day < Days)
                m_contacts[static_cast<std::size_t>(day)] += event.newValue.toInt();
        } else if (event.kind == QLatin1String(HistoryEvent::Recovered)) {
            markOverdue(timeOf(event.oldValue), when);
        }
    }
    if (overdueSince.isValid())
        markOverdue(overdueSince, QDateTime(today, QTime(23, 59, 59)));
    update();
}

void HistoryTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics = fontMetrics();
    const int labelHeight = metrics.height() + 4;
    const QRect area = rect().adjusted(4, 4, -4, -labelHeight);
    const double width = double(area.width()) / Days;
    const int most = std::max(1, *std::max_element(m_contacts.cbegin(), m_contacts.cend()));
    for (int day = 0; day < Days; ++day) {
        const int left = area.left() + int(day * width);
        const int right = area.left() + int((day + 1) * width);
        if (m_overdue[static_cast<std::size_t>(day)])
            painter.fillRect(QRect(left, area.top(), right - left, area.height()), QColor(255, 192, 192));
        const int count = m_contacts[static_cast<std::size_t>(day)];
        if (count > 0) {
            const int height = std::max(2, int(double(area.height()) * count / most));
            painter.fillRect(QRect(left + 1, area.bottom() - height + 1, std::max(1, right - left - 2), height),
                             palette().highlight());
        }
    }
    painter.setPen(palette().mid().color());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.setPen(palette().text().color());
    const QLocale locale = QLocale::system();
    const QRect labels(area.left(), area.bottom() + 2, area.width(), labelHeight);
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, locale.toString(m_first, QLocale::ShortFormat));
    painter.drawText(labels, Qt::AlignHCenter | Qt::AlignVCenter,
                     translated(QStringLiteral("Kontakte pro Tag, höchstens %1; rot: überfällig"),
                                QStringLiteral("contacts per day, at most %1; red: overdue"))
                         .arg(most));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, locale.toString(m_first.addDays(Days - 1), QLocale::ShortFormat));
}
