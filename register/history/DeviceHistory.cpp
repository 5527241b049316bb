/*
 * Collects history events in memory, moves them in batches into the history table, and reads and
 * prunes that table the same way. record and contact only change m_kept and m_contacts; onTick
 * turns due counts into events, hands the whole list to runBatch and starts a prune step. Each
 * completion callback first checks through m_self that the object still lives, then goes on to
 * written, pruned or the reader's done. A failed write puts its events back in front of m_kept and
 * starts a retry wait, which holds back pruning too.
 */
#include "register/history/DeviceHistory.h"

#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/StoreBatch.h"
#include "register/db/StoreSession.h"
#include "register/history/HistoryTable.h"
#include "shell/Clock.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"

#include <algorithm>
#include <utility>

namespace {

// Made once per connection: the table exists from then on.
struct HistoryTableReady {
    explicit HistoryTableReady(DatabaseConnection& connection) : created(HistoryTable::create(connection)) {}
    // The outcome is kept with the object, so a batch has to look at it before it touches the
    // table.
    Status created;
};

// Owns the events while they are out. write must leave them intact, because the callback moves
// them back into m_kept when the insert fails.
class HistoryBatch final : public StoreBatch {
public:
    explicit HistoryBatch(std::vector<HistoryEvent> events) : events(std::move(events)) {}
    bool write(StoreSession& session) override
    {
        const HistoryTableReady& table = session.cached<HistoryTableReady>();
        result = table.created.ok() ? HistoryTable::insert(session.connection(), events) : table.created;
        return result.ok();
    }
    // A default Status counts as success, so without this the callback would take the events as
    // written and drop them.
    void openFailed(const Error& failure) override { result = failure; }

    std::vector<HistoryEvent> events;
    Status result;
};

class PruneBatch final : public StoreBatch {
public:
    PruneBatch(QString olderThan, int limit) : olderThan(std::move(olderThan)), limit(limit) {}
    bool write(StoreSession& session) override
    {
        const HistoryTableReady& table = session.cached<HistoryTableReady>();
        if (!table.created.ok()) {
            result = table.created;
            return false;
        }
        const Result<int> done = HistoryTable::prune(session.connection(), olderThan, limit);
        if (!done) {
            result = done.error();
            return false;
        }
        // pruned compares this count with PruneStep to see whether the step was a full one.
        deleted = *done;
        result = {};
        return true;
    }
    void openFailed(const Error& failure) override { result = failure; }

    QString olderThan;
    int limit;
    int deleted = 0;
    Status result;
};

class ReadBatch final : public StoreBatch {
public:
    explicit ReadBatch(QString serialNumber) : serialNumber(std::move(serialNumber)) {}
    bool write(StoreSession& session) override
    {
        const HistoryTableReady& table = session.cached<HistoryTableReady>();
        if (!table.created.ok()) {
            result = table.created.error();
            return false;
        }
        // The limit holds for table rows only; events not yet written and the open contact count
        // come on top of it.
        result = HistoryTable::read(session.connection(), serialNumber, DeviceHistory::ReadLimit);
        return result.ok();
    }
    void openFailed(const Error& failure) override { result = failure; }

    QString serialNumber;
    Result<std::vector<HistoryEvent>> result{std::vector<HistoryEvent>{}};
};

}  // namespace

DeviceHistory::DeviceHistory(DeviceDatabase& database, const Clock& clock)
    : m_database(database), m_clock(clock), m_self(std::make_shared<DeviceHistory*>(this))
{
    m_contactsTakenMs = m_clock.monotonicMsecs();
    m_prunedMs = m_contactsTakenMs - PruneEveryMs;  // the first tick prunes
}

// A callback that comes later finds the weak pointer expired or the pointer null, and leaves the
// object alone.
DeviceHistory::~DeviceHistory() { *m_self = nullptr; }

void DeviceHistory::record(HistoryEvent event)
{
    // Example for the cap: during an outage the list grows to 125000 events, then the oldest 25000
    // go at once and 100000 stay.
    m_kept.push_back(std::move(event));
    // Only rows the database refuses are capped, so a large fleet's contacts
    // all reach it; the oldest go in one cut a quarter past the cap, never
    // one at a time from the front of the whole list.
    if (m_outage && m_kept.size() >= MaxKept + MaxKept / 4)
        m_kept.erase(m_kept.begin(), m_kept.end() - static_cast<std::ptrdiff_t>(MaxKept));
}

void DeviceHistory::contact(const QString& serialNumber) { ++m_contacts[serialNumber]; }

QString DeviceHistory::nowText(qint64 offsetDays) const
{
    return m_clock.now().addDays(offsetDays).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void DeviceHistory::takeContacts()
{
    // The interval restarts even when nothing was counted.
    m_contactsTakenMs = m_clock.monotonicMsecs();
    if (m_contacts.isEmpty())
        return;
    // Read once, so all the rows of this round carry the same time.
    const QString now = nowText();
    for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it)
        record(HistoryEvent{it.key(), now, QLatin1String(HistoryEvent::Contacts), QString(), QString::number(it.value())});
    // The counts now live on as events in m_kept; left here they would be counted again in the
    // next round.
    m_contacts.clear();
}

void DeviceHistory::onTick(bool force)
{
    const qint64 now = m_clock.monotonicMsecs();
    // Done before the write below, so that these rows can leave with the same batch.
    if (force || now - m_contactsTakenMs >= ContactsEveryMs)
        takeContacts();
    // A delay of 0 means that the last write succeeded or none has failed yet, so there is nothing
    // to wait for.
    const bool waiting = m_retryDelayMs > 0 && now < m_retryAtMs;
    if (!m_writing && !m_kept.empty() && (force || !waiting)) {
        // Set before runBatch, because without a worker the callback runs inside that call and
        // written has to clear the flag afterwards, not before. The same holds for m_pruning
        // below.
        m_writing = true;
        // m_kept is left empty, so events recorded while the batch is out gather in a new list.
        auto batch = std::make_shared<HistoryBatch>(std::exchange(m_kept, {}));
        std::weak_ptr<DeviceHistory*> self = m_self;
        m_database.runBatch(batch, [self](StoreBatch& done) {
            const auto alive = self.lock();
            auto& written = static_cast<HistoryBatch&>(done);
            if (alive && *alive != nullptr)
                (*alive)->written(written.result.ok(), written.result.ok() ? Error{} : written.result.error(),
                                  std::move(written.events));
        });
    }
    // A retention of 0 or less turns pruning off. After a full step m_morePrune lets the next tick
    // go on without waiting for the minute; a forced tick spends no time on pruning.
    if (m_retentionDays > 0 && !m_pruning && !force && !waiting && (m_morePrune || now - m_prunedMs >= PruneEveryMs)) {
        m_pruning = true;
        m_prunedMs = now;
        auto batch = std::make_shared<PruneBatch>(nowText(-m_retentionDays), PruneStep);
        std::weak_ptr<DeviceHistory*> self = m_self;
        m_database.runBatch(batch, [self](StoreBatch& done) {
            const auto alive = self.lock();
            const auto& prune = static_cast<const PruneBatch&>(done);
            if (alive && *alive != nullptr)
                (*alive)->pruned(prune.result.ok(), prune.deleted, prune.result.ok() ? Error{} : prune.result.error());
        });
    }
}

void DeviceHistory::written(bool ok, const Error& failure, std::vector<HistoryEvent> events)
{
    m_writing = false;
    if (ok) {
        if (m_outage)
            logMain(QStringLiteral("Device history stored again"));
        m_outage = false;
        m_retryDelayMs = 0;
        return;
    }
    // Kept in their order, before what came meanwhile.
    events.insert(events.end(), std::make_move_iterator(m_kept.begin()), std::make_move_iterator(m_kept.end()));
    m_kept = std::move(events);
    // No quarter of slack here: a joined list of 100300 events loses its oldest 300 at once.
    if (m_kept.size() > MaxKept)
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(m_kept.size() - MaxKept));
    // Repeated failures wait 1000, 2000, 4000, 8000, 16000 and 32000 ms, then 60000, since 64000
    // is cut to LongestRetryMs. A success sets the delay back to 0.
    m_retryDelayMs = m_retryDelayMs == 0 ? FirstRetryMs : std::min(2 * m_retryDelayMs, LongestRetryMs);
    m_retryAtMs = m_clock.monotonicMsecs() + m_retryDelayMs;
    // Only the first failure of an outage is reported; the flag also keeps pruned quiet until a
    // write succeeds.
    if (!m_outage)
        reportFailure(QStringLiteral("Can't StoreHistory"), failure);
    m_outage = true;
}

void DeviceHistory::pruned(bool ok, int deleted, const Error& failure)
{
    m_pruning = false;
    // 500 deleted rows suggest that more are due. With 499, or after a failure, the next step
    // waits for the minute.
    m_morePrune = ok && deleted >= PruneStep;
    if (!ok && !m_outage)
        reportFailure(QStringLiteral("Can't PruneHistory"), failure);
}

void DeviceHistory::read(const QString& serialNumber, ReadDone done)
{
    // What is not handed to the database yet is handed after this read, so
    // the read cannot see it: it is added from here, newest first.
    std::vector<HistoryEvent> unwritten;
    // m_kept runs from oldest to newest, so walking it backwards gives the order the reader
    // expects.
    for (auto it = m_kept.crbegin(); it != m_kept.crend(); ++it) {
        if (it->serialNumber == serialNumber)
            unwritten.push_back(*it);
    }
    auto batch = std::make_shared<ReadBatch>(serialNumber);
    std::weak_ptr<DeviceHistory*> self = m_self;
    m_database.runBatch(batch, [self, unwritten = std::move(unwritten), done = std::move(done)](StoreBatch& finished) mutable {
        const auto alive = self.lock();
        if (!alive || *alive == nullptr)
            return;
        auto& read = static_cast<ReadBatch&>(finished);
        if (read.result) {
            // The unwritten events are newer than the table's rows and go in front. withContacts
            // must follow, as it puts the current count before them all.
            read.result->insert(read.result->begin(), std::make_move_iterator(unwritten.begin()),
                                std::make_move_iterator(unwritten.end()));
            (*alive)->withContacts(read.serialNumber, *read.result);
        }
        // Reached on failure as well, so the reader gets the error instead of waiting for an
        // answer.
        done(std::move(read.result));
    });
}

void DeviceHistory::withContacts(const QString& serialNumber, std::vector<HistoryEvent>& events) const
{
    // Reports counted since the last Contacts row belong to now.
    if (m_contacts.contains(serialNumber))
        events.insert(events.begin(), HistoryEvent{serialNumber, nowText(), QLatin1String(HistoryEvent::Contacts), QString(),
                                                   QString::number(m_contacts.value(serialNumber))});
}
