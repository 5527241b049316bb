#pragma once

#include <QString>

class QWidget;

// The save-file dialog of the actions dialog: offers a file of the given
// extension (".csv") and kind ("CSV-Datei"), starting in the folder of the
// current path (the data folder when it is empty) with its file name
// proposed. Returns the chosen path; empty when the user cancels. Nothing is
// created or overwritten here.
QString showSaveDialog(const QString& extension, const QString& kind, const QString& currentPath,
                       QWidget* parent = nullptr);
