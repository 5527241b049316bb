/*
 * Drives NetworkSettingsDialog through its named controls and checks what it shows and what
 * reaches the stored settings. Each test first writes raw settings, then opens the dialog, lets
 * the public address lookup against a local HTTP server end where the result matters, edits
 * controls and clicks a button. The lookup addresses and stored values have to be in place before
 * the dialog is built, because it loads them and starts the lookup on its own. Snapshots from
 * storedValues() prove that OK writes just the expected keys and that Cancel or a refused OK
 * writes none.
 */
#include "DialogTestSupport.h"

#include "link/LinkCipherSetup.h"
#include "link/views/NetworkSettingsDialog.h"
#include "register/views/DatabaseSettingsDialog.h"
#include "platform/SecretBox.h"
#include "shell/Language.h"
#include "shell/views/CopyToClipboard.h"
#include "support/LocalHttpServer.h"
#include "support/RawSettings.h"
#include "support/WaitUntil.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Network = QStringLiteral("Network");

// GoogleTest builds a new fixture for each test, so the server's answers and request counts never
// carry over from one test to the next.
class NetworkSettingsDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the settings written below go into the environment it has
        // prepared.
        DialogTest::SetUp();
        // Expected captions and messages are compared literally, so the language has to be fixed.
        // Tests that need English switch after this point and switch back at their end.
        setCurrentLanguage(Language::German);
        m_server.setAnswer(QStringLiteral("/check"), {200, "<body>Current IP Address: 192.0.2.7</body>"});
        pointLookupAt(QStringLiteral("/check"), QStringLiteral("/ia_dt.php"));
    }

    // Sets the two places the dialog asks for the public address, in order. Call it before open():
    // a dialog that is already open has begun its lookup with the earlier values.
    void pointLookupAt(const QString& primary, const QString& fallback)
    {
        writeRawText(Network, QStringLiteral("PublicIPLookup1"), m_server.url(primary).toString());
        writeRawText(Network, QStringLiteral("PublicIPLookup2"), m_server.url(fallback).toString());
    }

    // The second constructor argument replaces the machine's real network addresses with a fixed
    // list, so the adapter choices are the same on any computer. The lambda copies the list
    // because the dialog keeps the function beyond this call, when a reference to the parameter
    // would dangle.
    std::unique_ptr<NetworkSettingsDialog> open(const QStringList& addresses)
    {
        auto dialog = std::make_unique<NetworkSettingsDialog>(nullptr, [addresses] { return addresses; });
        dialog->show();
        return dialog;
    }

    // Needed before checking or storing the public address, which is only settled when the lookup
    // ends. A failed ASSERT leaves just this helper, so the calling test records the failure and
    // still runs on.
    static void waitForLookup(NetworkSettingsDialog& dialog)
    {
        ASSERT_TRUE(waitUntil([&] { return !dialog.lookupRunning(); }));
    }

    LocalHttpServer m_server;
};

TEST_F(NetworkSettingsDialogTest, ShowsTheStoredValuesAndTheLookedUpAddress)
{
    // Ports are stored as hexadecimal text, 50100 as C3B4 for example, while the dialog shows them
    // in decimal.
    writeRawHex(Network, QStringLiteral("Port"), 50100);
    writeRawHex(Network, QStringLiteral("AnswerPort"), 51100);
    writeRawHex(Network, QStringLiteral("CallBackPort"), 52100);
    writeRawBool(QStringLiteral("MirrorServer"), QStringLiteral("Use"), true);
    writeRawText(QStringLiteral("MirrorServer"), QStringLiteral("RemoteIPAds"), QStringLiteral("203.0.113.2"));
    // The stored phrase is encrypted with the default key file, so the dialog can show the clear
    // text only by decrypting it with the same key. The umlaut and the sharp s check that
    // non-ASCII characters survive this.
    writeRawText(Network, QStringLiteral("AesPhrase"), SecretBox(SecretBox::defaultKeyFile()).protect(QStringLiteral("Süße Phrase")));

    auto dialog = open({QStringLiteral("192.0.2.10")});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Netzwerk-Einstellungen"));
    // open() returns while the lookup is still under way; the address field is locked during that
    // time.
    EXPECT_TRUE(dialog->lookupRunning());
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), "txtPublicIPAds")->isReadOnly());
    waitForLookup(*dialog);

    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPublicIPAds")->text(), QStringLiteral("192.0.2.7"));
    // A found address stays locked. The field opens for typing only when the lookup gives no
    // result, as the tests with a failing or stopped lookup show.
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), "txtPublicIPAds")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPort")->text(), QStringLiteral("50100"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtAnswerPort")->text(), QStringLiteral("51100"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtCallBackPort")->text(), QStringLiteral("52100"));
    EXPECT_TRUE(control<QGroupBox>(dialog.get(), "fraMirror")->isChecked());
    // No local mirror port was written above, so this is the default.
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtMirrorLocalPort")->text(), QStringLiteral("55001"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtMirrorAddress")->text(), QStringLiteral("203.0.113.2"));
    auto* phrase = control<QLineEdit>(dialog.get(), "txtPhrase");
    EXPECT_EQ(phrase->text(), QStringLiteral("Süße Phrase"));
    EXPECT_EQ(phrase->echoMode(), QLineEdit::Password) << "the phrase is not shown until asked for";
    auto* show = control<QPushButton>(dialog.get(), "cmdShowPhrase");
    // The button toggles: the first click reveals the phrase, the second hides it again.
    show->click();
    EXPECT_EQ(phrase->echoMode(), QLineEdit::Normal);
    show->click();
    EXPECT_EQ(phrase->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtServerAddress")->text(), QStringLiteral("192.0.2.7:50100"));
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), "txtServerAddress")->toolTip().startsWith(
        QStringLiteral("Unter dieser IP-Adresse ist der TALU erreichbar.\n")));
}

// The list is always open to a choice and OK always possible; OK keeps the
// stored address as it is written unless another entry was chosen.
TEST_F(NetworkSettingsDialogTest, TheStoredAddressIsKeptUnlessAnotherIsChosen)
{
    struct Case {
        QStringList addresses;
        QString stored;
        QString selected;
    };
    const Case cases[] = {
        {{QStringLiteral("192.0.2.10")}, {}, QStringLiteral("127.0.0.1  (nur dieser Rechner)")},
        {{QStringLiteral("192.0.2.10"), QStringLiteral("10.0.0.5")}, QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.5")},
        {{QStringLiteral("192.0.2.10")}, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1  (nur dieser Rechner)")},
        {{QStringLiteral("192.0.2.10")}, QStringLiteral("172.16.0.9"), QStringLiteral("172.16.0.9  (nicht auf diesem Rechner)")},
        {{}, QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0  (alle Adressen)")},
    };
    for (const Case& c : cases) {
        // Stored before open(), since the dialog picks its entry while loading.
        writeRawText(Network, QStringLiteral("LocalIPAddress"), c.stored);
        auto dialog = open(c.addresses);
        waitForLookup(*dialog);
        auto* list = control<QComboBox>(dialog.get(), "cboAdapter");
        const std::string label = c.addresses.join(QLatin1Char(',')).toStdString() + " / " + c.stored.toStdString();
        EXPECT_EQ(list->currentText(), c.selected) << label;
        EXPECT_TRUE(list->isEnabled()) << label;
        EXPECT_TRUE(control<QPushButton>(dialog.get(), "cmdOK")->isEnabled()) << label;
        EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtServerAddress")->text(), QStringLiteral("192.0.2.7:50001")) << label;
        control<QPushButton>(dialog.get(), "cmdOK")->click();
        EXPECT_FALSE(dialog->isVisible()) << label;
        EXPECT_EQ(readRawText(Network, QStringLiteral("LocalIPAddress"), QString()), c.stored) << label;
    }
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    control<QComboBox>(dialog.get(), "cboAdapter")->setCurrentIndex(0);
    control<QLineEdit>(dialog.get(), "txtPort")->setText(QStringLiteral("4711"));
    // The shown server address follows the port while it is typed, before OK.
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtServerAddress")->text(), QStringLiteral("192.0.2.7:4711"));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_EQ(readRawText(Network, QStringLiteral("LocalIPAddress"), QString()), QStringLiteral("192.0.2.10"));
}

// The fields read only at start say so.
TEST_F(NetworkSettingsDialogTest, FieldsThatTakeEffectAtTheNextStartAreMarked)
{
    // Has to come before open(), so that the dialog is built with English captions.
    setCurrentLanguage(Language::English);
    auto dialog = open({QStringLiteral("192.0.2.10")});
    EXPECT_EQ(control<QLabel>(dialog.get(), "lblNextStart")->text(), QStringLiteral("* takes effect when TALU next starts"));
    for (const char* field : {"cboAdapter", "txtPort", "txtAnswerPort", "txtCallBackPort"}) {
        QLabel* label = nullptr;
        // The labels are found through their buddy, the field they are attached to, so the test
        // does not depend on label names and also proves that each field has such a label.
        for (QLabel* candidate : dialog->findChildren<QLabel*>()) {
            if (candidate->buddy() == control<QWidget>(dialog.get(), field))
                label = candidate;
        }
        // Stops here when no label belongs to the field, because the next line dereferences the
        // pointer.
        ASSERT_NE(label, nullptr) << field;
        EXPECT_TRUE(label->text().endsWith(QStringLiteral(" *"))) << field;
    }
    // The language is not part of the fixture, so it is put back for whatever test runs next.
    setCurrentLanguage(Language::German);
}

TEST_F(NetworkSettingsDialogTest, OkStoresTheEditedValuesAndNothingElse)
{
    auto dialog = open({QStringLiteral("192.0.2.10"), QStringLiteral("10.0.0.5")});
    waitForLookup(*dialog);
    // Taken after the lookup and before the first edit, so every difference found later comes from
    // the edits and OK.
    const QMap<QString, QString> before = storedValues();
    control<QComboBox>(dialog.get(), "cboAdapter")->setCurrentIndex(1);
    control<QLineEdit>(dialog.get(), "txtPort")->setText(QStringLiteral("50100"));
    control<QLineEdit>(dialog.get(), "txtMirrorRemotePort")->setText(QStringLiteral("65535"));
    control<QLineEdit>(dialog.get(), "txtMirrorAddress")->setText(QStringLiteral("203.0.113.2"));
    control<QLineEdit>(dialog.get(), "txtPhrase")->setText(QStringLiteral("Neue Phrase ÄÖÜ"));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_FALSE(dialog->isVisible());

    QMap<QString, QString> after = storedValues();
    // The phrase is taken out of the map and checked by decrypting it, as its stored form is not
    // readable text that could be compared with a literal.
    const QString phrase = after.take(QStringLiteral("Network/AesPhrase"));
    EXPECT_TRUE(SecretBox::isProtected(phrase));
    EXPECT_EQ(SecretBox(SecretBox::defaultKeyFile()).unprotect(phrase), QStringLiteral("Neue Phrase ÄÖÜ"));
    // Starting from the snapshot and comparing whole maps also catches a key that was written by
    // mistake.
    QMap<QString, QString> expected = before;
    expected.insert(QStringLiteral("Network/LocalIPAddress"), QStringLiteral("10.0.0.5"));
    expected.insert(QStringLiteral("Network/PublicIPAddress"), QStringLiteral("192.0.2.7"));
    expected.insert(QStringLiteral("Network/Port"), QStringLiteral("C3B4"));
    // OK writes untouched fields too, with their defaults: C739 is 51001, CB21 is 52001 and D6D9
    // is 55001.
    expected.insert(QStringLiteral("Network/AnswerPort"), QStringLiteral("C739"));
    expected.insert(QStringLiteral("Network/CallBackPort"), QStringLiteral("CB21"));
    expected.insert(QStringLiteral("MirrorServer/LocalPort"), QStringLiteral("D6D9"));
    expected.insert(QStringLiteral("MirrorServer/RemoteIPAds"), QStringLiteral("203.0.113.2"));
    // 65535, the highest port number, is accepted; the test for bad ports shows that 65536 is not.
    expected.insert(QStringLiteral("MirrorServer/RemotePort"), QStringLiteral("FFFF"));
    expected.insert(QStringLiteral("MirrorServer/Use"), QStringLiteral("False"));
    EXPECT_EQ(after, expected);
    // The dialog's own settings hold the new values after OK, as a number and not as the stored
    // hexadecimal text.
    EXPECT_EQ(dialog->settings().port, 50100);
}

TEST_F(NetworkSettingsDialogTest, CancelAfterChangingEveryControlStoresNothing)
{
    auto dialog = open({QStringLiteral("192.0.2.10"), QStringLiteral("10.0.0.5")});
    waitForLookup(*dialog);
    const QMap<QString, QString> before = storedValues();
    // A copy of the loaded settings, to compare with once the controls have been changed.
    const NetworkSettings loaded = dialog->settings();
    control<QComboBox>(dialog.get(), "cboAdapter")->setCurrentIndex(1);
    // 1234 is a valid port, so it is Cancel that keeps the values out of the store and not a
    // refused input.
    for (const char* name : {"txtPort", "txtAnswerPort", "txtCallBackPort", "txtMirrorLocalPort", "txtMirrorRemotePort"})
        control<QLineEdit>(dialog.get(), name)->setText(QStringLiteral("1234"));
    control<QLineEdit>(dialog.get(), "txtMirrorAddress")->setText(QStringLiteral("198.51.100.1"));
    control<QGroupBox>(dialog.get(), "fraMirror")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtPhrase")->setText(QStringLiteral("anders"));
    control<QPushButton>(dialog.get(), "cmdCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(storedValues(), before);
    // Edits stay in the controls until OK; settings() still returns what was loaded.
    EXPECT_EQ(dialog->settings(), loaded);
}

TEST_F(NetworkSettingsDialogTest, BadPortsAndPhrasesAreRefusedWithoutStoringAnything)
{
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    const QMap<QString, QString> before = storedValues();
    auto* answerPort = control<QLineEdit>(dialog.get(), "txtAnswerPort");
    auto* hint = control<QLabel>(dialog.get(), "txtAnswerPortHint");
    // Not a number, just below the range, just above it (65535 is the last valid port), and empty.
    for (const char* bad : {"abc", "0", "65536", ""}) {
        answerPort->setText(QString::fromLatin1(bad));
        // isVisibleTo() asks whether the hint would show whenever the dialog does, so the result
        // does not depend on the window itself being on screen.
        EXPECT_TRUE(hint->isVisibleTo(dialog.get())) << bad;
        control<QPushButton>(dialog.get(), "cmdOK")->click();
        EXPECT_TRUE(dialog->isVisible()) << bad;
    }
    // A valid port removes the hint at once. It is also needed for the next part, where the phrase
    // must be the only reason for OK to be refused.
    answerPort->setText(QStringLiteral("51001"));
    EXPECT_FALSE(hint->isVisibleTo(dialog.get()));

    auto* phrase = control<QLineEdit>(dialog.get(), "txtPhrase");
    phrase->setText(QString(40, QLatin1Char('x')));
    // The field cuts the 40 characters down to its maximum length of 32.
    EXPECT_EQ(phrase->text().size(), 32);
    // The euro sign is refused, while the umlauts in the test of OK are accepted.
    phrase->setText(QStringLiteral("Preis in €"));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    // One message in all: the four bad ports only showed their hint, and the phrase alone brought
    // up a message.
    EXPECT_EQ(m_frontend.messageCount(), 1);
    EXPECT_TRUE(m_frontend.lastText().startsWith(QStringLiteral("Die Schlüssel-Phrase enthält Zeichen")));
    EXPECT_EQ(storedValues(), before);
}

TEST_F(NetworkSettingsDialogTest, TheLookupRunsWhileTheDialogIsUsedAndCanBeStopped)
{
    // The request to this path arrives but the lookup stays pending, which leaves time to use the
    // dialog meanwhile.
    m_server.setAnswer(QStringLiteral("/silent"), {200, {}, true});
    pointLookupAt(QStringLiteral("/silent"), QStringLiteral("/ia_dt.php"));
    auto dialog = open({QStringLiteral("192.0.2.10")});
    // Waiting for the request makes sure that the stop below interrupts a lookup that has really
    // reached the server.
    ASSERT_TRUE(waitUntil([&] { return m_server.requestCount(QStringLiteral("/silent")) == 1; }));
    EXPECT_TRUE(dialog->lookupRunning());
    control<QLineEdit>(dialog.get(), "txtPort")->setText(QStringLiteral("4711"));
    EXPECT_TRUE(control<QPushButton>(dialog.get(), "cmdStopLookup")->isVisible());

    control<QPushButton>(dialog.get(), "cmdStopLookup")->click();
    // Checked without waiting: the lookup has ended by the time click() returns.
    EXPECT_FALSE(dialog->lookupRunning());
    auto* publicAddress = control<QLineEdit>(dialog.get(), "txtPublicIPAds");
    // With no address stored from earlier, a question mark takes its place and the field opens for
    // typing.
    EXPECT_EQ(publicAddress->text(), QStringLiteral("?"));
    EXPECT_FALSE(publicAddress->isReadOnly());
    EXPECT_FALSE(control<QPushButton>(dialog.get(), "cmdStopLookup")->isVisible());
    // Stopping ends the whole lookup and does not move on to the second address.
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/ia_dt.php")), 0);
}

TEST_F(NetworkSettingsDialogTest, WhenBothLookupsFailTheAddressCanBeTyped)
{
    // No answer is set for either path, so the first request and the fallback both fail.
    pointLookupAt(QStringLiteral("/missing"), QStringLiteral("/missing-too"));
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    auto* publicAddress = control<QLineEdit>(dialog.get(), "txtPublicIPAds");
    EXPECT_EQ(publicAddress->text(), QStringLiteral("?"));
    EXPECT_FALSE(publicAddress->isReadOnly());
    publicAddress->setText(QStringLiteral("198.51.100.20"));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    // The typed address is stored just as a looked-up one would be.
    EXPECT_EQ(readRawText(Network, QStringLiteral("PublicIPAddress"), QString()), QStringLiteral("198.51.100.20"));
}

// A failed lookup keeps the last address that was found; OK stores that one.
TEST_F(NetworkSettingsDialogTest, AFailedLookupKeepsTheLastKnownAddress)
{
    // This stored address is the one difference from the previous test, and it is why the field
    // does not show a question mark.
    writeRawText(Network, QStringLiteral("PublicIPAddress"), QStringLiteral("198.51.100.4"));
    pointLookupAt(QStringLiteral("/missing"), QStringLiteral("/missing-too"));
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPublicIPAds")->text(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(control<QLabel>(dialog.get(), "lblLookup")->text(),
              QStringLiteral("Nicht ermittelt; die zuletzt bekannte Adresse bleibt."));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_EQ(readRawText(Network, QStringLiteral("PublicIPAddress"), QString()), QStringLiteral("198.51.100.4"));
}

// An empty phrase would make the link fall back to the built-in one.
TEST_F(NetworkSettingsDialogTest, AnEmptyKeyPhraseIsRefused)
{
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    const QMap<QString, QString> before = storedValues();
    control<QLineEdit>(dialog.get(), "txtPhrase")->setText(QString());
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    // The dialog stays open with a message, so the user can enter another phrase.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(m_frontend.lastText().startsWith(QStringLiteral("Bitte geben Sie eine Schlüssel-Phrase ein")));
    EXPECT_EQ(storedValues(), before);
}

TEST_F(NetworkSettingsDialogTest, MirrorChangesAreAnnouncedButLoadingIsNot)
{
    int announced = 0;
    // Built directly rather than through open(), so the signal is connected before the dialog is
    // shown or the lookup is awaited.
    auto dialog = std::make_unique<NetworkSettingsDialog>(nullptr, [] { return QStringList{}; });
    QObject::connect(dialog.get(), &NetworkSettingsDialog::mirrorParameterChanged, [&announced] { ++announced; });
    waitForLookup(*dialog);
    // Neither the loaded values nor the finished lookup count as a change.
    EXPECT_EQ(announced, 0);
    control<QGroupBox>(dialog.get(), "fraMirror")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtMirrorAddress")->setText(QStringLiteral("203.0.113.2"));
    control<QLineEdit>(dialog.get(), "txtPhrase")->setText(QStringLiteral("neu"));
    // One signal for each of the three edits. The phrase counts as a mirror parameter because the
    // MirrorServer uses it as well.
    EXPECT_EQ(announced, 3);
    control<QLineEdit>(dialog.get(), "txtAnswerPort")->setText(QStringLiteral("51009"));
    // The answer port does not concern the mirror, so the count stays at 3.
    EXPECT_EQ(announced, 3);
}

TEST_F(NetworkSettingsDialogTest, TheCopyButtonsPutTheTextOnTheClipboardOrSaySoWhenTheyCannot)
{
    auto dialog = open({QStringLiteral("192.0.2.10")});
    waitForLookup(*dialog);
    control<QPushButton>(dialog.get(), "cmdCopyPhrase")->click();
    // No phrase is stored in this test, so the dialog holds the default one, and the button copies
    // its clear text although the field hides it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(DefaultAesPhrase));
    control<QPushButton>(dialog.get(), "cmdCopyServer")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.7:50001"));
    EXPECT_EQ(m_frontend.messageCount(), 0);

    // Passing null makes the copy fail on purpose. The function then returns false and shows the
    // message itself, so callers need not report the failure again.
    EXPECT_FALSE(copyToClipboard(QStringLiteral("x"), nullptr));
    EXPECT_EQ(m_frontend.messageCount(), 1);
    EXPECT_EQ(m_frontend.lastText(), QStringLiteral("Text konnte nicht in die Zwischenablage kopiert werden !"));
    EXPECT_EQ(m_frontend.lastTitle(), QStringLiteral("TALU"));
}

TEST_F(NetworkSettingsDialogTest, HelpButtonsShowThePageOfTheirDialog)
{
    auto network = open({QStringLiteral("192.0.2.10")});
    control<QPushButton>(network.get(), "cmdHelp")->click();
    DatabaseSettingsDialog database;
    control<QPushButton>(&database, "cmdHelp")->click();
    // Pages are recorded in the order of the clicks, the network page first.
    EXPECT_EQ(m_help.pages, QStringList({u"frmSettingsNetwork#"_s, u"frmSettingsDataBase#"_s}));
}

TEST_F(NetworkSettingsDialogTest, DialogsOpenWhereTheyWereClosed)
{
    auto network = open({QStringLiteral("192.0.2.10")});
    DatabaseSettingsDialog database;
    // The casts give both pointers the same type, which a braced list in a range-based for loop
    // needs.
    for (QDialog* dialog : {static_cast<QDialog*>(network.get()), static_cast<QDialog*>(&database)}) {
        dialog->show();
        dialog->move(123, 77);
        // Cancel discards edits but still remembers where the window was.
        control<QPushButton>(dialog, "cmdCancel")->click();
    }
    // Positions are stored multiplied by 15, so 123 becomes 1845 and 77 becomes 1155.
    EXPECT_EQ(readRawHex(QStringLiteral("SettingsNetwork"), QStringLiteral("Left"), 0), 123 * 15);
    EXPECT_EQ(readRawHex(QStringLiteral("SettingsDataBase"), QStringLiteral("Top"), 0), 77 * 15);

    // The first two dialogs are closed but not yet destroyed, so the position must have been saved
    // on closing. databaseAgain is never shown, which means its position is already set by the
    // constructor.
    auto networkAgain = open({QStringLiteral("192.0.2.10")});
    DatabaseSettingsDialog databaseAgain;
    EXPECT_EQ(networkAgain->pos(), QPoint(123, 77));
    EXPECT_EQ(databaseAgain.pos(), QPoint(123, 77));
}

TEST_F(NetworkSettingsDialogTest, EnglishCaptions)
{
    // Captions are compared with the language chosen before the dialog is built; the ampersand in
    // a button text marks its shortcut letter.
    setCurrentLanguage(Language::English);
    auto dialog = open({QStringLiteral("192.0.2.10"), QStringLiteral("10.0.0.5")});
    waitForLookup(*dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Network settings"));
    EXPECT_EQ(control<QGroupBox>(dialog.get(), "fraMirror")->title(), QStringLiteral("Connection to the MirrorServer"));
    EXPECT_EQ(control<QPushButton>(dialog.get(), "cmdCancel")->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), "txtPhrase")->toolTip().endsWith(
        QStringLiteral("(and the MirrorServer).")));
    setCurrentLanguage(Language::German);
}

}  // namespace
