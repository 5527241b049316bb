#pragma once

#include "register/DeviceEntry.h"

#include <QString>
#include <QStringList>

// Batch files carry their own templates: a line that begins with exactly
// "REM " is a template, and the line after it is regenerated from it for the
// reporting device on every run.

// Rewrites every file the expanded pattern names ("*" and "?" in the file
// name; ordinary, not hidden files). A failure ends the run silently.
void updateBatches(const DeviceEntry& entry, const QString& pattern);
// Rewrites one file; a file that cannot be read stays as it is, and so does
// one in which no line changes. A file that is not UTF-8 is read and written
// in the single-byte code page (decodeFileText), so its bytes stay.
void updateBatchFile(const DeviceEntry& entry, const QString& path);

// The new content for the lines of a batch file (without line ends).
QString regenerateBatchLines(const DeviceEntry& entry, const QStringList& lines);

// The files of the folder whose names match the file-name pattern, sorted
// by name; case-insensitive as the batch files' home platform matches.
QStringList matchingBatchFiles(const QString& folder, const QString& namePattern);

// The entry with every control character but TAB in its texts turned into a
// blank, so that no device text can break a line of a file it goes into.
DeviceEntry singleLineEntry(const DeviceEntry& entry);
