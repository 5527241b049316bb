#pragma once

#include "register/DeviceEntry.h"
#include "shell/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class UnstoredRows;

// The rows the database has not taken yet, kept over a stop in a file of
// their own in the data folder: at a large fleet they are far more than the
// settings file may hold. Each row is its database-row item (the form of
// "Main"/"UnstoredRows") in UTF-8, followed by code 0 and a line feed, so
// the file is read in blocks and shows one row per line. It is for the
// owner only: a row carries the device's remote phrase.
namespace UnstoredRowsFile {

// "UnstoredRows.txt" in the data folder.
QString path();

// The file form of the rows, oldest first; shownAs gives the row to write
// for a kept one (none: the kept row itself).
QByteArray bytesOf(const UnstoredRows& rows, const std::function<DeviceEntry(const DeviceEntry&)>& shownAs = {});
void appendRow(QByteArray& bytes, const DeviceEntry& entry);

struct Reading {
    qint64 rows = 0;
    // Entries that are no row (cut, not UTF-8, not a database-row item): left out.
    qint64 damaged = 0;
    // Set when the file could not be opened or read to its end.
    std::optional<Error> error;

    bool isSound() const { return damaged == 0 && !error; }
};
// Hands each row of the file over in the file's order; a missing file holds none.
Reading read(const QString& path, const std::function<void(const DeviceEntry&)>& row);

// The rows kept at the last stop. A file that cannot be read completely does
// not stop the start: its readable rows are handed over, it is moved aside
// as "<file>.damaged" and the user is told. Returns how many rows came.
qint64 restore(const QString& path, const std::function<void(const DeviceEntry&)>& row);

// Replaces the file by the bytes, or removes it when there are none. A
// failure is reported; the old file stays as it was.
bool save(const QString& path, const QByteArray& bytes);

}  // namespace UnstoredRowsFile
