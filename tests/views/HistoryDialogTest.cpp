/*
 * Tests the device history from the popup entry that asks for it to the dialog that shows it. The
 * dialog is first filled by hand with made-up events, then through a MainWindow whose readHistory
 * service reads from a database with a running worker. The last test checks just the signal that
 * the grid sends for a row. Rows reach the dialog later than it opens, so the tests look at the
 * loading state before they look at the list.
 */
#include "ViewsFixture.h"

#include "register/history/DeviceHistory.h"
#include "register/views/DeviceGrid.h"
#include "register/views/HistoryDialog.h"
#include "register/views/HistoryTimeline.h"
#include "shell/views/KeyedMenu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeWidget>

#include "support/WaitUntil.h"

namespace {

using HistoryDialogTest = MainWindowFixture;

// The serial is fixed, so a test that reads these events back has to ask for 11111111.
HistoryEvent event(const char* time, const char* kind, const char* before, const char* after)
{
    return {QStringLiteral("11111111"), QLatin1String(time), QLatin1String(kind), QLatin1String(before), QLatin1String(after)};
}

TEST_F(HistoryDialogTest, ListsTheChangesNewestFirstAndDrawsContactsAndOverdueDays)
{
    const QDate today = QDate::currentDate();
    // Dates count back from today because the timeline's last day is today; fixed dates would
    // drift out of it.
    auto at = [&today](int daysAgo, const char* clock) {
        return today.addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd")).toStdString() + ' ' + clock;
    };
    // Held in named strings because event() takes bare character pointers, which have to stay
    // valid while the list below is built.
    const std::string t0 = at(0, "08:00:00"), t3 = at(3, "09:00:00"), t5 = at(5, "10:00:00"), t9 = at(9, "11:00:00"),
                      t40 = at(40, "12:00:00");
    // The Recovered event carries the overdue span in its two values: overdue from nine days ago
    // until three days ago.
    const std::vector<HistoryEvent> events{
        event(t0.c_str(), HistoryEvent::Contacts, "", "12"),
        event(t3.c_str(), HistoryEvent::Recovered, t9.c_str(), t3.c_str()),
        event(t3.c_str(), HistoryEvent::Contacts, "", "4"),
        event(t5.c_str(), HistoryEvent::Address, "10.0.0.1", "10.0.0.2"),
        event(t40.c_str(), HistoryEvent::Network, "GPRS", "LAN"),
    };
    setCurrentLanguage(Language::English);
    HistoryDialog dialog(QStringLiteral("Depot (11111111)"), QDateTime());
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_EQ(dialog.note()->text(), QStringLiteral("Reading the history…"));
    dialog.showHistory(events);
    EXPECT_TRUE(dialog.note()->text().isEmpty());
    // Five events make three rows: the two Contacts events go to the timeline as counts and are
    // not listed.
    ASSERT_EQ(dialog.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("in contact again after being overdue"));
    EXPECT_EQ(dialog.list()->topLevelItem(1)->text(1), QStringLiteral("Address"));
    EXPECT_EQ(dialog.list()->topLevelItem(1)->text(2), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(3), QStringLiteral("LAN"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("History of Depot (11111111)"));

    const HistoryTimeline& timeline = *dialog.timeline();
    // Day indexes grow towards today, so last is today and last - 3 is the day of t3.
    const int last = HistoryTimeline::Days - 1;
    EXPECT_EQ(timeline.contactsOn(last), 12);
    EXPECT_EQ(timeline.contactsOn(last - 3), 4);
    EXPECT_EQ(timeline.contactsOn(last - 1), 0);
    // Both ends of the span are marked: from last - 9 to last - 3 makes seven days, and the days
    // on either side stay clear.
    for (int day = 0; day <= last; ++day)
        EXPECT_EQ(timeline.overdueOn(day), day >= last - 9 && day <= last - 3) << day;

    // Overdue now: marked up to today; a failed read says why.
    HistoryDialog overdue(QStringLiteral("Depot"), QDateTime(today.addDays(-2), QTime(6, 0)));
    // No events at all are passed, so the marks from last - 2 to last can come just from the
    // overdue time given to the constructor.
    overdue.showHistory({}, QStringLiteral("no such table"));
    EXPECT_TRUE(overdue.timeline()->overdueOn(last));
    EXPECT_TRUE(overdue.timeline()->overdueOn(last - 2));
    EXPECT_FALSE(overdue.timeline()->overdueOn(last - 3));
    EXPECT_EQ(overdue.note()->text(), QStringLiteral("The history could not be read: no such table"));
    // The language is shared by the whole test program, and other tests here expect German texts.
    setCurrentLanguage(Language::German);
}

// The window opens the dialog at once and the rows follow from the store
// worker; a dialog closed before they come is left alone.
TEST_F(HistoryDialogTest, TheDialogOpensAtOnceAndFillsWhenTheWorkerHasRead)
{
    addDevice(QStringLiteral("11111111"));
    // Declared before the window below, whose service holds a reference to it, so it is destroyed
    // after that window.
    DeviceHistory history(database, clock);
    history.record(event("2026-01-02 03:04:05", HistoryEvent::Address, "10.0.0.1", "10.0.0.2"));
    history.record(event("2026-01-03 03:04:05", HistoryEvent::Network, "GPRS", "LAN"));
    database.startWorker();
    history.onTick(true);
    MainWindowServices services;
    services.readHistory = [&history](const QString& serial, DeviceHistory::ReadDone done) { history.read(serial, std::move(done)); };
    MainWindow other(devices, clock, services);
    other.show();
    // Looks the dialog up anew on each call, since a kept pointer could dangle once the dialog has
    // been closed.
    auto historyDialog = [&other] { return qobject_cast<HistoryDialog*>(other.openDialog(QStringLiteral("History"))); };

    other.showHistory(QStringLiteral("11111111"));
    ASSERT_NE(historyDialog(), nullptr);
    EXPECT_TRUE(historyDialog()->isLoading());
    // Closed without waiting for its rows, so the answer to this first read may find no dialog.
    // The wait makes sure that the next request opens a new dialog instead of finding the old one.
    historyDialog()->close();
    ASSERT_TRUE(waitUntil([&] { return historyDialog() == nullptr; }));

    other.showHistory(QStringLiteral("11111111"));
    HistoryDialog* dialog = historyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isLoading()) << "the rows come from the worker, after this returns";
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isLoading(); }, 30000));
    ASSERT_EQ(dialog->list()->topLevelItemCount(), 2) << dialog->note()->text().toStdString();
    // The change of 3 January stands above that of 2 January, though it was recorded second.
    EXPECT_EQ(dialog->list()->topLevelItem(0)->text(3), QStringLiteral("LAN"));
    EXPECT_EQ(dialog->list()->topLevelItem(1)->text(2), QStringLiteral("10.0.0.1"));
    // Called while the history and the window still exist, as both are destroyed when the test
    // returns.
    database.finishStores(10000);
}

TEST_F(HistoryDialogTest, ThePopupAsksForTheHistoryOfItsRow)
{
    // Two devices, so that a request naming the wrong row's serial would show.
    addDevice(QStringLiteral("10000001"));
    addDevice(QStringLiteral("20000002"));
    DeviceGrid& grid = window->grid();
    QSignalSpy asked(&grid, &DeviceGrid::historyRequested);
    // The row is looked up by serial, so the test doesn't depend on where the table places the
    // device.
    const int row = table.findRowBySerial(QStringLiteral("20000002"));
    grid.openRowPopup(row, QPoint(10, 10));
    QAction* action = grid.popup().action(QStringLiteral("mnuPopupHistory"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Verlauf…"));
    action->trigger();
    // The action was triggered directly and not by a click in the menu, so an open menu has to be
    // closed here.
    if (QMenu* menu = grid.popup().popupMenu())
        menu->close();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("20000002"));
}

}  // namespace
