/*
 * Checks the device grid together with its model, row popup and columns dialog. Changes come in
 * from the table side as reports, colours and removals, or from the user side as header sorting,
 * popup items, keys and double clicks; the tests then read the model, the table, the database
 * file, the clipboard or the status bar. Boxes for a name or a question are answered by the
 * frontend callbacks, which in one test also change the table while the box is open. Popup and
 * copy calls take table rows counted from 1, while model indexes count from 0.
 */
#include "ViewsFixture.h"

#include "app/views/MainStatusBar.h"
#include "register/DeviceRegister.h"
#include "register/views/ColumnsDialog.h"
#include "register/views/DeviceGrid.h"
#include "register/views/DeviceTableModel.h"
#include "shell/views/KeyedMenu.h"
#include "shell/views/WindowPlacement.h"
#include "support/WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

using DeviceGridTest = MainWindowFixture;

// Reads the name from the database file over a connection of its own, so it tells what was stored
// and not what the table holds in memory. "<missing>" comes back when no row has the serial
// number, and also when the file cannot be opened or the query fails.
QString storedName(const DeviceDatabase& database, const QString& serial)
{
    QString name = QStringLiteral("<missing>");
    {
        // The inner block ends the life of db and query before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid-test-check"));
        db.setDatabaseName(database.settings().fileName);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT DeviceName FROM TALU WHERE SerialNumber = ?"));
            query.addBindValue(serial);
            if (query.exec() && query.next())
                name = query.value(0).toString();
        }
        db.close();
    }
    // Qt wants no database or query object of a connection left when it is removed. Removing it
    // also frees the name for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("grid-test-check"));
    return name;
}

// Takes a table row, counted from 1. The action is triggered directly, and its handlers, with any
// box the frontend answers, have run when trigger() returns. Triggering does not close the menu,
// so that is done by hand. A failed ASSERT_NE leaves just this helper; the calling test goes on.
void choosePopupItem(DeviceGrid& grid, int row, const QString& key)
{
    grid.openRowPopup(row, QPoint(10, 10));
    QAction* action = grid.popup().action(key);
    ASSERT_NE(action, nullptr);
    action->trigger();
    if (QMenu* menu = grid.popup().popupMenu())
        menu->close();
}

TEST_F(DeviceGridTest, ModelFollowsInsertsMovesDeletesAndSorts)
{
    DeviceTableModel& model = window->grid().tableModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.setSortOrder(QStringLiteral("LastUpdate desc"));
    // Each device reports one second after the one before, so with the newest on top 10000019 is
    // in row 0 and 10000000 in row 19.
    for (int i = 0; i < 20; ++i)
        table.upsertDeviceRow(viewEntry(QString::number(10000000 + i), QStringLiteral("2026-01-02 03:04:%1").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000019"));

    // A report moves its row to the top; the view's current row follows the device.
    window->grid().setCurrentIndex(model.index(19, 0));
    table.upsertDeviceRow(viewEntry(QStringLiteral("10000000"), QStringLiteral("2026-01-02 04:00:00")));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000000"));
    EXPECT_EQ(window->grid().currentIndex().row(), 0);
    // A time on the day before is older than all others, so the row goes from the top back to the
    // bottom.
    table.upsertDeviceRow(viewEntry(QStringLiteral("10000000"), QStringLiteral("2026-01-01 00:00:00")));
    EXPECT_EQ(model.index(19, 0).data().toString(), QStringLiteral("10000000"));
    EXPECT_EQ(window->grid().currentIndex().row(), 19);
    // Rows that others pass keep their device chosen too.
    window->grid().setCurrentIndex(model.index(5, 0));
    // Row 5 holds 10000014. When 10000000 passes it on the way to the top it becomes row 6, and
    // when 10000000 drops back it is row 5 again.
    const QString chosen = model.index(5, 0).data().toString();
    table.upsertDeviceRow(viewEntry(QStringLiteral("10000000"), QStringLiteral("2026-01-02 05:00:00")));
    EXPECT_EQ(window->grid().currentIndex().row(), 6);
    table.upsertDeviceRow(viewEntry(QStringLiteral("10000000"), QStringLiteral("2026-01-01 00:00:00")));
    EXPECT_EQ(model.index(window->grid().currentIndex().row(), 0).data().toString(), chosen);
    // The moves must not leave a second selected row behind.
    EXPECT_EQ(window->grid().selectionModel()->selectedRows().size(), 1);

    // Removes rows 20, 17, 14, 11, 8, 5 and 2: seven of twenty, so 13 stay. Going from the bottom
    // up keeps the numbers of the rows still to be removed valid. Row 1 with 10000019 is kept, and
    // the descending sort below expects it on top.
    for (int row = 20; row > 0; row -= 3)
        table.removeRow(row);
    EXPECT_EQ(model.rowCount(), 13);

    // A click on a header sorts the table and becomes its sortOrder.
    window->grid().horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    EXPECT_EQ(table.sortOrder(), QStringLiteral("DeviceName asc"));
    // The header's indicator and the view's own sort call are two ways in; both have to end in the
    // table's sortOrder.
    window->grid().sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(table.sortOrder(), QStringLiteral("SerialNumber desc"));
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000019"));
    // Takes the table down to nothing, so that the tester also sees the removal of the last row.
    while (table.rowCount() > 0)
        table.removeRow(1);
    EXPECT_EQ(model.rowCount(), 0);
}

// One device has a proper time and a protocol number with a name, the other a time text in another
// form and a number without a name. The cells have to show a usable text for both, and sorting has
// to cope with the mixture.
TEST_F(DeviceGridTest, ModelMakesTheTextsOfTheTypedCells)
{
    DeviceTableModel& model = window->grid().tableModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DeviceEntry named = viewEntry(QStringLiteral("10000001"), QStringLiteral("2026-12-28 23:58:48"));
    named.remoteProt = 61;
    DeviceEntry unnamed = viewEntry(QStringLiteral("10000002"), QStringLiteral("28.12.2026\t23:58"));
    unnamed.remoteProt = 7;
    table.upsertDeviceRow(named);
    table.upsertDeviceRow(unnamed);
    const int lastUpdate = columnIndex(DeviceColumn::LastUpdate);
    const int protocol = columnIndex(DeviceColumn::RemoteProt);
    EXPECT_EQ(model.index(0, lastUpdate).data().toString(), QStringLiteral("2026-12-28 23:58:48"));
    EXPECT_EQ(model.index(0, protocol).data().toString(), QStringLiteral("LAN TCP"));
    // The tab is shown as the visible sign U+2409. The escape takes exactly four hex digits, so
    // the "23" after it belongs to the time.
    EXPECT_EQ(model.index(1, lastUpdate).data().toString(), QStringLiteral("28.12.2026\u240923:58"))
        << "a text that is no time is shown as it came";
    EXPECT_EQ(model.index(1, protocol).data().toString(), QStringLiteral("?"));
    EXPECT_EQ(model.index(1, protocol).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Doppelklick kopiert das Remote-Protokoll in die Zwischenablage"));

    // 10000002 leads here by number, 7 before 61, and by text, "?" before "LAN TCP".
    model.sort(protocol, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000002"));
    model.sort(lastUpdate, Qt::AscendingOrder);  // as texts: "28.12..." after "2026-..."
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000001"));
    model.sort(lastUpdate, Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("10000002"));
}

TEST_F(DeviceGridTest, ReportsDoNotScrollTheGridToTheChosenRow)
{
    table.setSortOrder(QStringLiteral("LastUpdate desc"));
    // Sixty devices share a minute: 0 to 59 have 03:00, 60 to 119 have 03:01, and so on up to
    // 03:03. Rows with the same time stay in the order they came, so 10000059, the last of the
    // oldest group, ends in row 200.
    for (int i = 0; i < 200; ++i)
        table.upsertDeviceRow(viewEntry(QString::number(10000000 + i), QStringLiteral("2026-01-02 03:%1:00").arg(i / 60, 2, 10, QLatin1Char('0'))));
    DeviceGrid& grid = window->grid();
    grid.setCurrentIndex(grid.model()->index(150, 0));
    // Choosing row 150 scrolls the grid down to it, so the bar is set back to the top before the
    // report comes.
    grid.verticalScrollBar()->setValue(0);
    ASSERT_EQ(table.findRowBySerial(QStringLiteral("10000059")), 200);
    // The last row jumps to the top and pushes the chosen one from 150 to 151. Following the
    // chosen row must not move the scroll bar.
    table.upsertDeviceRow(viewEntry(QStringLiteral("10000059"), QStringLiteral("2026-01-02 04:00:00")));
    EXPECT_EQ(grid.currentIndex().row(), 151);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
}

TEST_F(DeviceGridTest, StoredSortAndColumnsAreShownAndUnknownOnesFallBack)
{
    // Column keys are written one after another, each followed by a blank; a text with one key
    // leaves one column visible.
    table.setVisibleCols(QStringLiteral("DeviceName "));
    table.setSortOrder(QStringLiteral("LastUpdate desc"));
    DeviceGrid& grid = window->grid();
    for (int column = 0; column < DeviceColumnCount; ++column)
        EXPECT_EQ(grid.isColumnHidden(column), column != columnIndex(DeviceColumn::DeviceName)) << column;
    // The order was set on the table and not by a click, so the header has to take its arrow from
    // there.
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), columnIndex(DeviceColumn::LastUpdate));
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    table.setVisibleCols(QStringLiteral("Nothing we know"));
    EXPECT_EQ(table.visibleCols(), defaultVisibleCols()) << "a text naming no column keeps the grid usable";
    EXPECT_FALSE(grid.isColumnHidden(columnIndex(DeviceColumn::SerialNumber)));
    // An unknown column is refused with false, and the earlier order is not kept: it becomes
    // empty, and the header shows no arrow, which is section -1.
    EXPECT_FALSE(table.setSortOrder(QStringLiteral("Colour desc")));
    EXPECT_EQ(table.sortOrder(), QString());
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(DeviceGridTest, EveryCaptionFitsItsColumnInBothLanguages)
{
    DeviceGrid& grid = window->grid();
    QHeaderView* header = grid.horizontalHeader();
    // A hidden column has the width 0, so all columns are shown before their widths are compared.
    for (int column = 0; column < DeviceColumnCount; ++column)
        table.setColumnVisible(static_cast<DeviceColumn>(column), true);
    for (const Language language : {Language::German, Language::English}) {
        window->setLanguage(language);
        for (int column = 0; column < DeviceColumnCount; ++column) {
            const QString caption = grid.model()->headerData(column, Qt::Horizontal).toString();
            // The header's size hint is the room the caption needs in the current language, so a
            // longer translation has to widen the column.
            EXPECT_GE(grid.columnWidth(column), header->sectionSizeHint(column)) << caption.toStdString();
            // The width set for the column is a lower limit as well. It is kept in twips and
            // divided to get pixels.
            EXPECT_GE(grid.columnWidth(column), columnInfo(static_cast<DeviceColumn>(column)).widthTwips / TwipsPerPixel);
        }
    }
    // A time and a full address are not cut either.
    DeviceEntry entry = viewEntry(QStringLiteral("12345678"), QStringLiteral("2026-12-28 23:58:48"));
    // Fifteen characters, the longest a dotted address can be.
    entry.gprsIpAddress = QStringLiteral("255.255.255.255");
    table.upsertDeviceRow(entry);
    // The size hint is asked for through the base class because QTableView makes that function
    // protected.
    for (const DeviceColumn column : {DeviceColumn::LastUpdate, DeviceColumn::GprsIpAddress})
        EXPECT_GE(grid.columnWidth(columnIndex(column)), static_cast<QAbstractItemView&>(grid).sizeHintForColumn(columnIndex(column))) << columnKey(column).toStdString();
}

TEST_F(DeviceGridTest, CaptionsTooltipsColoursAndHostileTexts)
{
    DeviceEntry entry = viewEntry(QStringLiteral("12345678"));
    // Line breaks, a tab, right-to-left letters, an ampersand and 5000 more characters in one
    // name: each could break a cell or a menu text in its own way.
    entry.deviceName = QStringLiteral("Line\r\nbreak\t\u05E9\u05DC\u05D5\u05DD & more") + QString(5000, QLatin1Char('x'));
    table.upsertDeviceRow(entry);
    table.setCellBackground(1, DeviceColumn::LastUpdate, 0x0000FF);  // red, as the platform numbers it
    DeviceTableModel& model = window->grid().tableModel();

    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Anlagenbezeichnung"));
    const QString shown = model.index(0, 2).data().toString();
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
    // The name has over 5000 characters; the cell gets at most 513 of them.
    EXPECT_LE(shown.size(), 513);
    // The lowest byte is red, so 0x0000FF becomes QColor(255, 0, 0) and not blue.
    EXPECT_EQ(model.index(0, 7).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    // The neighbouring cell has no colour of its own and returns an invalid value, which leaves
    // the view's usual background.
    EXPECT_FALSE(model.index(0, 6).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Doppelklick kopiert die Seriennummer in die Zwischenablage"));
    EXPECT_FALSE(model.index(0, columnIndex(DeviceColumn::VdSLanPort)).data(Qt::ToolTipRole).isValid())
        << "an empty port cell offers nothing";
    // The Synced column has no copy hint, in line with copyCell, which refuses that column.
    EXPECT_FALSE(model.index(0, columnIndex(DeviceColumn::Synced)).data(Qt::ToolTipRole).isValid());

    window->setLanguage(Language::English);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Device name"));
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Double click copies the serial number to the clipboard"));

    // The popup names the row with the name isolated from the serial number.
    window->grid().openRowPopup(1, QPoint(5, 5));
    const QString rename = window->grid().popup().displayedCaption(QStringLiteral("mnuPopupRename"));
    // U+2068 and U+2069 enclose the name as a piece of text with its own direction, so its
    // right-to-left letters cannot reorder the serial number in brackets behind it.
    EXPECT_TRUE(rename.startsWith(QStringLiteral("Rename \u2068Line")));
    EXPECT_TRUE(rename.endsWith(QStringLiteral("\u2069 (12345678)")));
    // In a menu text a single "&" marks the next character as access key, while "&&" draws one
    // ampersand.
    EXPECT_TRUE(rename.contains(QStringLiteral("&& more"))) << "an ampersand is no access key";
    // The popup cuts the name much shorter than a cell does, or the menu would be as wide as the
    // whole text.
    EXPECT_LT(rename.size(), 120);
    window->grid().popup().popupMenu()->close();
}

// The grid draws a cell from all its roles read at once: they are the ones
// read one by one, with and without a search, for every column.
TEST_F(DeviceGridTest, RolesReadTogetherAreTheRolesReadOneByOne)
{
    for (int i = 0; i < 6; ++i)
        table.upsertDeviceRow(viewEntry(QString::number(20000000 + i)));
    // One coloured cell, so that the background role has a value to compare as well.
    table.setCellBackground(3, DeviceColumn::LastUpdate, 0x0000FF);
    DeviceTableModel& model = window->grid().tableModel();
    const int roles[] = {Qt::DisplayRole,    Qt::ToolTipRole,       Qt::BackgroundRole, Qt::TextAlignmentRole,
                         Qt::FontRole,       Qt::ForegroundRole,    Qt::CheckStateRole, Qt::DecorationRole};
    for (const QString& search : {QString(), QStringLiteral("20000003")}) {
        SCOPED_TRACE(search.toStdString());
        model.setFilter(search, false);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                // multiData writes the values into these entries. A new set for each cell keeps a
                // value of the cell before from passing as the answer.
                std::vector<QModelRoleData> together(std::begin(roles), std::end(roles));
                const QModelIndex cell = model.index(row, column);
                model.multiData(cell, together);
                for (const QModelRoleData& role : together)
                    EXPECT_EQ(role.data(), cell.data(role.role())) << row << "/" << column << " role " << role.role();
            }
        }
    }
}

TEST_F(DeviceGridTest, RenameThroughThePopupIsStoredAndLeavesSyncAlone)
{
    addDevice(QStringLiteral("11111111"));
    addDevice(QStringLiteral("22222222"));
    table.setSynced(QStringLiteral("22222222"), QStringLiteral("Y"));
    // Cleared after the setup, so that the check below sees whether the rename itself sets it.
    table.setTableChanged(false);
    // The row found here is used to the end of the test: no reports come in, so the device stays
    // in its place.
    const int row = table.findRowBySerial(QStringLiteral("22222222"));

    frontend.input = [](const QString& prompt, const QString& title, const QString& defaultText) {
        EXPECT_EQ(prompt, QStringLiteral("Neuer Name für Site 22222222 ?"));
        EXPECT_EQ(title, QStringLiteral("\u2068Site 22222222\u2069 (22222222)"));
        EXPECT_EQ(defaultText, QStringLiteral("Site 22222222"));
        return QStringLiteral("Halle 7");
    };
    choosePopupItem(window->grid(), row, QStringLiteral("mnuPopupRename"));
    EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QStringLiteral("Halle 7"));
    EXPECT_EQ(storedName(database, QStringLiteral("22222222")), QStringLiteral("Halle 7"));
    EXPECT_EQ(table.cell(row, DeviceColumn::Synced), QStringLiteral("Y"));
    EXPECT_FALSE(table.tableChanged());

    // U+00C4 takes two bytes in UTF-8, so a result of 64 of them shows that the limit counts
    // characters and not bytes.
    frontend.input = [](const QString&, const QString&, const QString&) { return QString(200, QChar(0x00C4)); };
    // Empties the list, so that the one message counted below belongs to this rename.
    frontend.messages.clear();
    choosePopupItem(window->grid(), row, QStringLiteral("mnuPopupRename"));
    EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QString(64, QChar(0x00C4))) << "cut to the column width";
    EXPECT_EQ(storedName(database, QStringLiteral("22222222")), QString(64, QChar(0x00C4)));
    ASSERT_EQ(frontend.messages.size(), 1) << "the cut is said";
    EXPECT_TRUE(frontend.messages[0].startsWith(QStringLiteral("Der Name ist länger als 64 Zeichen; gespeichert wurde:\r\n")));

    // An empty answer counts as cancel, so a name cannot be emptied this way.
    frontend.input = [](const QString&, const QString&, const QString&) { return QString(); };
    choosePopupItem(window->grid(), row, QStringLiteral("mnuPopupRename"));
    EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QString(64, QChar(0x00C4))) << "cancel keeps the name";
}

// A name that cannot travel to the devices is refused with the reason (a
// blank before "$" would end every answer that carries it); nothing changes.
TEST_F(DeviceGridTest, RenameRefusesNamesThatCannotTravelOnTheLink)
{
    addDevice(QStringLiteral("11111111"));
    const int row = table.findRowBySerial(QStringLiteral("11111111"));
    // Just a part of each German message is compared, the part that names the reason: a blank
    // before "$", a control character, and a letter the link cannot carry.
    const struct {
        QString name;
        QString reasonPart;
    } cases[] = {
        {QStringLiteral("Shop $5"), QStringLiteral("Leerzeichen vor „$“")},
        {QStringLiteral("Halle\t7"), QStringLiteral("Steuerzeichen")},
        {QStringLiteral("Łódź"), QStringLiteral("Zeichen „Ł“")},
    };
    for (const auto& c : cases) {
        frontend.input = [&c](const QString&, const QString&, const QString&) { return c.name; };
        // Made anew for each name: if no message came it would be empty, and the check for the
        // reason would fail.
        QString shown;
        frontend.message = [&shown](const QString& text, MessageStyle style, const QString&) {
            shown = text;
            EXPECT_EQ(style, MessageStyle::Warning);
            return MessageAnswer::Ok;
        };
        choosePopupItem(window->grid(), row, QStringLiteral("mnuPopupRename"));
        EXPECT_TRUE(shown.contains(c.reasonPart)) << shown.toStdString();
        // Neither the table nor the database file may have taken the name.
        EXPECT_EQ(table.cell(row, DeviceColumn::DeviceName), QStringLiteral("Site 11111111"));
        EXPECT_EQ(storedName(database, QStringLiteral("11111111")), QStringLiteral("Site 11111111"));
    }
    window->setLanguage(Language::English);
    // The refusal is a whole sentence in the current language that quotes the name; an empty text
    // means the name can be used.
    EXPECT_EQ(DeviceRegister::nameRefusal(QStringLiteral("Shop $5")),
              QStringLiteral("The name \"Shop $5\" can't be used: devices receive it over the link, where a blank "
                             "before \"$\" ends the message. Please remove the blank before \"$\"."));
    // "$" is refused only after a blank: at the start, straight after a letter or with a blank
    // behind it, it is fine. Umlauts can travel too.
    for (const QString& fine : {QStringLiteral("Shop$5"), QStringLiteral("$ Störung"), QStringLiteral("Ärger 5")})
        EXPECT_EQ(DeviceRegister::nameRefusal(fine), QString()) << fine.toStdString();
}

// A cell too narrow for its text shows the whole text in its tooltip,
// before the copy hint; a cell that shows it all has only the hint.
TEST_F(DeviceGridTest, ACutCellShowsItsWholeTextInTheTooltip)
{
    addDevice(QStringLiteral("11111111"));
    DeviceGrid& grid = window->grid();
    grid.resize(900, 300);
    const int column = static_cast<int>(DeviceColumn::DeviceName);
    const QModelIndex cell = grid.model()->index(0, column);
    const QString hint = cell.data(Qt::ToolTipRole).toString();
    // With an empty hint the comparisons below would not show whether the hint is there.
    ASSERT_FALSE(hint.isEmpty());
    // At 400 pixels "Site 11111111" fits, at 20 it does not. The tooltip depends on the width at
    // the moment of the call, so the same index gives both answers.
    grid.setColumnWidth(column, 400);
    EXPECT_EQ(grid.cellToolTip(cell), hint);
    grid.setColumnWidth(column, 20);
    EXPECT_EQ(grid.cellToolTip(cell), QStringLiteral("Site 11111111\n") + hint);
}

TEST_F(DeviceGridTest, RenameFollowsItsDeviceWhileReportsMoveOrDeleteRows)
{
    // With the newest on top, the device that reported first is in row 2, and a later report can
    // move it while its name is being asked for.
    table.setSortOrder(QStringLiteral("LastUpdate desc"));
    addDevice(QStringLiteral("11111111"), QStringLiteral("2026-01-02 03:04:05"));
    addDevice(QStringLiteral("22222222"), QStringLiteral("2026-01-02 03:04:06"));
    ASSERT_EQ(table.findRowBySerial(QStringLiteral("11111111")), 2);

    // While the box is open a report moves the device to the top.
    frontend.input = [this](const QString&, const QString&, const QString&) {
        // After this report row 2 belongs to 22222222. A rename that kept the row number from the
        // popup would give the new name to the wrong device, so it has to go by the serial number.
        table.upsertDeviceRow(viewEntry(QStringLiteral("11111111"), QStringLiteral("2026-01-02 09:00:00")));
        return QStringLiteral("Moved");
    };
    choosePopupItem(window->grid(), 2, QStringLiteral("mnuPopupRename"));
    EXPECT_EQ(table.cell(table.findRowBySerial(QStringLiteral("11111111")), DeviceColumn::DeviceName), QStringLiteral("Moved"));
    EXPECT_EQ(table.cell(table.findRowBySerial(QStringLiteral("22222222")), DeviceColumn::DeviceName),
              QStringLiteral("Site 22222222"));

    // ... or the device is deleted meanwhile: nothing is renamed or stored.
    frontend.input = [this](const QString&, const QString&, const QString&) {
        // Takes the device out of the table alone; its row in the database stays.
        table.removeRow(table.findRowBySerial(QStringLiteral("22222222")));
        return QStringLiteral("Gone");
    };
    choosePopupItem(window->grid(), table.findRowBySerial(QStringLiteral("22222222")), QStringLiteral("mnuPopupRename"));
    EXPECT_EQ(table.rowCount(), 1);
    // The old name is still in the file, so the rename wrote nothing for a device that had left
    // the table.
    EXPECT_EQ(storedName(database, QStringLiteral("22222222")), QStringLiteral("Site 22222222"));
}

TEST_F(DeviceGridTest, DeleteThroughThePopupReachesDatabaseTableAndMirrorList)
{
    addDevice(QStringLiteral("11111111"));
    addDevice(QStringLiteral("22222222"));
    QString question;
    // Answers No and keeps the question, so that its wording can be compared once the popup call
    // has returned.
    frontend.message = [&question](const QString& text, MessageStyle style, const QString& title) {
        question = text;
        EXPECT_EQ(style, MessageStyle::YesNo | MessageStyle::Warning);
        EXPECT_EQ(title, QStringLiteral("TALU"));
        return MessageAnswer::No;
    };
    choosePopupItem(window->grid(), 1, QStringLiteral("mnuPopupDelete"));
    EXPECT_EQ(question, QStringLiteral("\u2068Site 11111111\u2069 (11111111) löschen ?"));
    EXPECT_EQ(table.rowCount(), 2) << "No keeps the device";

    frontend.message = [](const QString&, MessageStyle, const QString&) { return MessageAnswer::Yes; };
    // Once the first device is gone the second moves up to row 1, so the same row number deletes
    // both.
    choosePopupItem(window->grid(), 1, QStringLiteral("mnuPopupDelete"));
    choosePopupItem(window->grid(), 1, QStringLiteral("mnuPopupDelete"));  // the last row
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(window->grid().model()->rowCount(), 0);
    EXPECT_EQ(storedName(database, QStringLiteral("11111111")), QStringLiteral("<missing>"));
    EXPECT_EQ(storedName(database, QStringLiteral("22222222")), QStringLiteral("<missing>"));
    // The serial numbers stand in the order of deletion, each closed by a zero character. The
    // attempt answered with No left no entry.
    EXPECT_EQ(deletedDevices, QStringLiteral("11111111") + QChar(0) + QStringLiteral("22222222") + QChar(0));
}

TEST_F(DeviceGridTest, DoubleClickCopiesTheCellAndConfirmsInTheStatusBar)
{
    addDevice(QStringLiteral("12345678"));
    DeviceGrid& grid = window->grid();
    // A known text, so that the clipboard shows whether a copy took place.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // visualRect gives viewport coordinates, so the double click is sent to the viewport and not
    // to the grid itself.
    const QRect cell = grid.visualRect(grid.model()->index(0, columnIndex(DeviceColumn::GprsIpAddress)));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(window->statusPanels().panelText(4),
              QStringLiteral("Die GPRS-IP-Adresse \"10.1.2.3\" wurde in die Zwischenablage kopiert."));
    EXPECT_EQ(window->statusPanels().countdown(), 90);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A refused copy returns false and leaves the clipboard as it was.
    EXPECT_FALSE(grid.copyCell(1, columnIndex(DeviceColumn::Synced)));
    EXPECT_FALSE(grid.copyCell(1, columnIndex(DeviceColumn::VdSLanPort))) << "empty port cell";
    // copyCell counts table rows from 1, and with one device there is no row 2.
    EXPECT_FALSE(grid.copyCell(2, 0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(DeviceGridTest, ColumnDialogShowsOnlyTheTickedColumns)
{
    // Has to be called before the key that opens the dialog. The key click does not return until
    // the dialog is closed, so the timer is set first and fires in the dialog's own event loop,
    // where it changes the ticks and presses a button.
    auto answer = [this](bool ok) {
        QTimer::singleShot(0, window.get(), [ok]() {
            auto* dialog = mainWindowWidget()->findChild<ColumnsDialog*>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->columnBox(2)->text(), QStringLiteral("Anlagenbezeichnung"));
            // Checked in both runs: after the cancelled first one the dialog has to open with the
            // old ticks again.
            EXPECT_TRUE(dialog->columnBox(2)->isChecked());
            EXPECT_FALSE(dialog->columnBox(14)->isChecked());
            // Room for the whole title beside the title bar's buttons.
            EXPECT_GT(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 90);
            // The ticks are changed before either button is pressed, so Cancel has something to
            // throw away.
            dialog->columnBox(2)->setChecked(false);
            dialog->columnBox(14)->setChecked(true);
            dialog->findChild<QPushButton*>(ok ? QStringLiteral("cmdOK") : QStringLiteral("cmdCancel"))->click();
        });
    };
    const QString before = table.visibleCols();
    answer(false);
    QTest::keyClick(&window->grid(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(table.visibleCols(), before);

    answer(true);
    QTest::keyClick(&window->grid(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(table.visibleCols().contains(QStringLiteral("DeviceName")));
    // The last key also ends with a blank, the same form that setVisibleCols reads.
    EXPECT_TRUE(table.visibleCols().endsWith(QStringLiteral("Synced ")));
    EXPECT_TRUE(window->grid().isColumnHidden(columnIndex(DeviceColumn::DeviceName)));
    EXPECT_FALSE(window->grid().isColumnHidden(columnIndex(DeviceColumn::Synced)));
}

}  // namespace
