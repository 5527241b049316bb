/*
 * Restores, corrects and saves the placement of windows, and sets their captions and icons. Stored
 * twips are read as numbers and turned into pixels; the size is applied first, because centring
 * needs it, then the position, then a correction against the screens that runs again at each show.
 * Minimised or maximised state comes last. Saving writes hexadecimal twips together with a flag
 * that tells the next restore how to read them. Other windows centre on the main window and take
 * its icon, finding it by object name among the top-level widgets.
 */
#include "shell/views/WindowPlacement.h"

#include "shell/ErrorReport.h"
#include "shell/Instance.h"
#include "shell/Settings.h"
#include "shell/ShellKeys.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>
#include <QWidget>

namespace {

const QString kMainWindowName = QStringLiteral("frmMain");

// Part of the top edge that must be on a screen so the title bar can be grabbed.
constexpr int kVisibleTopWidth = 100;
constexpr int kVisibleTopHeight = 30;

bool isMainWindow(const QWidget* window) { return window->objectName() == kMainWindowName; }

void fitWhenShown(QWidget* window);

// Equal minimum and maximum sizes mean a fixed size; a frameless window counts as sizable even
// then.
bool isSizable(const QWidget* window)
{
    return window->minimumSize() != window->maximumSize() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Keeps a stored 0 apart from a value that is missing or unreadable.
struct StoredNumber {
    bool present = false;
    int value = 0;
};

StoredNumber readNumber(const QString& section, const TextKey& key, bool hex)
{
    const QString text = readSettingIn(section, key).trimmed();
    if (text.isEmpty())
        return {};
    if (hex) {
        qint32 value = 0;
        if (!SettingText::toHex(text, &value))
            return {};
        return {true, value};
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    // A failed toInt leaves ok false, so bad text counts as not stored.
    return {ok, value};
}

// Integer division drops the rest: 100 twips give 6 pixels.
int toPixels(int twips) { return twips / TwipsPerPixel; }

// pos() is the corner of the frame while size() is the client area, so the border and title bar
// are added to the size only.
QRect frameOf(const QWidget* window, const QPoint& topLeft, const QSize& size)
{
    // Before the first show the frame is unknown; the client size stands in.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    return QRect(topLeft, size + frame);
}

// Looks at the top strip of the frame alone, at most 30 pixels high. One screen must show 100
// pixels of its width and 15 of its height, or all of it if the window is smaller. On a single
// screen 1920 wide, a 400 wide window at x = 1850 shows 70 pixels and counts as lost.
QScreen* screenShowing(const QRect& frame)
{
    const QRect topEdge(frame.left(), frame.top(), frame.width(), qMin(frame.height(), kVisibleTopHeight));
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(topEdge);
        if (visible.width() >= qMin(kVisibleTopWidth, frame.width()) && visible.height() >= qMin(kVisibleTopHeight / 2, frame.height()))
            return screen;
    }
    return nullptr;
}

}  // namespace

QString placementSection(const QWidget* window, const QString& key)
{
    // A null window, or a key that is not this window's name, leaves the key unchanged with its
    // prefix.
    if (key.startsWith(QLatin1String("frm")) && window != nullptr && key == window->objectName())
        return key.mid(3);
    return key;
}

QWidget* mainWindowWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isMainWindow(widget))
            return widget;
    }
    return nullptr;
}

void restoreWindowPlacement(QWidget* window, const QString& key, bool centre, const QString& caption,
                            int defaultWidthTwips, int defaultHeightTwips, bool restoreSize)
{
    if (window == nullptr)
        return;
    if (!caption.isEmpty())
        setDialogCaption(window, caption);
    const QString section = placementSection(window, key);
    const bool minimized = readSettingIn(section, ShellKeys::Placement::Minimized);
    const bool maximized = readSettingIn(section, ShellKeys::Placement::Maximized);

    // Decides how all four numbers are read: hexadecimal when set, decimal otherwise.
    const bool hex = readSettingIn(section, ShellKeys::Placement::Long);
    const StoredNumber left = readNumber(section, ShellKeys::Placement::Left, hex);
    const StoredNumber top = readNumber(section, ShellKeys::Placement::Top, hex);
    const StoredNumber width = readNumber(section, ShellKeys::Placement::Width, hex);
    const StoredNumber height = readNumber(section, ShellKeys::Placement::Height, hex);

    QSize size = window->size();
    // A dialog of fixed size keeps its own size unless the caller passes restoreSize.
    if (restoreSize || isMainWindow(window) || isSizable(window)) {
        // A stored size of zero or less counts as missing. Then the default applies, and without
        // one (NoDefaultSize is negative) the current size stays.
        if (width.present && width.value > 0)
            size.setWidth(toPixels(width.value));
        else if (defaultWidthTwips > 0)
            size.setWidth(toPixels(defaultWidthTwips));
        if (height.present && height.value > 0)
            size.setHeight(toPixels(height.value));
        else if (defaultHeightTwips > 0)
            size.setHeight(toPixels(defaultHeightTwips));
        window->resize(size);
        size = window->size();  // within the window's own limits
    }

    QPoint position = window->pos();
    // Null for the main window itself and when there is none yet; both cases centre on the screen.
    const QWidget* main = isMainWindow(window) ? nullptr : mainWindowWidget();
    const QRect screenArea = (window->screen() ? window->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // Each axis is decided by itself, so a stored left edge with no stored top still centres
    // vertically. With neither a stored value nor centre, the current coordinate stays.
    if (left.present) {
        position.setX(toPixels(left.value));
    } else if (centre) {
        // A main window at x = 100, 800 wide, puts a 300 wide dialog at 100 + (800 - 300) / 2 =
        // 350.
        if (main != nullptr)
            position.setX(main->geometry().left() + (main->geometry().width() - size.width()) / 2);
        else
            position.setX(screenArea.left() + (screenArea.width() - size.width()) / 2);
    }
    if (top.present) {
        position.setY(toPixels(top.value));
    } else if (centre) {
        if (main != nullptr)
            position.setY(main->geometry().top() + (main->geometry().height() - size.height()) / 2);
        else
            position.setY(screenArea.top() + (screenArea.height() - size.height()) / 2);
    }
    // Must come before ensureOnScreen, which judges the window by its current position.
    window->move(position);
    ensureOnScreen(window);
    fitWhenShown(window);

    // The normal placement is set first, so leaving the state returns there.
    if (minimized)
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
    else if (maximized)
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

// Shrinks the window first, then places it: centred on the primary screen if it was lost,
// otherwise pushed back by as little as needed.
void ensureOnScreen(QWidget* window)
{
    if (window == nullptr || QGuiApplication::screens().isEmpty())
        return;
    QRect frame = frameOf(window, window->pos(), window->size());
    QScreen* screen = screenShowing(frame);
    const bool lost = screen == nullptr;
    if (lost)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QSize frameExtra = frame.size() - window->size();
    // The frame's extra is taken off the area, so that the title bar and borders fit as well as
    // the client area.
    const QSize fitting = window->size().boundedTo(area.size() - frameExtra);
    // The window's minimum size wins over the screen, so the frame may still be larger than the
    // area afterwards.
    if (fitting != window->size())
        window->resize(fitting.expandedTo(window->minimumSize()));
    // Measured again because the resize above may have changed it.
    frame = frameOf(window, window->pos(), window->size());
    if (lost) {
        window->move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
        return;
    }
    // Wholly on the screen, so every button can be reached; a window larger
    // than the screen keeps its title bar (top left) there.
    const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
    // QRect::bottom() is one less than top plus height, hence the + 1. In an area from 0 to 1039,
    // a 500 high frame at y = 700 moves up to 1040 - 500 = 540.
    const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

namespace {
// Fits a restored window again when it is shown: a dialog's final size (its
// layout, the scale factor) is only known then.
class FitWhenShown final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter's parent is the window it watches, which makes the cast valid.
        if (event->type() == QEvent::Show && watched == parent())
            ensureOnScreen(static_cast<QWidget*>(watched));
        // False lets the window handle the event as usual.
        return false;
    }
};

void fitWhenShown(QWidget* window)
{
    // Restoring the same window again must not stack a second filter; the property marks it as
    // done. The filter is the window's child and is deleted with it.
    if (window->property("fitWhenShown").toBool())
        return;
    window->setProperty("fitWhenShown", true);
    window->installEventFilter(new FitWhenShown(window));
}
}  // namespace

void saveWindowPlacement(const QWidget* window, const QString& key)
{
    if (window == nullptr)
        return;
    const QString section = placementSection(window, key);
    const bool minimized = window->isMinimized();
    const bool maximized = window->isMaximized();
    writeSettingIn(section, ShellKeys::Placement::Minimized, minimized);
    writeSettingIn(section, ShellKeys::Placement::Maximized, maximized);
    // The position and size stored earlier stay as they are, along with their number format.
    if (minimized)
        return;
    // A maximised window saves the geometry it will return to, not the one that fills the screen.
    const QRect normal = maximized ? window->normalGeometry() : QRect(window->pos(), window->size());
    const auto writeTwips = [&section](const TextKey& key, int twips) {
        writeSettingIn(section, key, SettingText::fromHex(twips));
    };
    // Must be written together with the hexadecimal values below, or the next restore would read
    // them as decimal.
    writeSettingIn(section, ShellKeys::Placement::Long, true);
    // A left edge at -20 is saved as 0, one at 100 as 1500 twips.
    writeTwips(ShellKeys::Placement::Left, qMax(0, normal.left()) * TwipsPerPixel);
    writeTwips(ShellKeys::Placement::Top, qMax(0, normal.top()) * TwipsPerPixel);
    writeTwips(ShellKeys::Placement::Width, normal.width() * TwipsPerPixel);
    writeTwips(ShellKeys::Placement::Height, normal.height() * TwipsPerPixel);
}

QString dialogCaption(const QString& caption, const QString& extra, bool toolWindow)
{
    // Trimming comes before the tool window's blank is added, which would otherwise be lost. For a
    // tool window "&Daten " with the extra "Test" gives " Daten", the instance suffix, then " -
    // Test".
    QString text = caption.trimmed();
    text.remove(QLatin1Char('&'));
    text += instanceSuffix();
    if (toolWindow)
        text.prepend(QLatin1Char(' '));
    if (!extra.isEmpty())
        text += QStringLiteral(" - ") + extra;
    return text;
}

void setDialogCaption(QWidget* window, const QString& caption, const QString& extra)
{
    if (window == nullptr)
        return;
    // Qt::Tool shares its bits with other window types such as Qt::SplashScreen, so the whole type
    // is compared and not a single flag.
    const bool toolWindow = (window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    window->setWindowTitle(dialogCaption(caption, extra, toolWindow));
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/talu-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setIcon(QWidget* window)
{
    const QIcon icon = programIcon();
    // Qt names no cause for an icon it cannot load: the error part stays empty.
    if (icon.availableSizes().isEmpty())
        reportFailure(QStringLiteral("SetIcon: LoadImage for large icon"), Error{});
    if (window != nullptr)
        window->setWindowIcon(icon);
    // Also set when window is null; useMainIcon falls back to it while there is no main window.
    QApplication::setWindowIcon(icon);
}

void useMainIcon(QWidget* window)
{
    if (window == nullptr)
        return;
    const QWidget* main = mainWindowWidget();
    const QIcon icon = main != nullptr ? main->windowIcon() : QApplication::windowIcon();
    if (icon.isNull()) {
        reportFailure(window->objectName() + QStringLiteral(": can't UseMainIcon"), Error{});
        return;
    }
    window->setWindowIcon(icon);
}
