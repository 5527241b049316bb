/*
 * Runs a LinkPortSet on loopback sockets and checks how it answers TCP connections, queues UDP
 * requests and replies to them by datagram or call-back. Two kinds of time are at work: sockets
 * and main ticks run in real time, while closing deadlines follow the fake clock, which the tests
 * advance by hand. A test therefore waits until a state is reached, moves the clock, and waits
 * again for the effect. Messages also arrive in m_reports, whose count shows what was received
 * apart from what was answered. Tests that need other settings or a port already in use build a
 * port set of their own beside or in place of the fixture's.
 */
#include "PortSetFixture.h"

#include "link/ports/TcpListener.h"
#include "shell/TraceFlags.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

const QString DeviceSerial = QStringLiteral("12345678");

// A TCP client that connects again whenever it is refused or reset, until it
// has its answer; then it stays connected.
class RetryingClient final : public QObject {
public:
    // The socket's signals drive the client, so it makes progress only while the event loop runs.
    // It keeps a reference to the peer, which must outlive it.
    RetryingClient(TestPeer& peer, quint16 port, QString message)
        : m_peer(peer), m_port(port), m_message(std::move(message))
    {
        // The request is written on every connect, so a new try sends it again in full.
        QObject::connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write(m_peer.encode(m_message)); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            // TCP may deliver the answer in parts. The bytes are collected, and decoding is tried
            // again from the beginning at each arrival until a whole frame is there.
            m_received += m_socket.readAll();
            if (m_peer.decode(m_received, &answer) == LinkFrameCodec::Status::Ok)
                answered = true;
        });
        // A connection lost before the answer does not count as closed by the server; it leads to
        // another try instead.
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] { closedByServer = answered; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            // The server's close after the answer also arrives as a socket error and must not
            // start a new connection. With the client as context, a pending retry is dropped when
            // the client is destroyed.
            if (!answered)
                QTimer::singleShot(20, this, [this] { start(); });
        });
    }
    void start()
    {
        // Bytes of a broken try would spoil the decoding of the next answer, so they go first.
        // abort() then brings the socket back to the unconnected state, which connectToHost()
        // requires.
        m_received.clear();
        m_socket.abort();
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    bool answered = false;
    bool closedByServer = false;
    QString answer;

private:
    TestPeer& m_peer;
    quint16 m_port;
    QString m_message;
    QTcpSocket m_socket;
    QByteArray m_received;
};

// Adds two devices to the fixture's table, one reachable over both networks and one over GPRS
// alone, so that the address in an answer shows which network was chosen.
class LinkPortSetTest : public PortSetFixture {
protected:
    void SetUp() override
    {
        PortSetFixture::SetUp();
        addDevice(DeviceSerial, QStringLiteral("Lager Nord"), QStringLiteral("LAN"), QStringLiteral("10.1.1.1"),
                  QStringLiteral("192.168.1.10"));
        addDevice(QStringLiteral("DEADBEEF"), QStringLiteral("Pforte"), QStringLiteral("GPRS"),
                  QStringLiteral("10.2.2.2"), QString());
    }

    static QString deviceRecord(const QString& address)
    {
        return QStringList({QStringLiteral("TX-100"), QStringLiteral("5.50"), address, QStringLiteral("remote"),
                            QStringLiteral("4000"), QStringLiteral("5000"), QStringLiteral("5001"),
                            QStringLiteral("51"), QStringLiteral("+4917012345")})
            .join(QLatin1Char('\t'));
    }
    // The lines stand in the order in which SetUp() adds the devices. A test that adds another
    // device cannot compare with this text.
    static QString deviceList()
    {
        return QStringLiteral("TX-100\t12345678\tLager Nord\t51\tLAN\tGPRS\r\nTX-100\tDEADBEEF\tPforte\t51\tGPRS\r\n");
    }
    // The answer's result after its random prefix, or a marker when the prefix is wrong.
    static QString resultOf(const QString& answer)
    {
        // Static, so the pattern is compiled once for all calls.
        static const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}\t"));
        if (!prefix.match(answer).hasMatch())
            return QStringLiteral("<no prefix> ") + answer;
        // Skips eight hex digits and the tab, nine characters in all.
        return answer.mid(9);
    }
    // Lets the main timer run for n more real ticks. Tests use it before checking that something
    // did not happen: the port set has then had several chances to act on the clock it now sees.
    bool waitTicks(int n)
    {
        const quint64 target = m_timer.tickCount() + static_cast<quint64>(n);
        return waitUntil([&] { return m_timer.tickCount() >= target; });
    }
    // Counts occurrences of the text, not lines, in the named log.
    int traceCount(const QString& log, const QString& text) const
    {
        return TestEnvironment::instance().readLog(log).count(text);
    }
    // Port 0 lets the system choose a free number. The server closes on return, so a connection to
    // that number is then refused, as long as no other program takes it.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }
};

TEST_F(LinkPortSetTest, TcpRequestsAreAnsweredOnTheirConnection)
{
    struct Case {
        QString text;
        QString result;  // "%peer" stands for the client's address and port
    };
    const Case cases[] = {
        {QStringLiteral("Query Devices"), deviceList()},
        {QStringLiteral("Query D"), deviceList()},
        {QStringLiteral("Query GPRS 12345678"), deviceRecord(QStringLiteral("10.1.1.1"))},
        {QStringLiteral("Query 12345678"), deviceRecord(QStringLiteral("192.168.1.10"))},
        {QStringLiteral("Query LAN \"LAGER nord\""), deviceRecord(QStringLiteral("192.168.1.10"))},
        {QStringLiteral("Query 99999999"), QStringLiteral("Not found")},
        {QStringLiteral("query Devices"), QStringLiteral("2026-01-02 03:04:05\t%peer")},
        {QStringLiteral("Hello Talu"), QStringLiteral("2026-01-02 03:04:05\t%peer")},
    };
    int round = 0;
    for (const Case& c : cases) {
        // The system picks the client's port, so it is known only after the query and is then put
        // in place of "%peer".
        quint16 clientPort = 0;
        // Each case gets its own sender ID, from SVC00000 upwards. The check of the first report
        // below relies on the counter starting at 0.
        const QString message = request(QStringLiteral("SVC%1").arg(round++, 5, 10, QLatin1Char('0')), c.text);
        const std::optional<QString> answer = m_peer.queryTcp(linkPort(), message, 10000, &clientPort);
        ASSERT_TRUE(answer.has_value()) << c.text.toStdString();
        QString expected = c.result;
        expected.replace(QStringLiteral("%peer"), QStringLiteral("127.0.0.1:%1").arg(clientPort));
        EXPECT_EQ(resultOf(*answer), expected) << c.text.toStdString();
    }
    // Every TCP message is also a report.
    ASSERT_EQ(m_reports.items.size(), std::size(cases));
    // A report holds the message, the character 3, the time and the sender's address. The
    // comparison stops at the address because the port differs in each run.
    EXPECT_TRUE(m_reports.items[0].startsWith(request(QStringLiteral("SVC00000"), QStringLiteral("Query Devices")) +
                                              QChar(3) + QStringLiteral("2026-01-02 03:04:05\t127.0.0.1")));
}

// A device text holding the checksum mark (a rename, the database, a forged
// report) stops no answer, neither the list nor that device's own.
TEST_F(LinkPortSetTest, DeviceTextWithTheChecksumMarkStopsNoAnswer)
{
    // "Shop $5" has a blank directly before the mark, the sequence that ends a frame; the answer
    // is expected to hold a no-break space there.
    addDevice(QStringLiteral("5A5A5A5A"), QStringLiteral("Shop $5"), QStringLiteral("GPRS"),
              QStringLiteral("10.5.5.5"), QString());
    const struct {
        QString text;
        QString part;
    } cases[] = {
        {QStringLiteral("Query Devices"), QStringLiteral("\t5A5A5A5A\tShop") + QChar(0xA0) + QStringLiteral("$5\t")},
        {QStringLiteral("Query 5A5A5A5A"), QStringLiteral("\t10.5.5.5\t")},
    };
    for (const auto& c : cases) {
        const std::optional<QString> answer = m_peer.queryTcp(linkPort(), request(QStringLiteral("SVC00001"), c.text));
        ASSERT_TRUE(answer.has_value()) << c.text.toStdString();
        EXPECT_TRUE(answer->contains(c.part)) << answer->toStdString();
    }
    // An answer that could not be framed would leave this line in the log.
    EXPECT_FALSE(internalLog().contains(QStringLiteral("Can't build CRC")));
}

TEST_F(LinkPortSetTest, ConnectionClosesSixSecondsAfterItsAnswer)
{
    RetryingClient client(m_peer, linkPort(), request(DeviceSerial, QStringLiteral("Query D")));
    client.start();
    ASSERT_TRUE(waitUntil([&] { return client.answered; }));
    // Five of the six seconds pass, and the ticks give the port set time to close too early.
    // Another two seconds then bring the clock to seven, past the deadline.
    m_clock.advanceSecs(5);
    ASSERT_TRUE(waitTicks(5));
    EXPECT_FALSE(client.closedByServer);
    EXPECT_EQ(connectedCount(), 1);
    m_clock.advanceSecs(2);
    EXPECT_TRUE(waitUntil([&] { return client.closedByServer; }));
    EXPECT_EQ(connectedCount(), 0);
}

TEST_F(LinkPortSetTest, ThreeClientsAreServedAndTheFourthWhenAPortIsFree)
{
    std::vector<std::unique_ptr<RetryingClient>> clients;
    for (int i = 0; i < 4; ++i) {
        // Each client lives on the heap because a QObject can be neither copied nor moved, and its
        // signal handlers hold its address.
        clients.push_back(std::make_unique<RetryingClient>(
            m_peer, linkPort(), request(QStringLiteral("CLIENT0%1").arg(i), QStringLiteral("Query D"))));
    }
    for (auto& client : clients)
        client->start();
    auto answered = [&] {
        return static_cast<int>(std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->answered; }));
    };
    ASSERT_TRUE(waitUntil([&] { return answered() == 3; }));
    // Without these ticks the check would run as soon as the third answer is there, too early to
    // notice a fourth.
    ASSERT_TRUE(waitTicks(10));
    // The fourth waits in the backlog, connected but not served.
    EXPECT_EQ(answered(), 3);
    EXPECT_EQ(connectedCount(), 3);
    EXPECT_TRUE(m_set->isTcpListening());

    // Seven seconds take the three answered connections past their closing delay of six, which
    // frees ports for the fourth client.
    m_clock.advanceSecs(7);
    ASSERT_TRUE(waitUntil([&] { return answered() == 4; }));
    for (auto& client : clients)
        EXPECT_EQ(resultOf(client->answer), deviceList());
    // The one left is the fourth: its own delay counts from the advanced time, so it is not due
    // yet.
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }));
}

// A service tool's queries back to back: none is refused, also while the
// ports still serve the earlier ones.
TEST_F(LinkPortSetTest, BackToBackConnectionsAreNeverRefused)
{
    // Five rounds are more than the three ports, so later connections come in while the set may
    // still be busy with earlier ones.
    for (int i = 0; i < 5; ++i) {
        // connected at the first try, right after the previous answer.
        QTcpSocket socket;
        // A plain socket is used instead of RetryingClient, which would hide a refusal by
        // connecting again.
        socket.connectToHost(QHostAddress::LocalHost, linkPort());
        ASSERT_TRUE(socket.waitForConnected(2000)) << i << ": " << socket.errorString().toStdString();
        socket.write(m_peer.encode(request(QStringLiteral("SVC0000%1").arg(i), QStringLiteral("Query D"))));
        QByteArray received;
        QString answer;
        ASSERT_TRUE(waitUntil([&] {
            received += socket.readAll();
            return m_peer.decode(received, &answer) == LinkFrameCodec::Status::Ok;
        })) << i;
        EXPECT_EQ(resultOf(answer), deviceList());
        socket.disconnectFromHost();
    }
    EXPECT_EQ(m_reports.items.size(), 5);
}

// Frames written in pieces, several in one write, or followed by garbage all
// reach the port set and are answered on their connection.
TEST_F(LinkPortSetTest, TcpFramesAreReceivedWhateverTheirWrites)
{
    // The three requests have different results, so the answers show not only that each frame was
    // read but also in which order.
    const QByteArray frames[] = {m_peer.encode(request(QStringLiteral("SVC00001"), QStringLiteral("Query D"))),
                                 m_peer.encode(request(QStringLiteral("SVC00002"), QStringLiteral("Query 12345678"))),
                                 m_peer.encode(request(QStringLiteral("SVC00003"), QStringLiteral("Query 99999999")))};
    struct Case {
        const char* name;
        QList<QByteArray> writes;
        int answers;
    };
    QList<QByteArray> bytes;
    // Splits the first frame into single bytes, each written separately below.
    for (const char byte : frames[0])
        bytes.append(QByteArray(1, byte));
    const Case cases[] = {
        {"1-byte pieces", bytes, 1},
        {"three frames in one write", {frames[0] + frames[1] + frames[2]}, 3},
        {"a frame and garbage", {frames[0] + QByteArray(37, 'g')}, 1},
    };
    for (const Case& c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, linkPort());
        ASSERT_TRUE(socket.waitForConnected(2000)) << c.name;
        for (const QByteArray& write : c.writes) {
            // flush() hands the bytes to the system at once. Otherwise Qt could collect several
            // small writes and send them together, and the case would no longer test split frames.
            socket.write(write);
            socket.flush();
            // The condition is false on purpose: the call merely runs the event loop for 2 ms, and
            // its result is ignored.
            if (c.writes.size() > 1)
                waitUntil([] { return false; }, 2);  // each piece its own segment
        }
        QByteArray stream;
        QStringList answers;
        // takeFrame() removes each complete frame from the stream, so the inner loop collects all
        // answers that came in one read and keeps an unfinished rest for the next. The list stands
        // outside the condition because the answers may arrive over several rounds.
        ASSERT_TRUE(waitUntil([&] {
            stream += socket.readAll();
            QString answer;
            while (m_peer.takeFrame(stream, &answer) == LinkFrameCodec::Status::Ok)
                answers.append(resultOf(answer));
            return answers.size() >= c.answers;
        })) << c.name;
        EXPECT_EQ(answers.first(), deviceList()) << c.name;
        if (c.answers == 3) {
            EXPECT_EQ(answers[1], deviceRecord(QStringLiteral("192.168.1.10")));
            EXPECT_EQ(answers[2], QStringLiteral("Not found"));
        }
        // Gives up this connection and moves the clock past the closing delay, so that the next
        // case begins with all ports free.
        socket.abort();
        m_clock.advanceSecs(7);
        ASSERT_TRUE(waitUntil([&] { return connectedCount() == 0; })) << c.name;
    }
}

// Silent peers hold a port only up to the idle limit, also one that has
// sent part of a frame.
TEST_F(LinkPortSetTest, SilentPeersAreClosedAfterTheIdleLimit)
{
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // Each connection is awaited before the next is opened, so that every one of them holds a port
    // and none is left in the backlog.
    for (int i = 0; i < LinkPortSet::TcpPortCount; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, linkPort());
        ASSERT_TRUE(waitUntil([&] { return connectedCount() == i + 1; }));
    }
    silent[0]->write(m_peer.encode(request(DeviceSerial, QStringLiteral("Query D"))).left(20));  // never completed

    // One second short of the limit all must still be open; the two seconds added below make it
    // one second past.
    m_clock.advanceSecs(LinkPortSet::TcpIdleSeconds - 1);
    ASSERT_TRUE(waitTicks(10));
    EXPECT_EQ(connectedCount(), LinkPortSet::TcpPortCount);

    m_clock.advanceSecs(2);
    for (const auto& peer : silent)
        EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(connectedCount(), 0);
}

// Every port is held and many more silent clients wait. A connection younger
// than the idle limit keeps its port although another client has sent its
// frame (a device on GPRS may need seconds for its first one); once the limit
// has passed, the client with its frame is served ahead of the silent ones.
TEST_F(LinkPortSetTest, YoungConnectionsAreNeverClosedForAnotherClient)
{
    // Gives the result once the whole answer has arrived, and an empty text until then. The caller
    // keeps the buffer, because each call reads just the bytes that are new.
    auto answerOf = [this](QTcpSocket& socket, QByteArray& received) {
        received += socket.readAll();
        QString answer;
        return m_peer.decode(received, &answer) == LinkFrameCodec::Status::Ok ? resultOf(answer) : QString();
    };
    // The first of three connections that together take up every port: one already answered, one
    // silent so far, one with part of a frame.
    QTcpSocket answered;
    answered.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(answered.waitForConnected(2000));
    answered.write(m_peer.encode(request(QStringLiteral("CLIENT00"), QStringLiteral("Query D"))));
    QByteArray answeredBytes;
    ASSERT_TRUE(waitUntil([&] { return !answerOf(answered, answeredBytes).isEmpty(); }));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 2; }));
    QTcpSocket partial;
    partial.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 3; }));
    partial.write(m_peer.encode(request(DeviceSerial, QStringLiteral("Query D"))).left(20));

    // More silent clients than the listener keeps waiting, then one that talks.
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    // Six more than the listener keeps waiting, so that some must be dropped to make room, among
    // them the first, which is checked at the end.
    for (int i = 0; i < TcpListener::MaxWaiting + 6; ++i) {
        waiting.push_back(std::make_unique<QTcpSocket>());
        waiting.back()->connectToHost(QHostAddress::LocalHost, linkPort());
    }
    // A client that was dropped already counts here too: it is enough that none is still
    // connecting before the talking one joins behind them.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
    }));
    QTcpSocket talking;
    talking.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(talking.waitForConnected(2000));
    talking.write(m_peer.encode(request(QStringLiteral("CLIENT01"), QStringLiteral("Query D"))));
    // Ten ticks with a complete request waiting: time enough to show whether a held connection is
    // given up for it.
    ASSERT_TRUE(waitTicks(10));
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(partial.state(), QAbstractSocket::ConnectedState);

    // The slow one's frame comes late, within the limit: it is answered.
    slow.write(m_peer.encode(request(QStringLiteral("CLIENT02"), QStringLiteral("Query D"))));
    QByteArray slowBytes;
    EXPECT_TRUE(waitUntil([&] { return answerOf(slow, slowBytes) == deviceList(); }));

    // The limit passes: the partial frame's port goes to the client that talks.
    m_clock.advanceSecs(LinkPortSet::TcpIdleSeconds + 1);
    QByteArray talkingBytes;
    EXPECT_TRUE(waitUntil([&] { return answerOf(talking, talkingBytes) == deviceList(); }));
    EXPECT_EQ(partial.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(answered.state(), QAbstractSocket::ConnectedState);
    // The waiting ones beyond the listener's limit were closed, the oldest first.
    EXPECT_TRUE(waitUntil([&] { return waiting.front()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(waiting.back()->state(), QAbstractSocket::ConnectedState);
}

// Deadlines run on the monotonic clock: setting the wall clock back keeps
// neither an answered nor a silent connection open.
TEST_F(LinkPortSetTest, WallClockStepsMoveNoDeadline)
{
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }));
    QTcpSocket answered;
    answered.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 2; }));
    answered.write(m_peer.encode(request(QStringLiteral("CLIENT00"), QStringLiteral("Query D"))));
    // Some bytes of the answer are enough: from then on this connection waits for its closing
    // delay and no longer for a request.
    ASSERT_TRUE(waitUntil([&] { return answered.bytesAvailable() > 0; }));

    // The wall clock goes back an hour and then forward by the delay plus one second. A deadline
    // kept in wall time would still be almost an hour away, while one on the monotonic clock has
    // passed for both connections.
    m_clock.set(m_clock.now().addSecs(-3600));
    m_clock.advanceSecs(LinkPortSet::DisconnectDelaySeconds + 1);
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return answered.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(connectedCount(), 0);
}

// At shutdown the datagrams the kernel still holds are read into the
// reports (the event loop does not run again to deliver them).
TEST_F(LinkPortSetTest, DatagramsLeftInTheSocketAreReadAtShutdown)
{
    constexpr int Count = 500;
    QUdpSocket device;
    // arg() replaces both places marked %1, so the serial number and the name carry the same
    // number, from 10000000 to 10000499. The last report is recognised by the latter.
    for (int i = 0; i < Count; ++i) {
        sendUdp(device, QStringLiteral("0000CAFE\t%1\tTX-100\t5.50\tGPRS\t4000\tp\t1\t2\t51\tn%1\t")
                            .arg(10000000 + i));
    }
    // The event loop has not run since the sending, so nothing was read yet. If this failed, the
    // call below would not be what delivers the datagrams.
    ASSERT_TRUE(m_reports.items.isEmpty());
    m_set->readRemainingDatagrams();
    ASSERT_EQ(m_reports.items.size(), Count);
    EXPECT_TRUE(m_reports.items.last().startsWith(QStringLiteral("0000CAFE\t10000499\t")));
}

// A flood past a small receive buffer while nothing reads: every datagram
// is either read or counted as dropped by the kernel.
TEST_F(LinkPortSetTest, DatagramsTheKernelDroppedAreCountedAtTheUdpPort)
{
    // The old set is destroyed first; otherwise it would still hold its ports while the new one is
    // being constructed.
    m_set.reset();
    NetworkSettings settings = loopbackSettings();
    settings.udpReceiveBufferBytes = 4096;
    m_set = std::make_unique<LinkPortSet>(settings, m_table, m_reports, m_cipher, m_clock, &m_window, &m_timer);
    m_set->createPorts();
    ASSERT_TRUE(waitUntil([this] { return m_set->isUdpBound(); }));
    EXPECT_EQ(m_set->udpDrops(), 0);

    constexpr int Count = 300;
    QUdpSocket device;
    // Nothing reads during this loop, so the datagrams pile up in the small buffer until the
    // kernel discards the rest.
    for (int i = 0; i < Count; ++i) {
        sendUdp(device, QStringLiteral("0000CAFE\t%1\tTX-100\t5.50\tGPRS\t4000\tp\t1\t2\t51\tn%1\t")
                            .arg(10000000 + i));
    }
    m_set->readRemainingDatagrams();
    const qint64 drops = m_set->udpDrops();
    // At least one must be lost, or the sum below would hold without the counter having been
    // tested.
    EXPECT_GT(drops, 0);
    EXPECT_EQ(drops + m_reports.items.size(), Count);
    m_set->releasePorts();
    // -1 means that there is no port to ask, as distinct from 0 for a bound port that lost
    // nothing.
    EXPECT_EQ(m_set->udpDrops(), -1);
}

TEST_F(LinkPortSetTest, UdpRequestIsAnsweredByOneDatagramFromTheAnswerPort)
{
    QUdpSocket device;
    // Bound before the request is built, because the request names this port as the place for the
    // answer.
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    sendUdp(device, request(DeviceSerial, QStringLiteral("Query GPRS 12345678 Answer %1").arg(device.localPort())));
    ASSERT_TRUE(waitUntil([&] { return device.hasPendingDatagrams(); }));
    const QNetworkDatagram datagram = device.receiveDatagram();
    QString answer;
    ASSERT_EQ(m_peer.decode(datagram.data(), &answer), LinkFrameCodec::Status::Ok);
    EXPECT_EQ(resultOf(answer), deviceRecord(QStringLiteral("10.1.1.1")));
    // The answer leaves from a socket of its own, so the device sees a sender port other than the
    // one it wrote to.
    EXPECT_EQ(datagram.senderPort(), socket(m_set->answerPort())->localPort());
    EXPECT_NE(datagram.senderPort(), linkPort());
    EXPECT_EQ(m_reports.items.size(), 1);

    // The answer socket is closed 6 s after its answer: an expected close
    // that logs nothing.
    ASSERT_TRUE(waitUntil([&] { return m_set->answerPort().disconnectDeadline > 0; }));
    m_clock.advanceSecs(7);
    EXPECT_TRUE(waitUntil([&] { return socket(m_set->answerPort())->isClosed(); }));
    // Delivers signals still queued from the close, so that a log line they cause is there before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(internalLog().contains(QStringLiteral("disconnect on Answer socket"))) << internalLog().toStdString();
    EXPECT_FALSE(device.hasPendingDatagrams());
}

TEST_F(LinkPortSetTest, CallBackRequestIsAnsweredOverTheCallBackConnection)
{
    // Here the device is the server: it listens, and the port set connects to the port named after
    // "CallBack".
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    // Both markers: the call-back wins.
    sendUdp(udp, request(DeviceSerial, QStringLiteral("Query GPRS 12345678 CallBack %1 Answer %2")
                                           .arg(device.serverPort())
                                           .arg(udp.localPort())));
    ASSERT_TRUE(waitUntil([&] { return device.hasPendingConnections(); }));
    // The connection is also a child of the server. Declared after it, the pointer is destroyed
    // first and removes the socket from the server, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> connection(device.nextPendingConnection());
    EXPECT_EQ(connection->peerPort(), socket(m_set->callBackPort())->localPort());
    QByteArray received;
    QString answer;
    ASSERT_TRUE(waitUntil([&] {
        received += connection->readAll();
        return m_peer.decode(received, &answer) == LinkFrameCodec::Status::Ok;
    }));
    EXPECT_EQ(resultOf(answer), deviceRecord(QStringLiteral("10.1.1.1")));
    // The request is cleared once answered, and the second marker in it has not caused a datagram
    // as well.
    EXPECT_TRUE(m_set->pendingRequest().isEmpty());
    EXPECT_FALSE(udp.hasPendingDatagrams());

    // As with the answer socket, the clock may advance only after the deadline has been set.
    ASSERT_TRUE(waitUntil([&] { return m_set->callBackPort().disconnectDeadline > 0; }));
    m_clock.advanceSecs(7);
    EXPECT_TRUE(waitUntil([&] { return connection->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(socket(m_set->callBackPort())->isClosed());
    EXPECT_TRUE(m_set->udpQueue().isEmpty());
}

TEST_F(LinkPortSetTest, RefusedCallBackIsRetriedUntilANewerRequestReplacesIt)
{
    setTraceFlag(TraceCategory::CallBack, true);
    const quint16 refusing = closedPort();
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    // The port number in the text keeps tries for the other device, made later in this test, out
    // of the count.
    const QString tries = QStringLiteral("Try to connect 127.0.0.1:%1").arg(refusing);

    QElapsedTimer elapsed;
    // Started before the request is sent. Three tries have two intervals between them, hence at
    // least 2000 ms; the wait for the first try can only add to that.
    elapsed.start();
    sendUdp(udp, request(DeviceSerial, QStringLiteral("Query D CallBack %1").arg(refusing)));
    ASSERT_TRUE(waitUntil([&] { return traceCount(QStringLiteral("CallBack"), tries) >= 3; }));
    EXPECT_GE(elapsed.elapsed(), 2000);  // one try per timer interval
    EXPECT_LE(m_set->udpQueue().count(), 1);  // put back once per failure, not twice

    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    // The same sender ID as before, so this request takes the place of the one that keeps failing.
    sendUdp(udp, request(DeviceSerial, QStringLiteral("Query GPRS 12345678 CallBack %1").arg(device.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return device.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> connection(device.nextPendingConnection());
    QByteArray received;
    QString answer;
    ASSERT_TRUE(waitUntil([&] {
        received += connection->readAll();
        return m_peer.decode(received, &answer) == LinkFrameCodec::Status::Ok;
    }));
    EXPECT_EQ(resultOf(answer), deviceRecord(QStringLiteral("10.1.1.1")));

    // Counted after the new request has been answered; the number must then stand still for more
    // than two intervals, which shows that the old request is gone and not merely waiting.
    const int triesAfter = traceCount(QStringLiteral("CallBack"), tries);
    ASSERT_TRUE(waitTicks(45));  // more than two timer intervals
    EXPECT_EQ(traceCount(QStringLiteral("CallBack"), tries), triesAfter);
    EXPECT_TRUE(m_set->udpQueue().isEmpty());
    setTraceFlag(TraceCategory::CallBack, false);
}

TEST_F(LinkPortSetTest, OnlyTheNewestRequestOfADeviceIsServed)
{
    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    // Both requests are sent before the event loop runs, so the second arrives while the first is
    // still waiting. They ask for different things, and the answer shows which one was served.
    sendUdp(device, request(DeviceSerial, QStringLiteral("Query Devices Answer %1").arg(device.localPort())));
    sendUdp(device, request(DeviceSerial, QStringLiteral("Query GPRS 12345678 Answer %1").arg(device.localPort())));
    ASSERT_TRUE(waitUntil([&] { return device.hasPendingDatagrams(); }));
    QString answer;
    ASSERT_EQ(m_peer.decode(device.receiveDatagram().data(), &answer), LinkFrameCodec::Status::Ok);
    EXPECT_EQ(resultOf(answer), deviceRecord(QStringLiteral("10.1.1.1")));
    // Time for a further timer interval, in which a request left in the queue would be answered.
    ASSERT_TRUE(waitTicks(25));
    EXPECT_FALSE(device.hasPendingDatagrams());
    EXPECT_EQ(m_reports.items.size(), 2);  // both are reports all the same
}

TEST_F(LinkPortSetTest, QueueKeepsOneRequestPerDevice)
{
    // The queue is filled directly and the event loop does not run in between, so the timer cannot
    // serve an entry before the contents are compared.
    m_set->queueUdpRequest(QStringLiteral("10.0.0.1"), request(QStringLiteral("AAAAAAAA"), QStringLiteral("CallBack 1")));
    // Another device's message that merely contains the serial number AAAAAAAA. It is removed
    // below with the old entry of A, because the text of the message is searched too.
    m_set->queueUdpRequest(QStringLiteral("10.0.0.2"),
                           request(QStringLiteral("BBBBBBBB"), QStringLiteral("for AAAAAAAA CallBack 2")));
    m_set->queueUdpRequest(QStringLiteral("10.0.0.3"), request(QStringLiteral("CCCCCCCC"), QStringLiteral("Answer 3")));
    EXPECT_EQ(m_set->udpQueue().count(), 3);
    EXPECT_TRUE(m_set->isUdpTimerActive());

    // A of 10.0.0.1 again: its old entry and the one mentioning it go.
    m_set->queueUdpRequest(QStringLiteral("10.0.0.1"), request(QStringLiteral("AAAAAAAA"), QStringLiteral("Answer 4")));
    const QString nul(QChar(0));
    // The text shows the format as well as the order: address, "|", message and a NUL for each
    // entry, the newest last. C keeps its place and the new entry of A goes behind it.
    EXPECT_EQ(m_set->udpQueue().text(),
              QStringLiteral("10.0.0.3|") + request(QStringLiteral("CCCCCCCC"), QStringLiteral("Answer 3")) + nul +
                  QStringLiteral("10.0.0.1|") + request(QStringLiteral("AAAAAAAA"), QStringLiteral("Answer 4")) + nul);
    // The addresses are made up, so nothing is left for the timer to serve.
    m_set->emptyUdpQueue();
}

// Reports that ask for nothing never wait in the queue: a request behind a
// burst of them is served in the next timer interval.
TEST_F(LinkPortSetTest, ReportsWithoutARequestTakeNoQueueInterval)
{
    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    // A thousand different serial numbers: had these reports been queued, none would have replaced
    // another, and the request behind them would have had to wait for them all.
    for (int i = 0; i < 1000; ++i)
        sendUdp(device, request(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("TX-100\t5.50\tLAN\t4000")));
    sendUdp(device, request(DeviceSerial, QStringLiteral("Query D Answer %1").arg(device.localPort())));
    // The thousand reports and the request, which is recorded as a report too.
    ASSERT_TRUE(waitUntil([&] { return m_reports.items.size() == 1001; }));
    EXPECT_LE(m_set->udpQueue().count(), 1);  // only the request, if not served already
    ASSERT_TRUE(waitUntil([&] { return device.hasPendingDatagrams(); }));
    QString answer;
    ASSERT_EQ(m_peer.decode(device.receiveDatagram().data(), &answer), LinkFrameCodec::Status::Ok);
    EXPECT_EQ(resultOf(answer), deviceList());
    EXPECT_FALSE(internalLog().contains(QStringLiteral("without 'CallBack' or 'Answer'")));
}

// A device whose call-back fails is tried again only while nobody else waits.
TEST_F(LinkPortSetTest, FailingCallBackDelaysOtherDevicesByOneIntervalAtMost)
{
    setTraceFlag(TraceCategory::UDP, true);
    // A connection to this number is refused, so the call-back can be tried but not completed.
    const quint16 refusing = closedPort();
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    const QString tries = QStringLiteral("Try to connect 127.0.0.1:%1").arg(refusing);
    sendUdp(udp, request(QStringLiteral("REFUSING"), QStringLiteral("Query D CallBack %1").arg(refusing)));
    // The first try has failed and the request now waits in a queue of its own, apart from the new
    // ones. The other devices' requests are sent only after that.
    ASSERT_TRUE(waitUntil([&] { return m_set->retryQueue().count() == 1; }));

    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    sendUdp(other, request(QStringLiteral("OTHER001"), QStringLiteral("Query D Answer %1").arg(other.localPort())));
    sendUdp(other, request(QStringLiteral("OTHER002"), QStringLiteral("Query D Answer %1").arg(other.localPort())));
    int answers = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Both datagrams may have arrived between two calls, so all that are pending are read
        // before counting.
        while (other.hasPendingDatagrams()) {
            other.receiveDatagram();
            ++answers;
        }
        return answers == 2;
    }));
    // Both answers went out before the refusing device was tried again.
    const QString trace = TestEnvironment::instance().readLog(QStringLiteral("UDP"));
    // The log is written in order, so positions in it can be compared like times. The search for
    // the second try starts one character after the first; -1 means that it has not been made yet.
    const qsizetype secondTry = trace.indexOf(tries, trace.indexOf(tries) + 1);
    const qsizetype lastAnswer = trace.lastIndexOf(QStringLiteral("Try to answer"));
    EXPECT_TRUE(secondTry < 0 || secondTry > lastAnswer) << trace.toStdString();
    // And it is still tried afterwards.
    EXPECT_TRUE(waitUntil([&] { return TestEnvironment::instance().readLog(QStringLiteral("UDP")).count(tries) >= 2; }));
    // The refused request would be tried again and again, so it is removed before the test ends.
    m_set->emptyUdpQueue();
    setTraceFlag(TraceCategory::UDP, false);
}

TEST_F(LinkPortSetTest, BadPeersNeitherStallTheLoopNorLeakDescriptors)
{
    // Taken before the test opens a socket, so that its own sockets and those of the port set both
    // count against it.
    const int baseline = openDescriptors();
    // Connects and says nothing.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 1; }));
    // Sends garbage.
    QTcpSocket garbage;
    garbage.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 2; }));
    garbage.write(QByteArray(48, '\x5A'));
    // Asks and goes away before the answer.
    {
        // flush() sends the request out before abort() drops the connection, so the port set can
        // have a question whose asker is gone.
        QTcpSocket impatient;
        impatient.connectToHost(QHostAddress::LocalHost, linkPort());
        ASSERT_TRUE(waitUntil([&] { return impatient.state() == QAbstractSocket::ConnectedState; }));
        impatient.write(m_peer.encode(request(DeviceSerial, QStringLiteral("Query Devices"))));
        impatient.flush();
        impatient.abort();
    }
    // Garbage datagrams on the UDP port.
    QUdpSocket flood;
    // Sizes from 16 to 65 bytes, each datagram filled with a single value, so lengths that are a
    // multiple of 16 and others both occur.
    for (int i = 0; i < 50; ++i)
        flood.writeDatagram(QByteArray(16 + i, static_cast<char>(i)), QHostAddress::LocalHost, linkPort());

    // The loop still serves: one port is free for a real query.
    const std::optional<QString> answer = m_peer.queryTcp(linkPort(), request(DeviceSerial, QStringLiteral("Query D")));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(resultOf(*answer), deviceList());

    // Silent connections are closed after the idle limit.
    m_clock.advanceSecs(LinkPortSet::TcpIdleSeconds + 1);
    EXPECT_TRUE(waitUntil([&] {
        return silent.state() == QAbstractSocket::UnconnectedState &&
               garbage.state() == QAbstractSocket::UnconnectedState;
    }));
    // The test's own ends have to be closed as well, since they are in the same process and count
    // as open descriptors.
    silent.abort();
    garbage.abort();
    flood.close();
    // Descriptors are released while the event loop runs, hence the wait. Fewer than at the start
    // is accepted too.
    EXPECT_TRUE(waitUntil([&] { return connectedCount() == 0 && openDescriptors() <= baseline; }))
        << openDescriptors() << " > " << baseline;
}

TEST_F(LinkPortSetTest, FloodOfRequestsIsQueuedWhileQueriesAreAnswered)
{
    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress::LocalHost, 0));
    constexpr int Devices = 2000;
    // Each request has a different serial number, so none replaces another and the queue really
    // grows to the full number.
    for (int i = 0; i < Devices; ++i)
        sendUdp(device, request(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')),
                                QStringLiteral("Query D Answer %1").arg(device.localPort())));
    const std::optional<QString> answer = m_peer.queryTcp(linkPort(), request(DeviceSerial, QStringLiteral("Query D")));
    ASSERT_TRUE(answer.has_value());
    // One more than the UDP requests, because the TCP query is recorded as a report too.
    ASSERT_TRUE(waitUntil([&] { return m_reports.items.size() == Devices + 1; }));
    EXPECT_GE(m_set->udpQueue().count(), Devices - 2);  // the timer may have served one or two
    // Some two thousand requests are still waiting; they are dropped instead of being served one
    // per interval.
    m_set->emptyUdpQueue();
}

}  // namespace

namespace {

TEST_F(LinkPortSetTest, TakenPortNumberIsRetriedAboutOnceASecond)
{
    // Holds a port that the system chose, which the second port set is then told to use.
    auto occupant = std::make_unique<QTcpServer>();
    ASSERT_TRUE(occupant->listen(QHostAddress::LocalHost, 0));
    NetworkSettings settings = loopbackSettings();
    settings.port = occupant->serverPort();
    // Declared before the port set that receives its address, and so destroyed after it. The
    // fixture's own set keeps running beside this one on its own port.
    MainTimerDriver timer;
    LinkPortSet second(settings, m_table, m_reports, m_cipher, m_clock, &m_window, &timer);
    second.createPorts();
    second.requestTcpListener();
    timer.onTick = [&] { second.onMainTick(); };
    timer.start();

    const QString failure = QStringLiteral("Socket-Fehler: Listen - ");
    // Sixty main ticks are a little over three seconds. The range below allows for tries that fall
    // just inside or outside that time.
    ASSERT_TRUE(waitUntil([&] { return timer.tickCount() >= 60; }));
    const int failures = internalLog().count(failure);
    EXPECT_GE(failures, 2);
    EXPECT_LE(failures, 4);  // after one second, then after two

    occupant.reset();
    // Up to ten seconds, because the port is noticed as free only at the next try. The wish for a
    // listener is cleared once there is one.
    EXPECT_TRUE(waitUntil([&] { return second.isTcpListening(); }, 10000));
    EXPECT_FALSE(second.isListenerWanted());
    // The handler refers to the port set, which is destroyed before the timer, so it is taken away
    // first.
    timer.onTick = nullptr;
}

}  // namespace

namespace {

// Another program holds the UDP port at start: it is bound as soon as it is
// free, and every failed try until then is reported.
TEST_F(LinkPortSetTest, TakenUdpPortIsBoundOnceItIsFree)
{
    auto occupant = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(occupant->bind(QHostAddress::LocalHost, 0));
    NetworkSettings settings = loopbackSettings();
    settings.port = occupant->localPort();
    MainTimerDriver timer;
    LinkPortSet second(settings, m_table, m_reports, m_cipher, m_clock, &m_window, &timer);
    second.createPorts();
    timer.onTick = [&] { second.onMainTick(); };
    timer.start();
    EXPECT_FALSE(second.isUdpBound());
    // Two lines show that the binding was tried again after the first failure, and that the later
    // try was reported as well.
    ASSERT_TRUE(waitUntil([&] { return internalLog().count(QStringLiteral("Socket-Fehler: Bind - ")) >= 2; }));

    occupant.reset();
    ASSERT_TRUE(waitUntil([&] { return second.isUdpBound(); }, 10000));
    // A report that arrives proves that the socket bound late is also being read, not merely
    // bound.
    QUdpSocket device;
    device.writeDatagram(m_peer.encode(request(DeviceSerial, QStringLiteral("TX-100\t5.50\tLAN"))), QHostAddress::LocalHost,
                         static_cast<quint16>(settings.port));
    EXPECT_TRUE(waitUntil([&] { return m_reports.items.size() == 1; }));
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(QStringLiteral(" bound")));
    // Taken away before the port set that the handler refers to is destroyed.
    timer.onTick = nullptr;
}

TEST_F(LinkPortSetTest, PeerSendingOnlyGarbageIsClosedWithOneLine)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, linkPort());
    ASSERT_TRUE(peer.waitForConnected(2000));
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(11);
    QByteArray garbage(1024 * 1024, Qt::Uninitialized);
    for (char& byte : garbage)
        byte = char(random.bounded(256));
    peer.write(garbage);
    // The client goes on pushing its megabyte out while it waits, so the connection is closed with
    // much of the input possibly still unsent.
    ASSERT_TRUE(waitUntil([&] {
        peer.flush();
        return peer.state() == QAbstractSocket::UnconnectedState;
    }));
    // One line for the whole connection, however many unusable bytes it brought, so that such a
    // peer cannot fill the log.
    EXPECT_EQ(internalLog().count(QStringLiteral("Closing the connection of 127.0.0.1:")), 1) << internalLog().toStdString();
    const std::optional<QString> answer = m_peer.queryTcp(linkPort(), request(DeviceSerial, QStringLiteral("Query D")));
    ASSERT_TRUE(answer.has_value());
}

}  // namespace

namespace {

// Notes whether the event loop has turned since a first report came.
class TurnWatchingReports final : public ReportSink {
public:
    // The first report starts a timer of 0 ms, which fires only when control returns to the event
    // loop. If all datagrams were read in one go, it could not fire before the last report, and
    // loopTurnedBeforeLast would stay false.
    void appendReport(const DeviceReport& report) override
    {
        items << report.message;
        if (items.size() == 1)
            QTimer::singleShot(0, &m_context, [this] { loopTurned = true; });
        else
            loopTurnedBeforeLast = loopTurned;
    }
    QStringList items;
    bool loopTurned = false;
    bool loopTurnedBeforeLast = false;

private:
    // Context of the timer above, as this class is no QObject itself: when the object is
    // destroyed, a pending timer goes with it.
    QObject m_context;
};

// Datagrams that wait in the socket, as during a flood, are handed on in
// turns: between them the timers run (the UDP queue answers, the main tick
// applies reports) instead of waiting until the socket is empty.
TEST_F(LinkPortSetTest, AFloodOfDatagramsLetsTheEventLoopTurn)
{
    TurnWatchingReports reports;
    // Declared after the reports it writes to, so it is destroyed before them. It gets no main
    // timer; reading datagrams has to work from the event loop alone.
    LinkPortSet set(loopbackSettings(), m_table, reports, m_cipher, m_clock, &m_window);
    set.createPorts();
    ASSERT_TRUE(set.isUdpBound());
    constexpr int Garbage = 15000;
    // The whole flood must wait in the socket at once. It carries at most 15000 times 128 bytes,
    // about 1.9 MB; the limit of 8 MiB leaves room for what the system adds to each datagram. With
    // less, the last report could be lost and the wait below would fail.
    if (set.socketOf(set.udpPort())->socketOption(0xFFFF, 0x1002) < 8 * 1024 * 1024)
        GTEST_SKIP() << "the system keeps the UDP receive buffer too small to hold the flood";

    QUdpSocket flood;
    const auto port = static_cast<quint16>(set.linkPortNumber());
    // The first and the last datagram are the only proper frames, so exactly two reports mark the
    // beginning and the end of the flood.
    flood.writeDatagram(m_peer.encode(request(QStringLiteral("FIRST001"), QStringLiteral("TX-100"))), QHostAddress::LocalHost, port);
    QRandomGenerator random(3);
    for (int i = 0; i < Garbage; ++i) {
        // Lengths from 16 to 128 bytes in steps of 16, with random contents.
        QByteArray bytes(16 * (1 + int(random.bounded(8))), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        flood.writeDatagram(bytes, QHostAddress::LocalHost, port);
    }
    flood.writeDatagram(m_peer.encode(request(QStringLiteral("LAST0001"), QStringLiteral("TX-100"))), QHostAddress::LocalHost, port);

    // No datagram was read while the flood was being sent, so reading begins here with all of them
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return reports.items.size() == 2; }, 60000));
    EXPECT_TRUE(reports.loopTurnedBeforeLast);
}

}  // namespace
