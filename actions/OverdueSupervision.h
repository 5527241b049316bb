#pragma once

#include "register/CellColour.h"
#include "register/LastUpdateTime.h"
#include "register/OverdueCheck.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class DeviceRowCells;
class DeviceTable;
class PushNotifier;

// Marks devices that have not reported for longer than the supervision
// limit and tells the recipient when one becomes overdue and when it reports
// again. The changes found while one event is handled (a minute's scan, a
// tick's reports, a start-up's rows) are sent together right after it: up to
// OverdueGroupAbove of them one message each, more as one message per
// direction.
class OverdueSupervision final : public QObject, public OverdueCheck {
    Q_OBJECT
public:
    OverdueSupervision(DeviceTable& table, const Clock& clock, PushNotifier& notifier, QObject* parent = nullptr);

    // "Settings"/"Supervision": minutes without a report before a device is overdue.
    void setSupervisionMinutes(qint16 minutes) { m_supervision = minutes; }
    qint16 supervisionMinutes() const { return m_supervision; }

    // Every row that exists when the scan starts, against the time the scan
    // starts.
    void scanOverdueDevices();
    // One row, after the table has written it or by the scan.
    void checkOverdueRow(int row) override;

    // Sends the changes collected so far (it also runs by itself right after
    // the current event).
    void flushNotifications();

    // Whole minutes between the two times, both cut to the minute; a
    // LastUpdate that is no time gives false.
    static bool minutesSince(LastUpdateTime lastUpdate, const QDateTime& now, qint64* minutes);

    // The single-device texts in the current language.
    static QString overdueText(const QString& deviceName, const QString& lastUpdate);
    static QString recoveredText(const QString& deviceName);
    static QString groupText(bool overdue, int count, const QStringList& names, int maxNames);

private:
    // Local minutes of LastUpdate values (minuteStart().packed()) already
    // turned into seconds since the epoch in this scan: rows share minutes,
    // and the local-time conversion costs more than the rest of a row.
    using MinuteStarts = QHash<quint64, std::optional<qint64>>;

    // The row's cells found once: a row number alone takes a walk through
    // the row order for every cell read.
    void checkRow(int row, const DeviceRowCells& cells, qint64 currentMinute, MinuteStarts* known);
    void queueChange(bool overdue, const QString& name, const QString& lastUpdate);

    DeviceTable& m_table;
    const Clock& m_clock;
    PushNotifier& m_notifier;
    qint16 m_supervision = 1500;

    struct Change {
        bool overdue;
        QString name;
        QString lastUpdate;
    };
    QList<Change> m_changes;
    bool m_flushQueued = false;
};
