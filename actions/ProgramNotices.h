#pragma once

#include <QString>

// "TALU gestartet (PC1 / 192.0.2.7)" and "TALU wird beendet (...)" in the
// current language.
QString programStartText(const QString& computerName, const QString& publicAddress);
QString programTerminationText(const QString& computerName, const QString& publicAddress);
