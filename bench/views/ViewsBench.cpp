// The grid with many rows (offscreen): cost of one report (row write,
// re-sort, view update) with the grid beside the same without a view, alone
// in its tick (repainted at once) and in a busy tick (one repaint for many),
// the cost of one repaint, of a re-sort by a click on a column header, and
// the memory the view adds; one keystroke in the search field above the
// grid, and a report while the grid shows a filtered part.
//
// Argument: number of rows.

#include "register/DeviceRegister.h"
#include "register/DeviceStore.h"
#include "register/DeviceTable.h"
#include "register/views/DeviceGrid.h"
#include "register/views/DeviceTableModel.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

struct NoStore final : DeviceStore {
    bool storeEntry(const DeviceEntry&) override { return true; }
    Status deleteFromDatabase(const QString&) override { return {}; }
};

QString serialOf(int i) { return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')); }

long residentBytes()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() * 1024;
    }
    return 0;
}

struct Fleet {
    DeviceTable table;
    NoStore store;
    DeviceRegister devices{table, store};
    QDateTime clock{QDate(2026, 1, 1), QTime(0, 0)};
    std::mt19937 random{42};
    // Reports of random devices, made before the timing: a report costs the
    // table, not the making of its texts. Each gets the next second.
    std::vector<DeviceEntry> reports;
    std::size_t nextReport = 0;
    QDate day;
    int hour = 0;
    int minute = 0;
    int second = 0;

    explicit Fleet(int rows, const QString& sortOrder = QStringLiteral("LastUpdate desc"))
    {
        table.setSortOrder(sortOrder);
        for (int i = 0; i < rows; ++i)
            table.upsertDeviceRow(entryFor(serialOf(i)));
        for (int i = 0; i < 4096; ++i)
            reports.push_back(entryFor(serialOf(static_cast<int>(random() % static_cast<unsigned>(rows)))));
        day = clock.date();
        hour = clock.time().hour();
        minute = clock.time().minute();
        second = clock.time().second();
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
        e.gprsIpAddress = QStringLiteral("10.%1.%2.%3").arg(random() % 250).arg(random() % 250).arg(random() % 250);
        e.lanIpAddress = QStringLiteral("*");
        e.gsmNumber = QStringLiteral("+491701234567");
        e.lastUpdate = clock.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        e.remotePhrase = QStringLiteral("remotephrase");
        e.remotePort = QStringLiteral("8000");
        e.vdsGprsPort = QStringLiteral("9002");
        e.vdsLanPort = QStringLiteral("9001");
        e.remoteProt = 51;
        return e;
    }
    // The next second as its text, without a local-time conversion.
    QString nextTimeText()
    {
        if (++second > 59) {
            second = 0;
            if (++minute > 59) {
                minute = 0;
                if (++hour > 23) {
                    hour = 0;
                    day = day.addDays(1);
                }
            }
        }
        const auto packed = quint64(day.year()) << 26 | quint64(day.month()) << 22 | quint64(day.day()) << 17
                            | quint64(hour) << 12 | quint64(minute) << 6 | quint64(second);
        return LastUpdateTime::fromPacked(packed).text();
    }
    // A report of a random device: it moves to the top of the grid.
    void report()
    {
        DeviceEntry& e = reports[nextReport++ % reports.size()];
        e.lastUpdate = nextTimeText();
        table.upsertDeviceRow(e);
    }
};

std::unique_ptr<DeviceGrid> shownGrid(Fleet& fleet)
{
    auto grid = std::make_unique<DeviceGrid>(fleet.devices);
    grid->buildDeviceGrid();
    grid->resize(1200, 700);
    grid->show();
    QCoreApplication::processEvents();
    return grid;
}

void BM_ReportWithoutView(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    for (auto _ : state) {
        fleet.report();
        QCoreApplication::processEvents();
    }
}

void BM_ReportWithGrid(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    const long before = residentBytes();
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    const long after = residentBytes();
    for (auto _ : state) {
        fleet.report();
        QCoreApplication::processEvents();  // the view repaints what changed
    }
    state.counters["view_MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    state.counters["table_MiB"] = static_cast<double>(before) / (1024.0 * 1024.0);
}

// Reports as a busy main tick applies them: several in a row, and the grid
// repaints once when the tick returns to the event loop. Time per report.
void BM_ReportBurstWithGrid(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int perTick = static_cast<int>(state.range(1));
    Fleet fleet(rows);
    const long before = residentBytes();
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    int applied = 0;
    for (auto _ : state) {
        fleet.report();
        if (++applied % perTick == 0)
            QCoreApplication::processEvents();
    }
    // The view after the ticks, with the text layouts its cells keep.
    state.counters["view_MiB"] = static_cast<double>(residentBytes() - before) / (1024.0 * 1024.0);
}

// Counts the paint events of a widget.
struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Reports in a busy tick while the grid is sorted by serial number: a row
// stays where it is, almost always off screen, and the grid has nothing to
// show anew. Time per report; repaints_per_tick says how often the grid was
// repainted all the same.
void BM_ReportBurstOffScreen(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int perTick = static_cast<int>(state.range(1));
    Fleet fleet(rows, QStringLiteral("SerialNumber asc"));
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    PaintCounter counter;
    grid->viewport()->installEventFilter(&counter);
    int applied = 0;
    for (auto _ : state) {
        fleet.report();
        if (++applied % perTick == 0)
            QCoreApplication::processEvents();
    }
    state.counters["repaints_per_tick"] = static_cast<double>(counter.paints) * perTick / std::max(applied, 1);
}

// One repaint of the visible part of the grid, as every report that moves a
// row to the top causes.
void BM_GridRepaint(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    for (auto _ : state)
        grid->viewport()->repaint();
}

// A click on a column header: the table sorts itself anew and the view is reset.
void BM_ResortByHeaderClick(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    const int columns[] = {2, 5, 7};  // device name, GPRS address, last contact
    int turn = 0;
    for (auto _ : state) {
        const int column = columns[turn++ % 3];
        grid->horizontalHeader()->setSortIndicator(column, turn % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCoreApplication::processEvents();
    }
}

// One keystroke in the search field: the rows are filtered anew and the
// grid shows them. Each step walks the whole table (neither text contains
// the other, as after a backspace); typing on only narrows the rows shown.
// Argument 2: 0 a text that matches few rows, 1 one that matches about
// half of them.
void BM_FilterKeystroke(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    const QString texts[2][2] = {{QStringLiteral("Site 0004"), QStringLiteral("Site 0005")},
                                 {QStringLiteral("10.1"), QStringLiteral("10.2")}};
    const auto& pair = texts[state.range(1)];
    int turn = 0;
    for (auto _ : state) {
        grid->tableModel().setFilter(pair[turn++ % 2], false);
        QCoreApplication::processEvents();
    }
    state.counters["shown"] = grid->tableModel().rowCount();
}

// A report while the grid shows the rows of a search (about half of them).
void BM_ReportWithFilteredGrid(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Fleet fleet(rows);
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    grid->tableModel().setFilter(QStringLiteral("10.1"), false);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        fleet.report();
        QCoreApplication::processEvents();
    }
}

// Reports in a busy tick while the grid shows the rows of a search (about
// half of them): the filter follows every moved row. Time per report.
void BM_ReportBurstWithFilteredGrid(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int perTick = static_cast<int>(state.range(1));
    Fleet fleet(rows);
    std::unique_ptr<DeviceGrid> grid = shownGrid(fleet);
    grid->tableModel().setFilter(QStringLiteral("10.1"), false);
    QCoreApplication::processEvents();
    int applied = 0;
    for (auto _ : state) {
        fleet.report();
        if (++applied % perTick == 0)
            QCoreApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(BM_FilterKeystroke)
    ->Args({100000, 0})->Args({100000, 1})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_ReportWithFilteredGrid)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportBurstWithFilteredGrid)->Args({100000, 25})->Args({1000000, 25})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportWithoutView)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportWithGrid)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportBurstWithGrid)
    ->Args({100000, 25})->Args({100000, 1000})->Args({1000000, 25})->Args({1000000, 1000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportBurstOffScreen)->Args({1000000, 25})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridRepaint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResortByHeaderClick)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(12);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does: without TZ every local-time conversion looks up the zone file.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
