/*
 * Checks the push notifier against a local HTTP server: the form body it builds, the order and
 * retries of its queue, its time limits and what it logs. notify only queues a message and
 * returns; the sending happens as the event loop turns, so the tests wait for isIdle before they
 * look at the server's requests. A message that fails is tried once more and then dropped, which
 * lets the next one proceed. A last test covers the texts for program start and termination.
 */
#include "ActionsTestSupport.h"

#include "actions/ProgramNotices.h"
#include "actions/PushMessage.h"
#include "actions/PushNotifier.h"
#include "shell/Language.h"
#include "shell/Settings.h"
#include "support/LocalHttpServer.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

QString internalLog() { return TestEnvironment::instance().readLog(QStringLiteral("Internal")); }

// Sets up a notifier with recipient, token and title source, pointed at the local server. The
// address and token are written to the settings before initPushOver; given an empty text, that
// call takes the token from the AppID setting, as the request body shows.
class PushNotifierTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestEnvironment::instance().reset();
        // Some tests look for German log texts, and the language is shared by the whole program,
        // so it is set here and restored afterwards.
        setCurrentLanguage(Language::German);
        writeRawText(QStringLiteral("PushOver"), QStringLiteral("ApiUrl"), servePush(m_server));
        writeRawText(QStringLiteral("PushOver"), QStringLiteral("AppID"), QStringLiteral("apptoken123"));
        NotificationSettings settings;
        settings.pushOverId = QStringLiteral("urecipient456");
        m_notifier.setSettings(settings);
        m_notifier.setCaptionSource([] { return QStringLiteral("Talu Zentrale"); });
        m_notifier.initPushOver(QString());
    }
    void TearDown() override { setCurrentLanguage(Language::German); }

    // Decodes the form fields of request i in order of arrival. The request must already have
    // arrived, so wait for it before calling this.
    QHash<QString, QString> fields(int i) const { return LocalHttpServer::formFields(m_server.requests().at(i).body); }

    LocalHttpServer m_server;
    PushNotifier m_notifier;
};

TEST_F(PushNotifierTest, TheBodyCarriesTheFieldsInOrderAndUmlautsAsUtf8)
{
    // The ampersand, equals sign and quotes have meaning in a form body. Left unencoded, the
    // ampersand would end the message field early and the count of five fields would no longer
    // hold.
    m_notifier.notify(QStringLiteral("Größe & Maß = \"Kasse\""), 0);
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1 && m_notifier.isIdle(); }));
    const LocalHttpServer::Request& request = m_server.requests().at(0);
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, kPushPath);
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(request.body.startsWith("token=apptoken123&priority=0&user=urecipient456&title=")) << request.body.constData();
    EXPECT_TRUE(request.body.contains("Gr%C3%B6%C3%9Fe")) << request.body.constData();
    const auto f = fields(0);
    EXPECT_EQ(f.size(), 5);
    EXPECT_EQ(f.value(QStringLiteral("title")), QStringLiteral("Talu Zentrale"));
    const QString message = f.value(QStringLiteral("message"));
    // Only the end is compared, because notify puts a prefix in front of the text.
    EXPECT_TRUE(message.endsWith(QStringLiteral(": Größe & Maß = \"Kasse\""))) << message.toStdString();
}

TEST_F(PushNotifierTest, BodyFieldsFollowTheGivenOrderWithAnOptionalDevice)
{
    // The device field appears between user and title only when one is given; the message sent by
    // notify above has none. A space becomes %20, not a plus sign, and ä becomes its two UTF-8
    // bytes, %C3%A4.
    EXPECT_EQ(pushMessageBody(QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("Ti tle"), QStringLiteral("ä"), -1,
                              QStringLiteral("phone")),
              QByteArray("token=t&priority=-1&user=u&device=phone&title=Ti%20tle&message=%C3%A4"));
    // Yields one character for each UTF-8 byte, so a single ä turns into two characters with the
    // codes C3 and A4.
    EXPECT_EQ(utf8ByteText(QStringLiteral("ä")), QString(QChar(0xC3)) + QChar(0xA4));
}

TEST_F(PushNotifierTest, NothingIsSentWithoutRecipientAndWithoutTokenTheLogSaysSoOnce)
{
    NotificationSettings settings = m_notifier.settings();
    settings.pushOverId.clear();
    m_notifier.setSettings(settings);
    m_notifier.notify(QStringLiteral("x"), 0);

    PushNotifier withoutToken;
    // The token is cleared before initPushOver, so this notifier starts without one although it
    // has a recipient.
    writeRawText(QStringLiteral("PushOver"), QStringLiteral("AppID"), QString());
    withoutToken.setSettings(NotificationSettings{QStringLiteral("u")});
    withoutToken.initPushOver(QString());
    withoutToken.notify(QStringLiteral("y"), 0);
    // A second attempt, this time with the recipient passed directly. It is refused as well, and
    // the log still holds the notice just once.
    withoutToken.sendPushMessage(QStringLiteral("u"), QStringLiteral("t"), QStringLiteral("z"), 0, QString());
    // Gives a request that was queued by mistake the chance to go out before the server is checked
    // for being empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_notifier.isIdle());
    EXPECT_TRUE(withoutToken.isIdle());
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(TestEnvironment::instance().readLog(QStringLiteral("TALU")).count(QStringLiteral("kein Anwendungs-Token")), 1);
}

TEST_F(PushNotifierTest, MessagesGoOneAtATimeInOrderAndAFailureIsLoggedAndTriedOnceMore)
{
    // The first three requests get HTTP 500. They are spent as first, first, second; the retry of
    // second and then third succeed. That makes five requests and three failures in the log.
    m_server.failNext(kPushPath, 3, 500);
    int inFlightMax = 0;
    QObject::connect(&m_notifier, &PushNotifier::messageFinished, [&] {
        inFlightMax = std::max(inFlightMax, static_cast<int>(m_server.requests().size()));
    });
    m_notifier.notify(QStringLiteral("first"), 0);   // fails, fails again: given up
    m_notifier.notify(QStringLiteral("second"), 0);  // fails once, then delivered
    m_notifier.notify(QStringLiteral("third"), 0);
    // The event loop has not turned since the calls, so the messages are queued and nothing has
    // been sent yet.
    EXPECT_EQ(m_server.requests().size(), 0) << "nothing waits for the service";
    ASSERT_TRUE(waitUntil([&] { return m_notifier.isIdle() && m_server.requests().size() == 5; }));
    QStringList order;
    for (int i = 0; i < 5; ++i)
        order << fields(i).value(QStringLiteral("message")).section(QStringLiteral(": "), -1);
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("second"),
                                  QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(internalLog().count(QStringLiteral("Can't Notify: HTTP 500 failed")), 3);
}

TEST_F(PushNotifierTest, AServiceThatNeverAnswersOrIsNotThereIsGivenUpInTime)
{
    servePush(m_server, true);
    // The limit applies to each attempt, so the message is given up after about 600 ms: 300 for
    // the first try and 300 for the retry.
    m_notifier.setRequestLimitMs(300);
    QElapsedTimer spent;
    spent.start();
    m_notifier.notify(QStringLiteral("never answered"), 0);
    // Measures notify alone, which must come back at once even though the service hangs.
    EXPECT_LT(spent.elapsed(), 100);
    ASSERT_TRUE(waitUntil([&] { return m_notifier.isIdle(); }));
    EXPECT_EQ(m_server.requests().size(), 2);  // the message and its one retry
    EXPECT_EQ(internalLog().count(QStringLiteral("No answer within 300 ms")), 2);

    // Nobody listens on the port at all.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. After close() the number is known and nothing
    // listens there, so connections are refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    writeRawText(QStringLiteral("PushOver"), QStringLiteral("ApiUrl"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    m_notifier.notify(QStringLiteral("nobody there"), 0);
    ASSERT_TRUE(waitUntil([&] { return m_notifier.isIdle(); }));
    // The log is cumulative: two failures from the silent service plus two from the closed port,
    // again one try and one retry.
    EXPECT_EQ(internalLog().count(QStringLiteral("Can't Notify")), 4);
}

TEST_F(PushNotifierTest, FinishingSendsWhatIsQueuedOrGivesItUpAtTheLimit)
{
    m_notifier.notify(QStringLiteral("a"), 0);
    m_notifier.notify(QStringLiteral("b"), 0);
    // Blocks until the queue is empty and returns true, so both requests can be counted without a
    // further wait.
    EXPECT_TRUE(m_notifier.finishPending(5000));
    EXPECT_EQ(m_server.requests().size(), 2);

    PushNotifier stuck;
    stuck.setSettings(m_notifier.settings());
    stuck.initPushOver(QStringLiteral("tok"));
    // From here on the server does not answer, so c stays under way and d waits behind it.
    servePush(m_server, true);
    stuck.notify(QStringLiteral("c"), 0);
    stuck.notify(QStringLiteral("d"), 0);
    QElapsedTimer spent;
    spent.start();
    // The limit covers the queue as a whole, not each message. On expiry the call returns false
    // and drops both the message under way and the waiting one, which is why the notifier is idle
    // and the log counts two.
    EXPECT_FALSE(stuck.finishPending(300));
    EXPECT_LT(spent.elapsed(), 5000);
    EXPECT_TRUE(stuck.isIdle());
    EXPECT_TRUE(internalLog().contains(QStringLiteral("2 message(s) given up")));
}

TEST(ProgramNoticesTest, StartAndTerminationTextsNameComputerAndAddress)
{
    // The wording follows the language set at the moment of the call, so it has to be chosen
    // before each text is built.
    setCurrentLanguage(Language::German);
    EXPECT_EQ(programStartText(QStringLiteral("PC1"), QStringLiteral("192.0.2.7")), QStringLiteral("TALU gestartet (PC1 / 192.0.2.7)"));
    setCurrentLanguage(Language::English);
    EXPECT_EQ(programTerminationText(QStringLiteral("PC1"), QStringLiteral("192.0.2.7")),
              QStringLiteral("TALU terminated (PC1 / 192.0.2.7)"));
}

}  // namespace
