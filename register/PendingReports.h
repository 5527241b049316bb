#pragma once

#include "register/BlockQueue.h"
#include "register/DeviceEntry.h"
#include "register/LastUpdateTime.h"
#include "register/PendingItem.h"
#include "register/ReportSink.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QString>

#include <limits>

class ChangeActions;
class DeviceStore;
class DeviceTable;
class HistoryRecorder;
class StatusDisplay;

// The pending device reports, applied in arrival order by the main tick, and
// the rows read back at start-up, which enter the table the same way.
//
// Items are checked once, when they are appended, and kept typed; only the
// stored list ("Main"/"UpdateList") is text (PendingItemText.h).
class PendingReports final : public ReportSink {
public:
    PendingReports(DeviceTable& table, DeviceStore& store, ChangeActions& actions, StatusDisplay& status);

    // Queues a verified report; queries of the "VELKO" and "ZAT" families go
    // to their logs instead. A report with code 0 or code 3 (the stored
    // list's separators) or without a serial number is refused with an error line.
    void appendReport(const DeviceReport& report) override;
    // Queues a stored row (database or kept unstored), cut to the field
    // lengths; one without a serial number is refused.
    void appendDatabaseRow(const DeviceEntry& row);

    // Applies the first pending item, if any.
    void updateFromList();

    bool isEmpty() const { return m_items.isEmpty(); }
    // Whether the next item is a row read back from the database at start-up.
    bool frontIsDatabaseRow() const;
    int count() const { return static_cast<int>(m_items.size()); }

    // The list in stored form, and appending such a text (start-up).
    QString listText() const;
    void appendListText(const QString& text);

    // Device reports tell it what they change (address, network, the first
    // contact after being overdue); may be null.
    void setHistory(HistoryRecorder* history) { m_history = history; }

    // The list kept over a stop, in its file in the data folder: a stop in a
    // burst can leave far more pending than the settings file may hold.
    // Restored at start-up, after the stored rows, with the list a previous
    // version kept in "Main"/"UpdateList" (moved into the file); the file is
    // removed once its items are applied, so a crash does not bring them
    // back. Saved at shutdown (an empty list removes the file).
    void restoreUpdateList();
    void saveUpdateList() const;
    static QString updateListPath();

private:
    // An item of a stored list, checked like a new report.
    bool appendListItem(const QString& item);
    QByteArray listBytes(qsizetype from) const;
    Status apply(const DeviceReport& report);
    Status applyRequest(const DeviceReport& request);
    Status apply(const DeviceEntry& row);
    Status apply(const UnreadableItem& item);
    Status applyEntry(const DeviceEntry& entry, bool fromDatabase);
    // Before the report's row is written: what it changes, for the history.
    void recordChanges(const DeviceEntry& entry);
    // The receive time as the table shows it; one text per second is made.
    const QString& timeText(const QDateTime& when);

    DeviceTable& m_table;
    DeviceStore& m_store;
    ChangeActions& m_actions;
    StatusDisplay& m_status;
    HistoryRecorder* m_history = nullptr;
    // Taken from the front, appended at the end, in blocks given back as
    // they are worked off; a steady stream of reports allocates nothing here.
    BlockQueue<PendingItem> m_items;
    // Past this many items at once the allocator is asked to give the
    // drained room back (the start-up's rows, a fleet's return), never in
    // the steady stream.
    static constexpr qsizetype FreedBacklog = 65536;
    // Items up to the last restored one still to be applied.
    qsizetype m_restoredLeft = 0;
    qint64 m_timeDay = std::numeric_limits<qint64>::min();
    int m_timeSecond = -1;
    QString m_timeText;
    LastUpdateTime m_newestShown;  // the newest LastUpdate the status display named
};
