// The rows kept for a database outage, saved at the stop and read back at
// the start, for 100 000 and 1 000 000 rows: their own file (built, written
// with its flush to the disk, read back into the kept rows) beside the text
// form the settings held before (built and parsed, without the settings
// write, which refuses a file beyond its bound; `bytes` shows the size).
#include "register/DeviceTable.h"
#include "register/db/UnstoredRows.h"
#include "register/db/UnstoredRowsFile.h"
#include "support/DeviceEntries.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

DeviceEntry entryOf(int number)
{
    DeviceEntry entry = makeEntry(QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')));
    entry.gprsIpAddress = QStringLiteral("10.%1.%2.%3").arg(number >> 16 & 255).arg(number >> 8 & 255).arg(number & 255);
    entry.lanIpAddress = QStringLiteral("192.168.%1.%2").arg(number >> 8 & 255).arg(number & 255);
    return entry;
}

const UnstoredRows& keptRows(int count)
{
    static int made = 0;
    static UnstoredRows rows;
    if (made != count) {
        rows = UnstoredRows();
        for (int i = 0; i < count; ++i)
            rows.add(entryOf(i));
        made = count;
    }
    return rows;
}

// asShown:1 writes every row as the table of as many devices shows it, as
// the stop does (the table is filled before the timing).
void BM_SaveFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const UnstoredRows& rows = keptRows(count);
    DeviceTable table;
    std::function<DeviceEntry(const DeviceEntry&)> shownAs;
    if (state.range(1) != 0) {
        rows.forEach([&table](const DeviceEntry& row) { table.upsertDeviceRow(row); });
        shownAs = [&table](const DeviceEntry& kept) {
            const int row = table.findRowBySerial(kept.serialNumber);
            return row > 0 ? table.readDeviceRow(row) : kept;
        };
    }
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/UnstoredRows.txt");
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray file = UnstoredRowsFile::bytesOf(rows, shownAs);
        if (!UnstoredRowsFile::save(path, file))
            state.SkipWithError("file not written");
        bytes = file.size();
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}

// keep:0 reads and parses the rows only; keep:1 also keeps them, as a start does.
void BM_RestoreFile(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/UnstoredRows.txt");
    if (!UnstoredRowsFile::save(path, UnstoredRowsFile::bytesOf(keptRows(count))))
        state.SkipWithError("file not written");
    for (auto _ : state) {
        auto restored = std::make_unique<UnstoredRows>();
        const bool keep = state.range(1) != 0;
        const qint64 read = UnstoredRowsFile::restore(path, [&restored, keep](const DeviceEntry& row) {
            if (keep)
                restored->add(row);
        });
        if (read != count || restored->count() != (keep ? count : 0))
            state.SkipWithError("rows lost");
        state.PauseTiming();  // a start does not free them
        restored.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The form of "Main"/"UnstoredRows": one text, built and parsed whole.
void BM_SettingsText(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<DeviceEntry> rows = keptRows(count).rows();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString text = unstoredRowsText(rows);
        bytes = text.toUtf8().size();
        UnstoredRows restored;
        for (const DeviceEntry& row : parseUnstoredRowsText(text))
            restored.add(row);
        if (restored.count() != count)
            state.SkipWithError("rows lost");
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_SaveFile)->ArgNames({"rows", "asShown"})->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreFile)->ArgNames({"rows", "keep"})->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SettingsText)->ArgName("rows")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
