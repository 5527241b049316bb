/*
 * Drives the main window as a user would, with keys, menu items and double clicks, and checks the
 * outcome in the menu, the caption, the status bar and the stored settings. The fixture supplies
 * the window, the devices, the clock and a scripted front end that stands in for message and input
 * boxes. Tests that need special services or another instance number build a second MainWindow.
 * Some menu items and the trace dialog hold up their caller until the dialog closes, so those
 * tests start a timer beforehand that acts on the open dialog.
 */
#include "ViewsFixture.h"

#include "app/views/MainStatusBar.h"
#include "app/views/StatusPanel.h"
#include "register/views/DeviceGrid.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "shell/TraceFlags.h"
#include "shell/views/KeyNames.h"
#include "shell/views/KeyedMenu.h"
#include "shell/views/TraceFlagsDialog.h"
#include "support/RawSettings.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

using MainWindowTest = MainWindowFixture;

// Switching the language changes the menu and the stored setting at once, while the caption waits
// for updateCaption().
TEST_F(MainWindowTest, CtrlTwoSwitchesTheMenuToEnglishAndCtrlOneBack)
{
    window->updateCaption();
    const QString germanCaption = window->windowTitle();
    ASSERT_TRUE(germanCaption.contains(QStringLiteral("(lokal ")));

    QTest::keyClick(&window->grid(), Qt::Key_2, Qt::ControlModifier);
    KeyedMenu& menu = window->menu();
    EXPECT_EQ(currentLanguage(), Language::English);
    EXPECT_EQ(menu.itemCaption(QStringLiteral("mnuFile")), QStringLiteral("&File"));
    // The displayed caption is the item's text, a tab and the key's name; that name remains the
    // German Strg even in English.
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuFileQuit")), QStringLiteral("&Quit\tStrg-Q"));
    EXPECT_EQ(menu.itemCaption(QStringLiteral("mnuSettingsCols")), QStringLiteral("&Table columns"));
    // The item of the language in use is hidden, so the menu offers just the other one.
    EXPECT_FALSE(menu.itemVisible(QStringLiteral("mnuEnglish")));
    EXPECT_TRUE(menu.itemVisible(QStringLiteral("mnuGerman")));
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Language"), QString()), QStringLiteral("1"));
    EXPECT_EQ(window->windowTitle(), germanCaption) << "the caption changes only at the next UpdateCaption";
    window->updateCaption();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("(local ")));

    QTest::keyClick(&window->grid(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(currentLanguage(), Language::German);
    EXPECT_EQ(menu.itemCaption(QStringLiteral("mnuHelpAbout")), QStringLiteral("Ü&ber"));
    EXPECT_TRUE(menu.itemVisible(QStringLiteral("mnuEnglish")));
    EXPECT_FALSE(menu.itemVisible(QStringLiteral("mnuGerman")));
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Language"), QString()), QStringLiteral("0"));
}

TEST_F(MainWindowTest, CtrlQClosesTheProgramAndCtrlShiftQDoesNothing)
{
    QSignalSpy closed(window.get(), &MainWindow::closed);
    // Modifiers have to match exactly: Shift held in addition makes it another key, not Ctrl+Q.
    QTest::keyClick(&window->grid(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(&window->grid(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, ShortcutsNeedAVisibleEnabledItemAndShowTheirKeysInTheCaption)
{
    KeyedMenu& menu = window->menu();
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuTALUHelp")), QStringLiteral("&Hilfesystem\tShift-F1"));
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuContextHelp")), QStringLiteral("&Kontext-Hilfe\tF1"));
    EXPECT_EQ(keyTextName(46), QStringLiteral("Entf."));

    QStringList clicked;
    // Both commands write into one list, so its order shows that each key reached its own item:
    // Shift+F1 first, then F1.
    window->setCommand(QStringLiteral("mnuContextHelp"), [&clicked]() { clicked << QStringLiteral("context"); });
    window->setCommand(QStringLiteral("mnuTALUHelp"), [&clicked]() { clicked << QStringLiteral("help"); });
    QTest::keyClick(&window->grid(), Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(&window->grid(), Qt::Key_F1);
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("help"), QStringLiteral("context")}));

    menu.setItemEnabled(QStringLiteral("mnuContextHelp"), false);
    // 112 with shift state 0 is the F1 that worked above; with its item disabled the key counts as
    // not handled.
    EXPECT_FALSE(menu.checkShortCut(112, 0));
    menu.setItemVisible(QStringLiteral("mnuTALUHelp"), false);
    EXPECT_FALSE(menu.checkShortCut(112, ShiftState::Shift));
    // Still the two entries from before, so neither refused shortcut ran its command.
    EXPECT_EQ(clicked.size(), 2);
    // An unknown item name gives a question mark as caption instead of a failure.
    EXPECT_EQ(menu.itemCaption(QStringLiteral("mnuNothing")), QStringLiteral("?"));
}

TEST_F(MainWindowTest, OnlyFurtherInstancesOfferToStartThemselves)
{
    EXPECT_FALSE(window->menu().itemVisible(QStringLiteral("mnuSettingsStartThisInstance")));
    // The instance number is shared by the whole program, so it is put back to 1 as soon as the
    // second menu exists. The item stays visible after that, because its visibility was settled
    // while the number was 2.
    setInstanceNumber(2);
    MainWindow second(devices, clock);
    second.createMenu();
    setInstanceNumber(1);
    EXPECT_TRUE(second.menu().itemVisible(QStringLiteral("mnuSettingsStartThisInstance")));
}

TEST_F(MainWindowTest, CheckMarksMirrorTheirSettings)
{
    // Written behind the window's back; buildTrayIcon() is what brings the mark and showInTray()
    // into line with it.
    writeRawBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), true);
    window->buildTrayIcon();
    EXPECT_TRUE(window->menu().itemChecked(QStringLiteral("mnuSettingsShowInTray")));
    EXPECT_TRUE(window->showInTray());

    bool taskWanted = false;
    MainWindowServices services;
    // Records the wish instead of creating a real start task.
    services.autoStartTask = [&taskWanted](bool create) { taskWanted = create; };
    MainWindow other(devices, clock, services);
    other.createMenu();
    other.buildTrayIcon();
    // One click has three effects that must agree: the mark, the stored setting and the request
    // for the task.
    other.menuItemClicked(QStringLiteral("mnuSettingsAutoStart"));
    EXPECT_TRUE(other.menu().itemChecked(QStringLiteral("mnuSettingsAutoStart")));
    EXPECT_TRUE(readRawBool(QStringLiteral("Main"), QStringLiteral("AutoStart"), false));
    EXPECT_TRUE(taskWanted);
    // A click on the menu item itself: the mark is the program's, not Qt's toggle.
    other.menu().action(QStringLiteral("mnuSettingsShowInTray"))->trigger();
    // ShowInTray was stored as true above, so a single click must switch it off in the menu, in
    // Qt's action and in the settings. If Qt's own toggle came on top of the program's, the mark
    // would end up wrong.
    EXPECT_FALSE(other.menu().itemChecked(QStringLiteral("mnuSettingsShowInTray")));
    EXPECT_FALSE(other.menu().action(QStringLiteral("mnuSettingsShowInTray"))->isChecked());
    // The default is true, so false can only come from the stored value.
    EXPECT_FALSE(readRawBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), true));
}

TEST_F(MainWindowTest, CancelledCaptionInputEmptiesTheCaptionAndDeletesTheSetting)
{
    writeRawText(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("203.0.113.9"));
    writeRawText(QStringLiteral("Network"), QStringLiteral("LocalIPAddress"), QStringLiteral("10.0.0.2"));
    // Written through the hex helper, yet shown in the caption as the decimal 50001.
    writeRawHex(QStringLiteral("Network"), QStringLiteral("Port"), 50001);
    window->setCaptionText(QStringLiteral("Zentrale"));
    window->updateCaption();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zentrale - 203.0.113.9:50001  (lokal 10.0.0.2:50001)"));

    // The current caption serves both as the title of the input box and as its default text.
    frontend.input = [](const QString& prompt, const QString& title, const QString& defaultText) {
        EXPECT_EQ(prompt, QStringLiteral("Neue Bezeichnung für die Titelzeile ?"));
        EXPECT_EQ(title, QStringLiteral("Zentrale"));
        EXPECT_EQ(defaultText, QStringLiteral("Zentrale"));
        return QStringLiteral("Leitstelle");
    };
    window->menuItemClicked(QStringLiteral("mnuSettingsProgramCaption"));
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QString()), QStringLiteral("Leitstelle"));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Leitstelle - ")));

    // A null string is how the front end reports a cancelled input.
    frontend.input = [](const QString&, const QString&, const QString&) { return QString(); };
    window->menuItemClicked(QStringLiteral("mnuSettingsProgramCaption"));
    EXPECT_EQ(window->captionText(), QString());
    // The default tells a deleted key from one stored as empty: an empty value would come back as
    // empty, not as "absent".
    EXPECT_EQ(readRawText(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("absent")),
              QStringLiteral("absent"));
    // The separator stays even without a text, so the caption begins with a blank and a dash.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral(" - 203.0.113.9:50001")));
}

TEST_F(MainWindowTest, SettingsDialogsOpenOnceThroughTheirHookAndOthersDoNothing)
{
    int created = 0;
    // The hook creates the dialog with the window as parent, which therefore owns it; the counter
    // shows how often it is called.
    window->setSettingsDialog(QStringLiteral("mnuSettingsDataBase"), [&created](QWidget* parent) {
        ++created;
        auto* dialog = new QWidget(parent, Qt::Dialog);
        dialog->setObjectName(QStringLiteral("frmSettingsDataBase"));
        return dialog;
    });
    window->menuItemClicked(QStringLiteral("mnuSettingsDataBase"));
    window->menuItemClicked(QStringLiteral("mnuSettingsDataBase"));
    // The second click found the dialog still open and did not call the hook again.
    EXPECT_EQ(created, 1);
    QWidget* dialog = window->openDialog(QStringLiteral("mnuSettingsDataBase"));
    ASSERT_NE(dialog, nullptr);
    window->menuItemClicked(QStringLiteral("mnuSettingsActions"));  // no dialog yet: nothing happens
    EXPECT_EQ(window->openDialog(QStringLiteral("mnuSettingsActions")), nullptr);

    // A waiting item returns when its dialog closes, then runs what follows it.
    bool cipherRenewed = false;
    MainWindowServices services;
    services.initLinkCipher = [&cipherRenewed]() { cipherRenewed = true; };
    MainWindow other(devices, clock, services);
    other.setSettingsDialog(QStringLiteral("mnuSettingsNetwork"), [](QWidget* parent) { return new QWidget(parent, Qt::Dialog); });
    // Started before the click, because menuItemClicked() returns only after this dialog has
    // closed; the timer fires in the event loop that runs meanwhile.
    QTimer::singleShot(50, &other, [&other]() {
        if (QWidget* open = other.openDialog(QStringLiteral("mnuSettingsNetwork")))
            open->close();
    });
    other.menuItemClicked(QStringLiteral("mnuSettingsNetwork"));
    // Set by the service that runs once the network dialog has closed.
    EXPECT_TRUE(cipherRenewed);

    // The database dialog from the first part is still open here. Its entry may go only when the
    // event loop runs, so the check waits for it.
    window->closeDialogs();
    EXPECT_TRUE(waitUntil([this]() { return window->openDialog(QStringLiteral("mnuSettingsDataBase")) == nullptr; }));
}

TEST_F(MainWindowTest, AboutShowsTheProgramTitle)
{
    window->setAppTitleVersion(QStringLiteral("TALU Version 1.4.6 deutsch"));
    window->menuItemClicked(QStringLiteral("mnuHelpAbout"));
    // The title goes unchanged to the front end as its one message.
    EXPECT_EQ(frontend.messages, QStringList{QStringLiteral("TALU Version 1.4.6 deutsch")});
}

// A sequence of double-clicked panels, by number, and whether it must open the trace dialog.
struct GestureCase {
    std::vector<int> panels;
    bool opensTraceDialog;
};

TEST_F(MainWindowTest, StatusBarGestureOpensTheTraceDialogOnlyForOneTwoFour)
{
    // Panels 1, 2 and 4 have to come in this order. A repeated 1 or 2 spoils the sequence, as does
    // a missing start, but a click on panel 3 in between does not.
    const GestureCase cases[] = {
        {{1, 2, 4}, true}, {{1, 1, 2, 4}, false}, {{2, 4}, false}, {{1, 2, 2, 4}, false}, {{4}, false}, {{1, 3, 2, 4}, true},
    };
    MainStatusBar& bar = window->statusPanels();
    for (const GestureCase& c : cases) {
        // Gives panel 4 a text first, so that its clearing can be seen below.
        window->showStatusMessage(QStringLiteral("Letztes Update: x"), 0);
        bool opened = false;
        // The dialog would hold up the double click that opens it, so a repeating timer finds it,
        // notes it and closes it.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&opened]() {
            if (TraceFlagsDialog* dialog = openTraceFlagsDialog()) {
                opened = true;
                dialog->close();
            }
        });
        closer.start();
        for (int panel : c.panels)
            QTest::mouseDClick(bar.panel(panel), Qt::LeftButton);
        QCoreApplication::processEvents();
        closer.stop();
        EXPECT_EQ(opened, c.opensTraceDialog) << c.panels.size();
        // Back at the start after each sequence, matched or not, so no case influences the next.
        EXPECT_EQ(bar.gestureState(), 0);
        EXPECT_EQ(bar.panelText(4).isEmpty(), !c.opensTraceDialog) << "any other sequence clears the Action panel";
    }
}

TEST_F(MainWindowTest, TraceDialogSwitchesAtOnceAndRebuildsTheText)
{
    // The flags are read separated by bars but written back separated by blanks, as the text at
    // the end shows.
    loadTraceFlags(QStringLiteral("CallBack|Connections|"));
    // Queued before the dialog opens and run by its event loop, since showTraceFlagsDialog()
    // returns only when the dialog has closed.
    QTimer::singleShot(0, window.get(), []() {
        TraceFlagsDialog* dialog = openTraceFlagsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->flagBox(12)->text(), QStringLiteral("UDPQueue"));
        EXPECT_TRUE(dialog->flagBox(1)->isChecked());
        dialog->flagBox(8)->click();
        EXPECT_TRUE(isTraceOn(TraceCategory::RxTx)) << "effective for the very next trace line";
        // Box 2 is Connections, which was on, so this click switches it off. CallBack stays and
        // RxTx is added, which gives the final text.
        dialog->flagBox(2)->click();
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    window->showTraceFlagsDialog();
    EXPECT_EQ(currentTraceFlagsText(), QStringLiteral("CallBack RxTx "));
    EXPECT_EQ(openTraceFlagsDialog(), nullptr);
}

TEST_F(MainWindowTest, StatusMessageCountsDownToTheLastUpdate)
{
    window->setLastUpdate({QStringLiteral("2026-03-04 05:06:07"), QStringLiteral("Hall 7"), QStringLiteral("GPRS")});
    MainStatusBar& bar = window->statusPanels();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Letztes Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));
    // Two ticks: the first leaves the message in place, the second uses it up and brings the last
    // update back.
    window->showStatusMessage(QStringLiteral("Copied"), 2);
    window->statusCountdown();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Copied"));
    window->statusCountdown();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Letztes Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));
    // The line is put together again in the new language at once, without another update or tick.
    window->setLanguage(Language::English);
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Last Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));

    // An empty mirror status hides panel 3 altogether, and a text brings it back.
    window->showMirrorStatus(QString());
    EXPECT_TRUE(bar.panel(3)->isHidden());
    window->showMirrorStatus(QStringLiteral("Master"));
    EXPECT_FALSE(bar.panel(3)->isHidden());
}

TEST_F(MainWindowTest, ALongStatusTextIsCutWithItsWholeTextAsTooltipAndNeverWidensTheWindow)
{
    window->resize(700, 300);
    window->showStatusMessage(QStringLiteral("Copied to the clipboard"), 0);
    // Measured with a short text as the yardstick; the long one below must not raise the window's
    // minimum width, or the window would be forced to grow.
    const int narrowest = window->minimumSizeHint().width();
    const QString warning = QStringLiteral("reports from 203.0.113.77 cannot be read: different key phrase? ").repeated(4).trimmed();
    window->showStatusMessage(warning, 0);
    EXPECT_EQ(window->minimumSizeHint().width(), narrowest);
    // Lets the layout give the panel its real width, on which the cutting depends.
    QApplication::processEvents();

    auto* panel = qobject_cast<StatusPanel*>(window->statusPanels().panel(4));
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(panel->width(), window->width());
    EXPECT_TRUE(panel->isElided());
    // Cutting affects what is drawn; the panel's text itself stays whole, and the tooltip shows
    // it.
    EXPECT_EQ(panel->text(), warning);
    const QPoint inside(5, panel->height() / 2);
    // Sent to the panel directly, so the test needs neither a real mouse pointer nor the hover
    // delay.
    QHelpEvent ask(QEvent::ToolTip, inside, panel->mapToGlobal(inside));
    QApplication::sendEvent(panel, &ask);
    EXPECT_EQ(QToolTip::text(), warning);

    window->showStatusMessage(QStringLiteral("Copied"), 0);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isElided());
    QApplication::sendEvent(panel, &ask);
    // Qt hides a tooltip with a short delay, hence the wait instead of an immediate check.
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
}

// Needs no window, as the function is called on the class itself.
TEST(BalloonTimeoutTest, StoredSecondsOutsideOneToThirtyTwoAreHeld)
{
    // The two sides differ: values below 1 become 5, not 1, while values above 32 are cut to 32.
    // So 0 gives 5 and 33 gives 32, and both 1 and 32 are kept.
    const std::pair<int, int> cases[] = {{-5, 5}, {0, 5}, {1, 1}, {5, 5}, {32, 32}, {33, 32}, {32767, 32}};
    for (const auto& [stored, seconds] : cases)
        EXPECT_EQ(MainWindow::balloonSeconds(stored), seconds) << stored;
}

}  // namespace
