#include "link/LinkCipher.h"
#include "link/LinkCipherSetup.h"
#include "link/ports/SocketPort.h"
#include "mirror/MirrorConnection.h"
#include "mirror/MirrorMessages.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

// TaluMirror on both sides of a real loopback connection: the port frames,
// encrypts, cuts and verifies with a pipeline of its own.
class MirrorConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        m_window.setObjectName(QStringLiteral("frmMain"));
        initLinkCipher(m_cipher);
    }

    std::unique_ptr<MirrorConnection> make(qint32 remotePort, QStringList& received)
    {
        MirrorEndpoints endpoints;
        endpoints.localAddress = Loopback;
        endpoints.remoteAddress = Loopback;
        endpoints.remotePort = remotePort;
        auto connection = std::make_unique<MirrorConnection>(endpoints, m_cipher, m_clock, &m_window, nullptr);
        QObject::connect(connection.get(), &MirrorPort::portEvent, [&received](const MirrorEvent& event) {
            if (event.kind == MirrorEvent::Kind::Message)
                received << event.text;
        });
        return connection;
    }
    // Counts the port's events of one kind.
    static void count(MirrorPort& port, MirrorEvent::Kind kind, int& counter)
    {
        QObject::connect(&port, &MirrorPort::portEvent, [kind, &counter](const MirrorEvent& event) {
            if (event.kind == kind)
                ++counter;
        });
    }

    QObject m_window;
    LinkCipher m_cipher;
    FakeClock m_clock;
};

TEST_F(MirrorConnectionTest, TwoPortsCarryMessagesBothWaysAndARecreatedPortIsQuiet)
{
    QStringList atSlave;
    QStringList atMaster;
    auto slave = make(0, atSlave);
    QStringList offers;
    QObject::connect(slave.get(), &MirrorPort::portEvent, [&](const MirrorEvent& event) {
        if (event.kind != MirrorEvent::Kind::ConnectionOffered)
            return;
        offers << event.address;
        *event.accept = true;
    });
    slave->listen();
    ASSERT_EQ(slave->socket()->state(), SocketState::Listening);

    auto master = make(slave->socket()->localPort(), atMaster);
    int masterConnected = 0;
    int slaveConnected = 0;
    count(*master, MirrorEvent::Kind::Connected, masterConnected);
    count(*slave, MirrorEvent::Kind::Connected, slaveConnected);
    EXPECT_EQ(master->remoteHost(), Loopback);
    master->connectToHost();
    ASSERT_TRUE(waitUntil([&] { return masterConnected == 1 && slaveConnected == 1; }));
    EXPECT_EQ(offers, QStringList{Loopback});

    const QString login = buildMirrorMessage(MirrorMessageCode::Login, QStringLiteral("A\t1.4.6\twindow=512"));
    const QString nop = buildMirrorMessage(MirrorMessageCode::Nop, QString());
    master->sendLinkMessage(login);
    slave->sendLinkMessage(nop);
    slave->sendLinkMessage(nop);
    ASSERT_TRUE(waitUntil([&] { return atSlave.size() == 1 && atMaster.size() == 2; }));
    EXPECT_EQ(atSlave.value(0), login);
    EXPECT_EQ(atMaster.value(1), nop);
    // Nop runs are counted per side, for the trace that shows only their first.
    EXPECT_EQ(slave->enqTxCount(), 2);
    EXPECT_EQ(master->enqRxCount(), 2);
    EXPECT_EQ(master->enqTxCount(), 0);

    // The slave starts over: its old connection closes without a word to the link.
    int slaveDisconnected = 0;
    count(*slave, MirrorEvent::Kind::Disconnected, slaveDisconnected);
    int masterDisconnected = 0;
    count(*master, MirrorEvent::Kind::Disconnected, masterDisconnected);
    slave->recreate();
    ASSERT_TRUE(waitUntil([&] { return masterDisconnected == 1; }));
    EXPECT_EQ(slaveDisconnected, 0);
    EXPECT_EQ(slave->socket()->state(), SocketState::Closed);
}

}  // namespace
