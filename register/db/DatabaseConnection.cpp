#include "register/db/DatabaseConnection.h"

#include "register/db/SqliteWalVfs.h"
#include "shell/ErrorReport.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

QString nextConnectionName()
{
    // Qt replaces a registered connection when its name is added again, so two objects must not
    // share one. The increment comes first: talu-db-1, then talu-db-2.
    static std::atomic<int> counter{0};
    return QStringLiteral("talu-db-%1").arg(++counter);
}

}  // namespace

DatabaseConnection::DatabaseConnection(const DatabaseSettings& settings)
    : m_name(nextConnectionName()), m_settings(settings)
{
    if (isServer()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(settings.server);
        db.setPort(settings.port);
        db.setDatabaseName(settings.databaseName);
        db.setUserName(settings.userName);
        db.setPassword(settings.password);
        // A server that is unreachable or stopped answering ends an
        // operation within seconds: the stores' worker then keeps the rows
        // and tries again later, and the end of the program waits no longer.
        db.setConnectOptions(QStringLiteral(
            "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=10"));
    } else {
        SqliteWalVfs::install();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(settings.fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
}

DatabaseConnection::~DatabaseConnection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DatabaseConnection::database() const
{
    // Passing false keeps the look-up from opening the connection; otherwise isOpen would itself
    // try to connect.
    return QSqlDatabase::database(m_name, false);
}

bool DatabaseConnection::isOpen() const
{
    return database().isOpen();
}

Status DatabaseConnection::open(int isolationLevel)
{
    QSqlDatabase db = database();
    if (!db.isValid())
        return Error{0, QStringLiteral("No database connection object"), QStringLiteral("QSqlDatabase")};
    if (!db.open())
        return sqlError(db.lastError());
    QSqlQuery probe(db);
    bool ok = true;
    if (isServer()) {
        if (isolationLevel == ReadCommitted)
            ok = probe.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    } else {
        // Opening an SQLite file reads nothing yet; a foreign or damaged file
        // would only fail at the first statement.
        ok = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (ok) {
            probe.finish();
            // Write-ahead log: a commit appends to the log and waits for no
            // disk flush, and a process that dies loses no committed row.
            // A read-only file keeps its mode; its writes fail on their own.
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            // The log is copied into the file (and both flushed) once it
            // holds this many pages, about 40 MiB, rather than every 1 000:
            // a page stored again meanwhile is copied once, and the flushes
            // that a store waits for are fewer.
            pragma.exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
            // Up to 16 MiB of pages held (the default is 2 MiB): the store
            // worker's batches of up to 2 048 rows touch more pages than
            // that, and each row cost a quarter more.
            pragma.exec(QStringLiteral("PRAGMA cache_size=-16384"));
        }
    }
    if (!ok) {
        Error failure = sqlError(probe.lastError());
        probe = QSqlQuery();
        db.close();
        return failure;
    }
    return {};
}

void DatabaseConnection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

Error sqlError(const QSqlError& error)
{
    bool numeric = false;
    qint32 number = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        number = static_cast<qint32>(error.type());
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    else if (!error.driverText().isEmpty())
        text = error.driverText() + QStringLiteral(": ") + text;
    return Error{number, text, QStringLiteral("QSqlDatabase")};
}

ConnectionScope::ConnectionScope(DatabaseConnection& connection, bool quiet)
    : m_connection(connection)
{
    ++connection.m_scopeDepth;
    if (connection.isOpen()) {
        m_open = true;
        return;
    }
    if (connection.m_openFailure) {
        // An outer scope of this operation could not connect: the same
        // failure, without waiting for the server again.
        m_error = *connection.m_openFailure;
    } else if (const Status opened = connection.open(ReadCommitted); opened) {
        m_open = true;
        m_owner = true;
        return;
    } else {
        m_error = opened.error();
        connection.m_openFailure = m_error;
    }
    if (!quiet)
        reportFailure(QStringLiteral("Can't create / open database connection"), m_error);
}

ConnectionScope::~ConnectionScope()
{
    if (m_owner)
        m_connection.close();
    if (--m_connection.m_scopeDepth == 0)
        m_connection.m_openFailure.reset();
}
