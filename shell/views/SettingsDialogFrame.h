#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

// What every settings dialog shares around its own controls: the button row
// at its foot, the control names of the form and where it appears.

struct DialogButtons {
    QPushButton* help;
    QPushButton* ok;
    QPushButton* cancel;
};

// Adds the row: Help and any further buttons on the left, OK (the default
// button) and Cancel on the right. Help shows the dialog's page (named by the
// dialog's form name), OK accepts, Cancel rejects. The dialog sets the
// captions, which differ between the dialogs.
DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout,
                               std::initializer_list<QPushButton*> leftButtons = {});

// The control names of the form: help anchors and tests find them by these.
void setControlNames(std::initializer_list<std::pair<QWidget*, const char*>> names);

// Caption and placement: the dialog appears where it was last closed (in the
// section named after its form), the first time centred over the main window.
void restoreDialogPlacement(QDialog* dialog, const QString& caption);
// When the dialog closes.
void saveDialogPlacement(const QDialog* dialog);
