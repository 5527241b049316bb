#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// Window utilities every window of the program uses. Positions and sizes are
// stored in twips (15 twips per pixel), in the section named by the key; a
// key that starts with "frm" and equals the window's object name loses the
// "frm" ("frmSettingsDataBase" keeps its values in "SettingsDataBase").
//
// Dialogs call restoreWindowPlacement(this, objectName(), true, caption) when
// they are shown and saveWindowPlacement(this, objectName()) when they close.

inline constexpr int TwipsPerPixel = 15;
inline constexpr int NoDefaultSize = -1;

QString placementSection(const QWidget* window, const QString& key);

// Restores state, size and position. Without a stored position and with
// centre, the main window ("frmMain") is centred on its screen and any other
// window over the main window. A window whose top edge would lie on no screen
// is centred on the primary screen instead, and no window is made larger than
// the screen it lands on.
void restoreWindowPlacement(QWidget* window, const QString& key, bool centre, const QString& caption = QString(),
                            int defaultWidthTwips = NoDefaultSize, int defaultHeightTwips = NoDefaultSize,
                            bool restoreSize = false);
// Saves the state and, unless minimised, the normal position (never
// negative) and size.
void saveWindowPlacement(const QWidget* window, const QString& key);

// Caption without "&", trimmed, with the instance suffix; a tool window gets
// one leading blank; a non-empty extra text follows after " - ".
void setDialogCaption(QWidget* window, const QString& caption, const QString& extra = QString());
QString dialogCaption(const QString& caption, const QString& extra, bool toolWindow);

// The program icon ("AAA") for a window; useMainIcon gives a dialog the
// main window's icon.
QIcon programIcon();
void setIcon(QWidget* window);
void useMainIcon(QWidget* window);

// The main window, found by its object name "frmMain"; null when absent.
QWidget* mainWindowWidget();

// Moves the window onto a screen when its top edge is on none, and shrinks
// it to the screen's available area.
void ensureOnScreen(QWidget* window);
