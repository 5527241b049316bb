#include "MirrorTestSupport.h"

#include "mirror/MirrorMessages.h"
#include "shell/TraceFlags.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString T0 = QStringLiteral("2026-01-02 10:00:00");
// Five seconds newer than T0, so a copy with this time wins over one with T0.
const QString T5 = QStringLiteral("2026-01-02 10:00:05");

QString message(MirrorMessageCode code, const QString& payload = QString())
{
    return buildMirrorMessage(code, payload);
}

QString syncedOf(const DeviceTable& table, const QString& serial)
{
    const int row = table.findRowBySerial(serial);
    return row > 0 ? table.cell(row, DeviceColumn::Synced) : QStringLiteral("(none)");
}

DeviceEntry rowOf(const DeviceTable& table, const QString& serial)
{
    return table.readDeviceRow(table.findRowBySerial(serial));
}

bool allConfirmed(const DeviceTable& table)
{
    bool all = true;
    table.forEachRow([&all](int, const DeviceRowCells& cells) {
        // The value is overwritten for each row, so the result relies on the walk ending once
        // false is returned; otherwise the last row alone would decide. An empty table counts as
        // confirmed.
        all = cells[columnIndex(DeviceColumn::Synced)] == QLatin1String("Y");
        return all;
    });
    return all;
}

class MirrorExchangeTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        loadTraceFlags(QString());
    }

    // A Master and a Slave that know each other, each offering `window`.
    void makePair(int window)
    {
        master = std::make_unique<MirrorSide>(m_clock, QStringLiteral("A"), QStringLiteral("B"), window);
        slave = std::make_unique<MirrorSide>(m_clock, QStringLiteral("B"), QStringLiteral("A"), window);
    }
    void connectPair()
    {
        m_wire.join(master->port, *master->link, slave->port, *slave->link);
        for (MirrorSide* side : {master.get(), slave.get()}) {
            side->link->initMirrorLink();
            side->link->handle(MirrorEvent::tick());
        }
        master->port.connected(QStringLiteral("127.0.0.1"), 55002);
        slave->port.connected(QStringLiteral("127.0.0.1"), 40000);
        m_wire.pump();
    }
    void breakPair()
    {
        master->port.disconnected(QStringLiteral("127.0.0.1"), 55002);
        slave->port.disconnected(QStringLiteral("127.0.0.1"), 40000);
    }
    void runTicks(int ticks)
    {
        for (int tick = 0; tick < ticks; ++tick) {
            m_clock.advanceMs(MirrorLink::TimerIntervalMs);
            master->link->handle(MirrorEvent::tick());
            slave->link->handle(MirrorEvent::tick());
            m_wire.pump();
        }
    }
    // Mirror ticks (both sides) until both are idle with everything confirmed;
    // returns the ticks taken, or -1.
    int runUntilInStep(int maxTicks = 2000)
    {
        for (int tick = 1; tick <= maxTicks; ++tick) {
            m_clock.advanceMs(MirrorLink::TimerIntervalMs);
            master->link->handle(MirrorEvent::tick());
            slave->link->handle(MirrorEvent::tick());
            m_wire.pump();
            if (master->link->state() == MirrorLinkState::MasterIdle && slave->link->state() == MirrorLinkState::SlaveIdle
                && allConfirmed(master->table) && allConfirmed(slave->table) && master->link->deletedDevices().isEmpty()
                && slave->link->deletedDevices().isEmpty() && !master->table.tableChanged() && !slave->table.tableChanged())
                return tick;
        }
        return -1;
    }

    // The sides are built with this clock and joined to the wire, so both are declared first and
    // outlive them.
    FakeClock m_clock;
    MirrorWire m_wire;
    std::unique_ptr<MirrorSide> master;
    std::unique_ptr<MirrorSide> slave;
};

// Window 1: the exchange one row at a time; 512: pipelined.
INSTANTIATE_TEST_SUITE_P(Windows, MirrorExchangeTest, testing::Values(1, 512));

TEST_P(MirrorExchangeTest, TheNewerCopyWinsBothWaysEqualTimesLeaveBothAndMissingRowsAreCreated)
{
    makePair(GetParam());
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("X"), T5, QStringLiteral("X from master")));
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("Y"), T0, QStringLiteral("Y from master")));
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("Z"), T0, QStringLiteral("Z master name")));
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("P"), T0));
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("X"), T0, QStringLiteral("X from slave")));
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("Y"), T5, QStringLiteral("Y from slave")));
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("Z"), T0, QStringLiteral("Z slave name")));
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("Q"), T0));
    connectPair();
    ASSERT_GT(runUntilInStep(), 0);

    for (MirrorSide* side : {master.get(), slave.get()}) {
        EXPECT_EQ(side->table.rowCount(), 5);
        EXPECT_EQ(rowOf(side->table, QStringLiteral("X")).deviceName, QStringLiteral("X from master"));
        EXPECT_EQ(rowOf(side->table, QStringLiteral("Y")).deviceName, QStringLiteral("Y from slave"));
        EXPECT_EQ(rowOf(side->table, QStringLiteral("Y")).lastUpdate, T5);
        EXPECT_NE(side->table.findRowBySerial(QStringLiteral("P")), -1);
        EXPECT_NE(side->table.findRowBySerial(QStringLiteral("Q")), -1);
    }
    EXPECT_EQ(rowOf(master->table, QStringLiteral("Z")).deviceName, QStringLiteral("Z master name"));
    EXPECT_EQ(rowOf(slave->table, QStringLiteral("Z")).deviceName, QStringLiteral("Z slave name"));
    // What a side took from the peer went to its database.
    EXPECT_EQ(slave->store.stored.count(QStringLiteral("X")), 1u);
    EXPECT_EQ(slave->store.stored.count(QStringLiteral("P")), 1u);
    EXPECT_EQ(master->store.stored.count(QStringLiteral("Y")), 1u);
    EXPECT_EQ(master->store.stored.count(QStringLiteral("Z")), 0u);
}

// The other side still offers the device: it is deleted there all the same,
// by either role, with a few messages and no more after that.
TEST_P(MirrorExchangeTest, ADeviceDeletedWhileTheLinkWasDownGoesOnTheOtherSideAndDoesNotComeBack)
{
    for (const bool masterDeletes : {true, false}) {
        makePair(GetParam());
        MirrorSide& deleter = masterDeletes ? *master : *slave;
        MirrorSide& other = masterDeletes ? *slave : *master;
        for (MirrorSide* side : {master.get(), slave.get()}) {
            side->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("K"), T0));
            side->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("D"), T0));
        }
        deleter.table.removeRow(deleter.table.findRowBySerial(QStringLiteral("D")));
        deleter.link->deletedDevices().append(QStringLiteral("D"));
        int aboutD = 0;
        m_wire.beforeDelivery = [&aboutD](const FakeMirrorPort&, const QString& text) {
            const QString payload = text.mid(2);
            aboutD += payload == QStringLiteral("D") || payload.startsWith(QStringLiteral("D") + QChar(0));
        };
        connectPair();
        ASSERT_GT(runUntilInStep(), 0);
        for (MirrorSide* side : {master.get(), slave.get()}) {
            EXPECT_EQ(side->table.findRowBySerial(QStringLiteral("D")), -1);
            EXPECT_NE(side->table.findRowBySerial(QStringLiteral("K")), -1);
        }
        EXPECT_EQ(other.store.deleted, QStringList{QStringLiteral("D")});
        EXPECT_TRUE(deleter.link->deletedDevices().isEmpty());
        EXPECT_TRUE(other.link->deletedDevices().isEmpty());  // the receiver does not list it
        EXPECT_LE(aboutD, 3);  // the offer, a SyncNak between windowed sides, the DeleteReq
        const int before = aboutD;
        runTicks(30000 / MirrorLink::TimerIntervalMs);
        EXPECT_EQ(aboutD, before);
        breakPair();
        m_wire.clear();
        m_wire.beforeDelivery = nullptr;
    }
}

TEST_P(MirrorExchangeTest, ALinkCutDuringADeletionKeepsItForTheNextConnection)
{
    makePair(GetParam());
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("D"), T0));
    master->link->deletedDevices().append(QStringLiteral("D"));
    master->link->deletedDevices().append(QStringLiteral("E"));  // unknown to the slave
    connectPair();
    // The first DeleteReq is lost with the link.
    m_wire.change = [this](const FakeMirrorPort& from, const QString& text) {
        return &from == &master->port && text.startsWith(QChar(int(MirrorMessageCode::DeleteReq))) ? QString() : text;
    };
    for (int i = 0; i < 500 && master->link->deletedDevices().sentCount() == 0; ++i) {
        m_clock.advanceMs(MirrorLink::TimerIntervalMs);
        master->link->handle(MirrorEvent::tick());
        slave->link->handle(MirrorEvent::tick());
        m_wire.pump();
    }
    ASSERT_GT(master->link->deletedDevices().sentCount(), 0);
    breakPair();
    m_wire.clear();
    m_wire.change = nullptr;
    EXPECT_EQ(master->link->deletedDevices().count(), 2);
    EXPECT_NE(slave->table.findRowBySerial(QStringLiteral("D")), -1);

    m_clock.advanceMs(61000);
    connectPair();
    ASSERT_GT(runUntilInStep(), 0);
    EXPECT_EQ(slave->table.findRowBySerial(QStringLiteral("D")), -1);
    EXPECT_EQ(master->table.findRowBySerial(QStringLiteral("D")), -1);
    EXPECT_TRUE(master->link->deletedDevices().isEmpty());
}

// Between windowed sides a request that cannot be applied is refused with
// SyncNak; without a window it gets no answer (the sender repeats it after its
// wait). Either way the receiver goes back to idle.
TEST_P(MirrorExchangeTest, ARequestThatCannotBeAppliedIsRefusedOnlyWithAWindowAndTheReceiverGoesBackToIdle)
{
    makePair(GetParam());
    connectPair();
    ASSERT_GT(runUntilInStep(), 0);
    slave->port.takeSent();
    const bool windowed = GetParam() > 1;
    QString bad = buildSyncPayload(mirrorTestEntry(QStringLiteral("M"), T0));
    bad.replace(QStringLiteral("51"), QStringLiteral("xx"));
    slave->port.receive(*slave->link, message(MirrorMessageCode::SyncReq, bad));
    EXPECT_EQ(slave->port.takeSent(),
              windowed ? QStringList{message(MirrorMessageCode::SyncNak, QStringLiteral("M"))} : QStringList());
    EXPECT_EQ(slave->link->state(), MirrorLinkState::SlaveIdle);
    EXPECT_EQ(slave->table.findRowBySerial(QStringLiteral("M")), -1);
    slave->port.receive(*slave->link, message(MirrorMessageCode::SyncReq, QString(10 * 1024 * 1024, QLatin1Char('x'))));
    const QStringList sent = slave->port.takeSent();
    if (windowed)
        EXPECT_EQ(sent.value(0).left(3), message(MirrorMessageCode::SyncNak, QStringLiteral("x")));
    else
        EXPECT_EQ(sent, QStringList());
    EXPECT_EQ(slave->link->state(), MirrorLinkState::SlaveIdle);
    EXPECT_EQ(slave->table.rowCount(), 0);
}

// A local LastUpdate that is no time (a database row written by hand) loses
// against any received one.
TEST_P(MirrorExchangeTest, ALocalLastUpdateThatIsNoTimeLosesToTheReceivedRow)
{
    makePair(GetParam());
    connectPair();
    ASSERT_GT(runUntilInStep(), 0);
    // As text it would sort after every real time.
    const QString noTime = QStringLiteral("9999-99-99 unknown");
    slave->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("N"), noTime, QStringLiteral("N local")));
    slave->port.takeSent();
    const DeviceEntry received = mirrorTestEntry(QStringLiteral("N"), T0, QStringLiteral("N received"));
    slave->port.receive(*slave->link, message(MirrorMessageCode::SyncReq, buildSyncPayload(received)));
    EXPECT_EQ(slave->port.takeSent(), QStringList{message(MirrorMessageCode::SyncAck, QStringLiteral("N\tUpdated"))});
    EXPECT_EQ(rowOf(slave->table, QStringLiteral("N")).deviceName, QStringLiteral("N received"));
    EXPECT_EQ(rowOf(slave->table, QStringLiteral("N")).lastUpdate, T0);
}

// Windowed: refused once, the row waits until it is written again. Without
// a window it is never refused: it goes again once per answer wait.
TEST_P(MirrorExchangeTest, ARowThePeerCannotApplyIsNotOfferedAtTickRate)
{
    makePair(GetParam());
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("R"), T0));
    connectPair();
    // The slave cannot apply what the master sends.
    int requests = 0;
    int refusals = 0;
    m_wire.change = [this, &requests, &refusals](const FakeMirrorPort& from, const QString& text) {
        if (&from == &slave->port && text.startsWith(QChar(int(MirrorMessageCode::SyncNak))))
            ++refusals;
        if (&from != &master->port || !text.startsWith(QChar(int(MirrorMessageCode::SyncReq))))
            return text;
        ++requests;
        QString broken = text;
        return broken.replace(QStringLiteral("51") + QChar(0), QStringLiteral("xx") + QChar(0));
    };
    const int ticks = 300;
    runUntilInStep(ticks);
    EXPECT_EQ(syncedOf(slave->table, QStringLiteral("R")), QStringLiteral("(none)"));
    if (GetParam() == 1) {
        const int answerWaits = ticks * MirrorLink::TimerIntervalMs / (MirrorExchange::AnswerTicks * MirrorLink::MainTickMs);
        EXPECT_GE(requests, answerWaits);
        EXPECT_LE(requests, answerWaits + 1);
        EXPECT_EQ(refusals, 0);
        return;
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(syncedOf(master->table, QStringLiteral("R")), QStringLiteral("-"));
    // Written again, it is offered again (and refused again).
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("R"), T5));
    runUntilInStep(ticks);
    EXPECT_EQ(requests, 2);
}

// One side keeps writing a row the other already holds as it is ("Was up to
// date" writes nothing there), so only the idle wait can start the other
// side's deletion: the requests must not put that wait off.
TEST_P(MirrorExchangeTest, OwnDeletionsLeaveWithinOneIdleWaitWhileThePeerOffersRowsWithoutEnd)
{
    makePair(GetParam());
    connectPair();
    ASSERT_GT(runUntilInStep(), 0);
    for (const bool masterDeletes : {true, false}) {
        MirrorSide& deleter = masterDeletes ? *master : *slave;
        MirrorSide& streamer = masterDeletes ? *slave : *master;
        int offers = 0;
        m_wire.change = [&streamer, &offers](const FakeMirrorPort& from, const QString& text) {
            offers += &from == &streamer.port && text.startsWith(QChar(int(MirrorMessageCode::SyncReq)));
            return text;
        };
        const auto tick = [&] {
            streamer.table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("S"), T0));
            m_clock.advanceMs(MirrorLink::TimerIntervalMs);
            master->link->handle(MirrorEvent::tick());
            slave->link->handle(MirrorEvent::tick());
            m_wire.pump();
        };
        const int mainTicksPerTick = MirrorLink::TimerIntervalMs / MirrorLink::MainTickMs;
        int longest = 0;
        for (int i = 0; i < 20; ++i) {
            for (int t = 0; t <= i % 7; ++t)
                tick();
            deleter.link->deletedDevices().append(QStringLiteral("D%1").arg(i));
            int waited = 0;
            while (!deleter.link->deletedDevices().isEmpty() && waited < 400) {
                tick();
                waited += mainTicksPerTick;
            }
            longest = qMax(longest, waited);
            for (int t = 0; t < 3; ++t)
                tick();
            EXPECT_TRUE(deleter.link->deletedDevices().isEmpty());
        }
        std::cout << (masterDeletes ? "master" : "slave") << " DeleteReq left at most " << longest
                  << " main ticks after the deletion; " << offers << " SyncReq from the peer\n";
        EXPECT_LE(longest, (masterDeletes ? MirrorExchange::MasterEndTicks : MirrorExchange::SlaveEndTicks) + mainTicksPerTick);
        EXPECT_GT(offers, 100);
        m_wire.change = nullptr;
    }
}

TEST_P(MirrorExchangeTest, ARowWrittenWhileOnItsWayIsOfferedAgain)
{
    makePair(GetParam());
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("W"), T0, QStringLiteral("old")));
    connectPair();
    // The first SyncReq of W is held back until the row changed.
    QString held;
    m_wire.change = [this, &held](const FakeMirrorPort& from, const QString& text) {
        if (&from == &master->port && held.isEmpty() && text.startsWith(QChar(int(MirrorMessageCode::SyncReq)))) {
            held = text;
            return QString();
        }
        return text;
    };
    for (int i = 0; i < 100 && held.isEmpty(); ++i) {
        m_clock.advanceMs(MirrorLink::TimerIntervalMs);
        master->link->handle(MirrorEvent::tick());
        m_wire.pump();
    }
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(syncedOf(master->table, QStringLiteral("W")), QStringLiteral(">"));
    master->table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("W"), T5, QStringLiteral("new")));
    m_wire.inject(slave->port, *slave->link, held);
    m_wire.pump();
    if (GetParam() == 1) {  // pipelined, the new copy has already gone meanwhile
        EXPECT_EQ(syncedOf(master->table, QStringLiteral("W")), QStringLiteral("N"));
    }
    ASSERT_GT(runUntilInStep(), 0);
    EXPECT_EQ(rowOf(slave->table, QStringLiteral("W")).deviceName, QStringLiteral("new"));
}

TEST_P(MirrorExchangeTest, PipelinedSidesKeepManyRequestsInFlightAndNeedNoTickPerRow)
{
    const int window = GetParam();
    makePair(window);
    for (int i = 0; i < 2000; ++i)
        master->table.upsertDeviceRow(mirrorTestEntry(QString::number(100000 + i), T0));
    int maxOut = 0;
    m_wire.beforeDelivery = [this, &maxOut](const FakeMirrorPort& to, const QString&) {
        if (&to == &slave->port)
            maxOut = qMax(maxOut, master->link->exchange().requestsOut());
    };
    connectPair();
    const int ticks = runUntilInStep(5000);
    ASSERT_GT(ticks, 0);
    EXPECT_EQ(slave->table.rowCount(), 2000);
    if (window > 1) {
        EXPECT_EQ(maxOut, window);
        EXPECT_LT(ticks, 20);
    } else {
        EXPECT_EQ(maxOut, 1);
        EXPECT_GE(ticks, 2000);
    }
}

}  // namespace
