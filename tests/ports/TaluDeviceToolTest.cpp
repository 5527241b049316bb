#include "PortSetFixture.h"

#include <QProcess>

#ifdef TALU_DEVICE_PATH

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class TaluDeviceToolTest : public PortSetFixture {
protected:
    void SetUp() override
    {
        PortSetFixture::SetUp();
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

    static QString gprsRecord()
    {
        return QStringLiteral("TX-100\t5.50\t10.1.1.1\tremote\t4000\t5000\t5001\t51\t+4917012345");
    }
};

TEST_F(TaluDeviceToolTest, QueriesOverTcpUdpAnswerAndCallBack)
{
    const ToolRun tcp = run({QStringLiteral("query"), QStringLiteral("Query Devices")});
    ASSERT_EQ(tcp.exitCode, 0) << tcp.err.toStdString();
    EXPECT_EQ(tcp.out.mid(8), QStringLiteral("\tTX-100\t12345678\tLager Nord\t51\tLAN\tGPRS\r\n"));

    const ToolRun answer =
        run({QStringLiteral("query"), QStringLiteral("Query GPRS 12345678"), QStringLiteral("--answer"), QStringLiteral("0")});
    ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
    EXPECT_EQ(answer.out.mid(8), QLatin1Char('\t') + gprsRecord() + QLatin1Char('\n'));
    EXPECT_TRUE(answer.err.contains(QStringLiteral("(UDP)")));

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

    const ToolRun wrongPhrase = run({QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--phrase"),
                                     QStringLiteral("not the phrase"), QStringLiteral("--timeout"), QStringLiteral("1500")});
    EXPECT_EQ(wrongPhrase.exitCode, 1);
    EXPECT_TRUE(wrongPhrase.out.isEmpty());

    EXPECT_EQ(run({QStringLiteral("query")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("query"), QStringLiteral("Query D"), QStringLiteral("--udp")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("bogus")}).exitCode, 2);
}

}  // namespace

#endif
