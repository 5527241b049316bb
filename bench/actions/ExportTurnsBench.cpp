// What an export costs the main thread at fleet size, driven through the
// runner as the program drives it (a report, then the end of its batch) on
// a running event loop: the call that starts it at the end of the report's
// batch, the longest turn of the loop after it until both files are written,
// the time until then, and the process's peak memory meanwhile.
// Only the runner's public calls are used, so the same program measures an
// older build beside this one.
#include "FleetTable.h"
#include "actions/ActionSettings.h"
#include "actions/ChangeActionRunner.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "VmRSS" or "VmHWM" (the peak since the last reset) in MB.
double memoryMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1000.0;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_ExportTurns(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const DeviceTable& table = tableOf(rows);
    QTemporaryDir dir;
    ActionSettings settings = defaultActionSettings();
    settings.beep = false;
    settings.playSound = false;
    settings.speak = false;
    settings.exportCsv = true;
    settings.exportHtml = true;
    settings.exportCsvPath = dir.path() + QStringLiteral("/Export.csv");
    settings.exportHtmlPath = dir.path() + QStringLiteral("/Export.html");
    ChangeActionRunner runner(table);
    runner.setSettings(settings);
    const DeviceEntry entry = device(rows / 2);
    double firstCall = 0;  // the end of the report's batch, where the export starts
    double longestTurn = 0;  // the turns after it
    double filesMs = 0;
    double peakMb = 0;
    double beforeMb = 0;
    for (auto _ : state) {
        resetPeakMemory();
        beforeMb = std::max(beforeMb, memoryMb("VmRSS:"));
        const Clock::time_point start = Clock::now();
        (void)runner.doChangeActions(entry, true);
        runner.runPendingActions();
        firstCall = std::max(firstCall, msSince(start));
        // A timer due at every turn: the time between two of its calls is
        // what the turn between them took.
        QEventLoop loop;
        QTimer everyTurn;
        everyTurn.setInterval(0);
        Clock::time_point last = Clock::now();
        QObject::connect(&everyTurn, &QTimer::timeout, &loop, [&] {
            longestTurn = std::max(longestTurn, msSince(last));
            last = Clock::now();
            if (!runner.exportRunning() && !runner.exportsPending())
                loop.quit();
        });
        everyTurn.start();
        loop.exec();
        filesMs += msSince(start);
        peakMb = std::max(peakMb, memoryMb("VmHWM:"));
    }
    state.counters["first_call_ms"] = firstCall;
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["files_ms"] = filesMs / static_cast<double>(state.iterations());
    state.counters["rss_before_mb"] = beforeMb;
    state.counters["peak_rss_mb"] = peakMb;
}
BENCHMARK(BM_ExportTurns)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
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
