#pragma once

#include <QString>

class QWidget;

// Where a settings dialog appears and its caption: under its form name, with
// the instance suffix after the caption.
void RestoreDialogPlacement(QWidget* dialog, const QString& caption);
void SaveDialogPlacement(QWidget* dialog);
