// storeEntry for new and for stored devices against the number of stored
// rows, one main tick's batch of stores (by upsert, or by the look-up and
// update per row that a table without the unique key gets), the store
// worker's sustained rate, and the start-up load of up to 1 000 000 rows
// (loadAllDevices and applying every row to the table), on an SQLite file
// and on a real MariaDB server (the one of TALU_TEST_MYSQL_* or one started
// here). The databases are generated here by multi-row inserts.
// backend: 0 SQLite file in the temporary folder (every store waits for the
// disk to flush), 1 MariaDB, 2 SQLite file in /dev/shm (no flush cost: the
// program's own cost per store).
#include "register/ChangeActions.h"
#include "register/DeviceTable.h"
#include "register/PendingReports.h"
#include "register/StatusDisplay.h"
#include "register/db/DatabaseConnection.h"
#include "register/db/DeviceDatabase.h"
#include "register/db/DeviceRowReader.h"
#include "register/db/RowidHints.h"
#include "register/db/SqliteCheckpointer.h"
#include "register/db/SqliteWalVfs.h"
#include "support/MariaDbTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>

namespace {

// Each benchmark builds a BenchDatabase for the backend given in its arguments, skips itself if
// that reports a problem, and then times calls on the DeviceDatabase inside. entryOf makes a
// device from a number alone, so numbers 0 to rows - 1 are stored devices and numbers from rows
// upwards are new ones. Creating, filling and dropping databases uses a separate short-lived Qt
// connection outside the timed loops. The enum values are the numbers passed as the backend
// argument.
enum BackendId { SQLite = 0, MariaDB = 1, SQLiteInMemoryFs = 2 };

DeviceEntry entryOf(int number)
{
    DeviceEntry entry;
    entry.serialNumber = QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
    entry.targetName = QStringLiteral("TX-40");
    entry.deviceName = QStringLiteral("Device ") + entry.serialNumber;
    entry.firmwareVersion = QStringLiteral("5.50");
    entry.lastNetwork = QStringLiteral("GPRS");
    entry.gprsIpAddress = QStringLiteral("10.%1.%2.%3").arg(number >> 16 & 255).arg(number >> 8 & 255).arg(number & 255);
    entry.lanIpAddress = QStringLiteral("*");
    entry.lastUpdate = QStringLiteral("2026-01-02 03:04:05");
    entry.remotePort = QStringLiteral("4000");
    entry.remotePhrase = QStringLiteral("phrase");
    entry.vdsGprsPort = QStringLiteral("4001");
    entry.vdsLanPort = QStringLiteral("4002");
    entry.remoteProt = 51;
    entry.gsmNumber = QStringLiteral("+49170123456");
    return entry;
}

// A fresh database holding `rows` devices, filled in large multi-row inserts.
class BenchDatabase {
public:
    BenchDatabase(int backend, int rows)
    {
        if (backend == SQLite || backend == SQLiteInMemoryFs) {
            if (backend == SQLiteInMemoryFs)
                m_folder.emplace(QStringLiteral("/dev/shm/talu-bench-XXXXXX"));
            else
                m_folder.emplace();
            m_settings.fileName = m_folder->filePath(QStringLiteral("TALU.db"));
        } else {
            MariaDbTestServer& server = MariaDbTestServer::instance();
            if (!server.isRunning()) {
                m_problem = server.problem();
                return;
            }
            m_settings.server = server.host();
            m_settings.port = server.port();
            m_settings.userName = server.user();
            m_settings.password = server.password();
            m_settings.databaseName = QStringLiteral("talu_bench_%1").arg(QCoreApplication::applicationPid());
            raw(true, QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.databaseName);
            raw(true, QStringLiteral("CREATE DATABASE ") + m_settings.databaseName);
        }
        if (!m_database.openDeviceDatabase(m_settings)) {
            m_problem = QStringLiteral("cannot open the database");
            return;
        }
        fill(rows);
    }
    ~BenchDatabase()
    {
        if (!m_settings.databaseName.isEmpty())
            raw(true, QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.databaseName);
    }

    DeviceDatabase& database() { return m_database; }
    QString problem() const { return m_problem; }
    const DatabaseSettings& settings() const { return m_settings; }

    // Drops the unique key: stores fall back to a look-up and an update or
    // insert per row, as before the key.
    void dropSerialKey()
    {
        const bool server = m_settings.kind() == DatabaseKind::Server;
        raw(false, server ? QStringLiteral("DROP INDEX TALU_SerialKey ON TALU") : QStringLiteral("DROP INDEX TALU_SerialKey"));
        raw(false, QStringLiteral("CREATE INDEX TALU_SerialNumber ON TALU (") + (server ? QStringLiteral("SerialNumber(9))") : QStringLiteral("SerialNumber)")));
        m_database.releaseConnection();
    }

private:
    void fill(int rows)
    {
        // Moderate statements: SQLite numbers the parameters of one in quadratic time.
        const int batch = m_settings.kind() == DatabaseKind::Server ? 500 : 10;
        QStringList marks;
        for (int i = 0; i < 14; ++i)
            marks << QStringLiteral("?");
        const QString row = QStringLiteral("(") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
        withConnection(false, [&](QSqlDatabase& db) {
            db.transaction();
            for (int first = 0; first < rows; first += batch) {
                const int count = std::min(batch, rows - first);
                QStringList rowsText;
                for (int i = 0; i < count; ++i)
                    rowsText << row;
                QSqlQuery query(db);
                query.prepare(QStringLiteral("INSERT INTO TALU (SerialNumber, TargetName, DeviceName, LastNetwork, "
                                             "GprsIpAddress, LanIpAddress, LastUpdate, FirmwareVersion, RemotePort, "
                                             "RemotePhrase, VdSGprsPort, VdSLanPort, RemoteProt, GsmNumber) VALUES ")
                              + rowsText.join(QLatin1Char(',')));
                for (int i = 0; i < count; ++i) {
                    const DeviceEntry e = entryOf(first + i);
                    for (const QVariant& v : QVariantList{e.serialNumber, e.targetName, e.deviceName, e.lastNetwork,
                                                          e.gprsIpAddress, QStringLiteral(""), e.lastUpdate,
                                                          e.firmwareVersion, e.remotePort, e.remotePhrase,
                                                          e.vdsGprsPort, e.vdsLanPort, int(e.remoteProt),
                                                          e.gsmNumber})
                        query.addBindValue(v);
                }
                if (!query.exec())
                    m_problem = query.lastError().text();
            }
            db.commit();
        });
    }

public:
    void raw(bool serverOnly, const QString& statement)
    {
        withConnection(serverOnly, [&](QSqlDatabase& db) { QSqlQuery(db).exec(statement); });
    }

private:
    template <typename Fn>
    void withConnection(bool serverOnly, Fn fn)
    {
        const QString name = QStringLiteral("bench-raw");
        {
            QSqlDatabase db;
            if (m_settings.kind() == DatabaseKind::Server) {
                db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                db.setHostName(m_settings.server);
                db.setPort(m_settings.port);
                db.setUserName(m_settings.userName);
                db.setPassword(m_settings.password);
                if (!serverOnly)
                    db.setDatabaseName(m_settings.databaseName);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(m_settings.fileName);
            }
            if (db.open())
                fn(db);
            else
                m_problem = db.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Declared before m_database and so destroyed after it: the folder is deleted only when
    // DeviceDatabase is gone.
    std::optional<QTemporaryDir> m_folder;
    DatabaseSettings m_settings;
    DeviceDatabase m_database;
    QString m_problem;
};

void BM_StoreNewDevice(benchmark::State& state)
{
    const int rows = int(state.range(1));
    BenchDatabase bench(int(state.range(0)), rows);
    if (!bench.problem().isEmpty()) {
        state.SkipWithError(bench.problem().toStdString().c_str());
        return;
    }
    int next = rows;
    for (auto _ : state) {
        if (!bench.database().storeEntry(entryOf(next++))) {
            state.SkipWithError("StoreEntry failed");
            break;
        }
    }
}

void BM_StoreStoredDevice(benchmark::State& state)
{
    const int rows = int(state.range(1));
    BenchDatabase bench(int(state.range(0)), rows);
    if (!bench.problem().isEmpty()) {
        state.SkipWithError(bench.problem().toStdString().c_str());
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    for (auto _ : state) {
        DeviceEntry entry = entryOf(pick(random));
        entry.lastUpdate = QStringLiteral("2026-02-03 04:05:06");
        if (!bench.database().storeEntry(entry)) {
            state.SkipWithError("StoreEntry failed");
            break;
        }
    }
}

// One tick's stores of randomly picked stored devices, in one batch; the
// nanoseconds the batch's write took (endBatch) are added to writeNs.
void storeTick(DeviceDatabase& database, std::mt19937& random, int rows, int perTick, qint64* writeNs = nullptr)
{
    std::uniform_int_distribution<int> pick(0, rows - 1);
    database.beginBatch();
    for (int i = 0; i < perTick; ++i) {
        DeviceEntry entry = entryOf(pick(random));
        entry.lastUpdate = QStringLiteral("2026-02-03 04:05:06");
        database.storeEntry(entry);
    }
    QElapsedTimer written;
    written.start();
    database.endBatch();
    if (writeNs)
        *writeNs += written.nsecsElapsed();
}

// One main tick's stores: a batch of stored devices written in one
// transaction. kept=0 closes the connection after every tick (as every tick
// did before), kept=1 keeps it open between ticks. upsert=1 writes each row
// by one upsert, upsert=0 by the look-up and update of a table without the
// unique key (the path of every table before it). rows: the stored devices
// the batch's rows are picked from. walWrites=0 writes the frames of a
// commit as SQLite's own file layer does, two writes per page (as before),
// walWrites=1 in a few large writes. checkpointer=0 copies the log into the
// file on the storing thread (as before), checkpointer=1 on a thread of its
// own: copy_us_per_row is that thread's CPU time per stored row (with the
// last copy at the end), writerCopy_us_per_row the copies the storing
// thread still made itself (a log at its limit). The time and CPU columns
// are the whole tick on the storing thread (the entries made, the stores
// kept and the batch written); write_us_per_row is the batch's write alone
// (what the store worker does in the program); logFile_MB the size of the
// log's file at the end. hints=0 finds every row by its serial number's
// index (as before), hints=1 updates it by the rowid where it was last seen
// (read from the file by the first batch: firstTick_ms, outside the timing).
void BM_StoreTick(benchmark::State& state)
{
    const int rows = int(state.range(4));
    const int perTick = int(state.range(1));
    const bool kept = state.range(2) != 0;
    SqliteWalVfs::makeDefault(state.range(5) != 0);
    SqliteCheckpointer::setEnabled(state.range(6) != 0);
    RowidHints::setEnabled(state.range(7) != 0);
    struct Restore {
        ~Restore()
        {
            SqliteWalVfs::makeDefault(true);
            SqliteCheckpointer::setEnabled(true);
            RowidHints::setEnabled(true);
        }
    } restore;
    BenchDatabase bench(int(state.range(0)), rows);
    if (!bench.problem().isEmpty()) {
        state.SkipWithError(bench.problem().toStdString().c_str());
        return;
    }
    if (state.range(3) == 0)
        bench.dropSerialKey();
    DeviceDatabase& database = bench.database();
    std::mt19937 random(7);
    // The first batch opens the connection (and reads the rowid hints):
    // once per session, shown apart.
    QElapsedTimer first;
    first.start();
    storeTick(database, random, rows, perTick);
    state.counters["firstTick_ms"] = double(first.nsecsElapsed()) / 1e6;
    const SqliteCheckpointer::Totals before = SqliteCheckpointer::totals();
    qint64 writeNs = 0;
    for (auto _ : state) {
        storeTick(database, random, rows, perTick, &writeNs);
        // What the store budget left over goes with the next ticks.
        for (int tick = 0; tick < 100 && !database.unstoredRows().isEmpty(); ++tick)
            database.storeUnstoredRows();
        if (!database.unstoredRows().isEmpty()) {
            state.SkipWithError("rows left unstored");
            break;
        }
        if (!kept)
            database.releaseConnection();
    }
    state.SetItemsProcessed(state.iterations() * perTick);
    if (bench.settings().kind() == DatabaseKind::LocalFile)
        state.counters["logFile_MB"] = double(QFileInfo(bench.settings().fileName + QStringLiteral("-wal")).size()) / 1e6;
    database.releaseConnection();
    const SqliteCheckpointer::Totals after = SqliteCheckpointer::totals();
    const double stored = double(state.iterations() * perTick);
    state.counters["write_us_per_row"] = double(writeNs) / 1000.0 / stored;
    state.counters["copy_us_per_row"] = double(after.threadCpuNs - before.threadCpuNs) / 1000.0 / stored;
    state.counters["writerCopy_us_per_row"] = double(after.writerCpuNs - before.writerCpuNs) / 1000.0 / stored;
}

// The store worker's sustained rate: ticks of perTick stores of stored
// devices handed to the worker, as the main loop does, until all are
// written. One iteration is 20 000 stores.
void BM_WorkerStream(benchmark::State& state)
{
    const int rows = 100000;
    const int perTick = int(state.range(1));
    const int stores = 20000;
    BenchDatabase bench(int(state.range(0)), rows);
    if (!bench.problem().isEmpty()) {
        state.SkipWithError(bench.problem().toStdString().c_str());
        return;
    }
    DeviceDatabase& database = bench.database();
    database.startWorker();
    std::mt19937 random(7);
    for (auto _ : state) {
        for (int done = 0; done < stores; done += perTick) {
            storeTick(database, random, rows, perTick);
            QCoreApplication::processEvents();
        }
        QElapsedTimer waited;
        waited.start();
        while ((!database.unstoredRows().isEmpty() || database.isWriting()) && waited.elapsed() < 120000) {
            database.storeUnstoredRows();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        if (!database.unstoredRows().isEmpty()) {
            state.SkipWithError("rows left unstored");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * stores);
    database.finishStores(10000);
}

class NoActions final : public ChangeActions {
public:
    Status doChangeActions(const DeviceEntry&, bool) override { return {}; }
};

class NoStatus final : public StatusDisplay {
public:
    void showLastUpdate(const LastUpdateStatus&) override {}
};

// One database for every run of the same backend and size: generating a
// million rows costs far more than reading them. Dropped before the end of main.
std::unique_ptr<BenchDatabase> loadedDatabase;

BenchDatabase& loadDatabase(int backend, int rows)
{
    static std::pair<int, int> made;
    if (!loadedDatabase || made != std::make_pair(backend, rows)) {
        loadedDatabase.reset();
        loadedDatabase = std::make_unique<BenchDatabase>(backend, rows);
        made = {backend, rows};
    }
    return *loadedDatabase;
}

// Into the real pending-report list, as at start-up; with apply=1 also every
// row applied to the table, so the time is the start-up's load path from the
// stored rows to a table that answers for each of them. reader=0 reads
// through a Qt query (the way every backend read before), reader=1 as the
// start-up does now.
void BM_LoadAllDevices(benchmark::State& state)
{
    const int rows = int(state.range(1));
    const bool apply = state.range(2) != 0;
    const bool byQuery = state.range(3) == 0;
    BenchDatabase& bench = loadDatabase(int(state.range(0)), rows);
    if (!bench.problem().isEmpty()) {
        state.SkipWithError(bench.problem().toStdString().c_str());
        return;
    }
    DeviceDatabase& database = bench.database();
    for (auto _ : state) {
        auto table = std::make_unique<DeviceTable>();
        NoActions actions;
        NoStatus status;
        auto list = std::make_unique<PendingReports>(*table, database, actions, status);
        const auto append = [&](const DeviceEntry& row) { list->appendDatabaseRow(row); };
        Status loaded;
        if (byQuery) {
            ConnectionScope scope(*database.connection());
            loaded = DeviceRowReader::readByQuery(*database.connection(), append);
        } else {
            loaded = database.loadAllDevices(append);
        }
        if (!loaded || list->count() != rows) {
            state.SkipWithError("LoadGridFromDataBase failed");
            break;
        }
        while (apply && !list->isEmpty())
            list->updateFromList();
        if (apply && table->rowCount() != rows) {
            state.SkipWithError("rows missing from the table");
            break;
        }
        state.PauseTiming();
        list.reset();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// Three backends by three row counts give nine runs for each benchmark it is applied to. The order
// in Args must match range(0) and range(1) in the benchmarks.
void storeArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"backend", "rows"});
    for (int backend : {SQLite, MariaDB, SQLiteInMemoryFs})
        for (int rows : {1000, 10000, 100000})
            b->Args({backend, rows});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_StoreNewDevice)->Apply(storeArguments);
BENCHMARK(BM_StoreStoredDevice)->Apply(storeArguments);
BENCHMARK(BM_StoreTick)->ArgNames({"backend", "perTick", "kept", "upsert", "rows", "walWrites", "checkpointer", "hints"})
    ->ArgsProduct({{SQLite, MariaDB, SQLiteInMemoryFs}, {10, 100}, {0, 1}, {0, 1}, {100000}, {1}, {1}, {1}})
    ->Args({SQLite, 100, 1, 1, 1000000, 0, 0, 0})->Args({SQLite, 100, 1, 1, 1000000, 1, 0, 0})
    ->Args({SQLite, 100, 1, 1, 1000000, 0, 1, 0})->Args({SQLite, 100, 1, 1, 1000000, 1, 1, 0})
    ->Args({SQLite, 100, 1, 1, 1000000, 1, 1, 1})
    ->Args({SQLiteInMemoryFs, 100, 1, 1, 1000000, 0, 0, 0})->Args({SQLiteInMemoryFs, 100, 1, 1, 1000000, 1, 1, 0})
    ->Args({SQLiteInMemoryFs, 100, 1, 1, 1000000, 1, 1, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_WorkerStream)->ArgNames({"backend", "perTick"})->ArgsProduct({{SQLite, MariaDB}, {100, 1000}})->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Each database once: the runs of one backend and size follow each other.
void loadArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"backend", "rows", "apply", "reader"});
    for (int backend : {SQLite, MariaDB})
        for (int rows : {100000, 1000000})
            for (int reader : {0, 1})
                for (int apply : {0, 1})
                    b->Args({backend, rows, apply, reader});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_LoadAllDevices)->Apply(loadArguments);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    loadedDatabase.reset();
    benchmark::Shutdown();
    return 0;
}
