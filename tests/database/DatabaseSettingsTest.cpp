/*
 * Checks how the database settings travel between the settings store, the loader and the settings
 * form. The tests write raw values with store, load them through loadDatabaseSettings or a
 * DatabaseSettingsForm, and read back with stored what was really written. The form tests follow a
 * fixed order: choose a mode, set the fields, run the test, then accept, because accept is refused
 * until a test has passed for the current values. Reset empties the store between tests, and one
 * test also needs the MariaDB server.
 */
#include "DatabaseBackend.h"

#include "platform/SecretBox.h"
#include "register/db/DatabaseAccess.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DatabaseSettings.h"
#include "register/db/DatabaseSettingsForm.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "shell/Log.h"
#include "shell/Paths.h"
#include "shell/Settings.h"
#include "support/MariaDbTestServer.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const QString Section = QStringLiteral("DataBase");

// The marker text as default tells a key that is absent from one that is present with empty text.
QString stored(const char* key)
{
    return readRawText(Section, QLatin1String(key), QStringLiteral("<missing>"));
}

// Writes the text as it is, past the loader and the form, so tests can plant values these would
// not write themselves, such as a password in clear text.
void store(const char* key, const QString& text)
{
    writeRawText(Section, QLatin1String(key), text);
}

QString errorLog()
{
    return TestEnvironment::instance().readLog(loggingConfig().internalLogName);
}

class DatabaseSettingsTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }
    QTemporaryDir m_folder;
};

TEST_F(DatabaseSettingsTest, ALocalDatabaseWithoutAFileNameIsTheInstancesDefaultFileAndThatIsSaid)
{
    HeadlessFrontend frontend;
    // The program keeps a pointer to this local object, so it has to be taken out again before the
    // test returns.
    installFrontend(&frontend);
    // A name made of blanks counts as no name, just like an empty one.
    for (const QString& fileName : {QString(), QStringLiteral("  ")}) {
        {
            // As a hand-edited file holds it: the key is there, its text empty.
            QSettings editor(settingsFilePath(), QSettings::IniFormat);
            // QSettings writes its changes at the latest when it is destroyed, so the block makes
            // sure the file is complete before the store is opened again.
            editor.setValue(QStringLiteral("DataBase/Mode"), QStringLiteral("Access"));
            editor.setValue(QStringLiteral("DataBase/FileName"), fileName);
        }
        // The file was changed behind the store, so the store is closed and opened again before
        // anything is loaded from it.
        closeSettingsStore();
        initSettingsStore(QString());
        ASSERT_TRUE(openSettingsStore());
        // The frontend lives through both rounds and keeps counting, so each round compares with
        // its own start and expects exactly one more message.
        const int before = frontend.messageCount();
        const DatabaseSettings settings = loadDatabaseSettings();
        EXPECT_EQ(settings.kind(), DatabaseKind::LocalFile);
        EXPECT_EQ(settings.fileName, defaultDatabaseFile());
        EXPECT_TRUE(settings.fileName.startsWith(programDataFolder() + QLatin1Char('/')));
        EXPECT_EQ(frontend.messageCount(), before + 1);
        EXPECT_TRUE(frontend.lastText().contains(defaultDatabaseFile()));
    }
    installFrontend(nullptr);
}

TEST_F(DatabaseSettingsTest, LoaderReadsTheStoredModeWithItsDefaults)
{
    // Without a stored mode the loader returns plain default settings, and no default file or
    // server is filled in.
    EXPECT_EQ(storedDatabaseMode(), QString());
    EXPECT_EQ(loadDatabaseSettings(), DatabaseSettings{});

    store("Mode", QStringLiteral("Access"));
    // A value left over from the other mode must not appear in the settings of a local file.
    store("Server", QStringLiteral("ignored in this mode"));
    DatabaseSettings access = loadDatabaseSettings();
    EXPECT_EQ(access.fileName, defaultDatabaseFile());
    EXPECT_EQ(access.port, 0);
    EXPECT_EQ(access.server, QString());
    EXPECT_EQ(access.kind(), DatabaseKind::LocalFile);

    store("Mode", QStringLiteral("SQL"));
    // Replaces the text from above by an empty one, which must load as the default "Server" and
    // not as an empty host name.
    store("Server", QString());
    DatabaseSettings sql = loadDatabaseSettings();
    EXPECT_EQ(sql.fileName, QString());
    EXPECT_EQ(sql.server, QStringLiteral("Server"));
    EXPECT_EQ(sql.port, 3306);
    EXPECT_EQ(sql.databaseName, QStringLiteral("DataBaseName"));
    EXPECT_EQ(sql.userName, QStringLiteral("UserName"));
    EXPECT_EQ(sql.password, QString());
    EXPECT_EQ(sql.kind(), DatabaseKind::Server);

    // Ports above the 16-bit integers of the store are still ports.
    store("Port", QStringLiteral("50001"));
    // A signed 16-bit integer ends at 32767; 50001 forced into one would come back as 50001 -
    // 65536 = -15535.
    EXPECT_EQ(loadDatabaseSettings().port, 50001);

    // A mode the loader does not know is treated like no mode at all.
    store("Mode", QStringLiteral("ODBC"));
    EXPECT_EQ(loadDatabaseSettings(), DatabaseSettings{});
}

TEST_F(DatabaseSettingsTest, ThePasswordIsStoredProtectedAndAClearOneIsStillRead)
{
    store("Mode", QStringLiteral("SQL"));
    store("Password", QStringLiteral("clear-old-secret"));
    EXPECT_EQ(loadDatabaseSettings().password, QStringLiteral("clear-old-secret"));

    // A letter outside ASCII and both kinds of quotes show that the text survives protection and
    // storage unchanged.
    saveDatabasePassword(QStringLiteral("new secret ä'\""));
    const QString raw = stored("Password");
    EXPECT_TRUE(SecretBox::isProtected(raw));
    EXPECT_FALSE(raw.contains(QStringLiteral("secret")));
    EXPECT_EQ(loadDatabaseSettings().password, QStringLiteral("new secret ä'\""));

    // Saving an empty password removes the key, so no protected form of an empty text is left
    // behind.
    saveDatabasePassword(QString());
    EXPECT_EQ(stored("Password"), QStringLiteral("<missing>"));
}

// Without a usable key nothing is lost silently: a stored password is not
// overwritten, and one that cannot be opened is reported.
TEST_F(DatabaseSettingsTest, AMissingOrBrokenKeyFileLosesNoPassword)
{
    // Has to succeed first: it provides both the stored password and the key file that is moved
    // away below.
    ASSERT_TRUE(saveDatabasePassword(QStringLiteral("first")));
    const QString keyFile = SecretBox::defaultKeyFile();
    const QString aside = keyFile + QStringLiteral(".aside");
    // QFile::rename does not overwrite, so a file left by an earlier run would make the next step
    // fail.
    QFile::remove(aside);
    ASSERT_TRUE(QFile::rename(keyFile, aside));
    ASSERT_TRUE(QDir().mkpath(keyFile));  // a folder where the key file belongs

    // A folder can be neither read as a key nor replaced by a new key file, so the save must fail
    // and say so.
    EXPECT_FALSE(saveDatabasePassword(QStringLiteral("second")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't save the database password: ")));
    store("Mode", QStringLiteral("SQL"));
    // The protected text is still stored but cannot be opened, which gives an empty password plus
    // a message and not the protected text itself.
    EXPECT_EQ(loadDatabaseSettings().password, QString());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't read the database password: ")));

    // The folder has to go before the key file can take its old name again.
    ASSERT_TRUE(QDir(keyFile).removeRecursively());
    ASSERT_TRUE(QFile::rename(aside, keyFile));
    // Reading "first" again proves that the refused save of "second" left the stored text alone.
    EXPECT_EQ(loadDatabaseSettings().password, QStringLiteral("first"));
}

TEST_F(DatabaseSettingsTest, TheConnectionDescriptionNeverCarriesThePassword)
{
    DatabaseSettings sql;
    sql.server = QStringLiteral("db.example");
    sql.port = 3307;
    sql.databaseName = QStringLiteral("fleet");
    sql.userName = QStringLiteral("talu");
    sql.password = QStringLiteral("s3cr3t");
    const QString text = buildConnectionString(sql);
    // Compared as one piece, so the order and the separators of the parts are fixed too.
    EXPECT_TRUE(text.contains(QStringLiteral("server=db.example; port=3307; database=fleet; UID=talu;")));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t")));

    DatabaseSettings file;
    file.fileName = QStringLiteral("/data/TALU.db");
    EXPECT_TRUE(buildConnectionString(file).contains(QStringLiteral("Data Source=/data/TALU.db;")));
}

TEST_F(DatabaseSettingsTest, FormStartsFromTheStoredModeWithTheDialogsDefaults)
{
    DatabaseSettingsForm empty;
    EXPECT_EQ(empty.mode(), DatabaseSettingsForm::Mode::None);
    EXPECT_FALSE(empty.okEnabled());
    EXPECT_FALSE(empty.fileNameEnabled());
    EXPECT_FALSE(empty.serverFieldsEnabled());
    EXPECT_EQ(empty.fields().fileName, programDataFolder() + QStringLiteral("/DB/TALU.db"));
    EXPECT_EQ(empty.fields().server, QStringLiteral("Server"));
    EXPECT_EQ(empty.fields().port, QStringLiteral("3306"));
    // The form offers "DataBase" where the loader falls back to "DataBaseName"; the two defaults
    // are separate.
    EXPECT_EQ(empty.fields().databaseName, QStringLiteral("DataBase"));
    EXPECT_EQ(empty.fields().userName, QStringLiteral("UserName"));
    EXPECT_EQ(empty.fields().password, QString());

    store("Mode", QStringLiteral("SQL"));
    DatabaseSettingsForm sql;
    EXPECT_EQ(sql.mode(), DatabaseSettingsForm::Mode::Sql);
    EXPECT_TRUE(sql.serverFieldsEnabled());
    EXPECT_FALSE(sql.fileNameEnabled());
    // A mode taken from the store still needs a passed test in this form before OK is enabled.
    EXPECT_FALSE(sql.okEnabled());
}

TEST_F(DatabaseSettingsTest, FramesActAsAChoiceOfAtMostOneModeAndOkWaitsForATest)
{
    DatabaseSettingsForm form;
    form.setAccessChecked(true);
    EXPECT_EQ(form.mode(), DatabaseSettingsForm::Mode::Access);
    // Choosing a mode is not enough, accept returns false as long as no test has passed.
    EXPECT_FALSE(form.accept());

    DatabaseSettingsForm::Fields fields = form.fields();
    fields.fileName = m_folder.filePath(QStringLiteral("DB/TALU.db"));
    form.setFields(fields);
    // The DB folder does not exist yet; the test creates it together with the file, which is
    // checked below.
    EXPECT_TRUE(form.testAccess());
    EXPECT_TRUE(form.okEnabled());
    EXPECT_TRUE(QFile::exists(fields.fileName));

    form.setSqlChecked(true);  // unchecks the other frame
    EXPECT_EQ(form.mode(), DatabaseSettingsForm::Mode::Sql);
    // Changing the mode discards the passed test of the other mode.
    EXPECT_FALSE(form.okEnabled());
    form.setSqlChecked(false);
    EXPECT_EQ(form.mode(), DatabaseSettingsForm::Mode::None);
    EXPECT_FALSE(form.fileNameEnabled());
    EXPECT_FALSE(form.serverFieldsEnabled());

    form.setAccessChecked(true);
    // The fields still hold the path tested above, so this passes and leaves a valid test for the
    // next edit to cancel.
    EXPECT_TRUE(form.testAccess());
    fields.fileName += QStringLiteral(".other");
    form.setFields(fields);  // an edited value needs a new test
    EXPECT_FALSE(form.okEnabled());
    EXPECT_FALSE(form.accept());
    // Neither refused accept may have written anything, so the store still has no mode.
    EXPECT_EQ(storedDatabaseMode(), QString());
}

TEST_F(DatabaseSettingsTest, AccessOkSavesModeAndFileName)
{
    DatabaseSettingsForm form;
    form.setAccessChecked(true);
    DatabaseSettingsForm::Fields fields = form.fields();
    fields.fileName = m_folder.filePath(QStringLiteral("mine.db"));
    form.setFields(fields);
    ASSERT_TRUE(form.testAccess());
    EXPECT_TRUE(form.accept());
    EXPECT_EQ(stored("Mode"), QStringLiteral("Access"));
    EXPECT_EQ(stored("FileName"), fields.fileName);
    // The loader must return the very path the form has saved, not its default.
    EXPECT_EQ(loadDatabaseSettings().fileName, fields.fileName);
}

TEST_F(DatabaseSettingsTest, AnEmptyFileNamePassesAndLoadsAsTheDefaultFile)
{
    DatabaseSettingsForm form;
    form.setAccessChecked(true);
    DatabaseSettingsForm::Fields fields = form.fields();
    fields.fileName.clear();
    form.setFields(fields);
    EXPECT_TRUE(form.testAccess());
    EXPECT_TRUE(form.accept());
    // An empty name is saved by removing the key, and the loader then supplies the default file.
    EXPECT_EQ(stored("FileName"), QStringLiteral("<missing>"));
    EXPECT_EQ(loadDatabaseSettings().fileName, defaultDatabaseFile());
}

TEST_F(DatabaseSettingsTest, AFileThatIsNoDatabaseFailsTheAccessTest)
{
    const QString path = m_folder.filePath(QStringLiteral("old.mdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Bytes without the SQLite header, so the file exists but is no database, as with a file of
    // another format.
    file.write(QByteArray(2048, '\x01'));
    file.close();
    DatabaseSettingsForm form;
    form.setAccessChecked(true);
    DatabaseSettingsForm::Fields fields = form.fields();
    fields.fileName = path;
    form.setFields(fields);
    EXPECT_FALSE(form.testAccess());
    EXPECT_FALSE(form.okEnabled());
}

TEST_F(DatabaseSettingsTest, SqlTestAgainstTheServerThenOkSavesTheProtectedPassword)
{
    // This fixture prepares no server, so the test checks for it and creates and drops its
    // database itself.
    ASSERT_TRUE(MariaDbTestServer::instance().isRunning()) << MariaDbTestServer::instance().problem().toStdString();
    const DatabaseSettings server = freshServerDatabase();
    // An old password in clear text: the form must show it, and accept must later replace it by a
    // protected one.
    store("Password", QStringLiteral("a clear old value"));

    DatabaseSettingsForm form;
    form.setSqlChecked(true);
    DatabaseSettingsForm::Fields fields = form.fields();
    EXPECT_EQ(fields.password, QStringLiteral("a clear old value"));
    fields.server = server.server;
    // A lenient conversion would read this as port 12. The other values are right, so the port
    // alone makes the test fail.
    fields.port = QStringLiteral("12ab");
    fields.databaseName = server.databaseName;
    fields.userName = server.userName;
    fields.password = server.password;
    form.setFields(fields);
    EXPECT_FALSE(form.testSql());  // a port that is not a whole number
    EXPECT_FALSE(form.okEnabled());

    // Now the port is right and the password alone is wrong, so this attempt gets as far as the
    // server.
    fields.password = QStringLiteral("wrong");
    fields.port = QString::number(server.port);
    form.setFields(fields);
    EXPECT_FALSE(form.testSql());
    EXPECT_TRUE(TestEnvironment::instance()
                    .readLog(loggingConfig().internalLogName)
                    .contains(QStringLiteral("Can't open ") + server.server + QStringLiteral("/") + server.databaseName));

    fields.password = server.password;
    form.setFields(fields);
    EXPECT_TRUE(form.testSql());
    EXPECT_TRUE(form.accept());
    EXPECT_EQ(stored("Mode"), QStringLiteral("SQL"));
    EXPECT_TRUE(SecretBox::isProtected(stored("Password")));
    // Compares the whole structure: the port has gone through text and back to a number, the
    // password through protection and back.
    EXPECT_EQ(loadDatabaseSettings(), server);

    {
        // A connection apart from the form shows that its test has really created the table; the
        // block closes it before the database is dropped.
        DatabaseConnection connection(server);
        ASSERT_TRUE(openConnection(connection, ReadCommitted));
        EXPECT_TRUE(tableExists(connection, QStringLiteral("TALU")));  // made by the test
    }

    // An empty database name reaches the server but no database: the test
    // passes, the name is removed, and the two defaults differ.
    fields.databaseName.clear();
    form.setFields(fields);
    EXPECT_TRUE(form.testSql());
    EXPECT_TRUE(form.accept());
    EXPECT_EQ(stored("DataBase"), QStringLiteral("<missing>"));
    EXPECT_EQ(loadDatabaseSettings().databaseName, QStringLiteral("DataBaseName"));
    EXPECT_EQ(DatabaseSettingsForm().fields().databaseName, QStringLiteral("DataBase"));
    dropServerDatabase(server);
}

}  // namespace
