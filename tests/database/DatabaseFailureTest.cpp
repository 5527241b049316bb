/*
 * Checks what DeviceDatabase does when its database cannot be opened, read or written. Each test
 * prepares one kind of trouble, such as a damaged file, a read-only file, a closed port or a wrong
 * password, and then looks at the return values and at the text in the internal log. The
 * environment is reset before each test, so a message found in the log comes from that test. Tests
 * that need a real server use ServerFailureTest, which adds a database of its own to the common
 * fixture.
 */
#include "DatabaseBackend.h"

#include "register/db/DatabaseAccess.h"
#include "register/db/DeviceDatabase.h"
#include "shell/Log.h"
#include "support/MariaDbTestServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// The fixtures here do not derive from BackendTest, whose errorLog is protected, so the log is
// read by a function of its own.
QString errorLog()
{
    return TestEnvironment::instance().readLog(loggingConfig().internalLogName);
}

// Fills only the serial number and a valid time; the other fields keep their defaults, because
// these tests are about whether a write succeeds and not about what it holds.
DeviceEntry entryOf(const QString& serial)
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    return entry;
}

// Every operation on a database that cannot be used fails with its message
// and returns; nothing throws or crashes.
void expectEveryOperationFails(DeviceDatabase& database)
{
    EXPECT_FALSE(database.entryExists(QStringLiteral("12345678")));
    EXPECT_FALSE(database.storeEntry(entryOf(QStringLiteral("12345678"))));
    EXPECT_FALSE(database.deleteFromDatabase(QStringLiteral("12345678")));
    // Counts callback calls: a failed load must not hand out a single row, which the return value
    // alone would not show.
    int items = 0;
    EXPECT_FALSE(database.loadAllDevices([&](const DeviceEntry&) { ++items; }));
    EXPECT_EQ(items, 0);
    const QString log = errorLog();
    // The message ends with a colon and the cause, which differs by kind of trouble, so only the
    // fixed start is compared.
    EXPECT_TRUE(log.contains(QStringLiteral("Can't AddNewEntry: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Can't DeleteDeviceFromDB: "))) << log.toStdString();
}

class DatabaseFailureTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }

    QTemporaryDir m_folder;
};

TEST_F(DatabaseFailureTest, OperationsBeforeTheDatabaseIsOpenedFailQuietly)
{
    DeviceDatabase database;
    expectEveryOperationFails(database);
}

TEST_F(DatabaseFailureTest, AFileThatIsNoDatabaseIsReportedAtOpen)
{
    DatabaseSettings settings;
    settings.fileName = m_folder.filePath(QStringLiteral("TALU.db"));
    QFile file(settings.fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An SQLite file starts with a fixed header text; 4096 times the letter x has none, so SQLite
    // refuses the file as no database.
    file.write(QByteArray(4096, 'x'));
    file.close();

    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Can't create / open database connection: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Can't open ") + settings.fileName + QStringLiteral(": ")));
    expectEveryOperationFails(database);
    // A failed open must neither empty nor rebuild a file that may belong to something else.
    EXPECT_EQ(QFile(settings.fileName).size(), 4096);  // left as it was
}

TEST_F(DatabaseFailureTest, AFolderInTheWayOfTheFileIsReported)
{
    DatabaseSettings settings;
    // The path names an existing folder, so no database file can be created or opened there.
    settings.fileName = m_folder.path();
    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't create database ") + settings.fileName));
    EXPECT_FALSE(DeviceDatabase::testDeviceDatabase(settings));
}

TEST_F(DatabaseFailureTest, EnsureDatabaseFileCreatesAMissingFileAndFolder)
{
    DatabaseSettings settings;
    settings.fileName = m_folder.filePath(QStringLiteral("new/DB/TALU.db"));
    EXPECT_TRUE(ensureDatabaseFile(settings));
    EXPECT_TRUE(QFile::exists(settings.fileName));
    // The second call meets the file made by the first and must succeed as well.
    EXPECT_TRUE(ensureDatabaseFile(settings));
    EXPECT_TRUE(ensureDatabaseFile(DatabaseSettings{}));  // server mode: nothing to do
}

// Root ignores file modes, so the file is made immutable instead.
class ImmutableFile {
public:
    explicit ImmutableFile(const QString& path) : m_path(path)
    {
        // QProcess::execute returns a negative number if the program cannot start, so a system
        // without chattr ends up as not set, just like a refused change.
        m_set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    // The flag has to go before the fixture removes its temporary folder, since an immutable file
    // cannot be deleted. The object is local to the test body, so it is destroyed before m_folder.
    ~ImmutableFile()
    {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set = false;
};

TEST_F(DatabaseFailureTest, AReadOnlyFileStillLoadsButRefusesWrites)
{
    DatabaseSettings settings;
    settings.fileName = m_folder.filePath(QStringLiteral("TALU.db"));
    {
        // The block closes the writer before the file is locked, so the table and one row exist
        // and no writable connection is left.
        DeviceDatabase writer;
        ASSERT_TRUE(writer.openDeviceDatabase(settings));
        ASSERT_TRUE(writer.storeEntry(entryOf(QStringLiteral("12345678"))));
    }
    QFile::setPermissions(settings.fileName, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    std::unique_ptr<ImmutableFile> immutable;
    // For an ordinary user the permission bits set above are enough.
    if (geteuid() == 0) {
        immutable = std::make_unique<ImmutableFile>(settings.fileName);
        if (!immutable->isSet())
            GTEST_SKIP() << "cannot make a file read-only for root here";
    }
    DeviceDatabase database;
    // Opening has to succeed although nothing can be created or altered; the table is already
    // complete.
    EXPECT_TRUE(database.openDeviceDatabase(settings)) << errorLog().toStdString();
    QStringList items;
    EXPECT_TRUE(database.loadAllDevices([&](const DeviceEntry& row) { items << row.serialNumber; }));
    EXPECT_EQ(items.size(), 1);
    // A stored serial number takes the update path and an unknown one the insert path, and each
    // has its own message, so both are tried.
    EXPECT_FALSE(database.storeEntry(entryOf(QStringLiteral("12345678"))));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't StoreEntry: ")));
    EXPECT_FALSE(database.storeEntry(entryOf(QStringLiteral("87654321"))));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't AddNewEntry: ")));
    EXPECT_FALSE(database.deleteFromDatabase(QStringLiteral("12345678")));
    // The refused delete must have left the row in place.
    EXPECT_TRUE(database.entryExists(QStringLiteral("12345678")));
}

// Adds a fresh server database to the common fixture. The tests copy m_settings and spoil one
// value in the copy, so that TearDown can still drop the database with the working settings.
class ServerFailureTest : public DatabaseFailureTest {
protected:
    void SetUp() override
    {
        DatabaseFailureTest::SetUp();
        ASSERT_TRUE(MariaDbTestServer::instance().isRunning()) << MariaDbTestServer::instance().problem().toStdString();
        m_settings = freshServerDatabase();
    }
    void TearDown() override { dropServerDatabase(m_settings); }

    DatabaseSettings m_settings;
};

TEST_F(ServerFailureTest, AnUnreachableServerIsReportedAndEveryOperationReturns)
{
    DatabaseSettings settings = m_settings;
    {
        // Listening on port 0 makes the system pick a free port. The server is closed at the end
        // of the block, so nothing listens on that port any more and the connection is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        settings.port = closed.serverPort();
    }
    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Can't create / open database connection: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Can't open 127.0.0.1/") + settings.databaseName + QStringLiteral(": ")));
    EXPECT_FALSE(DeviceDatabase::testDeviceDatabase(settings));
    expectEveryOperationFails(database);
}

TEST_F(ServerFailureTest, AWrongPasswordIsReportedWithoutThePassword)
{
    DatabaseSettings settings = m_settings;
    settings.password = QStringLiteral("Wrong-Pass-7731");
    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    EXPECT_FALSE(DeviceDatabase::testDeviceDatabase(settings));
    expectEveryOperationFails(database);
    // Read after all operations, so the two password checks below cover each message written on
    // the way, and not just the one from the open.
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Access denied"))) << log.toStdString();
    EXPECT_FALSE(log.contains(settings.password));
    EXPECT_FALSE(log.contains(m_settings.password));
}

TEST_F(ServerFailureTest, AMissingDatabaseOnTheServerIsReported)
{
    DatabaseSettings settings = m_settings;
    // Server, user and password stay valid, so the missing name is the only cause of the failure.
    settings.databaseName = QStringLiteral("no_such_database_here");
    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't open 127.0.0.1/no_such_database_here: ")));
}

// Two Talu servers may share one database.
TEST_F(ServerFailureTest, TwoInstancesShareOneServerDatabase)
{
    DeviceDatabase database;
    ASSERT_TRUE(database.openDeviceDatabase(m_settings));
    DeviceDatabase other;
    // The second open meets the table the first one has just made and must accept it.
    ASSERT_TRUE(other.openDeviceDatabase(m_settings));
    EXPECT_TRUE(database.storeEntry(entryOf(QStringLiteral("12345678"))));
    // Found by a connection that was open before the row was written, so the write must be
    // committed when storeEntry returns.
    EXPECT_TRUE(other.entryExists(QStringLiteral("12345678")));
}

}  // namespace

namespace {

// A server that accepts connections and never answers: every operation waits
// for the connect time-out once, not once per inner step.
TEST_F(DatabaseFailureTest, ASilentServerIsWaitedForOncePerOperation)
{
    // The system completes the TCP handshake for a listening port by itself, so the client does
    // connect and then waits for a greeting that is never sent.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // The sockets belong to the listening server as its children, so they are not deleted here;
    // keeping them accepted leaves the client waiting instead of seeing a closed connection.
    std::vector<QTcpSocket*> accepted;
    // Waits up to 200 ms, takes over the waiting connections and returns how many were new. With 1
    // accepted before and 2 afterwards the result is 1.
    auto acceptAll = [&] {
        silent.waitForNewConnection(200);
        const std::size_t before = accepted.size();
        while (silent.hasPendingConnections())
            accepted.push_back(silent.nextPendingConnection());
        return int(accepted.size() - before);
    };
    DatabaseSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = silent.serverPort();
    settings.databaseName = QStringLiteral("talu");
    settings.userName = QStringLiteral("talu");
    DeviceDatabase database;
    EXPECT_FALSE(database.openDeviceDatabase(settings));
    // Clears away the connections made by the open, so that the next count covers storeEntry
    // alone.
    acceptAll();
    EXPECT_FALSE(database.storeEntry(entryOf(QStringLiteral("12345678"))));
    // A store that connected once for its lookup and again for its insert would give 2 here and
    // would double the wait.
    EXPECT_EQ(acceptAll(), 1);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Can't AddNewEntry: ")));
}

}  // namespace
