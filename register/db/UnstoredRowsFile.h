#pragma once

#include "register/DeviceEntry.h"
#include "register/KeptItemsFile.h"

#include <QByteArray>
#include <QString>

#include <functional>

class UnstoredRows;

// The rows the database has not taken yet, kept over a stop in a file of
// their own in the data folder (KeptItemsFile), each as its database-row
// item (the form of "Main"/"UnstoredRows").
namespace UnstoredRowsFile {

// "UnstoredRows.txt" in the data folder.
QString path();

// The file form of the rows, oldest first; shownAs gives the row to write
// for a kept one (none: the kept row itself).
QByteArray bytesOf(const UnstoredRows& rows, const std::function<DeviceEntry(const DeviceEntry&)>& shownAs = {});
void appendRow(QByteArray& bytes, const DeviceEntry& entry);

using Reading = KeptItemsFile::Reading;
// Hands each row of the file over in the file's order; a missing file holds none.
Reading read(const QString& path, const std::function<void(const DeviceEntry&)>& row);

// The rows kept at the last stop. A file that cannot be read completely does
// not stop the start: its readable rows are handed over, it is moved aside
// as "<file>.damaged" and the user is told. Returns how many rows came.
qint64 restore(const QString& path, const std::function<void(const DeviceEntry&)>& row);

// Replaces the file by the bytes, or removes it when there are none. A
// failure is reported; the old file stays as it was.
bool save(const QString& path, const QByteArray& bytes);
// At a stop; a few rows go to "Main"/"UnstoredRows" when the file cannot be written.
bool saveAtStop(const QString& path, const QByteArray& bytes);

}  // namespace UnstoredRowsFile
