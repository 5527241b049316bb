#include "PortSetFixture.h"

#include <QProcess>

#ifdef TALU_DEVICE_PATH

namespace {

struct ToolRun {
    // Stays -1 when the program could not be started.
    int exitCode = -1;
    QString out;
    QString err;
};

class TaluDeviceToolTest : public PortSetFixture {
protected:
    void SetUp() override
    {
        PortSetFixture::SetUp();
        // The only device in the table. gprsRecord and the expected query answers repeat its
        // values, so they must change together.
        addDevice(QStringLiteral("12345678"), QStringLiteral("Lager Nord"), QStringLiteral("LAN"),
                  QStringLiteral("10.1.1.1"), QStringLiteral("192.168.1.10"));
    }

    // Runs the tool against the port set; the event loop keeps serving meanwhile.
    ToolRun run(QStringList args, bool withPort = true)
    {
        if (withPort)
            args << QStringLiteral("--port") << QString::number(linkPort());
        QProcess process;
        process.start(QStringLiteral(TALU_DEVICE_PATH), args);
        ToolRun result;
        if (!process.waitForStarted(10000))
            return result;
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    static quint16 closedUdpPort()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }

    static QString gprsRecord()
    {
        return QStringLiteral("TX-100\t5.50\t10.1.1.1\tremote\t4000\t5000\t5001\t51\t+4917012345");
    }
};

TEST_F(TaluDeviceToolTest, QueriesOverTcpUdpAnswerAndCallBack)
{
    const ToolRun tcp = run({QStringLiteral("query"), QStringLiteral("Query Devices")});
    ASSERT_EQ(tcp.exitCode, 0) << tcp.err.toStdString();
    // The first eight characters are the leading field, whose value the test does not predict, so
    // the comparison starts at the tab after it.
    EXPECT_EQ(tcp.out.mid(8), QStringLiteral("\tTX-100\t12345678\tLager Nord\t51\tLAN\tGPRS\r\n"));

    const ToolRun answer =
        run({QStringLiteral("query"), QStringLiteral("Query GPRS 12345678"), QStringLiteral("--answer"), QStringLiteral("0")});
    ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
    EXPECT_EQ(answer.out.mid(8), QLatin1Char('\t') + gprsRecord() + QLatin1Char('\n'));
    EXPECT_TRUE(answer.err.contains(QStringLiteral("(UDP)")));

    // The shortened query word and the device name in different letter case must find the same
    // record as the full query by serial number above.
    const ToolRun callBack = run({QStringLiteral("query"), QStringLiteral("Query G \"lager NORD\""), QStringLiteral("--udp"),
                                  QStringLiteral("--callback"), QStringLiteral("0"), QStringLiteral("--serial"),
                                  QStringLiteral("SVC00001")});
    ASSERT_EQ(callBack.exitCode, 0) << callBack.err.toStdString();
    EXPECT_EQ(callBack.out.mid(8), QLatin1Char('\t') + gprsRecord() + QLatin1Char('\n'));
    EXPECT_TRUE(callBack.err.contains(QStringLiteral("(call-back)")));
}

TEST_F(TaluDeviceToolTest, ReportReachesTheReportList)
{
    const ToolRun report = run({QStringLiteral("report"), QStringLiteral("--serial"), QStringLiteral("00012345"),
                                QStringLiteral("--target"), QStringLiteral("TX-200"), QStringLiteral("--firmware"),
                                QStringLiteral("5.43"), QStringLiteral("--network"), QStringLiteral("LAN"),
                                QStringLiteral("--name"), QStringLiteral("Tor 3"), QStringLiteral("--leading"),
                                QStringLiteral("ABCDEF01")});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_reports.items.size() == 1; }));
    EXPECT_TRUE(m_reports.items[0].startsWith(
        QStringLiteral("ABCDEF01\t00012345\tTX-200\t5.43\tLAN\t4000\t\t\t\t0\tTor 3\t") + QChar(3)))
        << m_reports.items[0].toStdString();
    EXPECT_TRUE(m_reports.items[0].endsWith(QStringLiteral("\t127.0.0.1")));
}

TEST_F(TaluDeviceToolTest, HelpWrongPhraseAndBadCommandLine)
{
    const ToolRun help = run({QStringLiteral("--help")}, false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Examples:")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("--callback")));

    // The short timeout keeps the test quick, because no usable answer is expected. The failure
    // must give exit code 1 and print nothing to standard output.
    const ToolRun wrongPhrase = run({QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--phrase"),
                                     QStringLiteral("not the phrase"), QStringLiteral("--timeout"), QStringLiteral("1500")});
    EXPECT_EQ(wrongPhrase.exitCode, 1);
    EXPECT_TRUE(wrongPhrase.out.isEmpty());

    // Exit code 2 marks command-line errors: a query without text, --udp without --answer or
    // --callback, and an unknown command.
    EXPECT_EQ(run({QStringLiteral("query")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--udp")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("bogus")}).exitCode, 2);
}

// An echo of the tool's own message is no answer (TCP and UDP), and a
// closed UDP port is reported as unreachable, not as a missing answer.
TEST_F(TaluDeviceToolTest, EchoesAreNoAnswerAndAClosedUdpPortIsUnreachable)
{
    QTcpServer tcpEcho;
    ASSERT_TRUE(tcpEcho.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<QTcpSocket> echoing;
    QObject::connect(&tcpEcho, &QTcpServer::newConnection, &tcpEcho, [&] {
        echoing.reset(tcpEcho.nextPendingConnection());
        QObject::connect(echoing.get(), &QTcpSocket::readyRead, echoing.get(), [&] { echoing->write(echoing->readAll()); });
    });
    QUdpSocket udpEcho;
    ASSERT_TRUE(udpEcho.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&udpEcho, &QUdpSocket::readyRead, &udpEcho, [&] {
        while (udpEcho.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udpEcho.receiveDatagram();
            udpEcho.writeDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        }
    });
    const QString timeout = QStringLiteral("3000");
    struct Case {
        const char* what;
        QStringList args;
        const char* said;
    };
    const Case cases[] = {
        {"TCP echo", {QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--port"),
                      QString::number(tcpEcho.serverPort())}, "no answer (an echo of the request?)"},
        {"UDP echo", {QStringLiteral("query"), QStringLiteral("Query Devices"), QStringLiteral("--answer"),
                      QStringLiteral("0"), QStringLiteral("--port"), QString::number(udpEcho.localPort())}, "no answer within"},
        {"report to a UDP echo", {QStringLiteral("report"), QStringLiteral("--udp"), QStringLiteral("--answer"),
                                  QStringLiteral("0"), QStringLiteral("--port"), QString::number(udpEcho.localPort())},
         "no answer within"},
        {"closed UDP port", {QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--answer"), QStringLiteral("0"),
                             QStringLiteral("--port"), QString::number(closedUdpPort())}, "port unreachable"},
        {"report to a closed UDP port", {QStringLiteral("report"), QStringLiteral("--udp"), QStringLiteral("--port"),
                                         QString::number(closedUdpPort())}, "port unreachable"},
    };
    for (const Case& c : cases) {
        const ToolRun echo = run(c.args + QStringList{QStringLiteral("--timeout"), timeout}, false);
        EXPECT_EQ(echo.exitCode, 1) << c.what;
        EXPECT_TRUE(echo.out.isEmpty()) << c.what << ": " << echo.out.toStdString();
        EXPECT_TRUE(echo.err.contains(QLatin1String(c.said))) << c.what << ": " << echo.err.toStdString();
    }
}

}  // namespace

#endif
