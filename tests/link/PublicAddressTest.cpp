#include "link/PublicAddressLookup.h"
#include "shell/Log.h"
#include "shell/Settings.h"
#include "support/LocalHttpServer.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

QString internalLog() { return TestEnvironment::instance().readLog(loggingConfig().internalLogName); }

TEST(PublicAddressAnswers, OnlyAnAddressWhereTheEndpointPutsItCounts)
{
    struct Case {
        const char* answer;
        const char* primary;   // nullptr: no address
        const char* fallback;
    };
    const Case cases[] = {
        {"<html><body>Current IP Address: 192.0.2.7</body></html>", "192.0.2.7", nullptr},
        {"Current IP Address: 198.51.100.1", "198.51.100.1", nullptr},
        {"Current IP Address:  203.0.113.9 </b>", "203.0.113.9", nullptr},
        {"Current IP Address: 2001:db8::1</body>", "2001:db8::1", nullptr},
        {"Current IP Address: <script>x</script>", nullptr, nullptr},
        {"Current IP Address: 300.1.1.1</body>", nullptr, nullptr},
        {"IP address 192.0.2.8\r\nsecond line", nullptr, "192.0.2.8"},
        {"IP address IP address 192.0.2.9", nullptr, "192.0.2.9"},
        {"  192.0.2.10 \n", nullptr, "192.0.2.10"},
        {"ip address 192.0.2.11", nullptr, nullptr},  // the prefix is matched case-sensitively
        {"<!DOCTYPE html><html><title>Error</title></html>", nullptr, nullptr},
        {"192.0.2.12; rm -rf /", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QByteArray answer(c.answer);
        const auto primary = PublicAddressLookup::parsePrimaryAnswer(answer);
        const auto fallback = PublicAddressLookup::parseFallbackAnswer(answer);
        EXPECT_EQ(primary.value_or(QStringLiteral("-")), c.primary ? QString::fromLatin1(c.primary) : QStringLiteral("-"))
            << c.answer;
        EXPECT_EQ(fallback.value_or(QStringLiteral("-")), c.fallback ? QString::fromLatin1(c.fallback) : QStringLiteral("-"))
            << c.answer;
    }
}

class PublicAddressLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isListening());
        reset();
        ASSERT_TRUE(m_lookup.init());
    }

    // Fresh settings and logs, both endpoints on the local server.
    void reset()
    {
        TestEnvironment::instance().reset();
        writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPLookup1"), m_server.url(m_primary).toString());
        writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPLookup2"), m_server.url(m_fallback).toString());
    }

    QString lookUp() { return m_lookup.lookUp(); }

    LocalHttpServer m_server;
    const QString m_primary = QStringLiteral("/checkip");
    const QString m_fallback = QStringLiteral("/ia_dt.php");
    PublicAddressLookup m_lookup;
};

TEST_F(PublicAddressLookupTest, ThePrimaryAnswersAndTheFallbackIsNotAsked)
{
    m_server.setAnswer(m_primary, {200, "<html><body>Current IP Address: 192.0.2.7</body></html>"});
    QStringList hosts;
    QObject::connect(&m_lookup, &PublicAddressLookup::progress, [&hosts](int, const QString& host) { hosts << host; });
    EXPECT_EQ(lookUp(), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(m_server.requestCount(m_primary), 1);
    EXPECT_EQ(m_server.requestCount(m_fallback), 0);
    EXPECT_EQ(hosts, QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(internalLog(), QString());
}

TEST_F(PublicAddressLookupTest, AFailingPrimaryIsReportedAndTheFallbackAnswers)
{
    struct Case {
        LocalHttpServer::Answer primary;
        const char* logged;
    };
    const Case cases[] = {
        {{200, "<html>maintenance</html>"}, "Unexpected response from DynDNS: <html>maintenance</html>"},
        {{200, ""}, "No response from DynDNS"},
        {{500, "Current IP Address: 192.0.2.1</"}, "Can't GetPublicIPAds from http://127.0.0.1:"},
    };
    m_server.setAnswer(m_fallback, {200, "IP address 198.51.100.4\r\n<br>"});
    for (const Case& c : cases) {
        reset();
        m_server.setAnswer(m_primary, c.primary);
        EXPECT_EQ(lookUp(), QStringLiteral("198.51.100.4")) << c.logged;
        EXPECT_TRUE(internalLog().contains(QString::fromUtf8(c.logged))) << internalLog().toStdString();
    }
    EXPECT_EQ(m_server.requestCount(m_fallback), 3);
}

TEST_F(PublicAddressLookupTest, BothFailingGiveAQuestionMarkAndTheLogSaysWhy)
{
    m_server.setAnswer(m_primary, {200, "<html>Current IP Address: unknown</html>"});
    m_server.setAnswer(m_fallback, {200, "<!DOCTYPE html><html><body>Welcome</body></html>"});
    EXPECT_EQ(lookUp(), QStringLiteral("?"));
    const QString log = internalLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected response from DynDNS: <html>Current IP Address: unknown</html>")));
    EXPECT_TRUE(log.contains(QStringLiteral("Can't GetPublicIPAds from ") + m_server.url(m_fallback).toString()
                             + QStringLiteral(": the answer holds no IP address")));

    reset();
    m_server.setAnswer(m_primary, {200, ""});
    m_server.setAnswer(m_fallback, {200, ""});
    EXPECT_EQ(lookUp(), QStringLiteral("?"));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("No response from DynDNS")));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("No response from 127.0.0.1")));
}

TEST_F(PublicAddressLookupTest, AHugeAnswerIsCutOffAndNeverLoggedWhole)
{
    QByteArray huge(10 * 1024 * 1024, 'x');
    huge.prepend("Current IP Address: ");
    m_server.setAnswer(m_primary, {200, huge});
    m_server.setAnswer(m_fallback, {200, huge});
    EXPECT_EQ(lookUp(), QStringLiteral("?"));
    const QString log = internalLog();
    EXPECT_EQ(log.count(QStringLiteral("the answer is longer than 65536 bytes")), 2);
    EXPECT_LT(log.size(), 4096);
}

TEST_F(PublicAddressLookupTest, EndpointsThatAreNoWebAddressesAreNotAsked)
{
    writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPLookup1"), QStringLiteral("file:///etc/hostname"));
    writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPLookup2"), QStringLiteral("not a url"));
    EXPECT_EQ(lookUp(), QStringLiteral("?"));
    EXPECT_EQ(internalLog().count(QStringLiteral(": not an http or https address")), 2);
}

TEST_F(PublicAddressLookupTest, ASilentEndpointCanBeCancelledAndGivesAQuestionMark)
{
    m_server.setAnswer(m_primary, {200, {}, true});
    QStringList finished;
    QObject::connect(&m_lookup, &PublicAddressLookup::finished, [&finished](const QString& address) { finished << address; });
    m_lookup.start();
    ASSERT_TRUE(waitUntil([&] { return m_server.requestCount(m_primary) == 1; }));
    EXPECT_TRUE(m_lookup.isRunning());
    m_lookup.cancel();
    EXPECT_EQ(finished, QStringList{QStringLiteral("?")});
    EXPECT_FALSE(m_lookup.isRunning());
    // Nothing more follows from the cancelled lookup.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(m_server.requestCount(m_fallback), 0);
}

TEST_F(PublicAddressLookupTest, ASilentPrimaryTimesOutAndTheFallbackStillAnswers)
{
    m_server.setAnswer(m_primary, {200, {}, true});
    m_server.setAnswer(m_fallback, {200, "203.0.113.5"});
    EXPECT_EQ(lookUp(), QStringLiteral("203.0.113.5"));
    EXPECT_TRUE(internalLog().contains(QStringLiteral("Can't GetPublicIPAds from ") + m_server.url(m_primary).toString()
                                       + QStringLiteral(": no answer within 5 seconds")));
}

TEST(PublicAddressWithoutInit, GivesAQuestionMark)
{
    PublicAddressLookup lookup;
    EXPECT_EQ(lookup.lookUp(), QStringLiteral("?"));
}

}  // namespace
