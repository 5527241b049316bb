#pragma once

#include "register/HistoryRecorder.h"
#include "shell/Result.h"
#include "shell/Settings.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class DeviceDatabase;

namespace HistoryKeys {
// False: no history is recorded (the table stays as it is).
inline constexpr BoolKey Enabled{"History", "Enabled", true};
// Days a history row is kept; older rows are deleted a few at a time.
inline constexpr IntKey RetentionDays{"History", "RetentionDays", 90};
}  // namespace HistoryKeys

// A device's changes over time, kept in the table TALU_History beside the
// devices. The report path only appends to a list here; the main tick hands
// the list to the database on the stores' path (the worker thread when it
// runs), one batch at a time. A batch the database does not take is kept
// and offered again after a wait that doubles from one second up to a
// minute, as the device rows are. Old rows are pruned in small steps, one
// step a minute while there are more.
class DeviceHistory final : public HistoryRecorder {
public:
    static constexpr qint64 ContactsEveryMs = 10 * 60 * 1000;
    static constexpr qint64 PruneEveryMs = 60 * 1000;
    static constexpr int PruneStep = 500;
    static constexpr qint64 FirstRetryMs = 1000;
    static constexpr qint64 LongestRetryMs = 60000;
    // Events kept while the database does not take them; beyond, the oldest go.
    static constexpr std::size_t MaxKept = 100000;
    static constexpr int ReadLimit = 2000;

    DeviceHistory(DeviceDatabase& database, const Clock& clock);
    ~DeviceHistory() override;

    void setRetentionDays(int days) { m_retentionDays = days; }
    int retentionDays() const { return m_retentionDays; }

    void record(HistoryEvent event) override;
    void contact(const QString& serialNumber) override;

    // Main tick: hands what waits to the database when no batch is out and
    // no wait runs; prunes once a minute. force (shutdown) ignores the
    // waits and writes the contacts counted so far.
    void onTick(bool force = false);
    std::size_t keptCount() const { return m_kept.size(); }
    bool isWriting() const { return m_writing; }

    using ReadDone = std::function<void(Result<std::vector<HistoryEvent>> events)>;
    // The device's rows, newest first, with the reports counted since the
    // last Contacts row was written. Read on the stores' path (the worker
    // thread when it runs, after the writes handed to it before), so a slow
    // database never holds up this thread; done gets them on this thread,
    // at once when there is no worker. Not called once this object is gone.
    void read(const QString& serialNumber, ReadDone done);

private:
    QString nowText(qint64 offsetDays = 0) const;
    void takeContacts();
    void written(bool ok, const Error& failure, std::vector<HistoryEvent> events);
    void pruned(bool ok, int deleted, const Error& failure);
    void withContacts(const QString& serialNumber, std::vector<HistoryEvent>& events) const;

    DeviceDatabase& m_database;
    const Clock& m_clock;
    int m_retentionDays = HistoryKeys::RetentionDays.defaultValue;
    std::vector<HistoryEvent> m_kept;
    QHash<QString, int> m_contacts;
    qint64 m_contactsTakenMs = 0;
    qint64 m_prunedMs = 0;
    bool m_morePrune = false;
    bool m_writing = false;
    bool m_pruning = false;
    bool m_outage = false;
    qint64 m_retryDelayMs = 0;
    qint64 m_retryAtMs = 0;
    // Tells the batches handed out that this object is gone.
    std::shared_ptr<DeviceHistory*> m_self;
};
