// Cost of the change actions against the size of the fleet: the exports
// alone, the part of them the main thread pays (the copy of the cells, whole
// and spread over turns; the files are written on a worker), one applied
// report with every file action on (exports, batch file, environment
// variable), and the per-report actions without the exports, which must not
// grow with the number of devices.
#include "FleetTable.h"
#include "actions/ActionKeys.h"
#include "actions/ChangeActionRunner.h"
#include "actions/DeviceTableExport.h"
#include "actions/EnvironmentVariables.h"
#include "actions/OverdueSupervision.h"
#include "actions/PushNotifier.h"
#include "register/DeviceTable.h"
#include "shell/Clock.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

ActionSettings fileActions(const Folder& folder, bool exports)
{
    ActionSettings s = defaultActionSettings();
    s.beep = false;
    s.playSound = false;
    s.speak = false;
    s.exportCsv = exports;
    s.exportHtml = exports;
    s.exportCsvPath = folder.path("Export.csv");
    s.exportHtmlPath = folder.path("Export.html");
    s.updateBat = true;
    s.updateBatPattern = folder.path("Bat/<SerialNumber>*.bat");
    s.updateEnvVars = true;
    s.envVarNames = QStringLiteral("TALU_<SerialNumber>");
    return s;
}

// A batch folder with a few files, one of them for the reporting device, and
// an environment file that already holds 100 variables.
void prepareFiles(const Folder& folder, const DeviceEntry& entry)
{
    QDir().mkpath(folder.path("Bat"));
    writeFile(folder.path("Bat") + QLatin1Char('/') + entry.serialNumber + QStringLiteral(".bat"),
              "@echo off\r\nREM set IP=<LastIpAds>\r\nset IP=0.0.0.0\r\nREM set NAME=<DeviceName>\r\nx\r\n");
    for (int i = 0; i < 5; ++i)
        writeFile(folder.path("Bat") + QStringLiteral("/other%1.bat").arg(i), "REM x\r\n");
    QByteArray env;
    for (int i = 0; i < 100; ++i)
        env += "TALU_" + QByteArray::number(20000000 + i) + "=10.0.0.1\n";
    writeFile(folder.path("env.conf"), env);
    writeSetting(ActionKeys::SystemEnvironmentFile, folder.path("env.conf"));
}

void BM_ExportCsvAndHtml(benchmark::State& state)
{
    const DeviceTable& table = tableOf(static_cast<int>(state.range(0)));
    Folder folder;
    qint64 bytes = 0;
    // As the worker writes them: from a snapshot, piece by piece.
    const ExportSnapshot snapshot = takeExportSnapshot(table, Language::German);
    for (auto _ : state) {
        auto counted = [&bytes](bool (*build)(const ExportSnapshot&, const PieceWriter&), const ExportSnapshot& from) {
            return [&bytes, build, &from](const PieceWriter& write) {
                return build(from, [&bytes, &write](const QByteArray& piece) {
                    bytes += piece.size();
                    return write(piece);
                });
            };
        };
        replaceFileByPieces(folder.path("Export.csv"), counted(&writeDeviceTableCsv, snapshot), nullptr);
        replaceFileByPieces(folder.path("Export.html"), counted(&writeDeviceTableHtml, snapshot), nullptr);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExportCsvAndHtml)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// reused:0 a copy into fresh memory (and its release), as for the first of
// a run of exports; reused:1 into the memory of the one before, as while
// exports follow one another.
void BM_ExportSnapshotOnMainThread(benchmark::State& state)
{
    const DeviceTable& table = tableOf(static_cast<int>(state.range(0)));
    ExportSnapshot snapshot;
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(takeExportSnapshot(table, Language::German));
        else
            takeExportSnapshot(table, Language::German, snapshot);
    }
}
BENCHMARK(BM_ExportSnapshotOnMainThread)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "reused"})
    ->Unit(benchmark::kMillisecond);

// The same copy as the program takes it, a few milliseconds per turn of the
// event loop: the longest step is what one turn waits for, the time per
// iteration the whole copy.
void BM_ExportSnapshotSpreadOverTurns(benchmark::State& state)
{
    const DeviceTable& table = tableOf(static_cast<int>(state.range(0)));
    ExportSnapshot snapshot;
    double longest = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (state.range(1) == 0)
            snapshot = ExportSnapshot();
        beginExportSnapshot(table, Language::German, snapshot);
        for (bool done = false; !done; ++steps) {
            const auto start = std::chrono::steady_clock::now();
            done = continueExportSnapshot(table, Language::German, snapshot, 0, std::chrono::milliseconds(4));
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExportSnapshotSpreadOverTurns)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "reused"})
    ->Unit(benchmark::kMillisecond);

void runReports(benchmark::State& state, bool exports)
{
    const DeviceTable& table = tableOf(static_cast<int>(state.range(0)));
    Folder folder;
    const DeviceEntry entry = device(static_cast<int>(state.range(0)) / 2);
    prepareFiles(folder, entry);
    ChangeActionRunner runner(table);
    runner.setSettings(fileActions(folder, exports));
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner.doChangeActions(entry, false).ok());
        runner.finishPendingActions();  // a tick that applied this one report, files written
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReportWithAllFileActions(benchmark::State& state) { runReports(state, true); }
BENCHMARK(BM_ReportWithAllFileActions)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReportBatchFileAndEnvironment(benchmark::State& state) { runReports(state, false); }
BENCHMARK(BM_ReportBatchFileAndEnvironment)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A minute's overdue scan of the whole fleet on the real clock (the devices'
// times spread over one hour, all of them overdue): it runs on the main
// thread once a minute.
void BM_OverdueScan(benchmark::State& state)
{
    DeviceTable table;
    for (int i = 0; i < state.range(0); ++i)
        table.upsertDeviceRow(device(i));
    SystemClock clock;
    PushNotifier notifier;
    OverdueSupervision supervision(table, clock, notifier);
    // The first scan colours every row; the minutes after it find them so.
    supervision.scanOverdueDevices();
    for (auto _ : state)
        supervision.scanOverdueDevices();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OverdueScan)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The environment file grows by one line per device that has reported.
void BM_EnvironmentFileOfNVariables(benchmark::State& state)
{
    Folder folder;
    QByteArray env;
    for (int i = 0; i < state.range(0); ++i)
        env += "TALU_" + QByteArray::number(20000000 + i) + "=10.0.0.1\n";
    writeFile(folder.path("env.conf"), env);
    writeSetting(ActionKeys::SystemEnvironmentFile, folder.path("env.conf"));
    for (auto _ : state)
        setEnvVariable(QStringLiteral("TALU_20000001"), QStringLiteral("10.1.2.3"), EnvScope::System);
}
BENCHMARK(BM_EnvironmentFileOfNVariables)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One tick that applied 100 reports of different devices into an environment
// file of N variables: written once per report (before) or once per tick (now).
void BM_EnvironmentTickOf100Reports(benchmark::State& state)
{
    Folder folder;
    QByteArray env;
    for (int i = 0; i < state.range(0); ++i)
        env += "TALU_" + QByteArray::number(20000000 + i) + "=10.0.0.1\n";
    writeFile(folder.path("env.conf"), env);
    writeSetting(ActionKeys::SystemEnvironmentFile, folder.path("env.conf"));
    QList<EnvVariable> tick;
    for (int i = 0; i < 100; ++i)
        tick.append({QStringLiteral("TALU_%1").arg(20000000 + i * 7), QStringLiteral("10.1.2.3")});
    const bool oncePerTick = state.range(1) != 0;
    for (auto _ : state) {
        if (oncePerTick) {
            setEnvVariables(tick, EnvScope::System);
        } else {
            for (const EnvVariable& variable : tick)
                setEnvVariable(variable.name, variable.value, EnvScope::System);
        }
    }
    state.SetItemsProcessed(state.iterations() * tick.size());
}
BENCHMARK(BM_EnvironmentTickOf100Reports)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"variables", "oncePerTick"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A settings store of its own, so the benchmark never touches a real one.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    initSettingsStore(QStringLiteral(" (bench)"));
    openSettingsStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeSettingsStore();
    return 0;
}
