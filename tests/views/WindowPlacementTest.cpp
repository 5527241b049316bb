#include "shell/Settings.h"
#include "shell/views/SettingsDialogFrame.h"
#include "shell/views/WindowPlacement.h"
#include "support/RawSettings.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class WindowPlacementTest : public testing::Test {
protected:
    void SetUp() override { TestEnvironment::instance().reset(); }

    static qint32 stored(const QString& section, const QString& key) { return readRawHex(section, key, -1); }
};

TEST_F(WindowPlacementTest, NegativePositionsAreSavedAsZeroInTwips)
{
    QWidget window;
    window.setObjectName(QStringLiteral("frmSettingsDataBase"));
    window.resize(300, 200);
    window.move(-14, 40);  // -210 twips
    window.show();
    saveWindowPlacement(&window, window.objectName());
    const QString section = QStringLiteral("SettingsDataBase");
    EXPECT_TRUE(readRawBool(section, QStringLiteral("Long"), false));
    EXPECT_EQ(stored(section, QStringLiteral("Left")), 0);
    EXPECT_EQ(stored(section, QStringLiteral("Top")), window.pos().y() * 15);
    EXPECT_EQ(stored(section, QStringLiteral("Width")), 300 * 15);
    EXPECT_EQ(stored(section, QStringLiteral("Height")), 200 * 15);
    EXPECT_FALSE(readRawBool(section, QStringLiteral("Minimized"), true));
}

TEST_F(WindowPlacementTest, SectionDropsFrmOnlyForTheWindowsOwnName)
{
    QWidget window;
    window.setObjectName(QStringLiteral("frmSettingsCols"));
    EXPECT_EQ(placementSection(&window, QStringLiteral("frmSettingsCols")), QStringLiteral("SettingsCols"));
    EXPECT_EQ(placementSection(&window, QStringLiteral("frmOther")), QStringLiteral("frmOther"));
    EXPECT_EQ(placementSection(&window, QStringLiteral("Main")), QStringLiteral("Main"));
}

TEST_F(WindowPlacementTest, RoundTripAndOldDecimalValues)
{
    QWidget first;
    first.setObjectName(QStringLiteral("frmMain"));
    first.resize(500, 300);
    first.move(60, 50);
    first.show();
    saveWindowPlacement(&first, QStringLiteral("Main"));

    QWidget second;
    second.setObjectName(QStringLiteral("frmMain"));
    restoreWindowPlacement(&second, QStringLiteral("Main"), true, QString(), 11300, 5000);
    EXPECT_EQ(second.size(), QSize(500, 300));
    EXPECT_EQ(second.pos(), QPoint(60, 50));

    // values written before "Long" existed are decimal.
    writeRawText(QStringLiteral("Old"), QStringLiteral("Left"), QStringLiteral("1500"));
    writeRawText(QStringLiteral("Old"), QStringLiteral("Top"), QStringLiteral("750"));
    QWidget old;
    old.resize(200, 100);
    restoreWindowPlacement(&old, QStringLiteral("Old"), false);
    EXPECT_EQ(old.pos(), QPoint(100, 50));
}

TEST_F(WindowPlacementTest, AWindowOffEveryScreenLandsCentredOnThePrimaryScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString section = QStringLiteral("Main");
    writeRawBool(section, QStringLiteral("Long"), true);
    writeRawHex(section, QStringLiteral("Left"), (area.right() + 5000) * 15);
    writeRawHex(section, QStringLiteral("Top"), -3000 * 15);
    writeRawHex(section, QStringLiteral("Width"), 400 * 15);
    writeRawHex(section, QStringLiteral("Height"), 100000 * 15);  // taller than any screen
    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    restoreWindowPlacement(&window, section, true);
    EXPECT_TRUE(area.contains(QRect(window.pos(), window.size()))) << window.pos().x() << "," << window.pos().y();
    EXPECT_EQ(window.width(), 400);
}

TEST_F(WindowPlacementTest, MinimisedWindowsComeBackMinimisedAtTheirLastNormalPlace)
{
    QWidget window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.resize(320, 240);
    window.move(30, 40);
    window.show();
    saveWindowPlacement(&window, QStringLiteral("Main"));
    window.setWindowState(Qt::WindowMinimized);
    saveWindowPlacement(&window, QStringLiteral("Main"));
    EXPECT_TRUE(readRawBool(QStringLiteral("Main"), QStringLiteral("Minimized"), false));
    EXPECT_EQ(stored(QStringLiteral("Main"), QStringLiteral("Left")), 30 * 15) << "the position before minimising stays";

    QWidget next;
    next.setObjectName(QStringLiteral("frmMain"));
    restoreWindowPlacement(&next, QStringLiteral("Main"), true);
    EXPECT_TRUE(next.windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(next.pos(), QPoint(30, 40));
}

// Every restored window is wholly on the screen when shown: one saved partly
// off the screen comes back in, and a dialog taller than the screen scrolls
// its body so the buttons of its last row can be reached.
TEST_F(WindowPlacementTest, RestoredWindowsAreFittedToTheScreenWhenShown)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto inside = [&area](const QWidget* widget) {
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        return area.contains(global);
    };

    const QString section = QStringLiteral("Stretched");
    writeRawBool(section, QStringLiteral("Long"), true);
    writeRawHex(section, QStringLiteral("Left"), (area.right() - 50) * 15);
    writeRawHex(section, QStringLiteral("Top"), (area.bottom() - 40) * 15);
    QWidget offRight;
    offRight.resize(300, 200);
    restoreWindowPlacement(&offRight, section, true);
    offRight.show();
    EXPECT_TRUE(inside(&offRight)) << offRight.x() << "," << offRight.y();

    QDialog tall;
    tall.setObjectName(QStringLiteral("frmTallDialog"));
    auto* layout = new QVBoxLayout(&tall);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QLabel(QStringLiteral("body"), &tall);
    body->setMinimumHeight(area.height() + 400);
    layout->addWidget(body);
    auto* hint = new QLabel(QStringLiteral("hint"), &tall);
    hint->hide();
    layout->addWidget(hint);
    const DialogButtons buttons = addDialogButtons(&tall, layout);
    restoreDialogPlacement(&tall, QStringLiteral("Tall"));
    tall.show();
    EXPECT_LE(tall.height(), area.height());
    EXPECT_TRUE(inside(buttons.ok)) << "OK can be reached";
    EXPECT_TRUE(body->isVisible());
    EXPECT_FALSE(hint->isVisible()) << "a hidden hint stays hidden";
}

TEST_F(WindowPlacementTest, DialogCaptionsLoseAccessKeysAndCarryTheInstance)
{
    EXPECT_EQ(dialogCaption(QStringLiteral("  &Tabellenspalten "), QString(), false), QStringLiteral("Tabellenspalten"));
    EXPECT_EQ(dialogCaption(QStringLiteral("TraceFlags"), QStringLiteral("Test"), true), QStringLiteral(" TraceFlags - Test"));
}

}  // namespace
