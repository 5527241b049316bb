#pragma once

#include <QString>

// Small synchronous file and path helpers; none of them throws or returns an
// error to the caller: failures are reported and give a neutral result.

bool FileExists(const QString& path);
bool FolderExists(const QString& path);
qint64 FileSize(const QString& path);

QString FileNameOf(const QString& path);
QString FolderOf(const QString& path);
QString BaseNameOf(const QString& path);
QString ExtensionOf(const QString& path);

// Appends text + CR LF; reports the file error and returns false when it cannot.
bool AppendLine(const QString& path, const QString& text);
// Replaces the file with the text (no line end added).
bool WriteTextFile(const QString& path, const QString& text);
// All lines joined by CR LF, with one more CR LF on request.
QString ReadEntireFileToString(const QString& path, bool addFinalLineEnd);
bool RenameFile(const QString& oldPath, const QString& newPath);
bool DeleteFile(const QString& path);

// The file system id of the volume that holds the path; 0 on failure.
quint32 VolumeSerialOf(const QString& path);

// The text in single quotes, unless it already starts or ends with one.
QString SingleQuoted(const QString& text);
