/*
 * Checks the device filter from its input to the rows shown. Tests write devices into the
 * fixture's table, set a filter through the bar's widgets or straight on DeviceTableModel, and
 * compare the serial numbers the model shows with written-out lists or with a slow scan of the
 * table. Rows that stop matching stay in the model until its queued call has run, so tests that
 * change the table under a filter send the posted events before they compare. The last test gives
 * the window a made-up fleet status and reads back the status bar and tray texts.
 */
#include "ViewsFixture.h"

#include "app/views/MainStatusBar.h"
#include "link/FrameRejections.h"
#include "register/CellColour.h"
#include "register/views/DeviceFilterBar.h"
#include "register/views/DeviceGrid.h"
#include "register/views/DeviceTableModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <random>

namespace {

using DeviceFilterTest = MainWindowFixture;

// Reads the rows from top to bottom, so a comparison with its result checks the order of the rows
// as well as which ones are shown.
QStringList shownSerials(const DeviceTableModel& model)
{
    QStringList serials;
    for (int row = 0; row < model.rowCount(); ++row)
        serials << model.index(row, columnIndex(DeviceColumn::SerialNumber)).data().toString();
    return serials;
}

// What the filter should show, found the slow way.
QStringList expectedSerials(const DeviceTable& table, const QString& text, bool overdueOnly)
{
    QStringList serials;
    // Table rows count from 1, model rows from 0; the last row is therefore rowCount() itself.
    for (int row = 1; row <= table.rowCount(); ++row) {
        // Being overdue has no field of its own here: a row counts as overdue when its LastUpdate
        // cell has OverdueColour, which is how the tests below switch it on and off.
        if (overdueOnly && table.cellBackground(row, DeviceColumn::LastUpdate) != OverdueColour)
            continue;
        bool found = text.isEmpty();
        // One matching column is enough, and the text has to lie within a single cell; it is not
        // spread over several columns.
        for (const DeviceColumn column : {DeviceColumn::SerialNumber, DeviceColumn::DeviceName, DeviceColumn::TargetName,
                                          DeviceColumn::GprsIpAddress, DeviceColumn::LanIpAddress})
            found = found || table.cell(row, column).contains(text, Qt::CaseInsensitive);
        if (found)
            serials << table.cell(row, DeviceColumn::SerialNumber);
    }
    return serials;
}

// Three devices that differ in the searched columns, so that a search text picks out one device
// through one known column. Device b replaces the target name that viewEntry gave it, which is why
// "tx-2000" finds just the other two.
TEST_F(DeviceFilterTest, FindsByEachColumnAndTheOverdueSwitch)
{
    DeviceEntry a = viewEntry(QStringLiteral("10000001"));
    a.deviceName = QStringLiteral("Bakery North");
    a.gprsIpAddress = QStringLiteral("10.7.7.1");
    DeviceEntry b = viewEntry(QStringLiteral("20000002"));
    b.deviceName = QStringLiteral("Depot");
    b.targetName = QStringLiteral("MX-100");
    b.lastNetwork = QStringLiteral("LAN");
    // Without a GPRS address this device can be found by "168.4" through its LAN address alone.
    b.gprsIpAddress.clear();
    b.lanIpAddress = QStringLiteral("192.168.4.20");
    DeviceEntry c = viewEntry(QStringLiteral("30000003"));
    c.deviceName = QStringLiteral("Garage");
    for (const DeviceEntry& entry : {a, b, c})
        table.upsertDeviceRow(entry);
    // The colour is set by row number, so the row is looked up by serial number once all three
    // devices are in the table.
    table.setCellBackground(table.findRowBySerial(c.serialNumber), DeviceColumn::LastUpdate, OverdueColour);

    DeviceFilterBar& bar = window->filterBar();
    const DeviceTableModel& model = window->grid().tableModel();
    struct Case {
        const char* text;
        bool overdueOnly;
        QStringList serials;
    };
    // The cases run one after another on the same bar, so each also checks that the filter before
    // it is fully replaced. The last one, with no text and the box unticked, has to bring back all
    // three rows after a search that found none.
    const Case cases[] = {
        {"200000", false, {QStringLiteral("20000002")}},                          // serial number
        {"bakery", false, {QStringLiteral("10000001")}},                          // name, any case
        {"mx-1", false, {QStringLiteral("20000002")}},                            // type
        {"10.7.7", false, {QStringLiteral("10000001")}},                          // GPRS address
        {"168.4", false, {QStringLiteral("20000002")}},                           // LAN address
        {"tx-2000", false, {QStringLiteral("10000001"), QStringLiteral("30000003")}},
        {"", true, {QStringLiteral("30000003")}},                                 // overdue only
        {"tx", true, {QStringLiteral("30000003")}},
        {"depot", true, {}},
        {"nowhere", false, {}},
        {"", false, {QStringLiteral("10000001"), QStringLiteral("20000002"), QStringLiteral("30000003")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The rows are read right after the two widgets change, with no events sent in between, so
        // a new filter has to reach the model at once. Between the two calls the new text stands
        // beside the old switch; that state is not compared.
        bar.searchField()->setText(QLatin1String(c.text));
        bar.overdueOnlyBox()->setChecked(c.overdueOnly);
        EXPECT_EQ(shownSerials(model), c.serials);
    }
}

// Reports move rows, new devices come, addresses change, rows go, rows
// become overdue, a column click sorts anew: once the event loop has run
// (rows that stop matching leave together), the filtered rows always equal
// a slow scan of the table.
TEST_F(DeviceFilterTest, FilteredRowsFollowEveryChangeOfTheTable)
{
    DeviceTableModel& model = window->grid().tableModel();
    // The tester listens to the model's signals and checks its indexes and row counts at each
    // change. With Fatal a breach ends the run at the change that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A fixed seed gives the same steps on each run, so a failure at a given step can be repeated.
    std::mt19937 random(7);
    // Gives a number from 0 to n - 1. With n = 0 the remainder is undefined, hence the checks for
    // an empty table before a row is picked.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Counts on through the whole test, so each report is one second later than the one before: 61
    // becomes 03:01:01. At most 3 x (30 + 3 x 200) = 1890 reports are made, so the minutes stay
    // below 60.
    int second = 0;
    auto report = [&](int device) {
        DeviceEntry e = viewEntry(QString::number(10000000 + device),
                                  QStringLiteral("2026-01-02 03:%1:%2").arg(second / 60, 2, 10, QLatin1Char('0')).arg(second % 60, 2, 10, QLatin1Char('0')));
        ++second;
        e.gprsIpAddress = QStringLiteral("10.0.%1.%2").arg(pick(3)).arg(pick(9));
        table.upsertDeviceRow(e);
    };
    for (const char* order : {"LastUpdate desc", "SerialNumber asc", ""}) {
        table.clear();
        table.setSortOrder(QLatin1String(order));
        for (int i = 0; i < 30; ++i)
            report(i);
        for (const auto& [text, overdueOnly] : {std::pair{"10.0.1", false}, std::pair{"", true}, std::pair{"0.2.", true}}) {
            SCOPED_TRACE(std::string(order) + " / " + text);
            model.setFilter(QLatin1String(text), overdueOnly);
            for (int step = 0; step < 200; ++step) {
                // Of 21 values, 0 to 11 send a report, 12 to 15 set or clear the overdue colour,
                // 16 to 19 remove a row and 20 changes the sort order. On an empty table 12 to 19
                // do nothing.
                const int what = pick(21);
                if (what == 20) {
                    const char* orders[] = {"GprsIpAddress asc", "LastUpdate desc", "SerialNumber desc", ""};
                    table.setSortOrder(QLatin1String(orders[pick(4)]));
                } else if (what < 12) {
                    // The table starts with devices 0 to 29; picking from 40 also brings new ones
                    // and returns removed ones.
                    report(pick(40));
                } else if (what < 16 && table.rowCount() > 0) {
                    const int row = pick(table.rowCount()) + 1;
                    table.setCellBackground(row, DeviceColumn::LastUpdate, pick(2) == 0 ? OverdueColour : NoCellColour);
                } else if (table.rowCount() > 0) {
                    table.removeRow(pick(table.rowCount()) + 1);
                }
                if (pick(3) == 0)
                    continue;  // some steps pile up
                // Runs just the calls queued for the model, not the whole event loop. They have to
                // run before the comparison, because rows that no longer match are still shown
                // until then.
                QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
                ASSERT_EQ(shownSerials(model), expectedSerials(table, QLatin1String(text), overdueOnly)) << step;
            }
        }
        // The last step may have skipped its events, so changes can still be waiting here.
        // Dropping the filter has to show the whole table all the same.
        model.setFilter(QString(), false);
        EXPECT_EQ(model.rowCount(), table.rowCount());
    }
}

// Rows that stop matching in one tick leave together; the chosen row stays
// with its device.
TEST_F(DeviceFilterTest, RowsLeavingTogetherKeepTheChosenRow)
{
    for (int i = 1; i <= 6; ++i) {
        addDevice(QString::number(10000000 + i));
        // Relies on the new device standing in the last row; the count of six asserted below fails
        // if it does not.
        table.setCellBackground(table.rowCount(), DeviceColumn::LastUpdate, OverdueColour);
    }
    DeviceGrid& grid = window->grid();
    DeviceTableModel& model = grid.tableModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilter(QString(), true);
    ASSERT_EQ(model.rowCount(), 6);
    // Model row 4 is table row 5, which keeps its colour. Of the rows that lose theirs, 1 and 3
    // lie above it and 6 below, so the chosen row has to move from model row 4 to 2.
    grid.setCurrentIndex(model.index(4, 0));
    const QString chosen = grid.currentIndex().data().toString();
    for (const int row : {1, 3, 6})
        table.setCellBackground(row, DeviceColumn::LastUpdate, NoCellColour);
    EXPECT_EQ(model.rowCount(), 6);  // until the event loop runs
    QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
    EXPECT_EQ(shownSerials(model), expectedSerials(table, QString(), true));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(grid.currentIndex().data().toString(), chosen);
}

// In one tick rows come and go: as many as go change places with the coming
// ones without a removal or a change of the layout (each walks all of the
// view's rows); a row the view holds leaves as a removal. The chosen row
// stays with its device, and the rows shown are the table's.
TEST_F(DeviceFilterTest, RowsComingAndGoingInOneTickChangePlacesAndKeepTheChosenRow)
{
    // In serial order a report does not move its row: rows come and go
    // apart from each other, and the chosen row's place changes.
    table.setSortOrder(QStringLiteral("SerialNumber asc"));
    int second = 0;
    auto report = [&](int device, const char* address) {
        DeviceEntry e = viewEntry(QString::number(10000000 + device),
                                  QStringLiteral("2026-01-02 03:04:%1").arg(second++, 2, 10, QLatin1Char('0')));
        e.gprsIpAddress = QLatin1String(address);
        table.upsertDeviceRow(e);
    };
    for (int device = 1; device <= 8; ++device)
        report(device, device % 2 == 0 ? "10.0.1.1" : "10.0.2.1");  // even ones shown
    DeviceGrid& grid = window->grid();
    DeviceTableModel& model = grid.tableModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilter(QStringLiteral("10.0.1"), false);
    ASSERT_EQ(shownSerials(model), (QStringList{QStringLiteral("10000002"), QStringLiteral("10000004"),
                                                QStringLiteral("10000006"), QStringLiteral("10000008")}));
    grid.setCurrentIndex(model.index(1, 0));  // 10000004
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);

    struct Tick {
        const char* what;
        // Device number and new address; an address starting with 10.0.1 is shown, one starting
        // with 10.0.2 is not.
        std::vector<std::pair<int, const char*>> reports;
        // The expected number of rowsRemoved and layoutChanged signals together, not of rows.
        int removals;
    };
    // The devices shown go from 2 4 6 8 to 1 2 3 4, then 1 3 4 5 7, then 4 5 7 8, then 5 6 7 8. In
    // the third tick one of the two leaving rows changes places with 8 and the other is left over
    // as a removal. In the last tick 4 is the view's current row, so it is removed although 6
    // could have taken its place.
    const Tick ticks[] = {
        {"two go, two come", {{8, "10.0.2.2"}, {1, "10.0.1.2"}, {6, "10.0.2.2"}, {3, "10.0.1.2"}}, 0},
        {"one goes, two come", {{2, "10.0.2.3"}, {5, "10.0.1.3"}, {7, "10.0.1.3"}}, 0},
        {"two go, one comes", {{1, "10.0.2.4"}, {3, "10.0.2.4"}, {8, "10.0.1.4"}}, 1},
        {"the chosen one goes, another comes", {{4, "10.0.2.5"}, {6, "10.0.1.5"}}, 1},
    };
    QString chosen = QStringLiteral("10000004");
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.what);
        // Holds the sum of both spies despite its name, so that a layout change counts against the
        // tick just as a removal does.
        const int removedBefore = static_cast<int>(removed.count() + relaid.count());
        for (const auto& [device, address] : tick.reports)
            report(device, address);
        QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
        EXPECT_EQ(shownSerials(model), expectedSerials(table, QStringLiteral("10.0.1"), false));
        EXPECT_EQ(static_cast<int>(removed.count() + relaid.count()) - removedBefore, tick.removals);
        // accepts() takes a row of the table, not of the model. After the last tick the chosen
        // device no longer matches, and these checks are passed over.
        if (!chosen.isEmpty() && model.accepts(table.findRowBySerial(chosen))) {
            EXPECT_EQ(grid.currentIndex().data().toString(), chosen);
            // The selection has to move along with the current row: one row selected, and the same
            // device.
            ASSERT_EQ(grid.selectionModel()->selectedRows().size(), 1);
            EXPECT_EQ(grid.selectionModel()->selectedRows().front().data().toString(), chosen);
        }
    }
    // The chosen row went as a removal: the view chose another as it does.
    EXPECT_TRUE(grid.currentIndex().isValid());
    EXPECT_NE(grid.currentIndex().data().toString(), chosen);
}

TEST_F(DeviceFilterTest, KeysFindClearRenameDeleteAndAskForTheHistory)
{
    addDevice(QStringLiteral("10000001"));
    addDevice(QStringLiteral("20000002"));
    DeviceGrid& grid = window->grid();
    DeviceFilterBar& bar = window->filterBar();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // need this wait.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Ctrl+F, typing filters, Escape shows every row again.
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar.searchField()->hasFocus());
    QTest::keyClicks(bar.searchField(), QStringLiteral("200000"));
    EXPECT_EQ(shownSerials(grid.tableModel()), QStringList{QStringLiteral("20000002")});
    QTest::keyClick(bar.searchField(), Qt::Key_Escape);
    EXPECT_TRUE(bar.searchField()->text().isEmpty());
    EXPECT_EQ(grid.tableModel().rowCount(), 2);
    EXPECT_TRUE(grid.hasFocus());

    // The keys act on the current row, found through the filter.
    bar.searchField()->setText(QStringLiteral("200000"));
    grid.setFocus();
    // The filter leaves one row, so model row 0 stands for 20000002. A key that took the model's
    // row for the table's would reach 10000001 instead.
    grid.setCurrentIndex(grid.tableModel().index(0, 0));
    QSignalSpy history(&grid, &DeviceGrid::historyRequested);
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.at(0).at(0).toString(), QStringLiteral("20000002"));

    // Answers the box that F2 opens, so the key click returns with the rename done.
    frontend.input = [](const QString&, const QString&, const QString&) { return QStringLiteral("Renamed"); };
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(table.cell(table.findRowBySerial(QStringLiteral("20000002")), DeviceColumn::DeviceName),
              QStringLiteral("Renamed"));

    QStringList asked;
    frontend.message = [&asked](const QString& text, MessageStyle, const QString&) {
        asked << text;
        return MessageAnswer::No;
    };
    QTest::keyClick(&grid, Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("20000002")));
    EXPECT_EQ(table.rowCount(), 2);  // No keeps it
    frontend.message = [](const QString&, MessageStyle, const QString&) { return MessageAnswer::Yes; };
    QTest::keyClick(&grid, Qt::Key_Delete);
    // -1 is the answer for a serial number that is not in the table.
    EXPECT_EQ(table.findRowBySerial(QStringLiteral("20000002")), -1);
    EXPECT_EQ(table.rowCount(), 1);
    // The search text is still set, so the device left in the table does not match and the grid is
    // empty.
    EXPECT_EQ(grid.tableModel().rowCount(), 0);
}

TEST_F(DeviceFilterTest, StatusBarAndTrayShowTheFleetAndTheLink)
{
    FleetStatus status;
    status.devices = 39;
    status.overdue = 2;
    status.reportsLastMinute = 120;
    status.port = 50001;
    status.localAddress = QStringLiteral("127.0.0.1");
    // tcpListening is left at its default; the first link text expects TCP as not listening.
    status.udpBound = true;
    status.rejectedLastMinute = 3;
    status.lastRejectSender = QStringLiteral("10.1.2.3");
    // The reason goes into the status as a finished text, so the language has to be set before
    // reasonText makes it.
    setCurrentLanguage(Language::English);
    status.lastRejectReason = FrameRejections::reasonText(FrameRejections::Reason::Unreadable);
    window->setLanguage(Language::English);
    window->showFleetStatus(status);

    const MainStatusBar& bar = window->statusPanels();
    EXPECT_EQ(bar.fleetPanel()->text(), QStringLiteral("39 devices · 2 overdue · 120 reports/min"));
    EXPECT_EQ(bar.linkPanel()->text(),
              QStringLiteral("UDP 127.0.0.1:50001 · TCP 127.0.0.1:50001 not listening, retrying · 3 rejected/min "
                             "(10.1.2.3: different key phrase?)"));
    ASSERT_NE(window->trayMenu(), nullptr);
    QStringList items;
    // An action without a text gives the empty entry expected before "Quit".
    for (const QAction* action : window->trayMenu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Show"), QStringLiteral("39 devices · 2 overdue · 120 reports/min"),
                                  QString(), QStringLiteral("Quit")}));
    EXPECT_TRUE(window->trayIcon()->toolTip().contains(QStringLiteral("2 overdue")));
    window->setLanguage(Language::German);
    // The same status is passed again so that the panel text is made in the new language.
    window->showFleetStatus(status);
    EXPECT_EQ(bar.fleetPanel()->text(), QStringLiteral("39 Geräte · 2 überfällig · 120 Meldungen/min"));

    // Both ports on the one address, one device, one report.
    status.devices = 1;
    // The number of overdue devices stays at 2 beside one device: each number gets its own
    // singular or plural, and they are not checked against each other.
    status.reportsLastMinute = 1;
    // With TCP listening too, both links share one entry for the common address and port. The last
    // sender and reason are still in the status, but with 0 rejections they are not shown.
    status.tcpListening = true;
    status.rejectedLastMinute = 0;
    window->showFleetStatus(status);
    EXPECT_EQ(bar.fleetPanel()->text(), QStringLiteral("1 Gerät · 2 überfällig · 1 Meldung/min"));
    EXPECT_EQ(bar.linkPanel()->text(), QStringLiteral("UDP/TCP 127.0.0.1:50001 · 0 abgewiesen/min"));
}

}  // namespace
