/*
 * Shows date, time, device counts, link health, mirror state and a passing message in the main
 * window's status bar. A timer of its own renews the clock, while the other texts are pushed in
 * from outside and an empty one hides its panel. Double clicks reach the bar through an event
 * filter on the four numbered panels and drive a small state machine.
 */
#include "app/views/MainStatusBar.h"

#include "app/views/StatusPanel.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLocale>

MainStatusBar::MainStatusBar(QWidget* parent)
    : QStatusBar(parent),
      m_date(new QLabel(this)),
      m_time(new QLabel(this)),
      m_fleet(new QLabel(this)),
      m_link(new StatusPanel(this)),
      m_mirror(new StatusPanel(this)),
      m_action(new StatusPanel(this))
{
    setObjectName(QStringLiteral("sbrMain"));
    setSizeGripEnabled(true);
    // Date, time and the counts are short and always whole; where the bar
    // is too narrow, the link's health and the message give way alike.
    for (QLabel* whole : {m_date, m_time, m_fleet}) {
        whole->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        whole->setContentsMargins(4, 0, 4, 0);
        whole->setTextFormat(Qt::PlainText);
    }
    // This order must match the numbering in panel(). The counts and the link have no number and
    // no event filter.
    const char* const names[] = {"Date", "Time", "Mirror", "Action"};
    QLabel* const panels[] = {m_date, m_time, m_mirror, m_action};
    for (int i = 0; i < 4; ++i) {
        panels[i]->setObjectName(QLatin1String(names[i]));
        panels[i]->installEventFilter(this);
    }
    m_fleet->setObjectName(QStringLiteral("Fleet"));
    m_link->setObjectName(QStringLiteral("Link"));
    addWidget(m_date);
    addWidget(m_time);
    addWidget(m_fleet);
    addWidget(m_link);
    addWidget(m_mirror);
    addWidget(m_action);
    for (QLabel* hidden : {m_fleet, m_link, m_mirror, m_action})
        hidden->hide();

    // The timer first fires after a second, so the first text is set by hand.
    showClock();
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &MainStatusBar::showClock);
    m_clock.start();
}

QLabel* MainStatusBar::panel(int number) const
{
    switch (number) {
    case 1: return m_date;
    case 2: return m_time;
    case 3: return m_mirror;
    case 4: return m_action;
    default: return nullptr;
    }
}

QString MainStatusBar::panelText(int number) const
{
    const QLabel* label = panel(number);
    return label != nullptr ? label->text() : QString();
}

void MainStatusBar::showClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    m_date->setText(locale.toString(now.date(), QLocale::ShortFormat));
    // Keeps what stands before the first blank: "14:05:09 CET" is shown as "14:05:09".
    m_time->setText(locale.toString(now.time(), QLocale::LongFormat).section(QLatin1Char(' '), 0, 0));
}

void MainStatusBar::showStatusMessage(const QString& text, int ticks)
{
    // One line: a device text with line breaks must not grow the bar.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_action->setText(line);
    m_action->setVisible(!text.isEmpty());
    // With 0 ticks the text stays until something replaces it, since countDown does nothing at
    // zero.
    m_countdown = ticks;
}

void MainStatusBar::showMirrorStatus(const QString& text)
{
    m_mirror->setText(text);
    m_mirror->setVisible(!text.isEmpty());
}

void MainStatusBar::showFleetStatus(const QString& fleet, const QString& link)
{
    m_fleet->setText(fleet);
    m_fleet->setVisible(!fleet.isEmpty());
    m_link->setText(link);
    m_link->setVisible(!link.isEmpty());
}

bool MainStatusBar::countDown()
{
    if (m_countdown <= 0)
        return false;
    // Reports the end exactly once: set to 3, the calls give false, false, true, and then false
    // again from the check above.
    return --m_countdown == 0;
}

void MainStatusBar::panelDoubleClicked(int number)
{
    // The state goes from 0 to 1 to 2 with panels 1 and 2. Panel 1 clicked twice falls back to 0,
    // as does panel 2 without panel 1 before it; panel 3 leaves the state as it is.
    switch (number) {
    case 1:
        m_gesture = m_gesture == 0 ? 1 : 0;
        break;
    case 2:
        m_gesture = m_gesture == 1 ? 2 : 0;
        break;
    case 4: {
        const bool open = m_gesture == 2;
        m_gesture = 0;
        if (open)
            emit traceDialogRequested();
        else
            showStatusMessage(QString(), 0);
        break;
    }
    default:
        break;
    }
}

bool MainStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on a numbered panel is used up here; other events go on to the base class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int number = 1; number <= 4; ++number) {
            if (watched == panel(number)) {
                panelDoubleClicked(number);
                return true;
            }
        }
    }
    return QStatusBar::eventFilter(watched, event);
}
