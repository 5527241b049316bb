/*
 * Plays the far end of a mirror link as a small state machine, driven by connected(), receive()
 * and tick(). After Login, idleStep() offers one unsynchronised row at a time, then one deletion
 * at a time, and sends ENQ when nothing is left; each reply brings the state back to Idle with a
 * new deadline. A test must set send before the first message goes out, since calling an empty
 * std::function throws, and must call tick() with a rising count, because deadlines are measured
 * from the last tick seen.
 */
#pragma once

// A mirror peer written from the plain one-row exchange alone: its Login
// names no window, it never sends SyncNak, a SyncReq it cannot apply gets no
// answer, and its own SyncReq is repeated after 90 ticks without an answer.
// It keeps its own rows, states and deadlines in main ticks and builds and
// reads its texts itself: it shares no code with the link under test.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class SpecifiedMirrorPeer {
public:
    enum class State { WaitForLogin, Idle, SyncTx, SyncRx, DeleteTx, DeleteRx };
    struct Row {
        QString serial;
        QStringList fields;  // the 14 fields of a SyncReq
        // "Y" means both sides agree. "N" and "-" (refused by the peer) both count as
        // unsynchronised, so such a row is offered again.
        QString synced = QStringLiteral("N");
    };

    // The side whose ID sorts first is master, so two peers with different IDs reach opposite
    // roles without negotiating. m_localID is declared before m_master and thus is already set
    // when it is compared here; localID itself has been moved from.
    SpecifiedMirrorPeer(QString localID, QString remoteID)
        : m_localID(std::move(localID)), m_master(m_localID < remoteID)
    {
    }

    // The position is the meaning: evaluateSyncReq() reads the time at index 5 and RemoteProt at
    // index 10.
    static QStringList fields(const QString& serial, const QString& lastUpdate, const QString& name,
                              const QString& remoteProt = QStringLiteral("61"))
    {
        return {serial,   QStringLiteral("TX-100"), QStringLiteral("5.50"), name, QStringLiteral("+49"),
                lastUpdate, QStringLiteral("LAN"), QStringLiteral("10.0.0.9"), QStringLiteral("192.168.0.9"),
                QStringLiteral("4000"), remoteProt, QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("2")};
    }

    // A row written here (a device report): unsynchronised, and the table changed.
    void write(const QStringList& rowFields)
    {
        const int i = find(rowFields[0]);
        if (i < 0)
            rows.push_back({rowFields[0], rowFields});
        else
            rows[std::size_t(i)].fields = rowFields;
        // For a new row, i is still -1, so the index is that of the row just appended: with 3 rows
        // after the push it is 2.
        rows[std::size_t(i < 0 ? int(rows.size()) - 1 : i)].synced = QStringLiteral("N");
        m_tableChanged = true;
    }
    void deleteDevice(const QString& serial)
    {
        const int i = find(serial);
        if (i >= 0)
            rows.erase(rows.begin() + i);
        // Queued even when there was no such row here, as the other side may still have one.
        deleted << serial;
    }
    int find(const QString& serial) const
    {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].serial == serial)
                return int(i);
        }
        return -1;
    }

    void connected()
    {
        // What was agreed on an earlier connection no longer counts, so the whole table is offered
        // again.
        for (Row& row : rows)
            row.synced = QStringLiteral("N");
        m_tableChanged = true;
        transmit(1, m_localID + QStringLiteral("\t1.4.6"));
        // No deadline: the peer waits for the other Login however long it takes.
        setState(State::WaitForLogin, 0);
    }

    // A tick of the peer's mirror timer; mainTick is the main-timer count.
    void tick(int mainTick)
    {
        m_now = mainTick;
        // Strictly greater: a wait of 90 set at tick 100 ends at tick 191, not 190. A deadline of
        // 0 means none, and clearing it below makes each one fire once.
        const bool expired = m_deadline > 0 && m_now > m_deadline;
        if (expired)
            m_deadline = 0;
        switch (m_state) {
        case State::Idle:
            // A changed table does not wait for the deadline; the next tick in Idle starts the
            // exchange.
            if (expired || m_tableChanged)
                idleStep();
            break;
        case State::SyncTx:
            // Repeats the same row as long as no answer comes. The bounds check covers a table
            // that shrank during the wait; then the exchange ends instead.
            if (expired && m_syncRow < int(rows.size()))
                sendSyncReq(m_syncRow);
            else if (expired)
                setState(State::Idle, endTicks());
            break;
        case State::DeleteTx:
            if (expired)
                setState(State::Idle, endTicks());
            break;
        // Waiting for Login or for a usable request does nothing on expiry; a message from the
        // other side has to move the state on.
        default: break;
        }
    }

    void receive(const QString& message)
    {
        // The first character's code is the message number, the second is a TAB, and the rest is
        // the payload, which may be empty. A shorter or different text is noted in problems and
        // changes no state.
        if (message.size() < 2 || message[1] != QLatin1Char('\t')) {
            problems << QStringLiteral("no TAB: ") + message;
            return;
        }
        const int code = message[0].unicode();
        const QString payload = message.mid(2);
        switch (code) {
        case 1: setState(State::Idle, m_master ? 9 : 0); break;
        case 2: evaluateSyncReq(payload); break;
        case 3:
        case 4:
            // The payload is the serial number, then possibly a TAB and a remark, as in
            // "12345678\tUpdated". The row is looked up by that number and not by m_syncRow, so a
            // reply for a row that has gone is harmless.
            setSynced(payload.section(QLatin1Char('\t'), 0, 0), code == 3 ? QStringLiteral("Y") : QStringLiteral("-"));
            setState(State::Idle, 6);
            break;
        case 5: break;
        case 6: evaluateDeleteReq(payload); break;
        case 7:
        // Both answers end the deletion, "not found" included. The serial number left the list
        // when the request was sent, so nothing is repeated.
        case 8: setState(State::Idle, endTicks()); break;
        default: problems << QStringLiteral("code %1").arg(code);
        }
    }

    std::vector<Row> rows;
    QStringList deleted;  // deleted here, not yet offered
    // Serial numbers this peer refuses once with SyncNak, as a foreign peer might.
    QSet<QString> refuseOnce;
    std::function<void(const QString&)> send;
    QStringList problems;

private:
    static QString text(int code, const QString& payload) { return QString(QChar(code)) + QLatin1Char('\t') + payload; }
    void transmit(int code, const QString& payload) { send(text(code, payload)); }
    // The master waits 6 ticks after an exchange and the other side 18, so that both do not start
    // the next one at the same moment.
    int endTicks() const { return m_master ? 6 : 18; }
    void setState(State state, int ticks)
    {
        m_state = state;
        m_deadline = ticks > 0 ? m_now + ticks : 0;
    }
    void setSynced(const QString& serial, const QString& value)
    {
        const int i = find(serial);
        if (i >= 0)
            rows[std::size_t(i)].synced = value;
    }

    // Does one thing per call, rows before deletions before ENQ. The search starts at the front
    // each time, so an unsynchronised early row goes before later ones.
    void idleStep()
    {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].synced != QStringLiteral("Y")) {
                sendSyncReq(int(i));
                return;
            }
        }
        // Reached only when every row is "Y". Until then the flag stays set, so the next row goes
        // out on the tick after an answer without waiting for the deadline.
        m_tableChanged = false;
        if (!deleted.isEmpty()) {
            const QString serial = deleted.takeFirst();
            setState(State::DeleteTx, 90);
            transmit(6, serial);
            return;
        }
        transmit(5, QString());
        setState(State::Idle, 90);
    }
    void sendSyncReq(int row)
    {
        // Remembered so that tick() can repeat this row if no answer arrives.
        m_syncRow = row;
        setState(State::SyncTx, 90);
        QString payload;
        for (const QString& f : rows[std::size_t(row)].fields)
            payload += f + QChar(0);
        transmit(2, payload);
    }

    void evaluateSyncReq(const QString& payload)
    {
        setState(State::SyncRx, 18);
        const QStringList parts = payload.split(QChar(0));
        bool number = false;
        // Fourteen terminated fields split into 15 parts, the last one empty. With any other
        // count, number stays false and the check below returns before parts[5] is touched.
        if (parts.size() == 15)
            parts[10].toInt(&number);
        const auto time = [](const QString& t) { return QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
        if (!number || !parts.last().isEmpty() || !time(parts[5]).isValid())
            return;  // cannot be applied: no answer, the state stays
        const QStringList received = parts.mid(0, 14);
        const QString serial = received[0];
        // remove() is true just for a serial number that was in the set and takes it out, so the
        // next request for the same device is handled normally.
        if (refuseOnce.remove(serial)) {
            transmit(4, serial);
            setState(State::Idle, endTicks());
            return;
        }
        const int i = find(serial);
        if (i < 0) {
            rows.push_back({serial, received, QStringLiteral("Y")});
            transmit(3, serial + QStringLiteral("\tCreated"));
            // A new row waits 18 ticks in either role, unlike the other outcomes, which use
            // endTicks().
            setState(State::Idle, 18);
            return;
        }
        Row& row = rows[std::size_t(i)];
        // Seconds from the own time to the received one: own 03:04:05 against received 03:04:10
        // gives 5, so the received row wins.
        const qint64 newer = time(row.fields[5]).secsTo(time(received[5]));
        if (newer > 0) {
            row.fields = received;
            row.synced = QStringLiteral("Y");
            transmit(3, serial + QStringLiteral("\tUpdated"));
        } else if (newer == 0) {
            transmit(3, serial + QStringLiteral("\tWas up to date"));
            row.synced = QStringLiteral("Y");
        } else {
            // The own row is newer. Marking it "N" makes a later idleStep() offer it to the other
            // side, which is how the newer data gets across.
            transmit(3, serial + QStringLiteral("\tMust be updated"));
            row.synced = QStringLiteral("N");
        }
        setState(State::Idle, endTicks());
    }
    void evaluateDeleteReq(const QString& serial)
    {
        setState(State::DeleteRx, 18);
        const int i = find(serial);
        if (i < 0) {
            transmit(8, QStringLiteral("Not found"));
        } else {
            rows.erase(rows.begin() + i);
            transmit(7, QString());
        }
        setState(State::Idle, endTicks());
    }

    QString m_localID;
    bool m_master;
    State m_state = State::WaitForLogin;
    int m_deadline = 0;
    int m_now = 0;
    int m_syncRow = -1;
    bool m_tableChanged = false;
};
