#pragma once

#include <QString>

// "TALU gestartet (PC1 / 192.0.2.7)" and "TALU wird bendet (...)" in the
// current language.
QString ProgramStartText(const QString& computerName, const QString& publicAddress);
QString ProgramTerminationText(const QString& computerName, const QString& publicAddress);
