#include "ViewsFixture.h"

#include "register/views/DeviceGrid.h"
#include "register/views/HistoryDialog.h"
#include "register/views/HistoryTimeline.h"
#include "shell/views/KeyedMenu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

using HistoryDialogTest = MainWindowFixture;

HistoryEvent event(const char* time, const char* kind, const char* before, const char* after)
{
    return {QStringLiteral("11111111"), QLatin1String(time), QLatin1String(kind), QLatin1String(before), QLatin1String(after)};
}

TEST_F(HistoryDialogTest, ListsTheChangesNewestFirstAndDrawsContactsAndOverdueDays)
{
    const QDate today = QDate::currentDate();
    auto at = [&today](int daysAgo, const char* clock) {
        return today.addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd")).toStdString() + ' ' + clock;
    };
    const std::string t0 = at(0, "08:00:00"), t3 = at(3, "09:00:00"), t5 = at(5, "10:00:00"), t9 = at(9, "11:00:00"),
                      t40 = at(40, "12:00:00");
    const std::vector<HistoryEvent> events{
        event(t0.c_str(), HistoryEvent::Contacts, "", "12"),
        event(t3.c_str(), HistoryEvent::Recovered, t9.c_str(), t3.c_str()),
        event(t3.c_str(), HistoryEvent::Contacts, "", "4"),
        event(t5.c_str(), HistoryEvent::Address, "10.0.0.1", "10.0.0.2"),
        event(t40.c_str(), HistoryEvent::Network, "GPRS", "LAN"),
    };
    setCurrentLanguage(Language::English);
    HistoryDialog dialog(QStringLiteral("Depot (11111111)"), events, QString(), QDateTime());
    ASSERT_EQ(dialog.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), QStringLiteral("in contact again after being overdue"));
    EXPECT_EQ(dialog.list()->topLevelItem(1)->text(1), QStringLiteral("Address"));
    EXPECT_EQ(dialog.list()->topLevelItem(1)->text(2), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(dialog.list()->topLevelItem(2)->text(3), QStringLiteral("LAN"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("History of Depot (11111111)"));

    const HistoryTimeline& timeline = *dialog.timeline();
    const int last = HistoryTimeline::Days - 1;
    EXPECT_EQ(timeline.contactsOn(last), 12);
    EXPECT_EQ(timeline.contactsOn(last - 3), 4);
    EXPECT_EQ(timeline.contactsOn(last - 1), 0);
    for (int day = 0; day <= last; ++day)
        EXPECT_EQ(timeline.overdueOn(day), day >= last - 9 && day <= last - 3) << day;

    // Overdue now: marked up to today; a failed read says why.
    HistoryDialog overdue(QStringLiteral("Depot"), {}, QStringLiteral("no such table"),
                          QDateTime(today.addDays(-2), QTime(6, 0)));
    EXPECT_TRUE(overdue.timeline()->overdueOn(last));
    EXPECT_TRUE(overdue.timeline()->overdueOn(last - 2));
    EXPECT_FALSE(overdue.timeline()->overdueOn(last - 3));
    EXPECT_EQ(overdue.findChild<QLabel*>()->text(), QStringLiteral("The history could not be read: no such table"));
    setCurrentLanguage(Language::German);
}

TEST_F(HistoryDialogTest, ThePopupAsksForTheHistoryOfItsRow)
{
    addDevice(QStringLiteral("10000001"));
    addDevice(QStringLiteral("20000002"));
    DeviceGrid& grid = window->grid();
    QSignalSpy asked(&grid, &DeviceGrid::historyRequested);
    const int row = table.findRowBySerial(QStringLiteral("20000002"));
    grid.openRowPopup(row, QPoint(10, 10));
    QAction* action = grid.popup().action(QStringLiteral("mnuPopupHistory"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Verlauf…"));
    action->trigger();
    if (QMenu* menu = grid.popup().popupMenu())
        menu->close();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("20000002"));
}

}  // namespace
