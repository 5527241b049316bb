#include "MirrorTestSupport.h"

#include "mirror/MirrorMessages.h"
#include "shell/ErrorReport.h"
#include "shell/Log.h"
#include "shell/TraceFlags.h"
#include "support/TestEnvironment.h"

#include <QAbstractSocket>

#include <gtest/gtest.h>

namespace {

const QChar tab(u'\t');

QString message(MirrorMessageCode code, const QString& payload = QString())
{
    return buildMirrorMessage(code, payload);
}

// The first character of a message is its code. An empty text gives 0, which is no valid code, so
// it cannot pass for a message.
int codeOf(const QString& text) { return text.isEmpty() ? 0 : text[0].unicode(); }

class MirrorLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        loadTraceFlags(QStringLiteral("Connections|MirrorMessages|MirrorStates|MirrorRole|"));
    }

    // Lets n main ticks pass, then one tick of tmrMirror.
    void ticks(MirrorSide& side, int n)
    {
        m_clock.advanceMs(qint64(n) * MirrorLink::MainTickMs);
        side.link->handle(MirrorEvent::tick());
    }
    // Just before and just after a deadline of n ticks.
    void expectDeadline(MirrorSide& side, int n, MirrorLinkState before, MirrorLinkState after)
    {
        ticks(side, n);
        EXPECT_EQ(side.link->state(), before) << "at " << n << " ticks";
        m_clock.advanceMs(1);
        side.link->handle(MirrorEvent::tick());
        EXPECT_EQ(side.link->state(), after) << "after " << n << " ticks";
    }
    void start(MirrorSide& side)
    {
        side.link->initMirrorLink();
        side.link->handle(MirrorEvent::tick());
    }
    // connected, and the peer's Login received.
    void connectAndLogin(MirrorSide& side, const QString& peerID, int peerWindow = 1)
    {
        side.port.connected(QStringLiteral("127.0.0.1"), 55002);
        side.port.receive(*side.link, message(MirrorMessageCode::Login,
                                              buildLoginPayload(peerID, QStringLiteral("1.4.6"), peerWindow)));
    }
    QString mirrorLog() const { return TestEnvironment::instance().readLog(QStringLiteral("Mirror")); }

    FakeClock m_clock;
};

TEST_F(MirrorLinkTest, UseOffLeavesTheLinkUnusedAndItsTimerStopped)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    side.settings.use = false;
    side.link->initMirrorLink();
    EXPECT_FALSE(side.link->isTimerActive());
    side.link->handle(MirrorEvent::tick());
    EXPECT_EQ(side.link->state(), MirrorLinkState::NotUsed);
    EXPECT_EQ(side.port.connects + side.port.listens, 0);
    // Switched on later: not before the next start of the program.
    side.settings.use = true;
    side.link->mirrorParameterChanged();
    EXPECT_FALSE(side.link->isTimerActive());
}

TEST_F(MirrorLinkTest, TheRoleDecidesWhoConnectsAndWhoListens)
{
    struct Case {
        QString local;
        QString remote;
        MirrorLinkRole role;
        MirrorLinkState state;
    };
    // The smaller ID in character order is Master. 'a' is 97 and 'B' is 66, so "a" is the larger
    // ID and becomes Slave; a comparison that ignores case would turn this round. Equal IDs have
    // no smaller one, so both sides become Slave.
    const QList<Case> cases = {
        {QStringLiteral("A"), QString(), MirrorLinkRole::Unknown, MirrorLinkState::Connecting},
        {QStringLiteral("A"), QStringLiteral("B"), MirrorLinkRole::Master, MirrorLinkState::Connecting},
        {QStringLiteral("B"), QStringLiteral("A"), MirrorLinkRole::Slave, MirrorLinkState::Listening},
        {QStringLiteral("a"), QStringLiteral("B"), MirrorLinkRole::Slave, MirrorLinkState::Listening},  // ordinal
        {QStringLiteral("A"), QStringLiteral("A"), MirrorLinkRole::Slave, MirrorLinkState::Listening},  // both listen
    };
    for (const Case& c : cases) {
        MirrorSide side(m_clock, c.local, c.remote);
        start(side);
        EXPECT_EQ(side.link->role(), c.role) << c.local.toStdString() << "/" << c.remote.toStdString();
        EXPECT_EQ(side.link->state(), c.state);
        EXPECT_EQ(side.port.connects, c.state == MirrorLinkState::Connecting ? 1 : 0);
        EXPECT_EQ(side.port.listens, c.state == MirrorLinkState::Listening ? 1 : 0);
    }
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("LocalID and RemoteID are both A")));
}

// Without a remote ID the side connects as Unknown. The Login then brings A, which is smaller than
// B, so the side turns Slave and goes on to SlaveIdle over the same connection.
TEST_F(MirrorLinkTest, AnUnknownSideLearnsThePeerAndTakesItsRole)
{
    MirrorSide side(m_clock, QStringLiteral("B"));
    start(side);
    connectAndLogin(side, QStringLiteral("A"));
    EXPECT_EQ(side.savedRemoteIDs, QStringList{QStringLiteral("A")});
    EXPECT_EQ(side.link->role(), MirrorLinkRole::Slave);
    EXPECT_EQ(side.link->state(), MirrorLinkState::SlaveIdle);
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("Role: Unknown > Slave")));
    // The Login of the connected event carries the ID and the version (and our window).
    EXPECT_EQ(side.port.sent.value(0), message(MirrorMessageCode::Login, QStringLiteral("B\t1.4.6\twindow=512")));
    // The same ID again is not saved again.
    side.port.receive(*side.link, message(MirrorMessageCode::Login, QStringLiteral("A\t1.4.6")));
    EXPECT_EQ(side.savedRemoteIDs.size(), 1);
}

// An attempt gets 1092 ticks, then the link rests in WaitForConnect for another 1092 before it
// asks the port again. The two connects are the one from start() and this retry.
TEST_F(MirrorLinkTest, ConnectionAttemptsTimeOutAndRetryAfterTheLongWaits)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    EXPECT_EQ(side.link->state(), MirrorLinkState::Connecting);
    expectDeadline(side, 1092, MirrorLinkState::Connecting, MirrorLinkState::WaitForConnect);
    expectDeadline(side, 1092, MirrorLinkState::WaitForConnect, MirrorLinkState::Connecting);
    EXPECT_EQ(side.port.connects, 2);
    EXPECT_TRUE(side.events.status.startsWith(QStringLiteral("Verbinde mit Spiegelserver 127.0.0.1:55002")));
}

// The link's deadlines run on the monotonic clock: setting the wall clock
// forward or back neither ends a wait early nor stalls it.
TEST_F(MirrorLinkTest, WallClockStepsMoveNoDeadline)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    for (const qint64 step : {86400, -2 * 86400}) {
        m_clock.set(m_clock.now().addSecs(step));
        side.link->handle(MirrorEvent::tick());
        EXPECT_EQ(side.link->state(), MirrorLinkState::Connecting) << step;
    }
    expectDeadline(side, 1092, MirrorLinkState::Connecting, MirrorLinkState::WaitForConnect);
}

TEST_F(MirrorLinkTest, ADisconnectWaitsLongerThanASocketError)
{
    for (const bool error : {false, true}) {
        MirrorSide side(m_clock, QStringLiteral("B"), QStringLiteral("A"));  // Slave
        start(side);
        connectAndLogin(side, QStringLiteral("A"));
        if (error)
            side.port.failed(1, QStringLiteral("Connection reset"));
        else
            side.port.disconnected(QStringLiteral("127.0.0.1"), 55002);
        EXPECT_EQ(side.port.recreates, error ? 1 : 0);
        EXPECT_EQ(side.events.status, QStringLiteral("Warte auf erneute Verbindung zum Spiegelserver"));
        expectDeadline(side, error ? 90 : 1092, MirrorLinkState::WaitForReconnect, MirrorLinkState::Listening);
        EXPECT_EQ(side.port.listens, 2);
    }
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("ERR : 1 (Connection reset)")));
}

TEST_F(MirrorLinkTest, RetryErrorsOfAnAddressInUseOrATimeOutAreNotLogged)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    side.port.failed(QAbstractSocket::AddressInUseError, QStringLiteral("in use"));
    side.port.failed(QAbstractSocket::SocketTimeoutError, QStringLiteral("timed out"));
    EXPECT_FALSE(mirrorLog().contains(QStringLiteral("ERR :")));
    EXPECT_EQ(side.link->state(), MirrorLinkState::WaitForReconnect);
}

// A peer that is down refuses every reconnect: said in words, and the
// repeats are summed up instead of a line every few seconds.
TEST_F(MirrorLinkTest, RefusedReconnectsAreSaidInWordsAndLimited)
{
    setErrorLineClock(&m_clock);
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    for (int i = 0; i < 30; ++i)
        side.port.failed(QAbstractSocket::ConnectionRefusedError, QStringLiteral("Connection refused"));
    const QString log = mirrorLog();
    EXPECT_EQ(log.count(QStringLiteral("ERR : connection refused by ")), RepeatedErrorLinesPerMinute) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("ERR : 0 (")));
    m_clock.advanceSecs(61);
    flushRepeatedErrorLines();
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("ERR : connection refused: ... repeated 20 times in the last minute")))
        << mirrorLog().toStdString();
    setErrorLineClock(nullptr);
}

TEST_F(MirrorLinkTest, APeerThatNeverLogsInIsDisconnectedAfterTheLongWait)
{
    MirrorSide side(m_clock, QStringLiteral("B"), QStringLiteral("A"));
    start(side);
    side.port.connected(QStringLiteral("127.0.0.1"), 40000);
    EXPECT_EQ(side.link->state(), MirrorLinkState::WaitForLogin);
    expectDeadline(side, 1092, MirrorLinkState::WaitForLogin, MirrorLinkState::WaitForReconnect);
    EXPECT_EQ(side.port.recreates, 1);
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("no Login received")));
    expectDeadline(side, 90, MirrorLinkState::WaitForReconnect, MirrorLinkState::Listening);
}

TEST_F(MirrorLinkTest, OnlyAListeningSlaveAcceptsAndOnlyItsConfiguredPeer)
{
    MirrorSide side(m_clock, QStringLiteral("B"), QStringLiteral("A"));
    side.settings.remoteAddress = QStringLiteral("127.0.0.1");
    start(side);
    const auto offer = [&side](const QString& address) {
        bool accept = false;
        side.port.connectionOffered(address, 40000, &accept);
        return accept;
    };
    EXPECT_TRUE(offer(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(offer(QStringLiteral("::ffff:127.0.0.1")));
    EXPECT_FALSE(offer(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("Refused mirror connection from 127.0.0.2:40000")));
    EXPECT_TRUE(mirrorLog().contains(QStringLiteral("CONN: IncomingConnection from 127.0.0.2:40000")));

    side.settings.acceptOnlyRemoteAddress = false;
    side.link->mirrorParameterChanged();
    side.port.failed(1, QStringLiteral("x"));
    // Waiting for the reconnect: refused whoever it is.
    EXPECT_FALSE(offer(QStringLiteral("127.0.0.1")));
}

TEST_F(MirrorLinkTest, MasterStartsAfterLoginSlaveWaitsForAChangeAndBothKeepTheLinkAliveWithNop)
{
    MirrorSide master(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(master);
    connectAndLogin(master, QStringLiteral("B"));
    EXPECT_EQ(master.link->state(), MirrorLinkState::MasterIdle);
    master.table.setTableChanged(false);  // no rows to send
    master.port.takeSent();
    ticks(master, 9);
    EXPECT_TRUE(master.port.sent.isEmpty());
    m_clock.advanceMs(1);
    master.link->handle(MirrorEvent::tick());
    EXPECT_EQ(master.port.takeSent(), QStringList{message(MirrorMessageCode::Nop)});
    EXPECT_EQ(master.events.status, QStringLiteral("Verbunden mit Spiegelserver"));
    // Every 90 ticks the next Nop; only the first of a series is traced.
    for (int i = 0; i < 3; ++i) {
        ticks(master, 90);
        EXPECT_TRUE(master.port.sent.isEmpty());
        m_clock.advanceMs(1);
        master.link->handle(MirrorEvent::tick());
        EXPECT_EQ(master.port.takeSent(), QStringList{message(MirrorMessageCode::Nop)});
    }
    EXPECT_EQ(mirrorLog().count(QStringLiteral("Send: Nop")), 2);  // the count of ENQ is checked before the send

    MirrorSide slave(m_clock, QStringLiteral("B"), QStringLiteral("A"));
    start(slave);
    connectAndLogin(slave, QStringLiteral("A"));
    slave.table.setTableChanged(false);
    slave.port.takeSent();
    ticks(slave, 5000);
    EXPECT_TRUE(slave.port.sent.isEmpty()) << "SlaveIdle after Login has no deadline";
    slave.table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("1"), QStringLiteral("2026-01-02 03:04:05")));
    slave.link->handle(MirrorEvent::tick());
    ASSERT_EQ(slave.port.sent.size(), 1);
    EXPECT_EQ(codeOf(slave.port.sent[0]), int(MirrorMessageCode::SyncReq));
    EXPECT_EQ(slave.link->state(), MirrorLinkState::SlaveSyncTx);
}

TEST_F(MirrorLinkTest, ReceivedMessagesAreTracedAndBadOnesChangeNothing)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    connectAndLogin(side, QStringLiteral("B"));
    const MirrorLinkState before = side.link->state();
    side.port.takeSent();
    side.port.receive(*side.link, QStringLiteral("X\tpayload"));
    side.port.receive(*side.link, QStringLiteral("no tab"));
    side.port.receive(*side.link, QString(QChar(0)) + tab + QStringLiteral("zero"));
    for (int i = 0; i < 3; ++i)
        side.port.receive(*side.link, message(MirrorMessageCode::Nop));
    side.port.receive(*side.link, message(MirrorMessageCode::DeleteNak, QStringLiteral("Not found")));
    side.port.receive(*side.link, message(MirrorMessageCode::Nop));
    EXPECT_EQ(side.link->state(), before);
    EXPECT_TRUE(side.port.sent.isEmpty());
    const QString log = mirrorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ERR : Invalid opcode from Mirror: X - payload")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERR : Invalid rx data from Mirror: no tab")));
    EXPECT_EQ(log.count(QStringLiteral("Rcvd: Nop")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Rcvd: Login B<TAB>1.4.6"))) << log.toStdString();
}

TEST_F(MirrorLinkTest, AMissingSyncAnswerIsReportedAndTheRowSentAgain)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    side.table.upsertDeviceRow(mirrorTestEntry(QStringLiteral("1"), QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("Eins")));
    start(side);
    connectAndLogin(side, QStringLiteral("B"));
    side.port.takeSent();
    side.link->handle(MirrorEvent::tick());  // the table changed: the idle step at once
    ASSERT_EQ(side.port.sent.size(), 1);
    const QString request = side.port.takeSent().first();
    EXPECT_EQ(side.link->state(), MirrorLinkState::MasterSyncTx);
    EXPECT_EQ(side.events.status, QStringLiteral("Synchronisiere Eins"));
    expectDeadline(side, 90, MirrorLinkState::MasterSyncTx, MirrorLinkState::MasterSyncTx);
    EXPECT_EQ(side.port.takeSent(), QStringList{request});
    EXPECT_TRUE(TestEnvironment::instance().readLog(loggingConfig().internalLogName).contains(
        QStringLiteral("No SyncResponse received for Eins")));
    side.port.receive(*side.link, message(MirrorMessageCode::SyncAck, QStringLiteral("1\tCreated")));
    EXPECT_EQ(side.table.cell(1, DeviceColumn::Synced), QStringLiteral("Y"));
    EXPECT_EQ(side.link->state(), MirrorLinkState::MasterIdle);
}

TEST_F(MirrorLinkTest, NotificationsComeOncePerProblem)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    side.settings.notifyOnProblems = true;
    start(side);
    side.port.failed(0, QStringLiteral("Connection refused"));
    ticks(side, 91);
    side.port.failed(0, QStringLiteral("Connection refused"));
    EXPECT_EQ(side.events.notifications, QStringList{QStringLiteral("Verbindung zum Spiegelserver abgebaut - Connection refused")});
    // A connection the peer drops before its Login is no return of the link.
    ticks(side, 91);
    side.port.connected(QStringLiteral("127.0.0.1"), 55002);
    side.port.disconnected(QStringLiteral("127.0.0.1"), 55002);
    EXPECT_EQ(side.events.notifications.size(), 1);
    ticks(side, 1093);
    connectAndLogin(side, QStringLiteral("B"));
    EXPECT_EQ(side.events.notifications.size(), 2);
    EXPECT_EQ(side.events.notifications.last(), QStringLiteral("Verbindung zum Spiegelserver wieder hergestellt"));
    side.port.receive(*side.link, message(MirrorMessageCode::Login, QStringLiteral("B\t1.4.6")));
    EXPECT_EQ(side.events.notifications.size(), 2);
    side.port.disconnected(QStringLiteral("127.0.0.1"), 55002);
    EXPECT_EQ(side.events.notifications.last(), QStringLiteral("Verbindung zum Spiegelserver abgebaut"));
    EXPECT_EQ(side.events.notifications.size(), 3);
}

TEST_F(MirrorLinkTest, AfterStopADisconnectChangesNothing)
{
    MirrorSide side(m_clock, QStringLiteral("A"), QStringLiteral("B"));
    start(side);
    connectAndLogin(side, QStringLiteral("B"));
    side.link->stop();
    side.port.disconnected(QStringLiteral("127.0.0.1"), 55002);
    EXPECT_EQ(side.link->state(), MirrorLinkState::MasterIdle);
    EXPECT_FALSE(side.link->isTimerActive());
}

}  // namespace
