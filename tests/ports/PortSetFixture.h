#pragma once

#include "QtPrinters.h"

#include "link/LinkCipherSetup.h"
#include "link/LinkCrc32.h"
#include "link/LinkCipher.h"
#include "link/ports/LinkFrameCodec.h"
#include "link/ports/LinkPortSet.h"
#include "link/ports/MainTickSource.h"
#include "link/ports/SocketPort.h"
#include "register/DeviceTable.h"
#include "register/PendingItemText.h"
#include "register/ReportSink.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// The reports in the text form of a stored list.
class CollectedReports final : public ReportSink {
public:
    void appendReport(const DeviceReport& report) override { items << PendingItemText::reportItem(report); }
    QStringList items;
};

// The main window's 55 ms timer, driving the port set's tick steps.
class MainTimerDriver final : public MainTickSource {
public:
    MainTimerDriver()
    {
        m_timer.setInterval(55);
        // The lambda keeps a pointer to this object. The connection ends with m_timer, which is a
        // member, so it cannot fire after the driver is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The count goes up before the callback runs, so code called from onTick already sees
            // the new tick. It also goes up when no callback is set.
            ++m_ticks;
            if (onTick)
                onTick();
        });
    }
    // Starting is separate from construction so that onTick can be set before the first tick.
    void start() { m_timer.start(); }
    QString timerName() const override { return QStringLiteral("tmrMain"); }
    bool isTimerEnabled() const override { return m_timer.isActive(); }
    quint64 tickCount() const override { return m_ticks; }
    bool isShuttingDown() const override { return false; }

    std::function<void()> onTick;

private:
    QTimer m_timer;
    quint64 m_ticks = 0;
};

// A device or service tool on loopback, speaking the link with the default phrase.
class TestPeer {
public:
    TestPeer() : m_codec(QByteArray(DefaultAesPhrase), DefaultLinkSeed) {}

    QByteArray encode(const QString& message) { return m_codec.encode(message); }
    LinkFrameCodec::Status decode(const QByteArray& bytes, QString* message) { return m_codec.decode(bytes, message); }
    // The stream is passed by non-const reference, unlike the bytes given to decode, so pass a
    // buffer that may be changed.
    LinkFrameCodec::Status takeFrame(QByteArray& stream, QString* message) { return m_codec.takeFrame(stream, message); }

    // One TCP exchange; a refused or reset connection is tried again until
    // the time is up. Returns the decrypted answer.
    std::optional<QString> queryTcp(quint16 port, const QString& message, int timeoutMs = 10000,
                                    quint16* usedPort = nullptr)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!waitUntil([&] { return socket.state() != QAbstractSocket::ConnectingState &&
                                        socket.state() != QAbstractSocket::HostLookupState; },
                           2000) ||
                socket.state() != QAbstractSocket::ConnectedState) {
                waitUntil([] { return false; }, 10);
                continue;
            }
            socket.write(encode(message));
            QByteArray received;
            QString answer;
            LinkFrameCodec::Status status = LinkFrameCodec::Status::Incomplete;
            waitUntil(
                [&] {
                    received += socket.readAll();
                    status = decode(received, &answer);
                    return status != LinkFrameCodec::Status::Incomplete ||
                           socket.state() == QAbstractSocket::UnconnectedState;
                },
                static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            if (status == linkFrameCheckOk()) {
                if (usedPort)
                    *usedPort = socket.localPort();
                socket.disconnectFromHost();
                return answer;
            }
        }
        return std::nullopt;
    }

    static LinkFrameCodec::Status linkFrameCheckOk() { return LinkFrameCodec::Status::Ok; }

private:
    LinkFrameCodec m_codec;
};

class PortSetFixture : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        m_window.setObjectName(QStringLiteral("frmMain"));
        initLinkCipher(m_cipher);
        m_set = std::make_unique<LinkPortSet>(loopbackSettings(), m_table, m_reports, m_cipher, m_clock, &m_window, &m_timer);
        m_set->createPorts();
        m_set->requestTcpListener();
        m_timer.onTick = [this] { m_set->onMainTick(); };
        m_timer.start();
        ASSERT_TRUE(waitUntil([this] { return m_set->isTcpListening(); }));
    }

    void TearDown() override
    {
        // The timer is still running here. Without clearing the callback first, a later tick would
        // call through the emptied m_set.
        m_timer.onTick = nullptr;
        m_set.reset();
    }

    // Every port on loopback, with free port numbers.
    static NetworkSettings loopbackSettings()
    {
        NetworkSettings settings;
        settings.localIPAddress = QStringLiteral("127.0.0.1");
        settings.tcpListenAddress = QStringLiteral("127.0.0.1");
        return settings;
    }

    int connectedCount() const
    {
        int n = 0;
        for (int i = 0; i < LinkPortSet::TcpPortCount; ++i)
            n += socket(m_set->tcpPort(i))->state() == SocketState::Connected ? 1 : 0;
        return n;
    }
    SocketPort* socket(const LinkPort& port) const { return m_set->socketOf(port); }
    quint16 linkPort() const { return static_cast<quint16>(m_set->linkPortNumber()); }
    QString internalLog() const { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

    // A request as a device sends it: leading field, serial number, text.
    static QString request(const QString& serial, const QString& text)
    {
        // For serial 00000001 and text "Query D" this gives "0000CAFE", a tab, "00000001", a tab
        // and "Query D".
        return QStringLiteral("0000CAFE\t") + serial + QLatin1Char('\t') + text;
    }
    void sendUdp(QUdpSocket& from, const QString& message)
    {
        // The message is encoded into one datagram. The result of the write is not checked, so a
        // failed send shows up only as a wait that runs out.
        from.writeDatagram(m_peer.encode(message), QHostAddress::LocalHost, linkPort());
    }

    void addDevice(const QString& serial, const QString& name, const QString& network, const QString& gprs,
                   const QString& lan)
    {
        DeviceEntry entry;
        entry.serialNumber = serial;
        entry.targetName = QStringLiteral("TX-100");
        entry.deviceName = name;
        entry.firmwareVersion = QStringLiteral("5.50");
        entry.lastNetwork = network;
        entry.gprsIpAddress = gprs;
        entry.lanIpAddress = lan;
        entry.remotePhrase = QStringLiteral("remote");
        entry.remotePort = QStringLiteral("4000");
        entry.vdsGprsPort = QStringLiteral("5000");
        entry.vdsLanPort = QStringLiteral("5001");
        entry.remoteProt = 51;
        entry.gsmNumber = QStringLiteral("+4917012345");
        m_table.upsertDeviceRow(entry);
    }

    // Open descriptors of this process.
    static int openDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); }

    QObject m_window;
    DeviceTable m_table;
    CollectedReports m_reports;
    LinkCipher m_cipher;
    FakeClock m_clock;
    MainTimerDriver m_timer;
    // Declared after the objects it is built with, so it would be destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<LinkPortSet> m_set;
    TestPeer m_peer;
};
