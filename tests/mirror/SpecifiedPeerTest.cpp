// Our link against a peer that knows only the one-row exchange, in both
// roles, over simulated ticks: every message both ways is recorded with its
// main tick, so loops show as counts.

#include "MirrorTestSupport.h"
#include "SpecifiedMirrorPeer.h"

#include "shell/Log.h"
#include "shell/TraceFlags.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>

namespace {

const QChar tab(u'\t');
const QChar nul(0);
const QString T0 = QStringLiteral("2026-01-02 10:00:00");
const int MainTicksPerMirrorTick = MirrorLink::TimerIntervalMs / MirrorLink::MainTickMs;

struct Logged {
    int tick;
    bool fromUs;
    QString text;
    int code() const { return text[0].unicode(); }
    // The device the message is about, where it names one.
    QString serial() const { return text.mid(2).section(nul, 0, 0).section(tab, 0, 0); }
};

// Parameter: this side is the Master (its ID sorts before the peer's).
class SpecifiedPeerTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        loadTraceFlags(QString());
        const QString us = GetParam() ? QStringLiteral("AAAA0001") : QStringLiteral("ZZZZ0001");
        ours = std::make_unique<MirrorSide>(m_clock, us, QStringLiteral("PEER0001"));
        peer = std::make_unique<SpecifiedMirrorPeer>(QStringLiteral("PEER0001"), us);
        ours->port.onSend = [this](const QString& text) {
            log.push_back({mainTick(), true, text});
            m_toPeer.push_back(text);
        };
        peer->send = [this](const QString& text) {
            log.push_back({mainTick(), false, text});
            m_toUs.push_back(text);
        };
    }

    int mainTick() const { return int(m_start.msecsTo(m_clock.now()) / MirrorLink::MainTickMs); }

    void connect()
    {
        ours->link->initMirrorLink();
        ours->link->handle(MirrorEvent::tick());
        ours->port.connected(QStringLiteral("127.0.0.1"), 55002);
        peer->connected();
        pump();
        ASSERT_EQ(ours->link->exchange().peerWindow(), 1);
        ASSERT_EQ(ours->link->role(), GetParam() ? MirrorLinkRole::Master : MirrorLinkRole::Slave);
    }
    // Both mirror timers tick every 110 ms; `each` runs after every tick.
    void run(int ms, const std::function<void()>& each = nullptr)
    {
        for (int t = 0; t < ms; t += MirrorLink::TimerIntervalMs) {
            m_clock.advanceMs(MirrorLink::TimerIntervalMs);
            ours->link->handle(MirrorEvent::tick());
            pump();
            peer->tick(mainTick());
            pump();
            if (each)
                each();
        }
    }
    void pump()
    {
        while (!m_toPeer.empty() || !m_toUs.empty()) {
            if (!m_toPeer.empty()) {
                const QString t = m_toPeer.front();
                m_toPeer.pop_front();
                peer->receive(t);
            }
            if (!m_toUs.empty()) {
                const QString t = m_toUs.front();
                m_toUs.pop_front();
                ours->port.receive(*ours->link, t);
            }
        }
    }

    // Messages of one code (0: any but Nop) from one side, optionally about
    // one device and within main ticks [from, to).
    int count(bool fromUs, int code, const QString& serial = QString(), int from = 0, int to = INT_MAX) const
    {
        int n = 0;
        for (const Logged& m : log) {
            const bool codeMatches = code == 0 ? m.code() != 5 : m.code() == code;
            if (m.fromUs == fromUs && codeMatches && (serial.isEmpty() || m.serial() == serial) && m.tick >= from
                && m.tick < to)
                ++n;
        }
        return n;
    }
    const Logged* first(bool fromUs, int code, const QString& serial, int from = 0) const
    {
        for (const Logged& m : log) {
            if (m.fromUs == fromUs && m.code() == code && m.serial() == serial && m.tick >= from)
                return &m;
        }
        return nullptr;
    }
    // The most requests of one kind (2: SyncReq, 6: DeleteReq) this side had unanswered at once.
    int mostOutstanding(int requestCode) const
    {
        int out = 0;
        int most = 0;
        for (const Logged& m : log) {
            if (m.fromUs && m.code() == requestCode)
                most = qMax(most, ++out);
            const bool answer = requestCode == 2 ? (m.code() == 3 || m.code() == 4) : (m.code() == 7 || m.code() == 8);
            if (!m.fromUs && answer)
                out = qMax(0, out - 1);
        }
        return most;
    }
    QString ourSynced(const QString& serial) const
    {
        const int row = ours->table.findRowBySerial(serial);
        return row > 0 ? ours->table.cell(row, DeviceColumn::Synced) : QString();
    }

    FakeClock m_clock;
    QDateTime m_start = m_clock.now();
    std::unique_ptr<MirrorSide> ours;
    std::unique_ptr<SpecifiedMirrorPeer> peer;
    std::vector<Logged> log;
    std::deque<QString> m_toPeer;
    std::deque<QString> m_toUs;
};

INSTANTIATE_TEST_SUITE_P(Roles, SpecifiedPeerTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Master" : "Slave"; });

// A full exchange one request at a time; a device deleted here and offered
// by the peer is answered with its DeleteReq, which removes it there and ends
// the peer's wait, so it neither comes back nor is offered again.
TEST_P(SpecifiedPeerTest, AFullExchangeGoesOneRequestAtATimeAndADeviceDeletedHereIsDeletedThere)
{
    for (int i = 0; i < 30; ++i)
        ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0')),
                                                    QStringLiteral("2026-01-02 10:00:05")));
    ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("SHARED1"), T0, QStringLiteral("old")));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("GONE"), T0, QStringLiteral("g")));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("SHARED1"), QStringLiteral("2026-01-02 11:00:00"),
                                            QStringLiteral("new")));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("PEERONLY"), T0, QStringLiteral("p")));
    ours->link->deletedDevices().append(QStringLiteral("GONE"));
    connect();
    run(30000);

    EXPECT_TRUE(peer->problems.isEmpty()) << peer->problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(true, 4), 0) << "no SyncNak to a peer that knows none";
    EXPECT_EQ(mostOutstanding(2), 1);
    EXPECT_EQ(mostOutstanding(6), 1);
    EXPECT_EQ(peer->rows.size(), 32u);  // our 30, the shared one and the peer's own
    EXPECT_EQ(peer->find(QStringLiteral("GONE")), -1);
    EXPECT_EQ(ours->table.findRowBySerial(QStringLiteral("GONE")), -1);
    EXPECT_TRUE(ours->link->deletedDevices().isEmpty());
    EXPECT_EQ(count(false, 2, QStringLiteral("GONE")), 1);
    EXPECT_EQ(count(true, 6, QStringLiteral("GONE")), 1);
    EXPECT_EQ(peer->rows[std::size_t(peer->find(QStringLiteral("SHARED1")))].fields[3], QStringLiteral("new"));
    const int shared = ours->table.findRowBySerial(QStringLiteral("SHARED1"));
    EXPECT_EQ(ours->table.cell(shared, DeviceColumn::DeviceName), QStringLiteral("new"));
    EXPECT_NE(ours->table.findRowBySerial(QStringLiteral("PEERONLY")), -1);
    EXPECT_EQ(ours->table.firstUnsyncedRow(), -1);
    // Settled: the last 20 s carry nothing but Nops.
    EXPECT_EQ(count(true, 0, QString(), mainTick() - 364) + count(false, 0, QString(), mainTick() - 364), 0);
}

// A row the peer refused goes again at the next idle step; one that cannot
// travel (its text would end the frame early) is held back and not retried.
TEST_P(SpecifiedPeerTest, ARowThePeerRefusedIsOfferedAgainAtTheNextIdleStepOneThatCannotTravelIsNot)
{
    ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("H"), T0, QStringLiteral("cut $here")));
    ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("R"), T0));
    peer->refuseOnce.insert(QStringLiteral("R"));
    connect();
    run(30000);

    const Logged* refusal = first(false, 4, QStringLiteral("R"));
    ASSERT_NE(refusal, nullptr);
    const Logged* again = first(true, 2, QStringLiteral("R"), refusal->tick);
    ASSERT_NE(again, nullptr);
    EXPECT_LE(again->tick - refusal->tick, MainTicksPerMirrorTick);
    EXPECT_EQ(count(true, 2, QStringLiteral("R")), 2);
    EXPECT_EQ(ourSynced(QStringLiteral("R")), QStringLiteral("Y"));
    EXPECT_NE(peer->find(QStringLiteral("R")), -1);
    EXPECT_EQ(count(true, 2, QStringLiteral("H")), 0);
    EXPECT_EQ(ourSynced(QStringLiteral("H")), QStringLiteral("!"));
}

// A SyncReq that cannot be applied gets no answer at all: the peer repeats it
// once per answer wait, not at tick rate, and this side's own rows and
// deletions go all the same.
TEST_P(SpecifiedPeerTest, ARowThatCannotBeAppliedGetsNoAnswerAndThisSidesWorkGoesOn)
{
    ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("O1"), T0));
    ours->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("O2"), T0));
    ours->link->deletedDevices().append(QStringLiteral("X"));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("P1"), T0, QStringLiteral("p")));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("BAD"), T0, QStringLiteral("b"), QStringLiteral("abc")));
    peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("X"), T0, QStringLiteral("x")));
    connect();
    run(30000);

    // Once this side's own work is done (its last request answered), the
    // peer offers the row once per answer wait.
    const Logged* settled = first(false, 7, QString());
    ASSERT_NE(settled, nullptr);
    const int sixSeconds = 6000 / MirrorLink::MainTickMs;
    EXPECT_EQ(count(false, 2, QStringLiteral("BAD"), settled->tick, settled->tick + sixSeconds), 2);
    EXPECT_LE(count(false, 2, QStringLiteral("BAD")), 30000 / (90 * MirrorLink::MainTickMs) + 2);
    EXPECT_EQ(count(true, 3, QStringLiteral("BAD")) + count(true, 4), 0) << "no answer, no SyncNak";
    EXPECT_EQ(ours->table.findRowBySerial(QStringLiteral("BAD")), -1);
    EXPECT_TRUE(TestEnvironment::instance().readLog(loggingConfig().internalLogName).contains(QStringLiteral("Can't EvaluateMirrorSyncReq")));
    EXPECT_NE(peer->find(QStringLiteral("O1")), -1);
    EXPECT_NE(peer->find(QStringLiteral("O2")), -1);
    EXPECT_EQ(peer->find(QStringLiteral("X")), -1);
    EXPECT_TRUE(ours->link->deletedDevices().isEmpty());
    EXPECT_NE(ours->table.findRowBySerial(QStringLiteral("P1")), -1);
}

// A peer that offers a row at every one of its idle steps must not put
// off this side's deletions: each of its requests would set the idle wait
// again, so the wait that was running keeps its time. Deletions made at
// different moments of the stream give the worst case.
TEST_P(SpecifiedPeerTest, OwnDeletionsLeaveWithinOneIdleWaitWhileThePeerOffersRowsWithoutEnd)
{
    connect();
    run(5000);
    // The same row again and again: "Was up to date" writes nothing here,
    // so only the idle wait can start this side's next request.
    const auto stream = [this] { peer->write(SpecifiedMirrorPeer::fields(QStringLiteral("S"), T0, QStringLiteral("s"))); };
    run(3000, stream);
    int longest = 0;
    for (int i = 0; i < 20; ++i) {
        run((i % 7 + 1) * MirrorLink::TimerIntervalMs, stream);
        const QString serial = QStringLiteral("D%1").arg(i);
        ours->link->deletedDevices().append(serial);
        const int deletedAt = mainTick();
        for (int t = 0; t < 200 && !first(true, 6, serial, deletedAt); ++t)
            run(MirrorLink::TimerIntervalMs, stream);
        const Logged* request = first(true, 6, serial, deletedAt);
        ASSERT_NE(request, nullptr) << "the deletion never left";
        longest = qMax(longest, request->tick - deletedAt);
    }
    std::cout << "DeleteReq left at most " << longest << " main ticks after the deletion; the peer sent "
              << count(false, 2) << " SyncReq\n";
    EXPECT_LE(longest, MirrorExchange::SlaveEndTicks + MainTicksPerMirrorTick);
    EXPECT_GT(count(false, 2), 100);
    EXPECT_TRUE(ours->link->deletedDevices().isEmpty());
    EXPECT_EQ(count(true, 4), 0);
}

}  // namespace
