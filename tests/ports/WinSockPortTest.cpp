/*
 * Drives clsCommonWinSockPort over real loopback sockets and checks what its owner is told.
 * makePort configures a port with the recording owner and a running tick source; the test then
 * binds, listens or connects it, with plain Qt sockets as the other side. Notifications arrive
 * through the event loop, so most checks follow a wait on the recorded lines or on a socket state.
 * The port's own error texts are checked in the internal log as well.
 */
#include "QtPrinters.h"
#include "RecordingOwner.h"
#include "TestTicks.h"

#include "link/ports/WinSockOptions.h"
#include "link/ports/clsCommonWinSockPort.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

class WinSockPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        // This name becomes the first part of the context in logged errors, as in
        // "frmMain.TaluTcp2".
        m_window.setObjectName(QStringLiteral("frmMain"));
    }

    // Configured in the owner's order: Parent, Index, Name, CallBack, Protocol, LocalIPAds, LocalPort.
    std::unique_ptr<clsCommonWinSockPort> makePort(const QString& name, int index, qint32 protocol,
                                                   qint32 localPort = 0)
    {
        auto port = std::make_unique<clsCommonWinSockPort>();
        port->SetParent(&m_window);
        // A negative index means that SetIndex is not called at all, and the port then reports
        // index -1.
        if (index >= 0)
            port->SetIndex(index);
        // The name has to come before the port number, because a port number set on an unnamed
        // port is ignored.
        port->SetName(name);
        port->SetCallBack(&m_owner);
        port->SetProtocol(protocol);
        port->SetLocalIPAds(Loopback);
        port->SetLocalPort(localPort);
        port->SetListenAddress(Loopback);
        port->SetTickSource(&m_ticks);
        return port;
    }

    QString internalLog() const { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    // A local port that nobody listens on.
    static quint16 closedPort()
    {
        // Port 0 lets the system choose a free number. The server closes on return, so connecting
        // there is refused, but nothing reserves the number afterwards.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    // The window, owner and tick source are members while the ports are locals of the tests, so
    // each port is destroyed before the objects it points to.
    QObject m_window;
    RecordingOwner m_owner;
    TestTicks m_ticks;
};

TEST_F(WinSockPortTest, NamesIndexAndPortLimits)
{
    for (int state = 0; state <= 9; ++state)
        EXPECT_FALSE(clsCommonWinSockPort::WinSockStateName(state).isEmpty());
    EXPECT_EQ(clsCommonWinSockPort::WinSockStateName(2), QStringLiteral("Listening"));
    EXPECT_EQ(clsCommonWinSockPort::WinSockStateName(3), QStringLiteral("ConnectionPending"));
    EXPECT_EQ(clsCommonWinSockPort::WinSockStateName(9), QStringLiteral("Error"));

    // A port without any setup has protocol -1 and does not count as closed; a configured port
    // does, as shown below.
    clsCommonWinSockPort bare;
    EXPECT_EQ(bare.Protocol(), -1);
    bare.SetLocalPort(1234);  // before Name: no effect
    EXPECT_EQ(bare.LocalPort(), 0);
    EXPECT_FALSE(bare.Closed());

    auto port = makePort(QStringLiteral("TaluTcp"), 0, clsCommonWinSockPort::ProtocolTcp);
    EXPECT_EQ(port->FullName(), QStringLiteral("TaluTcp0"));
    EXPECT_EQ(port->Name(), QStringLiteral("TaluTcp"));
    EXPECT_TRUE(port->Closed());
    // The index can be set only once. The second call leaves 0 in place and writes a log entry.
    port->SetIndex(2);
    EXPECT_EQ(port->Index(), 0);
    EXPECT_TRUE(internalLog().contains(QStringLiteral("WinSock 'TaluTcp0' can't be indexed !")));

    // 65536 is one above the highest 16-bit port number, and the property then reads -1.
    port->SetLocalPort(65536);
    EXPECT_EQ(port->LocalPort(), -1);

    auto unindexed = makePort(QStringLiteral("TaluUdp"), -1, clsCommonWinSockPort::ProtocolUdp);
    EXPECT_EQ(unindexed->FullName(), QStringLiteral("TaluUdp"));
    EXPECT_EQ(unindexed->Index(), -1);
}

TEST_F(WinSockPortTest, UdpReceivesEveryDatagramAndAnswers)
{
    auto port = makePort(QStringLiteral("TaluUdp"), -1, clsCommonWinSockPort::ProtocolUdp);
    port->Bind();
    ASSERT_EQ(port->State(), clsCommonWinSockPort::sckOpen);
    // The port was set up with local port 0, so the real number is known only after Bind.
    const quint16 local = static_cast<quint16>(port->LocalPort());
    ASSERT_NE(local, 0);

    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    for (const char* text : {"one", "two", "three"})
        peer.writeDatagram(QByteArray(text), QHostAddress::LocalHost, local);
    peer.writeDatagram(QByteArray(), QHostAddress::LocalHost, local);  // an empty datagram is no data
    ASSERT_TRUE(WaitUntil([&] { return m_owner.data == "onetwothree"; }));
    const QString from = QStringLiteral("DataReceived TaluUdp-1 127.0.0.1:%1").arg(peer.localPort());
    // The joined data alone would not show whether datagrams were merged; three lines prove one
    // notification for each.
    EXPECT_EQ(m_owner.count(from), 3);

    // The last sender is the remote endpoint; a send goes there.
    port->SetRemoteIPAds(Loopback);
    port->SetRemotePort(peer.localPort());
    ASSERT_TRUE(port->SendData("reply"));
    ASSERT_TRUE(WaitUntil([&] { return peer.hasPendingDatagrams(); }));
    EXPECT_EQ(peer.receiveDatagram().data(), QByteArray("reply"));
    // Completion of the send is reported later through the event loop, so it is waited for even
    // though the peer already has the data.
    ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("SendComplete")) == 1; }));
}

TEST_F(WinSockPortTest, ListeningPortBecomesTheConnection)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 1, clsCommonWinSockPort::ProtocolTcp);
    port->Listen();
    ASSERT_EQ(port->State(), clsCommonWinSockPort::sckListening);
    // Kept because the second client below must try the number the port was listening on.
    const quint16 listening = static_cast<quint16>(port->LocalPort());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listening);
    // Qt holds the bytes back until the connection stands, so no wait is needed before writing.
    // Once they arrive at the owner, the request, accept and connect notifications must have come
    // already.
    client.write("hello");
    ASSERT_TRUE(WaitUntil([&] { return m_owner.data == "hello"; }));
    EXPECT_EQ(port->State(), clsCommonWinSockPort::sckConnected);
    EXPECT_EQ(m_owner.count(QStringLiteral("IncomingConnection TaluTcp1 127.0.0.1")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted TaluTcp1")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Connected TaluTcp1 127.0.0.1:%1").arg(client.localPort())), 1);
    EXPECT_EQ(port->RemoteIPAds(), Loopback);
    EXPECT_EQ(port->RemotePort(), client.localPort());

    // Nobody listens any more on that port.
    QTcpSocket second;
    // Accepting the first client ends the listening, so one port serves one connection and a
    // second client finds no one there.
    second.connectToHost(QHostAddress::LocalHost, listening);
    EXPECT_TRUE(WaitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));

    ASSERT_TRUE(port->SendData("answer"));
    ASSERT_TRUE(WaitUntil([&] { return client.bytesAvailable() >= 6; }));
    EXPECT_EQ(client.readAll(), QByteArray("answer"));
    ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("SendComplete TaluTcp1")) == 1; }));

    // Saved before the disconnect, since the client socket then no longer reports its port.
    const quint16 clientPort = client.localPort();
    client.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("Disconnected")) == 1; }));
    EXPECT_EQ(m_owner.events.last(), QStringLiteral("Disconnected TaluTcp1 127.0.0.1:%1").arg(clientPort));
    EXPECT_TRUE(port->Closed());
    // Still one each: after the disconnect the port is closed and has not gone back to listening
    // by itself.
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Connected")), 1);
}

TEST_F(WinSockPortTest, RefusedRequestLeavesThePortListening)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, clsCommonWinSockPort::ProtocolTcp);
    port->Listen();
    // From here on the owner answers each connection request with no.
    m_owner.accept = false;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port->LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("IncomingConnection")) == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // Refusing drops only that client; the port stays ready for the next request without another
    // Listen.
    EXPECT_EQ(port->State(), clsCommonWinSockPort::sckListening);
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted")), 0);
}

TEST_F(WinSockPortTest, RefusedConnectReportsErrorThenDisconnected)
{
    auto port = makePort(QStringLiteral("TaluCallBack"), -1, clsCommonWinSockPort::ProtocolTcp);
    const quint16 target = closedPort();
    port->Connect(Loopback, target);
    ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("Disconnected")) == 1; }));
    // Exactly two events, so no Connected line slipped in, and the error comes before the
    // disconnect that ends the attempt.
    ASSERT_EQ(m_owner.events.size(), 2);
    EXPECT_TRUE(m_owner.events[0].startsWith(QStringLiteral("Error TaluCallBack-1 ")));
    EXPECT_EQ(m_owner.events[1], QStringLiteral("Disconnected TaluCallBack-1 127.0.0.1:%1").arg(target));
    EXPECT_TRUE(m_owner.errors[0].startsWith(QStringLiteral("WinSock err nr")));
    // The log holds the same kind of text as the owner gets, with the port's name in front.
    EXPECT_TRUE(internalLog().contains(QStringLiteral("TaluCallBack: WinSock err nr")));
    EXPECT_TRUE(port->Closed());
}

TEST_F(WinSockPortTest, DisconnectReportsAlsoWhenClosed)
{
    auto port = makePort(QStringLiteral("TaluAnswer"), -1, clsCommonWinSockPort::ProtocolUdp);
    port->SetRemoteIPAds(QStringLiteral("127.0.0.9"));
    port->SetRemotePort(4711);
    // The port was never bound. Each call still reports the remote endpoint that was set, and the
    // second one is not suppressed.
    port->Disconnect();
    port->Disconnect();
    EXPECT_EQ(m_owner.events, QStringList({QStringLiteral("Disconnected TaluAnswer-1 127.0.0.9:4711"),
                                           QStringLiteral("Disconnected TaluAnswer-1 127.0.0.9:4711")}));
}

TEST_F(WinSockPortTest, OwnFailuresAreReportedWithContextAndState)
{
    // This server occupies the port number, which makes the Listen call below fail.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    auto port = makePort(QStringLiteral("TaluTcp"), 2, clsCommonWinSockPort::ProtocolTcp, occupant.serverPort());
    port->Listen();
    // The context names window, port with index, local endpoint and failed operation, in that
    // order.
    const QString context = QStringLiteral("frmMain.TaluTcp2 (127.0.0.1:%1) - WinSock-Fehler: Listen - ")
                                .arg(occupant.serverPort());
    EXPECT_TRUE(internalLog().contains(context)) << internalLog().toStdString();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Source QTcpServer {Closed}")));
    // Failures raised by the port itself reach the owner with error number 0, and their text
    // leaves out the context written to the log.
    ASSERT_EQ(m_owner.events, QStringList(QStringLiteral("Error TaluTcp2 0")));
    EXPECT_TRUE(m_owner.errors[0].startsWith(QStringLiteral("WinSock-Fehler: Listen - ")));

    // Sending without a connection fails the same way.
    port->SendData("x");
    EXPECT_TRUE(internalLog().contains(QStringLiteral("WinSock-Fehler: SendData - ")));
    // Two in total: one from the failed Listen and one from this send.
    EXPECT_EQ(m_owner.count(QStringLiteral("Error TaluTcp2 0")), 2);
}

TEST_F(WinSockPortTest, FixedLocalPortConnectsAgainAtOnce)
{
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    // The accepted sockets stay owned by the device server, so the list needs no cleanup. They are
    // not closed here, which leaves it to the port to end each connection.
    QObject::connect(&device, &QTcpServer::newConnection, [&] { accepted << device.nextPendingConnection(); });

    // A TCP port number that is free now, for the fixed call-back port.
    QTcpServer portCheck;
    ASSERT_TRUE(portCheck.listen(QHostAddress::LocalHost, 0));
    const quint16 fixed = portCheck.serverPort();
    // The number must be released before the port can bind to it.
    portCheck.close();

    auto port = makePort(QStringLiteral("TaluCallBack"), -1, clsCommonWinSockPort::ProtocolTcp, fixed);
    // The side that closes a TCP connection first leaves its local address in a waiting state.
    // Without reuse, the next round could fail to bind the same fixed number.
    port->SetFixedLocalPortReuse(true);
    for (int round = 1; round <= 3; ++round) {
        port->Connect(Loopback, device.serverPort());
        ASSERT_TRUE(WaitUntil([&] { return m_owner.count(QStringLiteral("Connected")) == round; }))
            << m_owner.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(port->LocalPort(), fixed);
        port->Disconnect();
    }
    EXPECT_EQ(m_owner.count(QStringLiteral("Error")), 0);
}

TEST_F(WinSockPortTest, SocketOptionsFollowTheTable)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, clsCommonWinSockPort::ProtocolTcp);
    // Before Listen or Connect there is no socket, so reading an option gives -1 and setting one
    // fails.
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::KeepAlive), -1);
    EXPECT_FALSE(port->SetSocketOption(WinSockOption::KeepAlive, 1));

    port->Listen();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port->LocalPort()));
    // The options below are applied to the accepted connection, so it has to stand first.
    ASSERT_TRUE(WaitUntil([&] { return port->State() == clsCommonWinSockPort::sckConnected; }));

    EXPECT_TRUE(port->SetSocketOption(WinSockOption::KeepAlive, 0));  // always switches keep-alive on
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::KeepAlive), 1);
    // Linger and DontLinger are two opposite views of one setting. Naming an option switches it on
    // even with value 0: after this call Linger reads 1 and DontLinger 0, and setting DontLinger
    // turns both around.
    EXPECT_TRUE(port->SetSocketOption(WinSockOption::Linger, 0));
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::Linger), 1);
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::DontLinger), 0);
    EXPECT_TRUE(port->SetSocketOption(WinSockOption::DontLinger, 0));
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::DontLinger), 1);
    // Here the value itself is kept and read back, unlike the switches above.
    EXPECT_TRUE(port->SetSocketOption(WinSockOption::ReceiveTimeout, 1500));
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::ReceiveTimeout), 1500);
    EXPECT_TRUE(port->SetSocketOption(WinSockOption::TcpNoDelay, 1));
    EXPECT_EQ(port->GetSocketOption(WinSockOption::LevelTcp, WinSockOption::TcpNoDelay), 1);

    // An unknown option number is refused with false and a log entry.
    EXPECT_FALSE(port->SetSocketOption(99999, 1));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Error setting TCP option: ")));

    auto udp = makePort(QStringLiteral("TaluUdp"), -1, clsCommonWinSockPort::ProtocolUdp);
    udp->Bind();
    EXPECT_TRUE(udp->SetSocketOption(WinSockOption::Broadcast, 1));
    EXPECT_EQ(udp->GetSocketOption(WinSockOption::LevelSocket, WinSockOption::Broadcast), 1);
    // The number after Linger is not accepted on a UDP port, and the log text names UDP instead of
    // TCP.
    EXPECT_FALSE(udp->SetSocketOption(WinSockOption::Linger + 1, 1));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Error setting UDP option: ")));
}

TEST_F(WinSockPortTest, WaitMainTicksReportsAStoppedTimer)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, clsCommonWinSockPort::ProtocolTcp);
    const quint64 before = m_ticks.tickCount();
    // The ticks come from a timer on this thread, so the wait has to keep events running. Two
    // ticks take about 110 ms, and more may pass before it returns.
    port->WaitMainTicks(2);
    EXPECT_GE(m_ticks.tickCount(), before + 2);
    m_ticks.stop();
    // With the timer stopped no further tick will come. The call must return anyway and log the
    // timer's name instead of waiting forever.
    port->WaitMainTicks(1);
    EXPECT_TRUE(internalLog().contains(QStringLiteral("tmrMain is disabled")));
}

TEST_F(WinSockPortTest, WithoutOwnerTheNotificationsAreSignals)
{
    auto port = makePort(QStringLiteral("TaluUdp"), -1, clsCommonWinSockPort::ProtocolUdp);
    // Removing the owner makes the port emit signals in place of the callbacks, and the check at
    // the end confirms that the former owner hears nothing.
    port->SetCallBack(nullptr);
    QByteArray received;
    QObject::connect(port.get(), &clsCommonWinSockPort::DataReceivedEvent,
                     [&](const QString&, int, const QByteArray& data, const QString&, qint32) { received += data; });
    port->Bind();
    QUdpSocket peer;
    peer.writeDatagram("ping", QHostAddress::LocalHost, static_cast<quint16>(port->LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return received == "ping"; }));
    EXPECT_TRUE(m_owner.events.isEmpty());
}

}  // namespace
