// Cost of applying one device report as the table grows, and memory per row.
//
// Arguments: table size, sort state (0 = insertion order, 1 = "LastUpdate
// desc", where every report moves its row to the top).

#include "register/ChangeActions.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/HistoryRecorder.h"
#include "register/PendingItemText.h"
#include "register/PendingReports.h"
#include "register/StatusDisplay.h"
#include "shell/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <memory>
#include <random>

namespace {

struct NoStore final : DeviceStore {
    bool storeEntry(const DeviceEntry&) override { return true; }
    Status deleteFromDatabase(const QString&) override { return {}; }
};
struct NoActions final : ChangeActions {
    Status doChangeActions(const DeviceEntry&, bool) override { return {}; }
};
struct NoStatus final : StatusDisplay {
    void showLastUpdate(const LastUpdateStatus&) override {}
};
// The recorder the program gives the register: the changes are looked up in
// the row before each write, and handed on.
struct CountingHistory final : HistoryRecorder {
    void record(HistoryEvent) override { ++events; }
    void contact(const QString&) override { ++contacts; }
    int events = 0;
    int contacts = 0;
};

QString serialOf(int i) { return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')); }

QString reportText(const QString& serial)
{
    return QStringLiteral("REPORT01\t") + serial
           + QStringLiteral("\tTX-2000 Compact\t5.43\tGPRS\t8000\tremotephrase\t9002\t9001\t51\tSite ") + serial
           + QStringLiteral("\t+491701234567");
}

// Log lines go into a throwaway folder: the "IPAds" line is part of the cost.
void configureLogging()
{
    static QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/Archiv"));
    LogConfig config;
    config.logFolder = dir.path();
    config.archiveFolder = dir.path() + QStringLiteral("/Archiv");
    config.mainLogName = QStringLiteral("TALU");
    config.internalLogName = QStringLiteral("Internal");
    configureLogging(config);
}

struct Fixture {
    NoStore store;
    NoActions actions;
    NoStatus status;
    DeviceTable table;
    PendingReports list{table, store, actions, status};
    QDateTime clock{QDate(2026, 1, 1), QTime(0, 0)};

    Fixture(int rows, bool sortedByTime)
    {
        table.setSortOrder(sortedByTime ? QStringLiteral("LastUpdate desc") : QString());
        for (int i = 0; i < rows; ++i)
            fill(serialOf(i));
    }
    void fill(const QString& serial)
    {
        list.appendDatabaseRow(entryFor(serial));
        list.updateFromList();
    }
    DeviceEntry entryFor(const QString& serial)
    {
        clock = clock.addSecs(1);
        DeviceEntry e;
        e.serialNumber = serial;
        e.targetName = QStringLiteral("TX-2000 Compact");
        e.deviceName = QStringLiteral("Site ") + serial;
        e.firmwareVersion = QStringLiteral("5.43");
        e.lastNetwork = QStringLiteral("GPRS");
        e.gprsIpAddress = QStringLiteral("10.%1.%2.%3").arg(serial.mid(2, 2), serial.mid(4, 2), serial.mid(6, 2));
        e.lanIpAddress = QStringLiteral("192.168.1.17");
        e.gsmNumber = QStringLiteral("+491701234567");
        e.lastUpdate = PendingItemText::receiveTimeText(clock);
        e.remotePhrase = QStringLiteral("remotephrase");
        e.remotePort = QStringLiteral("8000");
        e.vdsGprsPort = QStringLiteral("9002");
        e.vdsLanPort = QStringLiteral("9001");
        e.remoteProt = 51;
        return e;
    }
    void report(const QString& serial)
    {
        clock = clock.addSecs(1);
        list.appendReport(DeviceReport{reportText(serial), clock, QStringLiteral("10.20.30.40")});
        list.updateFromList();
    }
};

void BM_UpdateFromList_ExistingSerial(benchmark::State& state)
{
    configureLogging();
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    for (auto _ : state)
        f.report(serialOf(pick(random)));
    state.counters["rows"] = f.table.rowCount();
}

// The same with the device history on, as it is by default.
void BM_UpdateFromList_WithHistory(benchmark::State& state)
{
    configureLogging();
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    CountingHistory history;
    f.list.setHistory(&history);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    for (auto _ : state)
        f.report(serialOf(pick(random)));
    state.counters["events"] = history.events;
}

void BM_UpdateFromList_NewSerial(benchmark::State& state)
{
    configureLogging();
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    int next = rows;
    for (auto _ : state) {
        const QString serial = serialOf(next++);
        const auto start = std::chrono::steady_clock::now();
        f.report(serial);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        f.table.removeRow(f.table.findRowBySerial(serial));  // keep the size fixed, untimed
    }
    state.counters["rows"] = f.table.rowCount();
}

// The same path for stored rows, which write no log line: checking, cutting and table.
void BM_UpdateFromList_DatabaseRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    std::vector<DeviceEntry> stored;
    for (int i = 0; i < 4096; ++i)
        stored.push_back(f.entryFor(serialOf(pick(random))));
    std::size_t i = 0;
    for (auto _ : state) {
        f.list.appendDatabaseRow(stored[i++ % stored.size()]);
        f.list.updateFromList();
    }
}

// The table alone, without parsing and the log line.
void BM_UpsertDeviceRow_ExistingSerial(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    std::vector<DeviceEntry> entries;
    for (int i = 0; i < 4096; ++i)
        entries.push_back(f.entryFor(serialOf(pick(random))));
    std::vector<QString> times;
    for (int i = 0; i < 4096; ++i) {
        f.clock = f.clock.addSecs(1);
        times.push_back(PendingItemText::receiveTimeText(f.clock));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        DeviceEntry& e = entries[i % entries.size()];
        e.lastUpdate = times[i % times.size()];
        ++i;
        benchmark::DoNotOptimize(f.table.upsertDeviceRow(e));
    }
}

void BM_FindRowBySerial(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows, state.range(1) != 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    std::vector<QString> serials;
    for (int i = 0; i < 4096; ++i)
        serials.push_back(serialOf(pick(random)));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table.findRowBySerial(serials[i++ % serials.size()]));
}

// Heap bytes per device row, cell texts included.
void BM_MemoryPerRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto f = std::make_unique<Fixture>(rows, true);
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_row"] = static_cast<double>(after - before) / rows;
        state.counters["fixed_bytes_per_row"] = static_cast<double>(DeviceTable::fixedBytesPerRow());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int sorted : {0, 1})
        for (int rows : {1000, 10000, 100000})
            b->Args({rows, sorted});
}

}  // namespace

BENCHMARK(BM_UpdateFromList_ExistingSerial)->Apply(sizes)->Args({1000000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFromList_WithHistory)->Args({100000, 1})->Args({1000000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFromList_NewSerial)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFromList_DatabaseRow)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpsertDeviceRow_ExistingSerial)->Apply(sizes)->Args({1000000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindRowBySerial)->Apply(sizes)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemoryPerRow)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program does: without TZ every local-time conversion (the log
    // lines' time stamps) looks up the zone file.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
