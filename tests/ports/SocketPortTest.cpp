#include "QtPrinters.h"
#include "PortEventRecorder.h"
#include "TestTicks.h"

#include "link/ports/SocketOptions.h"
#include "link/ports/SocketPort.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

class SocketPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        m_window.setObjectName(QStringLiteral("frmMain"));
    }

    // Made complete, on loopback, and watched by the recorder.
    std::unique_ptr<SocketPort> makePort(const QString& name, int index, SocketProtocol protocol,
                                         qint32 localPort = 0, bool fixedLocalPortReuse = false)
    {
        SocketPortConfig config;
        config.name = name;
        config.index = index;
        config.protocol = protocol;
        config.localAddress = Loopback;
        config.localPort = localPort;
        config.reportContext = &m_window;
        config.ticks = &m_ticks;
        config.listenAddress = Loopback;
        config.fixedLocalPortReuse = fixedLocalPortReuse;
        auto port = std::make_unique<SocketPort>(config);
        m_owner.watch(*port);
        return port;
    }

    QString internalLog() const { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    // A local port that nobody listens on.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    QObject m_window;
    PortEventRecorder m_owner;
    TestTicks m_ticks;
};

TEST_F(SocketPortTest, NamesIndexAndPortLimits)
{
    for (int state = 0; state <= 9; ++state)
        EXPECT_FALSE(SocketPort::socketStateName(SocketState(state)).isEmpty());
    EXPECT_EQ(SocketPort::socketStateName(SocketState::Listening), QStringLiteral("Listening"));
    EXPECT_EQ(SocketPort::socketStateName(SocketState::ConnectionPending), QStringLiteral("ConnectionPending"));
    EXPECT_EQ(SocketPort::socketStateName(SocketState::Error), QStringLiteral("Error"));

    // Everything given when it is made takes effect, in any order of the fields.
    auto port = makePort(QStringLiteral("TaluTcp"), 0, SocketProtocol::Tcp, 1234);
    EXPECT_EQ(port->fullName(), QStringLiteral("TaluTcp0"));
    EXPECT_EQ(port->name(), QStringLiteral("TaluTcp"));
    EXPECT_EQ(port->protocol(), SocketProtocol::Tcp);
    EXPECT_EQ(port->localAddress(), Loopback);
    EXPECT_EQ(port->localPort(), 1234);
    EXPECT_TRUE(port->isClosed());

    port->setLocalPort(65536);
    EXPECT_EQ(port->localPort(), -1);
    EXPECT_EQ(makePort(QStringLiteral("TaluUdp"), -1, SocketProtocol::Udp, 65536)->localPort(), -1);

    auto unindexed = makePort(QStringLiteral("TaluUdp"), -1, SocketProtocol::Udp);
    EXPECT_EQ(unindexed->fullName(), QStringLiteral("TaluUdp"));
    EXPECT_EQ(unindexed->index(), -1);

    // Without the window to name in its reports a port is not usable, and says so.
    SocketPortConfig orphan;
    orphan.name = QStringLiteral("TaluMirror");
    orphan.index = 0;
    SocketPort bare(orphan);
    EXPECT_FALSE(bare.isValid());
    EXPECT_FALSE(bare.isClosed());
    EXPECT_TRUE(internalLog().contains(QStringLiteral(" has no valid WinSock control 'TaluMirror0'")));
}

TEST_F(SocketPortTest, UdpReceivesEveryDatagramAndAnswers)
{
    auto port = makePort(QStringLiteral("TaluUdp"), -1, SocketProtocol::Udp);
    port->bind();
    ASSERT_EQ(port->state(), SocketState::Open);
    const quint16 local = static_cast<quint16>(port->localPort());
    ASSERT_NE(local, 0);

    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    for (const char* text : {"one", "two", "three"})
        peer.writeDatagram(QByteArray(text), QHostAddress::LocalHost, local);
    peer.writeDatagram(QByteArray(), QHostAddress::LocalHost, local);  // an empty datagram is no data
    ASSERT_TRUE(waitUntil([&] { return m_owner.data == "onetwothree"; }));
    const QString from = QStringLiteral("DataReceived TaluUdp-1 127.0.0.1:%1").arg(peer.localPort());
    EXPECT_EQ(m_owner.count(from), 3);

    // Each datagram sent just after the last one was read: it comes while
    // the port gathers what follows a turn, and is read without another.
    m_owner.data.clear();
    QByteArray chained;
    int next = 0;
    const auto sendNext = [&] { peer.writeDatagram(QByteArray::number(next++) + ',', QHostAddress::LocalHost, local); };
    QObject::connect(port.get(), &SocketPort::dataReceived, &peer, [&] {
        if (next < 50)
            QTimer::singleShot(0, &peer, sendNext);
    });
    sendNext();
    for (int i = 0; i < 50; ++i)
        chained += QByteArray::number(i) + ',';
    ASSERT_TRUE(waitUntil([&] { return m_owner.data == chained; })) << m_owner.data.constData();

    // The last sender is the remote endpoint; a send goes there.
    port->setRemoteAddress(Loopback);
    port->setRemotePort(peer.localPort());
    ASSERT_TRUE(port->sendData("reply"));
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingDatagrams(); }));
    EXPECT_EQ(peer.receiveDatagram().data(), QByteArray("reply"));
    ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("SendComplete")) == 1; }));
}

TEST_F(SocketPortTest, ListeningPortBecomesTheConnection)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 1, SocketProtocol::Tcp);
    port->listen();
    ASSERT_EQ(port->state(), SocketState::Listening);
    const quint16 listening = static_cast<quint16>(port->localPort());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listening);
    client.write("hello");
    ASSERT_TRUE(waitUntil([&] { return m_owner.data == "hello"; }));
    EXPECT_EQ(port->state(), SocketState::Connected);
    EXPECT_EQ(m_owner.count(QStringLiteral("IncomingConnection TaluTcp1 127.0.0.1")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted TaluTcp1")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Connected TaluTcp1 127.0.0.1:%1").arg(client.localPort())), 1);
    EXPECT_EQ(port->remoteAddress(), Loopback);
    EXPECT_EQ(port->remotePort(), client.localPort());

    // Nobody listens any more on that port.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, listening);
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));

    ASSERT_TRUE(port->sendData("answer"));
    ASSERT_TRUE(waitUntil([&] { return client.bytesAvailable() >= 6; }));
    EXPECT_EQ(client.readAll(), QByteArray("answer"));
    ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("SendComplete TaluTcp1")) == 1; }));

    const quint16 clientPort = client.localPort();
    client.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("Disconnected")) == 1; }));
    EXPECT_EQ(m_owner.events.last(), QStringLiteral("Disconnected TaluTcp1 127.0.0.1:%1").arg(clientPort));
    EXPECT_TRUE(port->isClosed());
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted")), 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("Connected")), 1);
}

TEST_F(SocketPortTest, RefusedRequestLeavesThePortListening)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, SocketProtocol::Tcp);
    port->listen();
    m_owner.accept = false;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port->localPort()));
    ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("IncomingConnection")) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(port->state(), SocketState::Listening);
    EXPECT_EQ(m_owner.count(QStringLiteral("Accepted")), 0);
}

TEST_F(SocketPortTest, RefusedConnectReportsErrorThenDisconnected)
{
    auto port = makePort(QStringLiteral("TaluCallBack"), -1, SocketProtocol::Tcp);
    const quint16 target = closedPort();
    port->connectToHost(Loopback, target);
    ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("Disconnected")) == 1; }));
    ASSERT_EQ(m_owner.events.size(), 2);
    EXPECT_TRUE(m_owner.events[0].startsWith(QStringLiteral("Error TaluCallBack-1 ")));
    EXPECT_EQ(m_owner.events[1], QStringLiteral("Disconnected TaluCallBack-1 127.0.0.1:%1").arg(target));
    EXPECT_TRUE(m_owner.errors[0].startsWith(QStringLiteral("Socket error ")));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("TaluCallBack: Socket error ")));
    EXPECT_TRUE(port->isClosed());
}

TEST_F(SocketPortTest, DisconnectReportsAlsoWhenClosed)
{
    auto port = makePort(QStringLiteral("TaluAnswer"), -1, SocketProtocol::Udp);
    port->setRemoteAddress(QStringLiteral("127.0.0.9"));
    port->setRemotePort(4711);
    port->disconnectFromHost();
    port->disconnectFromHost();
    EXPECT_EQ(m_owner.events, QStringList({QStringLiteral("Disconnected TaluAnswer-1 127.0.0.9:4711"),
                                           QStringLiteral("Disconnected TaluAnswer-1 127.0.0.9:4711")}));
}

TEST_F(SocketPortTest, OwnFailuresAreReportedWithContextAndState)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    auto port = makePort(QStringLiteral("TaluTcp"), 2, SocketProtocol::Tcp, occupant.serverPort());
    port->listen();
    const QString context = QStringLiteral("frmMain.TaluTcp2 (127.0.0.1:%1) - Socket-Fehler: Listen - ")
                                .arg(occupant.serverPort());
    EXPECT_TRUE(internalLog().contains(context)) << internalLog().toStdString();
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Source QTcpServer {Closed}")));
    ASSERT_EQ(m_owner.events, QStringList(QStringLiteral("Error TaluTcp2 0")));
    EXPECT_TRUE(m_owner.errors[0].startsWith(QStringLiteral("Socket-Fehler: Listen - ")));

    // Sending without a connection fails the same way.
    port->sendData("x");
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Socket-Fehler: SendData - ")));
    EXPECT_EQ(m_owner.count(QStringLiteral("Error TaluTcp2 0")), 2);
}

TEST_F(SocketPortTest, FixedLocalPortConnectsAgainAtOnce)
{
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    QObject::connect(&device, &QTcpServer::newConnection, [&] { accepted << device.nextPendingConnection(); });

    // A TCP port number that is free now, for the fixed call-back port.
    QTcpServer portCheck;
    ASSERT_TRUE(portCheck.listen(QHostAddress::LocalHost, 0));
    const quint16 fixed = portCheck.serverPort();
    portCheck.close();

    auto port = makePort(QStringLiteral("TaluCallBack"), -1, SocketProtocol::Tcp, fixed, true);
    for (int round = 1; round <= 3; ++round) {
        port->connectToHost(Loopback, device.serverPort());
        ASSERT_TRUE(waitUntil([&] { return m_owner.count(QStringLiteral("Connected")) == round; }))
            << m_owner.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(port->localPort(), fixed);
        port->disconnectFromHost();
    }
    EXPECT_EQ(m_owner.count(QStringLiteral("Error")), 0);
}

TEST_F(SocketPortTest, SocketOptionsFollowTheTable)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, SocketProtocol::Tcp);
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::KeepAlive), -1);
    EXPECT_FALSE(port->setSocketOption(SocketOption::KeepAlive, 1));

    port->listen();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port->localPort()));
    ASSERT_TRUE(waitUntil([&] { return port->state() == SocketState::Connected; }));

    EXPECT_TRUE(port->setSocketOption(SocketOption::KeepAlive, 0));  // always switches keep-alive on
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::KeepAlive), 1);
    EXPECT_TRUE(port->setSocketOption(SocketOption::Linger, 0));
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::Linger), 1);
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::DontLinger), 0);
    EXPECT_TRUE(port->setSocketOption(SocketOption::DontLinger, 0));
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::DontLinger), 1);
    EXPECT_TRUE(port->setSocketOption(SocketOption::ReceiveTimeout, 1500));
    EXPECT_EQ(port->socketOption(SocketOption::LevelSocket, SocketOption::ReceiveTimeout), 1500);
    EXPECT_TRUE(port->setSocketOption(SocketOption::TcpNoDelay, 1));
    EXPECT_EQ(port->socketOption(SocketOption::LevelTcp, SocketOption::TcpNoDelay), 1);

    EXPECT_FALSE(port->setSocketOption(99999, 1));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Error setting TCP option: ")));

    auto udp = makePort(QStringLiteral("TaluUdp"), -1, SocketProtocol::Udp);
    udp->bind();
    EXPECT_TRUE(udp->setSocketOption(SocketOption::Broadcast, 1));
    EXPECT_EQ(udp->socketOption(SocketOption::LevelSocket, SocketOption::Broadcast), 1);
    EXPECT_FALSE(udp->setSocketOption(SocketOption::Linger + 1, 1));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Error setting UDP option: ")));
}

TEST_F(SocketPortTest, WaitMainTicksReportsAStoppedTimer)
{
    auto port = makePort(QStringLiteral("TaluTcp"), 0, SocketProtocol::Tcp);
    const quint64 before = m_ticks.tickCount();
    port->waitMainTicks(2);
    EXPECT_GE(m_ticks.tickCount(), before + 2);
    m_ticks.stop();
    port->waitMainTicks(1);
    EXPECT_TRUE(internalLog().contains(QStringLiteral("tmrMain is disabled")));
}

// An owner may let a port go from inside the port's own event (a mirror
// link that fails): the port goes once the event is over, and raises nothing more.
TEST_F(SocketPortTest, APortReleasedInItsOwnEventGoesQuietlyAfterIt)
{
    auto port = makePort(QStringLiteral("TaluUdp"), -1, SocketProtocol::Udp);
    port->bind();
    const quint16 local = static_cast<quint16>(port->localPort());
    QPointer<SocketPort> watched = port.get();
    int heard = 0;
    QObject::connect(port.get(), &SocketPort::dataReceived, [&] {
        ++heard;
        SocketPort::release(port);
    });
    QUdpSocket peer;
    peer.writeDatagram("one", QHostAddress::LocalHost, local);
    peer.writeDatagram("two", QHostAddress::LocalHost, local);
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(m_owner.count(QStringLiteral("DataReceived")), 1);
}

}  // namespace
