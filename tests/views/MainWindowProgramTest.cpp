/*
 * Runs the whole Application with its MainWindow on a temporary database and stored settings, from
 * start to shutdown. Each test writes the settings first, closes the store, connects the window to
 * the program and only then starts it. The window lives in an inner block, so it is gone before
 * the Application whose devices it uses. What shutdown leaves behind, settings in one test and a
 * log line in the other, is checked after that block.
 */
#include "app/Application.h"
#include "ViewsFixture.h"
#include "app/views/MainWindowHooks.h"
#include "register/DeviceReport.h"
#include "register/PendingReports.h"
#include "register/views/DeviceGrid.h"
#include "register/views/DeviceTableModel.h"
#include "shell/CurrentFrontend.h"
#include "shell/Settings.h"
#include "shell/views/KeyedMenu.h"
#include "support/FakeClock.h"
#include "support/RawSettings.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

namespace {

// The settings of a program run in English on a local database file and a
// known public address.
void storeProgramSettings(const QString& file)
{
    // These values have to be written before the start, which takes the database, the caption's
    // address and the language from them.
    writeRawText(QStringLiteral("DataBase"), QStringLiteral("Mode"), QStringLiteral("Access"));
    writeRawText(QStringLiteral("DataBase"), QStringLiteral("FileName"), file);
    writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("192.0.2.1"));
    writeRawInt(QStringLiteral("Main"), QStringLiteral("Language"), 1);
}

// The program as main() puts it together: the window's steps run inside the
// start-up and the shutdown.
TEST(MainWindowProgramTest, StartFillsTheGridAndQuitShutsDownThroughTheWindow)
{
    // Comes first, as the home folder and the settings used below belong to the test environment.
    TestEnvironment::instance().reset();
    ScriptedFrontend frontend;
    installFrontend(&frontend);
    const QString file = TestEnvironment::instance().home() + QStringLiteral("/program-test.db");
    QFile::remove(file);
    {
        // The block ends this database object before the Application opens the same file.
        DatabaseSettings settings;
        settings.fileName = file;
        DeviceDatabase database;
        ASSERT_TRUE(database.openDeviceDatabase(settings));
        for (const char* serial : {"10000001", "10000002", "10000003"})
            ASSERT_TRUE(database.storeEntry(viewEntry(QLatin1String(serial))));
    }
    storeProgramSettings(file);
    // The sort order is the reverse of the order in which the devices were stored, so a grid that
    // ignored it would show 10000001 first.
    writeRawText(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QStringLiteral("SerialNumber desc"));
    closeSettingsStore();

    FakeClock clock{QDateTime::currentDateTime()};
    Application talu(clock);
    {
        MainWindow window(talu.devices(), clock, mainWindowServices(talu));
        // Connected before start(), so that the window's own steps are in place when the start-up
        // reaches them.
        connectMainWindow(talu, window);
        ASSERT_TRUE(talu.start());
        window.show();
        // The rows may need several ticks to arrive. The loop ends as soon as three are there and
        // gives up after 20 ticks, so a failed load ends in the assertion below and not in an
        // endless wait.
        for (int tick = 0; tick < 20 && talu.table().rowCount() < 3; ++tick)
            talu.mainTick();
        DeviceGrid& grid = window.grid();
        ASSERT_EQ(grid.model()->rowCount(), 3);
        EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("10000003")) << "stored sort order";
        EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Serial number"));
        EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Talu - 192.0.2.1:")));
        EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("  (local 127.0.0.1:")));

        // From here on message boxes are answered with Yes, so a question before the deletion
        // doesn't stop it.
        frontend.message = [](const QString&, MessageStyle, const QString&) { return MessageAnswer::Yes; };
        // Row 2 is expected to be 10000002, the second of three: the popup's rows count from one,
        // while the model index above counts from zero.
        grid.openRowPopup(2, QPoint(1, 1));
        grid.popup().action(QStringLiteral("mnuPopupDelete"))->trigger();
        EXPECT_EQ(talu.table().findRowBySerial(QStringLiteral("10000002")), -1);
        // Each serial in the list is ended by a null character, and the list is stored in that
        // form, as the check after shutdown shows.
        EXPECT_EQ(talu.deletedDevices(), QStringLiteral("10000002") + QChar(0));

        QSignalSpy closed(&window, &MainWindow::closed);
        QTest::keyClick(&grid, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(closed.count(), 1);
        // Moved partly off the left edge on purpose: the stored Left is expected to be 0, not -30.
        window.move(-30, 10);
        // Has to run while the window still exists, because the window's placement is saved on the
        // way.
        talu.shutdown();
    }
    // The store is opened anew, so the checks below see what shutdown has written.
    initSettingsStore(QString());
    ASSERT_TRUE(openSettingsStore());
    EXPECT_TRUE(readRawBool(QStringLiteral("Main"), QStringLiteral("Long"), false));
    // The default of -1 keeps a missing value from passing for the expected 0.
    EXPECT_EQ(readRawHex(QStringLiteral("Main"), QStringLiteral("Left"), -1), 0);
    EXPECT_EQ(readRawText(QStringLiteral("Grid"), QStringLiteral("SortOrder"), QString()), QStringLiteral("SerialNumber desc"));
    EXPECT_EQ(readRawText(QStringLiteral("MirrorServer"), QStringLiteral("DeletedDevices"), QString()),
              QStringLiteral("10000002") + QChar(0));
    // The front end is a local object and must not stay installed after the test returns.
    installFrontend(nullptr);
    // The stored setting switched the shared language to English; later tests expect German.
    setCurrentLanguage(Language::German);
}

// Quitting while reports wait asks first and says what waits; No keeps the
// program running, Yes ends it, and the stop is in the main log.
TEST(MainWindowProgramTest, QuitAsksWhileReportsWaitAndTheStopIsLogged)
{
    TestEnvironment::instance().reset();
    ScriptedFrontend frontend;
    installFrontend(&frontend);
    const QString file = TestEnvironment::instance().home() + QStringLiteral("/quit-test.db");
    QFile::remove(file);
    storeProgramSettings(file);
    for (const char* key : {"Port", "AnswerPort", "CallBackPort"})
        writeRawText(QStringLiteral("Network"), QLatin1String(key), QStringLiteral("0"));
    closeSettingsStore();

    FakeClock clock{QDateTime::currentDateTime()};
    Application talu(clock);
    {
        MainWindow window(talu.devices(), clock, mainWindowServices(talu));
        connectMainWindow(talu, window);
        ASSERT_TRUE(talu.start());
        window.show();
        // Put straight into the queue, and no tick follows, so the report is still waiting when
        // the program is asked to quit.
        talu.reports().appendReport(DeviceReport{
            QStringLiteral("12345678\t20000001\tTX-2000\t5.43\tLAN\t8000\tphrase\t9002\t9001\t51\tSite\t+4917012345"),
            clock.now(), QStringLiteral("10.2.0.1")});
        QSignalSpy closed(&window, &MainWindow::closed);
        QStringList asked;
        // The text is added before the size is tested, so the first question finds a size of 1 and
        // gets No, and any later one gets Yes.
        frontend.message = [&asked](const QString& text, MessageStyle style, const QString&) {
            asked << text;
            EXPECT_TRUE(asksYesNo(style));
            return asked.size() == 1 ? MessageAnswer::No : MessageAnswer::Yes;
        };
        QTest::keyClick(&window.grid(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first(), QStringLiteral("Quit TALU now?\n\n- 1 report(s) not yet applied"));
        // After No the window must neither report its closing nor disappear.
        EXPECT_EQ(closed.count(), 0);
        EXPECT_TRUE(window.isVisible());
        window.close();  // no tray here: the close button quits too, after asking
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(closed.count(), 1);
        // Set before shutdown, which puts the reason into the log line checked below.
        talu.setStopReason(QStringLiteral("the main window was closed"));
        talu.shutdown();
    }
    EXPECT_TRUE(TestEnvironment::instance().readLog(QStringLiteral("TALU")).contains(
        QStringLiteral("TALU stopped: the main window was closed")));
    installFrontend(nullptr);
    setCurrentLanguage(Language::German);
}

}  // namespace
