// Faults at the seams of the device link, against the real talu: requests
// that must not change a device, device texts that must not stop answers,
// slow TCP clients, and reports the kernel still holds at a stop.
#include "TaluProcess.h"

#include "link/LinkCipherSetup.h"
#include "link/ports/LinkFrameCodec.h"
#include "support/WaitUntil.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

constexpr int Patience = 60000;

class LinkRoadTest : public testing::Test {
protected:
    void SetUp() override { m_home.usePickedPorts(); }

    QString db() const { return m_home.dataFolder() + QStringLiteral("/DB/TALU.db"); }

    static QString report(const QString& serial, const QString& name)
    {
        return QStringLiteral("ABCDEF01\t") + serial + QStringLiteral("\tTX-100\t5.50\tGPRS\t4000\tp\t5000\t5001\t51\t")
               + name + QStringLiteral("\t+4917012345");
    }
    void sendUdp(int port, const QString& message)
    {
        m_udp.writeDatagram(m_codec.encode(message), QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    // The answer to a frame sent on an open connection.
    std::optional<QString> exchange(QTcpSocket& socket, const QString& message, int timeoutMs = Patience)
    {
        socket.write(m_codec.encode(message));
        QByteArray received;
        QString answer;
        const bool answered = waitUntil(
            [&] {
                received += socket.readAll();
                return m_codec.decode(received, &answer) == LinkFrameCodec::Status::Ok
                       || socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        if (!answered || m_codec.decode(received, &answer) != LinkFrameCodec::Status::Ok)
            return std::nullopt;
        return answer;
    }
    static bool connect(QTcpSocket& socket, int port)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        return socket.waitForConnected(Patience);
    }
    QString queryTool(int port, const QString& text)
    {
        return runDeviceTool({QStringLiteral("query"), text, QStringLiteral("--port"), QString::number(port)});
    }

    TaluHome m_home;
    LinkFrameCodec m_codec{QByteArray(DefaultAesPhrase), 0x5EED7A1C};
    QUdpSocket m_udp;
};

// A device's own TCP query keeps its stored record; it only refreshes the contact.
TEST_F(LinkRoadTest, ADevicesRequestKeepsItsRecord)
{
    TaluProcess talu(m_home);
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardError().toStdString();
    sendUdp(port, report(QStringLiteral("12345678"), QStringLiteral("Anlage Nord")));
    ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 1; }, Patience));

    QTcpSocket device;
    ASSERT_TRUE(connect(device, port));
    const std::optional<QString> answer = exchange(device, QStringLiteral("ABCDEF02\t12345678\tTX-100\tQuery Devices"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->contains(QStringLiteral("\t12345678\tAnlage Nord\t51\tGPRS\r\n"))) << answer->toStdString();
    // Applied in arrival order: once the next report is stored, so is the request.
    sendUdp(port, report(QStringLiteral("22222222"), QStringLiteral("Marke")));
    ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 2; }, Patience));

    const QStringList rows = storedRows(db(), QStringLiteral("SerialNumber, TargetName, FirmwareVersion, LastNetwork, "
                                                             "DeviceName, GsmNumber, RemotePort, VdSGprsPort, VdSLanPort"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringLiteral("12345678\tTX-100\t5.50\tGPRS\tAnlage Nord\t+4917012345\t4000\t5000\t5001"));
    EXPECT_FALSE(m_home.readLog(QStringLiteral("Internal")).contains(QStringLiteral("Invalid network")));
    EXPECT_EQ(talu.terminate(), 0);
}

// A control character before "$" in a reported name becomes " $" in the
// answer: the list and the device's own query are still answered, also after
// a restart (the name then comes from the database).
TEST_F(LinkRoadTest, ADeviceTextWithTheChecksumMarkStopsNoAnswer)
{
    const QString shown = QStringLiteral("Shop") + QChar(0xA0) + QStringLiteral("$5");
    for (int run = 0; run < 2; ++run) {
        TaluProcess talu(m_home);
        const int port = talu.startOnLinkPort();
        ASSERT_NE(port, 0) << talu.standardError().toStdString();
        if (run == 0) {
            sendUdp(port, report(QStringLiteral("5A5A5A5A"), QStringLiteral("Shop") + QChar(1) + QStringLiteral("$5")));
            ASSERT_TRUE(waitUntil([&] { return storedDevices(db()) == 1; }, Patience));
        }
        QString list;
        EXPECT_TRUE(waitUntil([&] {
            list = queryTool(port, QStringLiteral("Query Devices"));
            return list.contains(QStringLiteral("\t5A5A5A5A\t"));
        }, Patience)) << "run " << run;
        EXPECT_TRUE(list.contains(QStringLiteral("\t5A5A5A5A\t") + shown + QStringLiteral("\t51\tGPRS")))
            << list.toStdString();
        const QString own = queryTool(port, QStringLiteral("Query 5A5A5A5A"));
        EXPECT_TRUE(own.contains(QStringLiteral("\tTX-100\t5.50\t127.0.0.1\t"))) << own.toStdString();
        EXPECT_FALSE(m_home.readLog(QStringLiteral("Internal")).contains(QStringLiteral("Can't build CRC")));
        EXPECT_EQ(talu.terminate(), 0);
    }
}

// A client that sends its frame a while after connecting is answered, also
// when every port is busy and another client has sent its frame meanwhile.
TEST_F(LinkRoadTest, ASlowTcpClientIsNotDroppedForAnother)
{
    TaluProcess talu(m_home);
    const int port = talu.startOnLinkPort();
    ASSERT_NE(port, 0) << talu.standardError().toStdString();

    QTcpSocket slow;
    ASSERT_TRUE(connect(slow, port));
    // Two answered clients keep their ports for the close delay.
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket* client : {&first, &second}) {
        ASSERT_TRUE(connect(*client, port));
        ASSERT_TRUE(exchange(*client, QStringLiteral("ABCDEF01\tSVC00001\tZAT-Service\tQuery D")).has_value());
    }
    QTcpSocket fourth;
    ASSERT_TRUE(connect(fourth, port));
    fourth.write(m_codec.encode(QStringLiteral("ABCDEF01\tSVC00004\tZAT-Service\tQuery D")));
    // The slow client is not closed meanwhile ...
    EXPECT_FALSE(waitUntil([&] { return slow.state() != QAbstractSocket::ConnectedState; }, 1000));
    // ... and its late frame is answered; the fourth gets its answer once a port is free.
    EXPECT_TRUE(exchange(slow, QStringLiteral("ABCDEF01\tSVC00003\tZAT-Service\tQuery D")).has_value());
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += fourth.readAll();
        return m_codec.decode(received, nullptr) == LinkFrameCodec::Status::Ok;
    }, Patience));
    EXPECT_EQ(talu.terminate(), 0);
}

// Reports still in the socket when SIGTERM comes are kept for the next start.
TEST_F(LinkRoadTest, ReportsTheKernelHoldsAtSigtermAreKept)
{
    constexpr int Count = 1000;
    {
        TaluProcess talu(m_home);
        const int port = talu.startOnLinkPort();
        ASSERT_NE(port, 0) << talu.standardError().toStdString();
        // Stopped, talu reads nothing: every report waits in the kernel.
        talu.sendSignal(SIGSTOP);
        for (int i = 0; i < Count; ++i)
            sendUdp(port, report(QString::number(30000000 + i), QStringLiteral("Burst")));
        talu.sendSignal(SIGTERM);
        talu.sendSignal(SIGCONT);
        EXPECT_EQ(talu.waitForExit(Patience), 0) << talu.standardError().toStdString();
    }
    TaluProcess again(m_home);
    ASSERT_NE(again.startOnLinkPort(), 0);
    EXPECT_TRUE(waitUntil([&] { return storedDevices(db()) == Count; }, Patience)) << storedDevices(db());
    EXPECT_EQ(again.terminate(), 0);
}

}  // namespace
