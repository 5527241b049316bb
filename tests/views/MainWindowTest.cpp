/*
 * Drives the main window by key clicks on its grid, by menu item names and by double clicks on the
 * status bar, then checks captions, stored settings and panel texts. Tests that need their own
 * services or another instance number build a further frmMain on the fixture's table and database.
 * Some menu items and the trace dialog block until their dialog closes, so a timer that closes it
 * has to be started before the blocking call. Expected texts are German until a test switches the
 * language.
 */
#include "ViewsFixture.h"

#include "register/views/DeviceGrid.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "shell/TraceFlags.h"
#include "shell/views/KeyNames.h"
#include "shell/views/MainStatusBar.h"
#include "shell/views/clsCommonMenu.h"
#include "shell/views/frmTraceFlags.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using MainWindowTest = MainWindowFixture;

// The menu follows the language at once, while the window title keeps its old text until
// UpdateCaption runs again. The choice is stored as 1 for English and 0 for German, and the item
// of the language in use is hidden.
TEST_F(MainWindowTest, CtrlTwoSwitchesTheMenuToEnglishAndCtrlOneBack)
{
    window->UpdateCaption();
    const QString germanCaption = window->windowTitle();
    ASSERT_TRUE(germanCaption.contains(QStringLiteral("(lokal ")));

    QTest::keyClick(&window->grid(), Qt::Key_2, Qt::ControlModifier);
    clsCommonMenu& menu = window->menu();
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_EQ(menu.ItemCaption(QStringLiteral("mnuFile")), QStringLiteral("&File"));
    // displayedCaption adds a tab and the key text to the caption that ItemCaption returns. The
    // key text stays "Strg-Q" even in English.
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuFileQuit")), QStringLiteral("&Quit\tStrg-Q"));
    EXPECT_EQ(menu.ItemCaption(QStringLiteral("mnuSettingsCols")), QStringLiteral("&Table rows"));
    EXPECT_FALSE(menu.ItemVisible(QStringLiteral("mnuEnglish")));
    EXPECT_TRUE(menu.ItemVisible(QStringLiteral("mnuGerman")));
    EXPECT_EQ(GetSettingString(QStringLiteral("Main"), QStringLiteral("Language"), QString()), QStringLiteral("1"));
    EXPECT_EQ(window->windowTitle(), germanCaption) << "the caption changes only at the next UpdateCaption";
    window->UpdateCaption();
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("(local ")));

    QTest::keyClick(&window->grid(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(CurrentLanguage(), Language::German);
    EXPECT_EQ(menu.ItemCaption(QStringLiteral("mnuHelpAbout")), QStringLiteral("Ü&ber"));
    EXPECT_TRUE(menu.ItemVisible(QStringLiteral("mnuEnglish")));
    EXPECT_FALSE(menu.ItemVisible(QStringLiteral("mnuGerman")));
    EXPECT_EQ(GetSettingString(QStringLiteral("Main"), QStringLiteral("Language"), QString()), QStringLiteral("0"));
}

TEST_F(MainWindowTest, CtrlQClosesTheProgramAndCtrlShiftQDoesNothing)
{
    QSignalSpy closed(window.get(), &frmMain::closed);
    // The modifiers must match exactly, so an extra Shift makes the shortcut unknown. This goes
    // first because the plain Ctrl+Q afterwards closes the window.
    QTest::keyClick(&window->grid(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(&window->grid(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, ShortcutsNeedAVisibleEnabledItemAndShowTheirKeysInTheCaption)
{
    clsCommonMenu& menu = window->menu();
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuTALUHelp")), QStringLiteral("&Hilfesystem\tShift-F1"));
    EXPECT_EQ(menu.displayedCaption(QStringLiteral("mnuContextHelp")), QStringLiteral("&Kontext-Hile\tF1"));
    EXPECT_EQ(KeyTextName(46), QStringLiteral("Entf."));

    // Both commands write to one list, so its order shows that F1 with and without Shift reach
    // different items.
    QStringList clicked;
    window->setCommand(QStringLiteral("mnuContextHelp"), [&clicked]() { clicked << QStringLiteral("context"); });
    window->setCommand(QStringLiteral("mnuTALUHelp"), [&clicked]() { clicked << QStringLiteral("help"); });
    QTest::keyClick(&window->grid(), Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(&window->grid(), Qt::Key_F1);
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("help"), QStringLiteral("context")}));

    menu.setItemEnabled(QStringLiteral("mnuContextHelp"), false);
    // 112 is the key code of F1. CheckShortCut returns false for a disabled or hidden item and
    // does not run its command, which is why the list still holds two entries below.
    EXPECT_FALSE(menu.CheckShortCut(112, 0));
    menu.setItemVisible(QStringLiteral("mnuTALUHelp"), false);
    EXPECT_FALSE(menu.CheckShortCut(112, ShiftState::Shift));
    EXPECT_EQ(clicked.size(), 2);
    // An unknown item name yields "?" instead of an empty text or a failure.
    EXPECT_EQ(menu.ItemCaption(QStringLiteral("mnuNothing")), QStringLiteral("?"));
}

TEST_F(MainWindowTest, OnlyFurtherInstancesOfferToStartThemselves)
{
    EXPECT_FALSE(window->menu().ItemVisible(QStringLiteral("mnuSettingsStartThisInstance")));
    SetInstanceNumber(2);
    // The instance number has to be set before CreateMenu, which decides on the item's visibility.
    // Resetting it to 1 before the check does not hide the item again, and it keeps the global
    // number from reaching later tests.
    frmMain second(table, database);
    second.CreateMenu();
    SetInstanceNumber(1);
    EXPECT_TRUE(second.menu().ItemVisible(QStringLiteral("mnuSettingsStartThisInstance")));
}

TEST_F(MainWindowTest, CheckMarksMirrorTheirSettings)
{
    // Stored before BuildTrayIcon because that call takes the tray state and the check mark from
    // the setting.
    SaveSettingBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), true);
    window->BuildTrayIcon();
    EXPECT_TRUE(window->menu().ItemChecked(QStringLiteral("mnuSettingsShowInTray")));
    EXPECT_TRUE(window->showInTray());

    bool taskWanted = false;
    frmMainServices services;
    // The service writes to a local variable by reference, so taskWanted must outlive the window
    // that holds the service.
    services.autoStartTask = [&taskWanted](bool create) { taskWanted = create; };
    frmMain other(table, database, services);
    other.CreateMenu();
    other.BuildTrayIcon();
    // One click has three effects that must agree: the mark is set, AutoStart is stored as true
    // and the service is called with true.
    other.MenuItemClicked(QStringLiteral("mnuSettingsAutoStart"));
    EXPECT_TRUE(other.menu().ItemChecked(QStringLiteral("mnuSettingsAutoStart")));
    EXPECT_TRUE(GetSettingBool(QStringLiteral("Main"), QStringLiteral("AutoStart"), false));
    EXPECT_TRUE(taskWanted);
    // A click on the menu item itself: the mark is the program's, not Qt's toggle.
    other.menu().action(QStringLiteral("mnuSettingsShowInTray"))->trigger();
    // ShowInTray was stored as true above, so one click must leave false in the menu's mark, in
    // the QAction and in the setting. If Qt's own toggle of a checkable action were counted as
    // well, two of them could drift apart. The default of true in the last check shows that false
    // was really stored.
    EXPECT_FALSE(other.menu().ItemChecked(QStringLiteral("mnuSettingsShowInTray")));
    EXPECT_FALSE(other.menu().action(QStringLiteral("mnuSettingsShowInTray"))->isChecked());
    EXPECT_FALSE(GetSettingBool(QStringLiteral("Main"), QStringLiteral("ShowInTray"), true));
}

// The caption input has two outcomes. A text is stored and shown at once, while a cancelled box
// returns a null string, which empties the caption and removes the key rather than storing an
// empty value.
TEST_F(MainWindowTest, CancelledCaptionInputEmptiesTheCaptionAndDeletesTheSetting)
{
    SaveSettingString(QStringLiteral("Network"), QStringLiteral("PublicIPAddress"), QStringLiteral("203.0.113.9"));
    SaveSettingString(QStringLiteral("Network"), QStringLiteral("LocalIPAddress"), QStringLiteral("10.0.0.2"));
    SaveSettingHex(QStringLiteral("Network"), QStringLiteral("Port"), 50001);
    window->setCaptionText(QStringLiteral("Zentrale"));
    window->UpdateCaption();
    // The title is the caption, the public address with the port, and the local address with the
    // same port in brackets.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zentrale - 203.0.113.9:50001  (lokal 10.0.0.2:50001)"));

    // The current caption serves both as the title of the input box and as its default text.
    frontend.input = [](const QString& prompt, const QString& title, const QString& defaultText) {
        EXPECT_EQ(prompt, QStringLiteral("Neue Bezeichnung für die Titelzeile ?"));
        EXPECT_EQ(title, QStringLiteral("Zentrale"));
        EXPECT_EQ(defaultText, QStringLiteral("Zentrale"));
        return QStringLiteral("Leitstelle");
    };
    window->MenuItemClicked(QStringLiteral("mnuSettingsProgramCaption"));
    EXPECT_EQ(GetSettingString(QStringLiteral("Main"), QStringLiteral("Caption"), QString()), QStringLiteral("Leitstelle"));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Leitstelle - ")));

    frontend.input = [](const QString&, const QString&, const QString&) { return QString(); };
    window->MenuItemClicked(QStringLiteral("mnuSettingsProgramCaption"));
    EXPECT_EQ(window->captionText(), QString());
    // The default "absent" tells a deleted key from one that holds an empty string.
    EXPECT_EQ(GetSettingString(QStringLiteral("Main"), QStringLiteral("Caption"), QStringLiteral("absent")),
              QStringLiteral("absent"));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral(" - 203.0.113.9:50001")));
}

TEST_F(MainWindowTest, SettingsDialogsOpenOnceThroughTheirHookAndOthersDoNothing)
{
    int created = 0;
    // The hook creates the dialog on the first click. The second click finds it open and must not
    // call the hook again, so the counter stays at 1.
    window->setSettingsDialog(QStringLiteral("mnuSettingsDataBase"), [&created](QWidget* parent) {
        ++created;
        auto* dialog = new QWidget(parent, Qt::Dialog);
        dialog->setObjectName(QStringLiteral("frmSettingsDataBase"));
        return dialog;
    });
    window->MenuItemClicked(QStringLiteral("mnuSettingsDataBase"));
    window->MenuItemClicked(QStringLiteral("mnuSettingsDataBase"));
    EXPECT_EQ(created, 1);
    QWidget* dialog = window->openDialog(QStringLiteral("mnuSettingsDataBase"));
    ASSERT_NE(dialog, nullptr);
    window->MenuItemClicked(QStringLiteral("mnuSettingsActions"));  // no dialog yet: nothing happens
    EXPECT_EQ(window->openDialog(QStringLiteral("mnuSettingsActions")), nullptr);

    // A waiting item returns when its dialog closes, then runs what follows it.
    bool cipherRenewed = false;
    frmMainServices services;
    services.initLinkCipher = [&cipherRenewed]() { cipherRenewed = true; };
    frmMain other(table, database, services);
    other.setSettingsDialog(QStringLiteral("mnuSettingsNetwork"), [](QWidget* parent) { return new QWidget(parent, Qt::Dialog); });
    // MenuItemClicked does not return for this item until the dialog closes, so the closing timer
    // is started first and fires during the wait. With &other as its context, it cannot run after
    // that window is gone.
    QTimer::singleShot(50, &other, [&other]() {
        if (QWidget* open = other.openDialog(QStringLiteral("mnuSettingsNetwork")))
            open->close();
    });
    other.MenuItemClicked(QStringLiteral("mnuSettingsNetwork"));
    // The cipher is renewed after the dialog has closed, whatever closed it; here it was a plain
    // close().
    EXPECT_TRUE(cipherRenewed);

    window->CloseDialogs();
    // A closed dialog need not vanish from openDialog at once, so the test waits for the null
    // pointer.
    EXPECT_TRUE(WaitUntil([this]() { return window->openDialog(QStringLiteral("mnuSettingsDataBase")) == nullptr; }));
}

TEST_F(MainWindowTest, AboutShowsTheProgramTitle)
{
    window->setAppTitleVersion(QStringLiteral("TALU Version 1.4.6 deutsch"));
    window->MenuItemClicked(QStringLiteral("mnuHelpAbout"));
    EXPECT_EQ(frontend.messages, QStringList{QStringLiteral("TALU Version 1.4.6 deutsch")});
}

// One sequence of double-clicked status bar panels, in click order, with the result it must have.
struct GestureCase {
    std::vector<int> panels;
    bool opensTraceDialog;
};

// The gesture is panel 1, then 2, then 4. Panel 3 is passed over, so 1, 3, 2, 4 still works. A
// repeated panel cancels the gesture instead of restarting it: in 1, 1, 2, 4 the second 1 does not
// count as a new beginning, and the dialog stays shut.
TEST_F(MainWindowTest, StatusBarGestureOpensTheTraceDialogOnlyForOneTwoFour)
{
    const GestureCase cases[] = {
        {{1, 2, 4}, true}, {{1, 1, 2, 4}, false}, {{2, 4}, false}, {{1, 2, 2, 4}, false}, {{4}, false}, {{1, 3, 2, 4}, true},
    };
    MainStatusBar& bar = window->statusPanels();
    for (const GestureCase& c : cases) {
        // Panel 4 is filled before each case; without a text in it, the check for clearing below
        // would prove nothing.
        window->ShowStatusMessage(QStringLiteral("Letztes Update: x"), 0);
        bool opened = false;
        // The last double click may block inside the open dialog, so a repeating timer looks for
        // the dialog, records it and closes it.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&opened]() {
            if (frmTraceFlags* dialog = OpenTraceFlagsDialog()) {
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
        // The gesture state is back at 0 after success and failure alike, so no case influences
        // the next one.
        EXPECT_EQ(bar.gestureState(), 0);
        EXPECT_EQ(bar.panelText(4).isEmpty(), !c.opensTraceDialog) << "any other sequence clears the Action panel";
    }
}

TEST_F(MainWindowTest, TraceDialogSwitchesAtOnceAndRebuildsTheText)
{
    LoadTraceFlags(QStringLiteral("CallBack|Connections|"));
    // Queued before ShowTraceFlagsDialog, which blocks; the lambda then works on the open dialog
    // and ends it with OK.
    QTimer::singleShot(0, window.get(), []() {
        frmTraceFlags* dialog = OpenTraceFlagsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->chkFlag(12)->text(), QStringLiteral("UDPQueue"));
        EXPECT_TRUE(dialog->chkFlag(1)->isChecked());
        dialog->chkFlag(8)->click();
        EXPECT_TRUE(IsTraceOn(TraceCategory::RxTx)) << "effective for the very next trace line";
        dialog->chkFlag(2)->click();
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    window->ShowTraceFlagsDialog();
    // CallBack and Connections were loaded. Box 8 added RxTx and box 2 removed Connections, which
    // leaves these two names. The text is loaded with bars between the names but rebuilt with a
    // blank after each.
    EXPECT_EQ(CurrentTraceFlagsText(), QStringLiteral("CallBack RxTx "));
    EXPECT_EQ(OpenTraceFlagsDialog(), nullptr);
}

TEST_F(MainWindowTest, StatusMessageCountsDownToTheLastUpdate)
{
    window->setLastUpdate(QStringLiteral("Letztes Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));
    MainStatusBar& bar = window->statusPanels();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Letztes Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));
    // With 2 seconds the message survives the first StatusCountdown, and the second one brings the
    // last update back.
    window->ShowStatusMessage(QStringLiteral("Copied"), 2);
    window->StatusCountdown();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Copied"));
    window->StatusCountdown();
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Letztes Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));
    window->SetLanguage(Language::English);
    // Switching the language translates the leading words of the last update and leaves its time
    // and device text alone.
    EXPECT_EQ(bar.panelText(4), QStringLiteral("Last Update: 2026-03-04 05:06:07: Hall 7 (GPRS)"));

    window->ShowMirrorStatus(QString());
    // isHidden reports the panel's own state, independent of whether the window around it is on
    // screen.
    EXPECT_TRUE(bar.panel(3)->isHidden());
    window->ShowMirrorStatus(QStringLiteral("Master"));
    EXPECT_FALSE(bar.panel(3)->isHidden());
}

// Stored values below 1 fall back to 5 seconds and values above 32 are cut to 32, so 0 gives 5 and
// 33 gives 32. The limits themselves are kept.
TEST(BalloonTimeoutTest, StoredSecondsOutsideOneToThirtyTwoAreHeld)
{
    const std::pair<int, int> cases[] = {{-5, 5}, {0, 5}, {1, 1}, {5, 5}, {32, 32}, {33, 32}, {32767, 32}};
    for (const auto& [stored, seconds] : cases)
        EXPECT_EQ(frmMain::BalloonSeconds(stored), seconds) << stored;
}

}  // namespace
