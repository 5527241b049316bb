// Our link against a peer that knows only the one-at-a-time exchange. The
// peer below is written from the message and exchange rules alone and shares
// no code with the link: it builds and reads its texts itself.

#include "MirrorTestSupport.h"

#include "shell/TraceFlags.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const QChar tab(u'\t');
const QChar nul(0);

class SpecifiedPeer {
public:
    // serial -> the 14 fields of its row
    std::map<QString, QStringList> rows;
    QStringList deletedHere;
    std::function<void(const QString&)> send;

    int requestsReceived = 0;
    int loginsReceived = 0;
    QStringList problems;

    void connected() { send(text(1, QStringLiteral("PEER0001\t1.4.6"))); }

    // One idle step: the next unsent row, else the next deletion, else Nop.
    void idleStep()
    {
        if (m_waiting)
            return;
        for (const auto& [serial, fields] : rows) {
            if (m_confirmed.contains(serial))
                continue;
            m_waiting = true;
            QString payload;
            for (const QString& f : fields)
                payload += f + nul;
            send(text(2, payload));
            m_sentSerial = serial;
            return;
        }
        if (!deletedHere.isEmpty()) {
            m_waiting = true;
            send(text(6, deletedHere.takeFirst()));
            return;
        }
        send(text(5, QString()));
    }

    void receive(const QString& message)
    {
        if (message.size() < 2 || message[1] != tab) {
            problems << QStringLiteral("no TAB: ") + message;
            return;
        }
        const int code = message[0].unicode();
        const QString payload = message.mid(2);
        switch (code) {
        case 1:
            ++loginsReceived;
            break;
        case 2: {
            ++requestsReceived;
            const QStringList fields = payload.split(nul);
            if (fields.size() != 15 || !fields.last().isEmpty()) {
                problems << QStringLiteral("SyncReq without 14 fields");
                return;
            }
            const QString serial = fields[0];
            const QStringList row = fields.mid(0, 14);
            const auto it = rows.find(serial);
            QString result;
            if (it == rows.end()) {
                rows[serial] = row;
                result = QStringLiteral("Created");
            } else if (row[5] > it->second[5]) {
                it->second = row;
                result = QStringLiteral("Updated");
            } else if (row[5] == it->second[5]) {
                result = QStringLiteral("Was up to date");
            } else {
                result = QStringLiteral("Must be updated");
                m_confirmed.remove(serial);
            }
            if (result != QStringLiteral("Must be updated"))
                m_confirmed.insert(serial);
            send(text(3, serial + tab + result));
            break;
        }
        case 3:
            m_confirmed.insert(payload.section(tab, 0, 0));
            m_waiting = false;
            break;
        case 5:
            break;
        case 6: {
            ++requestsReceived;
            const bool found = rows.erase(payload) > 0;
            send(found ? text(7, QString()) : text(8, QStringLiteral("Not found")));
            break;
        }
        case 4:  // refused: offered again at the next idle step
        case 7:
        case 8:
            m_waiting = false;
            break;
        default:
            problems << QStringLiteral("code %1").arg(code);
        }
    }

private:
    static QString text(int code, const QString& payload) { return QString(QChar(code)) + tab + payload; }
    bool m_waiting = false;
    QString m_sentSerial;
    QSet<QString> m_confirmed;
};

QStringList fieldsOf(const QString& serial, const QString& lastUpdate, const QString& name)
{
    return {serial, QStringLiteral("TX-100"), QStringLiteral("5.50"), name, QStringLiteral("+49"), lastUpdate,
            QStringLiteral("LAN"), QStringLiteral("10.0.0.9"), QStringLiteral("192.168.0.9"), QStringLiteral("4000"),
            QStringLiteral("61"), QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("2")};
}

TEST(SpecifiedPeerTest, WithAPeerThatOffersNoWindowTheExchangeGoesOneRequestAtATime)
{
    TestEnvironment::instance().reset();
    loadTraceFlags(QString());
    FakeClock clock;
    MirrorSide ours(clock, QStringLiteral("AAAA0001"), QStringLiteral("PEER0001"));  // Master
    SpecifiedPeer peer;
    for (int i = 0; i < 30; ++i)
        ours.table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0')),
                                                   QStringLiteral("2026-01-02 10:00:05")));
    ours.table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("SHARED1"), QStringLiteral("2026-01-02 10:00:00"), QStringLiteral("old")));
    peer.rows[QStringLiteral("SHARED1")] = fieldsOf(QStringLiteral("SHARED1"), QStringLiteral("2026-01-02 11:00:00"), QStringLiteral("new"));
    peer.rows[QStringLiteral("PEERONLY")] = fieldsOf(QStringLiteral("PEERONLY"), QStringLiteral("2026-01-02 09:00:00"), QStringLiteral("p"));
    peer.rows[QStringLiteral("GONE")] = fieldsOf(QStringLiteral("GONE"), QStringLiteral("2026-01-02 09:00:00"), QStringLiteral("g"));
    ours.link->deletedDevices().append(QStringLiteral("GONE"));

    std::deque<QString> toPeer;
    std::deque<QString> toUs;
    int outstanding = 0;
    int maxOutstanding = 0;
    ours.port.onSend = [&](const QString& text) {
        const int code = text[0].unicode();
        if (code == 2 || code == 6)
            maxOutstanding = qMax(maxOutstanding, ++outstanding);
        toPeer.push_back(text);
    };
    peer.send = [&](const QString& text) {
        const int code = text[0].unicode();
        if (code == 3 || code == 4 || code == 7 || code == 8)
            --outstanding;
        toUs.push_back(text);
    };
    const auto pump = [&] {
        while (!toPeer.empty() || !toUs.empty()) {
            if (!toPeer.empty()) {
                const QString t = toPeer.front();
                toPeer.pop_front();
                peer.receive(t);
            }
            if (!toUs.empty()) {
                const QString t = toUs.front();
                toUs.pop_front();
                ours.port.receive(*ours.link, t);
            }
        }
    };

    ours.link->initMirrorLink();
    ours.link->handle(MirrorEvent::tick());
    ours.port.connected(QStringLiteral("127.0.0.1"), 55002);
    peer.connected();
    pump();
    EXPECT_EQ(ours.link->exchange().peerWindow(), 1);
    for (int tick = 0; tick < 400; ++tick) {
        clock.advanceMs(MirrorLink::TimerIntervalMs);
        ours.link->handle(MirrorEvent::tick());
        if (tick % 2 == 0)
            peer.idleStep();
        pump();
    }

    EXPECT_EQ(maxOutstanding, 1);
    EXPECT_TRUE(peer.problems.isEmpty()) << peer.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(peer.loginsReceived, 1);
    EXPECT_EQ(peer.rows.size(), 32u);  // our 30, the shared one and the peer's own; GONE deleted
    EXPECT_EQ(peer.rows.count(QStringLiteral("GONE")), 0u);
    EXPECT_EQ(peer.rows[QStringLiteral("SHARED1")][3], QStringLiteral("new"));
    const int shared = ours.table.findRowBySerial(QStringLiteral("SHARED1"));
    EXPECT_EQ(ours.table.cell(shared, DeviceColumn::DeviceName), QStringLiteral("new"));
    EXPECT_NE(ours.table.findRowBySerial(QStringLiteral("PEERONLY")), -1);
    EXPECT_EQ(ours.table.findRowBySerial(QStringLiteral("GONE")), -1);
    EXPECT_TRUE(ours.link->deletedDevices().isEmpty());
    EXPECT_EQ(ours.table.firstUnsyncedRow(), -1);
    // The last word of a settled link is a Nop.
    EXPECT_EQ(ours.port.sent.last(), QString(QChar(5)) + tab);
}

}  // namespace
