/*
 * Drives NotificationSettingsDialog together with a real PushNotifier whose service address points
 * to a small HTTP server inside the test. Settings written by a test are loaded into the notifier
 * by open(), the dialog edits them, and OK has to change both the store and the notifier in
 * memory. Test messages go over a local socket, so the tests can read the form fields that were
 * really sent. The server and the notifier run in the test's own event loop, so a request only
 * arrives while events are being processed.
 */
#include "DialogTestSupport.h"

#include "actions/NotificationSettings.h"
#include "actions/PushNotifier.h"
#include "actions/views/NotificationSettingsDialog.h"
#include "shell/Language.h"
#include "support/RawSettings.h"
#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace {

const QString Section = QStringLiteral("Notifications");

// Takes the push service's place on 127.0.0.1: keeps every request it gets.
class PushCatcher {
public:
    PushCatcher()
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide; url()
        // reports the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so all of them are fetched.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // With the socket as context object the connection ends together with the socket,
                // and the lambda cannot run with a dead pointer.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in several pieces, so they are collected and the
                    // answer waits until the request is complete.
                    m_received += socket->readAll();
                    if (complete()) {
                        // The empty body and the close header tell the client that nothing more
                        // follows, so it can finish its request at once.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    // The whole request is there: headers and as many body bytes as announced.
    bool complete() const
    {
        // An empty line ends the headers; before it has arrived the body length is not known.
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // Header names may come in any case, so the search runs on a lower-case copy.
        const QByteArray head = m_received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // 15 is the length of "content-length:"; the number lies between it and the end of that
        // line. Without this header the body counts as empty.
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        // The 4 stands for the empty line's own bytes. With headers of 200 bytes and an announced
        // length of 50, the request is complete at 254 bytes.
        return m_received.size() >= end + 4 + length;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QByteArray& received() const { return m_received; }
    // The form fields of the request body.
    QHash<QString, QString> fields() const
    {
        // Only meaningful once complete() is true; before that the body may be cut off or not
        // there at all.
        const QByteArray body = m_received.mid(m_received.indexOf("\r\n\r\n") + 4);
        QHash<QString, QString> result;
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype equals = pair.indexOf('=');
            // "title=Test-Meldung" becomes the key "title" with the value "Test-Meldung". Percent
            // codes are decoded to bytes first and then read as UTF-8, so an umlaut sent as two
            // codes becomes one character.
            result.insert(QString::fromLatin1(pair.left(equals)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1))));
        }
        return result;
    }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

class NotificationSettingsDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setCurrentLanguage(Language::German);
        // Points the notifier to the local server, and has to be stored before open() loads the
        // settings.
        writeRawText(QStringLiteral("PushOver"), QStringLiteral("ApiUrl"), m_service.url());
    }

    // Reloads the notifier first, so the dialog shows whatever the test has written up to this
    // call, and gives it a token so that sending is possible. The lambda supplies the name that
    // ends the test message.
    std::unique_ptr<NotificationSettingsDialog> open()
    {
        m_sender.loadSettings();
        m_sender.initPushOver(QStringLiteral("apptoken"));
        auto dialog = std::make_unique<NotificationSettingsDialog>(m_sender, [] { return QStringLiteral("TALU Nord"); });
        dialog->show();
        return dialog;
    }

    // Declared before the notifier and therefore destroyed after it, so the server outlives the
    // object that sends to it.
    PushCatcher m_service;
    PushNotifier m_sender;
};

TEST_F(NotificationSettingsDialogTest, ShowsTheStoredRecipientAndSwitches)
{
    writeRawText(Section, QStringLiteral("PushOverID"), QStringLiteral("uQiRzpo4DXghDmr9QzzfQu27cmVRsG"));
    writeRawBool(Section, QStringLiteral("NotifyOnTermination"), false);
    writeRawBool(Section, QStringLiteral("NotifyOnMirrorServerProblems"), true);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen für Benachrichtigungen"));
    auto* recipient = control<QLineEdit>(dialog.get(), "txtPushOverId");
    EXPECT_EQ(recipient->text(), QStringLiteral("uQiRzpo4DXghDmr9QzzfQu27cmVRsG"));
    EXPECT_EQ(recipient->maxLength(), 30);
    // Only two of the four switches were written above; this one and the one for overdue devices
    // are on by default.
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkProgramStart")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(dialog.get(), "chkProgramTermination")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkOverDueDevices")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(dialog.get(), "chkMirrorServer")->isChecked());
    EXPECT_EQ(recipient->toolTip(), QStringLiteral("Geben Sie eine 30-stellige Benutzer-ID (beginnend mit einem 'u')"
                                                   "oder eine 30-stellige Gruppe-ID (beginnend mit einem 'g') ein."));
}

TEST_F(NotificationSettingsDialogTest, OkStoresRecipientAndSwitchesInMemoryAndStore)
{
    auto dialog = open();
    // The expected map is built from this snapshot, so a key written by mistake would show up as a
    // difference.
    const QMap<QString, QString> before = storedValues();
    control<QLineEdit>(dialog.get(), "txtPushOverId")->setText(QStringLiteral("gznej3rKEVAvPUxu9vvNnqpmZpokzF"));
    control<QCheckBox>(dialog.get(), "chkProgramStart")->setChecked(false);
    control<QCheckBox>(dialog.get(), "chkMirrorServer")->setChecked(true);
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_FALSE(dialog->isVisible());

    QMap<QString, QString> expected = before;
    expected.insert(QStringLiteral("Notifications/PushOverID"), QStringLiteral("gznej3rKEVAvPUxu9vvNnqpmZpokzF"));
    expected.insert(QStringLiteral("Notifications/NotifyOnStart"), QStringLiteral("False"));
    // This switch and the one for overdue devices were not touched, yet OK writes them too, with
    // their current values.
    expected.insert(QStringLiteral("Notifications/NotifyOnTermination"), QStringLiteral("True"));
    expected.insert(QStringLiteral("Notifications/NotifyOnOverdueDevices"), QStringLiteral("True"));
    expected.insert(QStringLiteral("Notifications/NotifyOnMirrorServerProblems"), QStringLiteral("True"));
    EXPECT_EQ(storedValues(), expected);
    // The notifier itself has the new values without loading again, so they apply to the next
    // message.
    EXPECT_EQ(m_sender.settings().pushOverId, QStringLiteral("gznej3rKEVAvPUxu9vvNnqpmZpokzF"));
    EXPECT_FALSE(m_sender.settings().notifyOnStart);
    EXPECT_TRUE(m_sender.settings().notifyOnMirrorServerProblems);
}

TEST_F(NotificationSettingsDialogTest, CancelAfterChangingEveryControlStoresNothing)
{
    auto dialog = open();
    const QMap<QString, QString> before = storedValues();
    // A copy, so that a change made by the dialog to the notifier's settings would be noticed
    // below.
    const NotificationSettings inMemory = m_sender.settings();
    control<QLineEdit>(dialog.get(), "txtPushOverId")->setText(QStringLiteral("u123"));
    for (const char* name : {"chkProgramStart", "chkProgramTermination", "chkOverDueDevices", "chkMirrorServer"}) {
        auto* box = control<QCheckBox>(dialog.get(), name);
        // Inverting each box guarantees a change whatever its default is.
        box->setChecked(!box->isChecked());
    }
    control<QPushButton>(dialog.get(), "cmdCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(storedValues(), before);
    EXPECT_EQ(m_sender.settings(), inMemory);
}

// Test sends at once to the recipient in the box, saved or not.
TEST_F(NotificationSettingsDialogTest, TestSendsToTheRecipientInTheBoxAtOnce)
{
    auto dialog = open();
    control<QLineEdit>(dialog.get(), "txtPushOverId")->setText(QStringLiteral("uNotSavedYet"));
    control<QPushButton>(dialog.get(), "cmdTest")->click();
    // The click only starts the sending; the request arrives later, and its fields can be read
    // only when it is complete.
    ASSERT_TRUE(waitUntil([&] { return m_service.complete(); }));
    const QHash<QString, QString> fields = m_service.fields();
    // The path is added to the configured address, which here consists of just host and port.
    EXPECT_TRUE(m_service.received().startsWith("POST /1/messages.xml"));
    EXPECT_EQ(fields.value(QStringLiteral("user")), QStringLiteral("uNotSavedYet"));
    EXPECT_EQ(fields.value(QStringLiteral("title")), QStringLiteral("Test-Meldung"));
    // Only the end is compared, because the text before the colon is not fixed by this test.
    EXPECT_TRUE(fields.value(QStringLiteral("message")).endsWith(QStringLiteral(": Test-Meldung vom TALU Nord")));
    EXPECT_EQ(fields.value(QStringLiteral("priority")), QStringLiteral("0"));
    // Sending a test leaves the store alone; the recipient is saved by OK only.
    EXPECT_EQ(readRawText(Section, QStringLiteral("PushOverID"), QString()), QString());
}

// Without a token or a recipient Test says what is missing and sends nothing.
TEST_F(NotificationSettingsDialogTest, TestWithoutTokenOrRecipientSaysWhatIsMissing)
{
    setCurrentLanguage(Language::English);
    auto dialog = open();
    auto* result = control<QLabel>(dialog.get(), "lblTestResult");
    // open() has set a token and no recipient is stored, so the recipient is the one thing missing
    // here.
    control<QPushButton>(dialog.get(), "cmdTest")->click();
    EXPECT_EQ(result->text(), QStringLiteral("Test message not sent. The recipient's PushOver id is missing: please enter it above."));

    // The token is removed after open(), which would otherwise set it again. With a recipient
    // typed in, the second click can only complain about the token.
    m_sender.initPushOver(QString());
    control<QLineEdit>(dialog.get(), "txtPushOverId")->setText(QStringLiteral("uSomeone"));
    control<QPushButton>(dialog.get(), "cmdTest")->click();
    EXPECT_EQ(result->text(), QStringLiteral("Test message not sent. The push service's application token is missing "
                                             "(setting \"PushOver\"/\"AppID\")."));
    // Gives a request sent by mistake the chance to arrive before the check that nothing was
    // received.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_service.received().isEmpty());
    setCurrentLanguage(Language::German);
}

// One language per window: the buttons too.
TEST_F(NotificationSettingsDialogTest, EnglishCaptionsIncludeTheButtons)
{
    // Set before open(), so the dialog is built in English; the last line returns to German for
    // the tests that follow.
    setCurrentLanguage(Language::English);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Notification settings"));
    EXPECT_EQ(control<QCheckBox>(dialog.get(), "chkMirrorServer")->text(), QStringLiteral("Problems with MirrorServer transfer"));
    EXPECT_EQ(control<QPushButton>(dialog.get(), "cmdCancel")->text(), QStringLiteral("&Cancel"));
    setCurrentLanguage(Language::German);
}

}  // namespace
