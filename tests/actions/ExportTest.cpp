/*
 * Drives the CSV and HTML device table exports in two ways: by calling deviceTableCsv and
 * deviceTableHtml directly, and by letting ChangeActionRunner write files into a temporary folder.
 * The fixture fills a table with names chosen to break quoting or escaping, and small parsers turn
 * the output back into fields that are compared with the input. In the runner tests
 * doChangeActions makes an export due, runPendingActions starts it, and then either the event loop
 * is turned until it is done or finishPendingActions completes it on the spot. The expected file
 * content is mostly computed from the same table after the export has ended, so later edits must
 * show up in the files. Problems are counted as messages on a HeadlessFrontend that is installed
 * for one test at a time.
 */
#include "ActionsTestSupport.h"

#include "actions/ChangeActionRunner.h"
#include "actions/DeviceTableExport.h"
#include "register/DeviceTable.h"
#include "shell/CurrentFrontend.h"
#include "shell/HeadlessFrontend.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// RFC 4180 reader: records of fields, quoted fields may hold anything.
QList<QStringList> parseCsv(const QString& text)
{
    // A record is stored only when its CRLF is met, so text after the last CRLF is dropped and a
    // file without the final line end comes out one record short. That makes the size checks of
    // the callers also check the ending.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote, and the extra step skips
            // its twin. This test must come before the one for a closing quote. For "neu, ""x"""
            // the comma is kept, the first pair gives a quote, x follows, the second pair gives a
            // quote and the last single quote closes the field: neu, "x".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

QString htmlUnescape(QString text)
{
    // The ampersand has to be decoded last. A name holding the text &lt; is written as &amp;lt;
    // and must come back as &lt;. Decoding &amp; first would produce &lt; and the next replacement
    // would turn that into a bare bracket.
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Each name strains a different part of the writers: quotes, the comma, mixed line ends, markup,
// an ampersand with apostrophes, umlauts, characters outside Latin-1, a NUL, and a field of 2002
// characters whose comma and quote come at its very end.
const QString kNastyNames[] = {
    QStringLiteral("Kasse \"Nord\""),
    QStringLiteral("Lager, Halle 2"),
    QStringLiteral("Zeile1\r\nZeile2\nZeile3"),
    QStringLiteral("<script>alert(1)</script>"),
    QStringLiteral("A & B 'x'"),
    QStringLiteral("Größe Übergabe"),
    QStringLiteral("Łódź 20 € \"Süd\""),
    QStringLiteral("mit") + QChar(0) + QStringLiteral("NUL"),
    QString(2000, QLatin1Char('x')) + QStringLiteral(",\""),
};

// Gives each test a fresh table of nine devices with the serials 10000000 to 10000008, in the
// order of kNastyNames, so the device of index i is in data row i + 1 as long as no sort order is
// set. Three columns are shown, which the cell arithmetic of the tests relies on.
class ExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the table is filled, so settings or logs left by an earlier test
        // cannot reach this one.
        TestEnvironment::instance().reset();
        int i = 0;
        for (const QString& name : kNastyNames)
            m_table.upsertDeviceRow(makeEntry(QString::number(10000000 + i++), name));
        m_table.setVisibleCols(QStringLiteral("SerialNumber DeviceName LastUpdate "));
    }
    DeviceTable m_table;
};

TEST_F(ExportTest, CsvHoldsVisibleColumnsWithCaptionsAndEveryNameIntact)
{
    const QByteArray csv = deviceTableCsv(m_table, Language::English);
    const QString text = QString::fromUtf8(csv);
    // fromUtf8 replaces malformed bytes by U+FFFD, so encoding the text again gives the same bytes
    // only if the export was well-formed UTF-8.
    ASSERT_EQ(text.toUtf8(), csv) << "valid UTF-8";
    const QList<QStringList> records = parseCsv(text);
    // One caption record plus one per name. A name whose comma or line break was not quoted would
    // change this count or the field count checked below, so the test stops here before indexing
    // into records.
    ASSERT_EQ(records.size(), 1 + std::size(kNastyNames));
    EXPECT_EQ(records[0], (QStringList{columnCaption(DeviceColumn::SerialNumber, Language::English),
                                       columnCaption(DeviceColumn::DeviceName, Language::English),
                                       columnCaption(DeviceColumn::LastUpdate, Language::English)}));
    for (std::size_t i = 0; i < std::size(kNastyNames); ++i) {
        QString expected = kNastyNames[i];
        // A NUL is not carried into the export; the expected name has U+FFFD in its place. The
        // check for a zero byte after the loop covers the rest of the output as well.
        expected.replace(QChar(0), QChar(0xFFFD));
        ASSERT_EQ(records[static_cast<qsizetype>(i) + 1].size(), 3) << i;
        EXPECT_EQ(records[static_cast<qsizetype>(i) + 1][1], expected) << i;
        EXPECT_EQ(records[static_cast<qsizetype>(i) + 1][2], QStringLiteral("2026-01-02 03:04:05")) << i;
    }
    EXPECT_FALSE(csv.contains('\0'));
    // A LastUpdate that is no time is exported as it came.
    DeviceEntry odd = makeEntry(QStringLiteral("20000000"), QStringLiteral("odd"));
    // This text holds a comma and quotes, so the time column has to be quoted like a name. The
    // device is new and the table is unsorted, which is why it is looked up as the last record.
    odd.lastUpdate = QStringLiteral("gestern, \"spät\"");
    m_table.upsertDeviceRow(odd);
    EXPECT_EQ(parseCsv(QString::fromUtf8(deviceTableCsv(m_table, Language::English))).last(),
              (QStringList{odd.serialNumber, odd.deviceName, odd.lastUpdate}));
    // German captions in the German export.
    EXPECT_TRUE(QString::fromUtf8(deviceTableCsv(m_table, Language::German))
                    .startsWith(columnCaption(DeviceColumn::SerialNumber, Language::German)));
}

TEST_F(ExportTest, HtmlIsOneEscapedDocumentWithEveryNameIntact)
{
    const QByteArray html = deviceTableHtml(m_table, Language::German);
    const QString text = QString::fromUtf8(html);
    ASSERT_EQ(text.toUtf8(), html);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_FALSE(text.contains(QStringLiteral("<script")));
    EXPECT_FALSE(text.contains(QStringLiteral("src=")));  // self-contained
    EXPECT_FALSE(html.contains('\0'));

    // The class excludes only the opening bracket, so line breaks inside a name still match. A
    // cell with an unescaped bracket would not match at all and would show up as a wrong cell
    // count.
    const QRegularExpression cellPattern(QStringLiteral("<td>([^<]*)</td>"));
    QStringList cells;
    for (auto it = cellPattern.globalMatch(text); it.hasNext();)
        cells << htmlUnescape(it.next().captured(1));
    // The cells form one flat list, three to a row: device i has its serial at 3i, its name at 3i
    // + 1 and its time at 3i + 2. Captions are not in td cells, so no offset is needed for them.
    ASSERT_EQ(cells.size(), 3 * static_cast<qsizetype>(std::size(kNastyNames)));
    for (std::size_t i = 0; i < std::size(kNastyNames); ++i) {
        QString expected = kNastyNames[i];
        expected.replace(QChar(0), QChar(0xFFFD));
        EXPECT_EQ(cells[static_cast<qsizetype>(i) * 3 + 1], expected) << i;
        EXPECT_EQ(cells[static_cast<qsizetype>(i) * 3 + 2], QStringLiteral("2026-01-02 03:04:05")) << i;
    }
    // Markup characters appear only as the document's own tags.
    QString stripped = text;
    // Removes whatever looks like a tag, that is a bracket followed by a letter, a slash or an
    // exclamation mark. Any angle bracket left over must have come unescaped from the data.
    stripped.remove(QRegularExpression(QStringLiteral("<[/!a-zA-Z][^<>]*>")));
    EXPECT_FALSE(stripped.contains(QLatin1Char('<')));
    EXPECT_FALSE(stripped.contains(QLatin1Char('>')));
}

// The files byte for byte: rows in display order (sorted, one removed and its
// place taken by a new device), the typed cells as texts, a time that is no time.
TEST_F(ExportTest, FilesHoldTheShownRowsInDisplayOrderByteForByte)
{
    DeviceTable table;
    table.setSortOrder(QStringLiteral("LastUpdate desc"));
    // The list names the columns to show but not their order: Synced comes first here, yet the
    // expected output starts with the serial number and ends with Synced.
    table.setVisibleCols(QStringLiteral("Synced DeviceName LastUpdate RemoteProt SerialNumber "));
    const char* times[] = {"2026-01-02 03:04:05", "2026-01-03 00:00:00", "gestern", "2025-12-31 23:59:59"};
    for (int i = 0; i < 4; ++i) {
        DeviceEntry e = makeEntry(QString::number(10000000 + i), QStringLiteral("Größe %1").arg(i));
        e.lastUpdate = QLatin1String(times[i]);
        // Device 1 gets the value 51, which is exported as GPRS TCP; the others get 7, which is
        // exported as a question mark. The device added later keeps the value from makeEntry and
        // shows AutoProt.
        e.remoteProt = static_cast<qint16>(i == 1 ? 51 : 7);
        table.upsertDeviceRow(e);
    }
    // Removing a device and then adding another checks that the export follows the shown order and
    // not the order of insertion. The new device has the time 2026-01-02 03:04:05 and so lands
    // third, between 10000001 and 10000003.
    table.removeRow(table.findRowBySerial(QStringLiteral("10000000")));
    table.upsertDeviceRow(makeEntry(QStringLiteral("20000000"), QStringLiteral("neu, \"x\"")));
    table.setSynced(QStringLiteral("10000001"), QStringLiteral("Y"));

    // With LastUpdate descending, the text gestern stands ahead of the real times. The literals
    // are split after \x9F because the letter e is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(deviceTableCsv(table, Language::English),
              QByteArray("Serial number,Device name,Last contact,Remote protocol,Synchronized\r\n"
                         "10000002,Gr\xC3\xB6\xC3\x9F" "e 2,gestern,?,N\r\n"
                         "10000001,Gr\xC3\xB6\xC3\x9F" "e 1,2026-01-03 00:00:00,GPRS TCP,Y\r\n"
                         "20000000,\"neu, \"\"x\"\"\",2026-01-02 03:04:05,AutoProt,N\r\n"
                         "10000003,Gr\xC3\xB6\xC3\x9F" "e 3,2025-12-31 23:59:59,?,N\r\n"));
    const QByteArray html = deviceTableHtml(table, Language::German);
    const qsizetype body = html.indexOf("<tbody>");
    ASSERT_GE(body, 0);
    // Compared from the body to the very end, so the closing tags and the final line end are fixed
    // too.
    EXPECT_EQ(html.mid(body),
              QByteArray("<tbody>\n"
                         "<tr><td>10000002</td><td>Gr\xC3\xB6\xC3\x9F" "e 2</td><td>gestern</td><td>?</td><td>N</td></tr>\n"
                         "<tr><td>10000001</td><td>Gr\xC3\xB6\xC3\x9F" "e 1</td><td>2026-01-03 00:00:00</td><td>GPRS TCP</td>"
                         "<td>Y</td></tr>\n"
                         "<tr><td>20000000</td><td>neu, &quot;x&quot;</td><td>2026-01-02 03:04:05</td><td>AutoProt</td>"
                         "<td>N</td></tr>\n"
                         "<tr><td>10000003</td><td>Gr\xC3\xB6\xC3\x9F" "e 3</td><td>2025-12-31 23:59:59</td><td>?</td><td>N</td></tr>\n"
                         "</tbody>\n</table>\n</body>\n</html>\n"));
}

TEST_F(ExportTest, ExportsRunOncePerBatchAndShowAFolderProblemOnce)
{
    QTemporaryDir dir;
    HeadlessFrontend frontend;
    // The runner's warnings go to whichever frontend is installed. It is a local object here, so
    // it has to be uninstalled at the end of the test or the global pointer would outlive it.
    installFrontend(&frontend);
    ChangeActionRunner runner(m_table);
    ActionSettings settings;
    settings.beep = false;
    settings.playSound = false;
    settings.exportCsv = true;
    settings.exportHtml = true;
    settings.exportCsvPath = dir.path() + QStringLiteral("/Export/list.csv");  // folder made on demand
    settings.exportHtmlPath = dir.path() + QStringLiteral("/Export/list.html");
    runner.setSettings(settings);

    // The entry only announces a change; the test does not put it into m_table. What gets written
    // is the table itself, as the comparison with deviceTableCsv further down shows.
    EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    EXPECT_FALSE(QFile::exists(settings.exportCsvPath)) << "written after the batch, not per report";
    runner.runPendingActions();
    // A report applied while the files are being written: written again after that.
    ASSERT_TRUE(runner.exportRunning());
    const DeviceEntry late = makeEntry(QStringLiteral("20000000"), QStringLiteral("late"));
    m_table.upsertDeviceRow(late);
    EXPECT_TRUE(runner.doChangeActions(late, false));
    runner.runPendingActions();
    QElapsedTimer waited;
    waited.start();
    // Both conditions are needed: between two exports nothing may be running while one is still
    // due. The time limit keeps a hanging export from blocking the test run, and the assertion
    // after the loop then fails.
    while ((runner.exportRunning() || runner.exportsPending()) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(runner.exportRunning());
    EXPECT_TRUE(readAll(settings.exportCsvPath).contains("late"));
    EXPECT_EQ(readAll(settings.exportCsvPath), deviceTableCsv(m_table, currentLanguage()));
    EXPECT_EQ(readAll(settings.exportHtmlPath), deviceTableHtml(m_table, currentLanguage()));
    EXPECT_EQ(frontend.messageCount(), 0);
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/Export")).entryList(QDir::Files).size(), 2) << "no temporary left";

    // A folder that cannot be made: one warning, however many reports follow.
    settings.exportCsvPath = dir.path() + QStringLiteral("/missing/deeper/list.csv");
    settings.exportHtml = false;
    runner.setSettings(settings);
    // finishPendingActions completes an export attempt on each pass, so there are five failures in
    // a row and still a single message. doChangeActions reports success all the same, since the
    // failure belongs to the later export.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
        runner.finishPendingActions();
    }
    EXPECT_EQ(frontend.messageCount(), 1);
    EXPECT_TRUE(frontend.lastText().contains(QStringLiteral("kann weder gefunden noch angelegt werden")));

    // Tried again at the next export: once the parent is there, the folder is made.
    QDir().mkpath(dir.path() + QStringLiteral("/missing"));
    // This success also ends the silence about the path. The count stays at 1 here and rises to 2
    // when the folder is gone again.
    EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    runner.finishPendingActions();
    EXPECT_TRUE(QFile::exists(settings.exportCsvPath));
    EXPECT_EQ(frontend.messageCount(), 1);

    // Once it works again, a new problem is shown again.
    QDir(dir.path() + QStringLiteral("/missing")).removeRecursively();
    EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    runner.finishPendingActions();
    // The second message proves that the warning is held back per spell of trouble and not for the
    // whole life of the runner.
    EXPECT_EQ(frontend.messageCount(), 2);
    installFrontend(nullptr);
}

// Three exports run against a path that is taken by a folder. One message is expected for the
// three failures, and the folder must still be there afterwards, so a failed replacement may not
// clear the target away first.
TEST_F(ExportTest, AnUnwritableFileKeepsItsOldContentAndIsReportedOnce)
{
    QTemporaryDir dir;
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    // A folder where the file should be: nothing can replace it.
    const QString path = dir.path() + QStringLiteral("/list.csv");
    QDir().mkpath(path);
    ChangeActionRunner runner(m_table);
    ActionSettings settings;
    settings.beep = false;
    settings.playSound = false;
    settings.exportCsv = true;
    settings.exportCsvPath = path;
    runner.setSettings(settings);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
        runner.finishPendingActions();
    }
    EXPECT_EQ(frontend.messageCount(), 1);
    EXPECT_TRUE(QFileInfo(path).isDir());
    installFrontend(nullptr);
}

// Switches both exports on, with the files directly in the temporary folder so that no folder has
// to be made. Sound and beep are off, leaving the exports as the actions under test. The returned
// paths are valid only while dir exists, because QTemporaryDir deletes its folder when it is
// destroyed.
ActionSettings bothExports(const QTemporaryDir& dir)
{
    ActionSettings settings;
    settings.beep = false;
    settings.playSound = false;
    settings.exportCsv = true;
    settings.exportHtml = true;
    settings.exportCsvPath = dir.path() + QStringLiteral("/list.csv");
    settings.exportHtmlPath = dir.path() + QStringLiteral("/list.html");
    return settings;
}

// Turns the event loop until no export is running or due, or until 30 seconds have passed. It does
// not fail by itself on a timeout, so the caller has to check exportRunning() afterwards.
void waitForExports(const ChangeActionRunner& runner)
{
    QElapsedTimer waited;
    waited.start();
    while ((runner.exportRunning() || runner.exportsPending()) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The copy is taken two rows per turn of the event loop while the table,
// the shown columns and the language change: the files show the table as
// it is when the copy ends (no report makes a second export due).
TEST_F(ExportTest, ACopyOverSeveralTurnsShowsTheTableAsItIsWhenItEnds)
{
    QTemporaryDir dir;
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    setCurrentLanguage(Language::German);
    ChangeActionRunner runner(m_table);
    runner.setSettings(bothExports(dir));
    // With nine rows and two rows per step the copy needs several turns, which leaves room for the
    // edits between the processEvents calls.
    runner.setCopyStepRows(2);
    m_table.setSortOrder(QStringLiteral("DeviceName asc"));
    ASSERT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    runner.runPendingActions();
    ASSERT_TRUE(m_table.isCopying());
    QCoreApplication::processEvents();
    // Four kinds of change hit a copy that is partly done: a row added, a row removed, a cell
    // renamed and the order reversed. A copy that merely carried on from its row position would
    // now skip or repeat rows.
    m_table.upsertDeviceRow(makeEntry(QStringLiteral("30000000"), QStringLiteral("Anfang")));
    m_table.removeRow(m_table.findRowBySerial(QStringLiteral("10000000")));
    m_table.setCell(m_table.findRowBySerial(QStringLiteral("10000001")), DeviceColumn::DeviceName,
                    QStringLiteral("umbenannt"));
    m_table.setSortOrder(QStringLiteral("DeviceName desc"));
    QCoreApplication::processEvents();
    // Changing the columns and the language makes rows already copied stale in shape and the
    // captions stale in wording. Synced is shown from here on, so the later setSynced call is
    // visible in the files.
    m_table.setVisibleCols(QStringLiteral("SerialNumber DeviceName Synced "));
    setCurrentLanguage(Language::English);
    QCoreApplication::processEvents();
    m_table.setSynced(QStringLiteral("10000002"), QStringLiteral("Y"));
    waitForExports(runner);
    ASSERT_FALSE(runner.exportRunning());
    // The expected bytes are built only now, after the last edit. Since none of the edits was
    // announced with doChangeActions, a stale first copy could not be covered up by a second
    // export.
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/list.csv")), deviceTableCsv(m_table, Language::English));
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/list.html")), deviceTableHtml(m_table, Language::English));
    EXPECT_EQ(frontend.messageCount(), 0);
    // The language is shared by the whole program, so it is put back for the tests that follow.
    setCurrentLanguage(Language::German);
    installFrontend(nullptr);
}

// A stop while the copy is under way: the files are written at once, as the
// table is at the stop.
TEST_F(ExportTest, AStopDuringACopyWritesTheTableAsItIsAtTheStop)
{
    QTemporaryDir dir;
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    {
        // The inner block ends the runner's life while the table and the frontend still exist,
        // which the last part of this test depends on.
        ChangeActionRunner runner(m_table);
        runner.setSettings(bothExports(dir));
        runner.setCopyStepRows(2);
        ASSERT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
        runner.runPendingActions();
        ASSERT_TRUE(runner.exportRunning());
        // These two edits are not reported to the runner. Rows are counted from 1, so removeRow(1)
        // takes out the first device, which the copy may already have passed.
        m_table.upsertDeviceRow(makeEntry(QStringLiteral("30000000"), QStringLiteral("zuletzt")));
        m_table.removeRow(1);
        // Completes the copy and the writing without any turn of the event loop by the test, so
        // the files can be read on the next lines.
        runner.finishPendingActions();
        EXPECT_FALSE(runner.exportRunning());
        EXPECT_FALSE(m_table.isCopying());
        EXPECT_EQ(readAll(dir.path() + QStringLiteral("/list.csv")), deviceTableCsv(m_table, currentLanguage()));
        EXPECT_EQ(readAll(dir.path() + QStringLiteral("/list.html")), deviceTableHtml(m_table, currentLanguage()));

        // Ended with a copy under way: the table is left without it.
        ASSERT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
        // The runner is destroyed with this copy unfinished. It has to detach from the table,
        // which lives on; the insertion after the block then checks that the table still takes
        // rows.
        runner.runPendingActions();
        ASSERT_TRUE(m_table.isCopying());
    }
    EXPECT_FALSE(m_table.isCopying());
    m_table.upsertDeviceRow(makeEntry(QStringLiteral("30000001"), QStringLiteral("danach")));
    EXPECT_EQ(frontend.messageCount(), 0);
    installFrontend(nullptr);
}

// Files of several MiB are written in pieces: every row once, in order; a
// disk that fills up after the first piece keeps the old file whole.
TEST_F(ExportTest, AFileOfManyPiecesHoldsEveryRowAndAFullDiskKeepsTheOldOne)
{
    // 4000 names of 1500 characters give 6,000,000 bytes, more than the 5,242,880 asserted below.
    // The letter changes from row to row, so a piece that is lost, doubled or swapped shows up as
    // a wrong name.
    for (int i = 0; i < 4000; ++i)
        m_table.upsertDeviceRow(makeEntry(QString::number(40000000 + i), QString(1500, QChar(u'a' + i % 26))));
    QTemporaryDir dir;
    HeadlessFrontend frontend;
    installFrontend(&frontend);
    ChangeActionRunner runner(m_table);
    runner.setSettings(bothExports(dir));
    ASSERT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    runner.finishPendingActions();
    const QString csvPath = dir.path() + QStringLiteral("/list.csv");
    const QByteArray csv = readAll(csvPath);
    ASSERT_GT(csv.size(), 5 << 20);
    const QList<QStringList> records = parseCsv(QString::fromUtf8(csv));
    ASSERT_EQ(records.size(), m_table.rowCount() + 1);
    // Table rows count from 1 and record 0 holds the captions, so record r belongs to row r
    // without any shift. value() yields an empty text for a short record, which then fails the
    // comparison instead of reading out of range.
    for (int r = 1; r <= m_table.rowCount(); ++r) {
        ASSERT_EQ(records[r].value(0), m_table.cell(r, DeviceColumn::SerialNumber)) << r;
        QString name = m_table.cell(r, DeviceColumn::DeviceName);
        name.replace(QChar(0), QChar(0xFFFD));
        ASSERT_EQ(records[r].value(1), name) << r;
    }
    const QByteArray html = readAll(dir.path() + QStringLiteral("/list.html"));
    EXPECT_EQ(html.count("<tr><td>"), m_table.rowCount());
    EXPECT_TRUE(html.endsWith("</tbody>\n</table>\n</body>\n</html>\n"));

    // The extra row makes the new content differ from the old. Without it, finding the old bytes
    // afterwards would prove nothing.
    m_table.upsertDeviceRow(makeEntry(QStringLiteral("50000000"), QStringLiteral("neu")));
    ASSERT_TRUE(runner.doChangeActions(makeEntry(QStringLiteral("1"), QStringLiteral("a")), false));
    {
        // The limit equals the size that the first file was shown to exceed, and the new file is
        // longer still, so it cannot fit. The block keeps the limit to the export alone, and the
        // files are read back after it has ended.
        const FileSizeLimit full(5 << 20);
        runner.finishPendingActions();
    }
    EXPECT_EQ(readAll(csvPath), csv);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/list.html")), html);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary left";
    // At least one message and not exactly one, because two files fail here and the test leaves
    // open whether they are reported together.
    EXPECT_GE(frontend.messageCount(), 1);
    EXPECT_TRUE(frontend.lastText().contains(QStringLiteral("write: "))) << frontend.lastText().toStdString();
    installFrontend(nullptr);
}

}  // namespace
