/*
 * Starts the metrics endpoint on a free loopback port, fetches its page over real HTTP and
 * compares the text with a fixed status. The endpoint gets its numbers from a callback, so the
 * path runs from sampleStatus() through the endpoint into the Answer that get() returns. The
 * second test covers the refusals: not enabled, not loopback, malformed address and an address
 * that cannot be bound, told apart by errorText().
 */
#include "app/MetricsEndpoint.h"
#include "shell/Language.h"
#include "support/WaitUntil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Answer get(const QString& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    // The reply comes in asynchronously, so status, header and body are read only after it has
    // finished.
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    // Copies what the tests need, since the manager is local and goes away with this call.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

FleetStatus sampleStatus()
{
    FleetStatus status;
    status.devices = 39;
    status.overdue = 2;
    status.reportsTotal = 1234;
    status.reportsLastMinute = 120;
    status.port = 50001;
    status.udpBound = true;
    status.udpDrops = 613496;
    status.rejectedTotal = 7;
    status.rejectedLastMinute = 3;
    status.lastRejectSender = QStringLiteral("10.1.2.3");
    // Quotes and a line feed are in here on purpose: both must be escaped in a label value, or the
    // sample would break off or spread over two lines.
    status.mirror = QStringLiteral("Slave \"B\"\nidle");
    return status;
}

TEST(MetricsEndpointTest, ServesTheCountsOverLoopbackInTheTextFormat)
{
    // Counts the calls of the status callback, to show that one fetch of the page takes one
    // status.
    int asked = 0;
    MetricsEndpoint endpoint([&asked] {
        ++asked;
        return sampleStatus();
    });
    // Port 0 lets the system pick a free port, so parallel runs do not collide; port() then has to
    // give the real number, which url() contains.
    ASSERT_TRUE(endpoint.start({true, QStringLiteral("127.0.0.1:0"), false})) << endpoint.errorText().toStdString();
    ASSERT_NE(endpoint.port(), 0);
    EXPECT_EQ(endpoint.url(), QStringLiteral("http://127.0.0.1:%1/metrics").arg(endpoint.port()));

    const Answer answer = get(endpoint.url());
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.contentType.startsWith("text/plain; version=0.0.4"));
    // Flags are written as 1 or 0: udpBound gives talu_udp_bound 1, while the TCP flag, which
    // sampleStatus() leaves alone, gives 0. The mirror text Slave "B", line feed, idle comes out
    // as \"B\"\nidle on a single line.
    for (const char* line : {"talu_devices 39\n", "talu_devices_overdue 2\n", "talu_reports_total 1234\n",
                             "talu_reports_last_minute 120\n", "talu_frames_rejected_total 7\n",
                             "talu_frames_rejected_last_minute 3\n", "talu_udp_bound 1\n", "talu_tcp_listening 0\n",
                             "talu_udp_datagrams_dropped_total 613496\n",
                             "# TYPE talu_udp_datagrams_dropped_total counter\n",
                             "# TYPE talu_reports_total counter\n",
                             "talu_link_info{port=\"50001\",last_rejected_sender=\"10.1.2.3\"} 1\n",
                             "talu_mirror_info{state=\"Slave \\\"B\\\"\\nidle\"} 1\n"})
        EXPECT_TRUE(answer.body.contains(line)) << line << "\n" << answer.body.toStdString();
    // Checked before the request for /other below, so that it speaks of the one metrics request
    // only.
    EXPECT_EQ(asked, 1);
    // Each line is a comment or a sample; nothing else reaches the scraper.
    for (const QByteArray& line : answer.body.split('\n'))
        EXPECT_TRUE(line.isEmpty() || line.startsWith("# ") || line.startsWith("talu_")) << line.toStdString();

    EXPECT_EQ(get(QStringLiteral("http://127.0.0.1:%1/other").arg(endpoint.port())).status, 404);
    endpoint.stop();
    EXPECT_FALSE(endpoint.isListening());
}

TEST(MetricsEndpointTest, OffByDefaultAndRefusesWhatIsNotLoopbackUnlessAllowed)
{
    setCurrentLanguage(Language::English);
    MetricsEndpoint endpoint([] { return FleetStatus(); });
    // Default settings have the endpoint switched off, and start() then gives false without
    // listening.
    EXPECT_FALSE(endpoint.start({}));
    EXPECT_FALSE(MetricsEndpoint::Settings{}.enabled);

    EXPECT_FALSE(endpoint.start({true, QStringLiteral("0.0.0.0:0"), false}));
    EXPECT_EQ(endpoint.errorText(), QStringLiteral("0.0.0.0 is not a loopback address: the counts are served there only "
                                                   "with Metrics/AllowRemote=True"));
    EXPECT_FALSE(endpoint.isListening());

    // In turn: no port, a name instead of a numeric address, a port above 65535, and a port that
    // is no number.
    for (const char* bad : {"127.0.0.1", "localhost:9464", "127.0.0.1:70000", "127.0.0.1:x"}) {
        EXPECT_FALSE(endpoint.start({true, QLatin1String(bad), false})) << bad;
        EXPECT_TRUE(endpoint.errorText().contains(QStringLiteral("is no address with a port"))) << bad;
    }

    // Allowed on purpose, the address passes the check; this one is no
    // address of this machine, so nothing listens beyond loopback here.
    EXPECT_FALSE(endpoint.start({true, QStringLiteral("192.0.2.77:0"), true}));
    EXPECT_TRUE(endpoint.errorText().contains(QStringLiteral("cannot be taken"))) << endpoint.errorText().toStdString();

    // A port already taken is said as such.
    ASSERT_TRUE(endpoint.start({true, QStringLiteral("127.0.0.1:0"), false}));
    MetricsEndpoint second([] { return FleetStatus(); });
    // The first endpoint is still listening on this port, so the bind fails although the address
    // itself passes the checks.
    EXPECT_FALSE(second.start({true, QStringLiteral("127.0.0.1:%1").arg(endpoint.port()), false}));
    EXPECT_TRUE(second.errorText().contains(QStringLiteral("cannot be taken")));
    setCurrentLanguage(Language::German);
}

}  // namespace
