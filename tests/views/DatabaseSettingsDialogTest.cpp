/*
 * Drives the database settings dialog through its named controls, for a local SQLite file and for
 * an SQL server. Values are put into the store before the dialog opens, and the store is read
 * again after OK or Cancel to see what was saved. OK saves only after a passed connection test.
 * The file test is finished when the click returns, but the server test goes on in the background,
 * so those tests run the event loop with waitUntil() until testRunning() is false. The shared
 * MariaDB test server is needed by just one of them.
 */
#include "DialogTestSupport.h"

#include "register/db/DatabaseSettings.h"
#include "register/views/DatabaseSettingsDialog.h"
#include "platform/SecretBox.h"
#include "shell/Language.h"
#include "support/MariaDbTestServer.h"
#include "support/RawSettings.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString Section = QStringLiteral("DataBase");

class DatabaseSettingsDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setCurrentLanguage(Language::German);
    }

    // The dialog takes no settings as arguments, so a test that needs stored values must write
    // them before calling this.
    std::unique_ptr<DatabaseSettingsDialog> open()
    {
        auto dialog = std::make_unique<DatabaseSettingsDialog>();
        dialog->show();
        return dialog;
    }

    // Holds the database files of one test and is deleted together with the fixture.
    QTemporaryDir m_folder;
};

TEST_F(DatabaseSettingsDialogTest, ShowsTheStoredModeAndValues)
{
    writeRawText(Section, QStringLiteral("Mode"), QStringLiteral("SQL"));
    writeRawText(Section, QStringLiteral("Server"), QStringLiteral("db.example"));
    writeRawText(Section, QStringLiteral("Port"), QStringLiteral("3307"));
    // Goes through the program's own function and not writeRawText(), because the password is kept
    // in a protected form that the dialog has to turn back into plain text.
    saveDatabasePassword(QStringLiteral("geheim"));
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Datenbank-Einstellungen"));
    EXPECT_FALSE(control<QGroupBox>(dialog.get(), "fraAccessDataBase")->isChecked());
    EXPECT_TRUE(control<QGroupBox>(dialog.get(), "fraSQLDataBase")->isChecked());
    // Qt disables the children of a checkable group box while it is unchecked, so the fields
    // follow the chosen mode.
    EXPECT_FALSE(control<QLineEdit>(dialog.get(), "txtFileName")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>(dialog.get(), "txtServer")->isEnabled());
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtServer")->text(), QStringLiteral("db.example"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPort")->text(), QStringLiteral("3307"));
    // No database name was written above, so this is the default.
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtDataBaseName")->text(), QStringLiteral("DataBase"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPassword")->text(), QStringLiteral("geheim"));
    EXPECT_EQ(control<QLineEdit>(dialog.get(), "txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(control<QPushButton>(dialog.get(), "cmdOK")->isEnabled()) << "OK tests first";
}

// A first run offers the local file; OK tests it and saves it. Without a
// chosen mode there is nothing to save.
TEST_F(DatabaseSettingsDialogTest, TheLocalFileIsPreselectedOnAFirstRunAndOkTestsBeforeSaving)
{
    auto dialog = open();
    auto* access = control<QGroupBox>(dialog.get(), "fraAccessDataBase");
    auto* sql = control<QGroupBox>(dialog.get(), "fraSQLDataBase");
    auto* ok = control<QPushButton>(dialog.get(), "cmdOK");
    EXPECT_TRUE(access->isChecked());
    EXPECT_FALSE(sql->isChecked());
    EXPECT_TRUE(ok->isEnabled());

    sql->setChecked(true);  // the other frame gives up its check
    EXPECT_FALSE(access->isChecked());
    // Unchecking one frame does not check the other, which leaves a state with no mode chosen and
    // OK disabled.
    sql->setChecked(false);
    EXPECT_FALSE(access->isChecked());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(control<QLineEdit>(dialog.get(), "txtServer")->isEnabled());

    access->setChecked(true);
    EXPECT_TRUE(ok->isEnabled()) << "switching back needs no new press of Test";
    const QString file = m_folder.filePath(QStringLiteral("TALU.db"));
    control<QLineEdit>(dialog.get(), "txtFileName")->setText(file);
    // Checked right before the click, to show that it is OK that stores the mode and not the
    // change of frame or file name.
    EXPECT_EQ(storedDatabaseMode(), QString());
    ok->click();
    EXPECT_FALSE(dialog->isVisible());
    // OK has only hidden the dialog. The object still exists, so its result label can be read.
    EXPECT_EQ(control<QLabel>(dialog.get(), "lblAccessResult")->text(), QStringLiteral("Test erfolgreich"));
    EXPECT_EQ(storedDatabaseMode(), QStringLiteral("Access"));
    EXPECT_EQ(loadDatabaseSettings().fileName, file);
}

// A file that cannot be a database fails with the reason, in the dialog.
TEST_F(DatabaseSettingsDialogTest, AFailedTestShowsItsReasonAndKeepsTheDialogOpen)
{
    setCurrentLanguage(Language::English);
    // A plain file used as if it were a folder: no database can be created at plain/TALU.db,
    // whatever rights the test runs with.
    QFile blocker(m_folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    auto dialog = open();
    control<QLineEdit>(dialog.get(), "txtFileName")->setText(blocker.fileName() + QStringLiteral("/TALU.db"));
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_TRUE(dialog->isVisible());
    const QString result = control<QLabel>(dialog.get(), "lblAccessResult")->text();
    EXPECT_TRUE(result.startsWith(QStringLiteral("Test failed: "))) << result.toStdString();
    // At least six characters must follow the prefix, so a bare "Test failed: " is not enough. The
    // wording itself comes from lower layers and is left open.
    EXPECT_GT(result.size(), QStringLiteral("Test failed: ").size() + 5) << result.toStdString();
    EXPECT_EQ(storedDatabaseMode(), QString());
    setCurrentLanguage(Language::German);
}

TEST_F(DatabaseSettingsDialogTest, AServerThatDoesNotAnswerFailsTheTestWithoutFreezingTheWindow)
{
    // A port held without listening refuses connections, and no other
    // program on this machine can start listening there meanwhile.
    QTcpSocket closed;
    ASSERT_TRUE(closed.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = closed.localPort();
    // The MySQL protocol lets the server speak first, so a client connected here waits for a
    // greeting until its own time limit ends the attempt.
    QTcpServer silent;  // accepts and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));

    auto dialog = open();
    control<QGroupBox>(dialog.get(), "fraSQLDataBase")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtServer")->setText(QStringLiteral("127.0.0.1"));
    auto* portField = control<QLineEdit>(dialog.get(), "txtPort");
    auto* result = control<QLabel>(dialog.get(), "lblSqlResult");
    // The third character is the letter o. The field accepts it but shows the hint.
    portField->setText(QStringLiteral("33o6"));
    EXPECT_TRUE(control<QLabel>(dialog.get(), "txtPortHint")->isVisibleTo(dialog.get()));
    control<QPushButton>(dialog.get(), "cmdTestSQL")->click();
    // Read straight after the click, without waiting: a bad port is turned down before a
    // connection is tried.
    EXPECT_EQ(result->text(), QStringLiteral("Test fehlgeschlagen: the port is no number from 1 to 65535"));

    // Two ways to fail: the first port refuses at once, the second connects and then stays silent.
    // The same dialog is used for both, so OK must be usable again after the first failure.
    for (const quint16 tried : {port, silent.serverPort()}) {
        portField->setText(QString::number(tried));
        EXPECT_FALSE(control<QLabel>(dialog.get(), "txtPortHint")->isVisibleTo(dialog.get()));
        control<QPushButton>(dialog.get(), "cmdOK")->click();
        EXPECT_TRUE(dialog->testRunning()) << "the click returned while the server is tried";
        // OK stays disabled while a test runs, so a second click cannot start another one.
        EXPECT_FALSE(control<QPushButton>(dialog.get(), "cmdOK")->isEnabled());
        // Waits longer than the default ten seconds, since the silent server only fails once the
        // client gives up. The ASSERT keeps the checks below from reading an unfinished result.
        ASSERT_TRUE(waitUntil([&] { return !dialog->testRunning(); }, 30000));
        EXPECT_TRUE(result->text().startsWith(QStringLiteral("Test fehlgeschlagen: "))) << result->text().toStdString();
        // The prefix is 21 characters long, so more than 25 means a reason of at least five.
        EXPECT_GT(result->text().size(), 25) << "with a reason";
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(storedDatabaseMode(), QString());
}

// Runs one statement on the test server outside the code under test.
bool onServer(const QString& statement)
{
    const MariaDbTestServer& server = MariaDbTestServer::instance();
    bool ok = false;
    {
        // A connection name of its own keeps this apart from the connections the program opens.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("dialog-test"));
        db.setHostName(server.host());
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setPassword(server.password());
        // The query is a temporary and is gone at the end of this statement, before the connection
        // is closed.
        ok = db.open() && QSqlQuery(db).exec(statement);
        db.close();
    }
    // Qt wants no QSqlDatabase or query object of a connection left when it is removed, which is
    // why db lives in the inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("dialog-test"));
    return ok;
}

TEST_F(DatabaseSettingsDialogTest, ASqlServerThatPassesItsTestIsSavedWithAProtectedPassword)
{
    const MariaDbTestServer& server = MariaDbTestServer::instance();
    // Stops here with the server's own explanation, since nothing below can work without it.
    ASSERT_TRUE(server.isRunning()) << server.problem().toStdString();
    // The process number keeps test programs that share one server out of each other's databases.
    // With process 4711 the name is talu_dialog_4711.
    const QString name = QStringLiteral("talu_dialog_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(onServer(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + name));

    auto dialog = open();
    control<QGroupBox>(dialog.get(), "fraSQLDataBase")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtServer")->setText(server.host());
    control<QLineEdit>(dialog.get(), "txtPort")->setText(QString::number(server.port()));
    control<QLineEdit>(dialog.get(), "txtDataBaseName")->setText(name);
    control<QLineEdit>(dialog.get(), "txtUserName")->setText(server.user());
    control<QLineEdit>(dialog.get(), "txtPassword")->setText(server.password());
    control<QPushButton>(dialog.get(), "cmdTestSQL")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->testRunning(); }, 30000));
    EXPECT_EQ(control<QLabel>(dialog.get(), "lblSqlResult")->text(), QStringLiteral("Test erfolgreich"));
    // The test has already passed with these values, so OK saves and closes within the click and
    // no second wait is needed.
    control<QPushButton>(dialog.get(), "cmdOK")->click();
    EXPECT_FALSE(dialog->isVisible());

    const DatabaseSettings stored = loadDatabaseSettings();
    EXPECT_EQ(storedDatabaseMode(), QStringLiteral("SQL"));
    EXPECT_EQ(stored.server, server.host());
    EXPECT_EQ(stored.port, server.port());
    EXPECT_EQ(stored.databaseName, name);
    EXPECT_EQ(stored.password, server.password());
    // Read past loadDatabaseSettings(), which returns the plain password, to see the form that is
    // really in the store.
    const QString raw = readRawText(Section, QStringLiteral("Password"), QString());
    // The test server may have an empty password, and then there is nothing to protect.
    EXPECT_TRUE(server.password().isEmpty() || SecretBox::isProtected(raw));
    onServer(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
}

TEST_F(DatabaseSettingsDialogTest, CancelAfterChangingEveryControlStoresNothing)
{
    // With a mode already stored, the comparison at the end would also notice Cancel changing or
    // deleting it.
    writeRawText(Section, QStringLiteral("Mode"), QStringLiteral("Access"));
    auto dialog = open();
    const QMap<QString, QString> before = storedValues();
    control<QGroupBox>(dialog.get(), "fraAccessDataBase")->setChecked(true);
    control<QLineEdit>(dialog.get(), "txtFileName")->setText(m_folder.filePath(QStringLiteral("x.db")));
    // Runs a real test on the file, to show that testing alone stores no settings.
    control<QPushButton>(dialog.get(), "cmdTestAccess")->click();
    control<QGroupBox>(dialog.get(), "fraSQLDataBase")->setChecked(true);
    // The text is digits only, so that it is a valid port as well.
    for (const char* name : {"txtServer", "txtPort", "txtDataBaseName", "txtUserName", "txtPassword"})
        control<QLineEdit>(dialog.get(), name)->setText(QStringLiteral("123"));
    control<QPushButton>(dialog.get(), "cmdCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    // Compares the whole store, so a stray write under another key would show up too.
    EXPECT_EQ(storedValues(), before);
}

TEST_F(DatabaseSettingsDialogTest, EnglishCaptions)
{
    // Set after SetUp() has chosen German and before the dialog is built, so that its captions are
    // made in English.
    setCurrentLanguage(Language::English);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Database settings"));
    EXPECT_EQ(control<QGroupBox>(dialog.get(), "fraAccessDataBase")->title(),
              QStringLiteral("Local database file (SQLite) in the data folder"));
    // The ampersand is Qt's mark for the shortcut letter and is part of text().
    EXPECT_EQ(control<QPushButton>(dialog.get(), "cmdCancel")->text(), QStringLiteral("&Cancel"));
    setCurrentLanguage(Language::German);
}

}  // namespace
