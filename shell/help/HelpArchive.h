#pragma once

#include "shell/Result.h"

#include <QString>

#include <functional>

// Unpacking one help archive into a help folder.
struct UnzipResult {
    enum class Outcome { Extracted, PasswordProtected, Failed };
    Outcome outcome = Outcome::Failed;
    // libzip's error code, or one of UnzipCode's for an entry that is refused.
    quint32 code = 0;
    // What failed, for the log: the refused entry or the library's text.
    QString detail;
};

namespace UnzipCode {
// An entry whose name is absolute or climbs out with "..".
inline constexpr quint32 UnsafeName = 0x101;
// An entry that is a symbolic link.
inline constexpr quint32 SymbolicLink = 0x102;
// An entry that would land outside the folder through a link already there.
inline constexpr quint32 OutsideFolder = 0x103;
}  // namespace UnzipCode

// Extracts every entry of the archive into the folder, overwriting files that
// are there. The whole archive is checked first: if any entry is encrypted,
// or names a place outside the folder, or is a symbolic link, nothing is
// written. progress gets 0..100.
UnzipResult unzipAll(const QString& archive, const QString& folder, const std::function<void(int)>& progress);

// The relative path an entry name stands for, "/"-separated; empty when the
// name is absolute, has a drive letter or a ".." component.
QString safeEntryPath(const QString& entryName);

// True when the copy is missing or older (in whole seconds) than the source.
bool isArchiveCopyOutdated(const QString& source, const QString& copy);
// Copies the archive, keeping its modification time, so that the copy
// compares equal to its source at the next start.
Status copyArchive(const QString& source, const QString& copy);
