#pragma once

#include <QString>
#include <QTextStream>

// talu-device history SERIAL: prints a device's history from the database
// of the Talu of this user (its settings file says which), newest first.
// 0: printed (also when nothing is recorded yet), 1: the database could not
// be read.
int printHistory(const QString& serialNumber, QTextStream& out, QTextStream& err);
