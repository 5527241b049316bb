#include "actions/OverdueSupervision.h"

#include "actions/PushNotifier.h"
#include "register/DeviceColumns.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Language.h"

#include <QTimer>

OverdueSupervision::OverdueSupervision(DeviceTable& table, const Clock& clock, PushNotifier& notifier,
                                       QObject* parent)
    : QObject(parent), m_table(table), m_clock(clock), m_notifier(notifier)
{
}

namespace {

// Now cut to its minute, in seconds since the epoch: local time is a whole
// number of minutes off UTC.
qint64 minuteOf(const QDateTime& now)
{
    const qint64 current = now.toSecsSinceEpoch();
    return current - (current % 60 + 60) % 60;
}

// The LastUpdate's minute in local time in seconds since the epoch; none
// when there is no such time.
std::optional<qint64> localMinute(LastUpdateTime lastUpdate)
{
    if (!lastUpdate.isValid())
        return std::nullopt;
    const QDateTime then(lastUpdate.date(), QTime(lastUpdate.hour(), lastUpdate.minute()));
    if (!then.isValid())
        return std::nullopt;
    return then.toSecsSinceEpoch();
}

}  // namespace

bool OverdueSupervision::minutesSince(LastUpdateTime lastUpdate, const QDateTime& now, qint64* minutes)
{
    const std::optional<qint64> then = localMinute(lastUpdate);
    if (!then)
        return false;
    *minutes = (minuteOf(now) - *then) / 60;
    return true;
}

void OverdueSupervision::scanOverdueDevices()
{
    const qint64 currentMinute = minuteOf(m_clock.now());
    MinuteStarts known;
    // One walk in display order; only a row whose colour changes is looked
    // up by its number.
    m_table.forEachRow([&](int row, const DeviceRowCells& cells) {
        checkRow(row, cells, currentMinute, &known);
        return true;
    });
    flushNotifications();
}

void OverdueSupervision::checkOverdueRow(int row)
{
    if (const std::optional<DeviceRowCells> cells = m_table.cellsOfRow(row))
        checkRow(row, *cells, minuteOf(m_clock.now()), nullptr);
}

void OverdueSupervision::checkRow(int row, const DeviceRowCells& cells, qint64 currentMinute, MinuteStarts* known)
{
    const LastUpdateTime lastUpdate = cells.lastUpdate();
    std::optional<qint64> then;
    if (!known) {
        then = localMinute(lastUpdate);
    } else if (const auto it = known->constFind(lastUpdate.minuteStart().packed()); it != known->cend()) {
        then = *it;
    } else {
        then = localMinute(lastUpdate);
        known->insert(lastUpdate.minuteStart().packed(), then);
    }
    if (!then) {
        // The row keeps its colour; the scan goes on with the next one.
        reportFailure(QStringLiteral("Can't CheckOverdueRow ") + QString::number(row),
                      Error{13, QStringLiteral("Invalid date: ") + cells[DeviceColumn::LastUpdate],
                            QStringLiteral("QDateTime")});
        return;
    }
    const bool overdue = (currentMinute - *then) / 60 > m_supervision;
    const CellColour shown = cells.background(DeviceColumn::LastUpdate);
    const bool wasReported = shown == OverdueColour;
    const CellColour colour = overdue ? OverdueColour : cells.background(DeviceColumn::FirmwareVersion);
    if (colour != shown)
        m_table.setCellBackground(row, DeviceColumn::LastUpdate, colour);
    if (overdue != wasReported && m_notifier.settings().notifyOnOverdueDevices)
        queueChange(overdue, cells[DeviceColumn::DeviceName], lastUpdate.text());
}

void OverdueSupervision::queueChange(bool overdue, const QString& name, const QString& lastUpdate)
{
    m_changes.append(Change{overdue, name, lastUpdate});
    // One timer serves all changes of the current event; it fires once control is back in the
    // event loop.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &OverdueSupervision::flushNotifications);
    }
}

QString OverdueSupervision::overdueText(const QString& deviceName, const QString& lastUpdate)
{
    return doubleQuoted(deviceName)
           + translated(QStringLiteral(" überfällig, letzter Kontakt "), QStringLiteral(" overdue, last contact ")) + lastUpdate;
}

QString OverdueSupervision::recoveredText(const QString& deviceName)
{
    return doubleQuoted(deviceName) + translated(QStringLiteral(" nicht mehr überfällig"), QStringLiteral(" not longer overdue"));
}

QString OverdueSupervision::groupText(bool overdue, int count, const QStringList& names, int maxNames)
{
    QString text = QString::number(count)
                   + (overdue ? translated(QStringLiteral(" Geräte überfällig: "), QStringLiteral(" devices overdue: "))
                              : translated(QStringLiteral(" Geräte nicht mehr überfällig: "),
                                   QStringLiteral(" devices no longer overdue: ")));
    text += names.mid(0, qMax(0, maxNames)).join(QStringLiteral(", "));
    if (names.size() > maxNames)
        text += QStringLiteral(" …");
    return text;
}

void OverdueSupervision::flushNotifications()
{
    m_flushQueued = false;
    const QList<Change> changes = std::exchange(m_changes, {});
    if (changes.isEmpty())
        return;
    const NotificationSettings& settings = m_notifier.settings();
    if (changes.size() <= settings.overdueGroupAbove) {
        for (const Change& change : changes) {
            m_notifier.notify(change.overdue ? overdueText(change.name, change.lastUpdate) : recoveredText(change.name),
                              0);
        }
        return;
    }
    for (const bool overdue : {true, false}) {
        QList<Change> group;
        for (const Change& change : changes) {
            if (change.overdue == overdue)
                group << change;
        }
        if (group.size() == 1) {
            const Change& change = group.front();
            m_notifier.notify(overdue ? overdueText(change.name, change.lastUpdate) : recoveredText(change.name), 0);
        } else if (!group.isEmpty()) {
            QStringList names;
            for (const Change& change : group)
                names << change.name;
            m_notifier.notify(groupText(overdue, static_cast<int>(names.size()), names, settings.overdueGroupNames), 0);
        }
    }
}
